/*
 * Reads and writes whole files, joins paths and recognises file kinds for the subcommands.
 * LoadModelFile chains the reading side: it loads the bytes through ReadWholeFile, lets SniffKind
 * judge their first bytes and prints the reason when either step fails. The read and write helpers
 * only hand back an error text, and their callers decide whether to print it.
 */
#include "apps/vev/vev_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/input_file.h"
#include "imaging/byte_source.h"
#include "platform/platform.h"
#include "platform/portable/run_files.h"
#include "project/actor.h"

int ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  FileSource f;
  if (!f.OpenPath(path.c_str())) {
    if (error)
      *error = f.OpenFailure() == InputFileNotRegular ? path + " is not a regular file" : "cannot open " + path;
    return 0;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory; exactly 1 GiB still
  // passes.
  if (f.Size() > ToolMaxFileBytes) {
    if (error) *error = path + " is larger than 1 GiB";
    return 0;
  }
  out->resize(static_cast<size_t>(f.Size()));
  if (f.Read(out->data(), out->size()) != out->size()) {
    if (error) *error = "cannot read " + path;
    return 0;
  }
  return 1;
}

int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  // Written beside and renamed over: a full disc or a signal leaves the target as it was.
  PartialFile out;
  if (!PartialFileOpen(&out, path.c_str())) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return 0;
  }
  // An empty vector's data() may be null, so fwrite is skipped and 0 == 0 counts as success.
  const size_t n = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), out.file);
  if (n != data.size()) {
    // Kept before the drop, whose own calls may change errno.
    const int saved = errno;
    PartialFileDrop(&out);
    if (error) *error = "cannot write " + path + ": " + std::strerror(saved);
    return 0;
  }
  if (!PartialFileCommit(&out)) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  std::string rel = relative;
  char separator = PlatformPathSeparator();
  for (char& c : rel)
    if (c == '\\' || c == '/') c = separator;
  // A path that starts at the root or has a colon second, such as "C:x", is returned without the
  // folder.
  if (folder.empty() || (!rel.empty() && (rel[0] == separator || (rel.size() > 1 && rel[1] == ':')))) return rel;
  std::string base = folder;
  // A bare drive ("C:") names that drive's current folder: no separator after it.
  if (base.back() != '/' && base.back() != '\\' && base.back() != ':') base += separator;
  return base + rel;
}

std::string LowerExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "a.b/movie" has no extension, while
  // "a/X.BMP" gives ".bmp", dot included.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::string SniffKind(const std::vector<uint8_t>& b) {
  if (b.size() >= 2 && b[0] == 'P' && b[1] == 'K') return "packed";
  if (b.size() >= 6 && b[0] == 0x34 && b[1] == 0x12) {
    // Low byte first: bytes 01 02 give 0x0201. The size test above covers index 5.
    unsigned type = b[4] | (b[5] << 8);
    if (type == ProjectFileType) return "project";
    if (type == ActorFileType) return "actor";
  }
  return std::string();
}

int Problem(const std::string& what) {
  std::fprintf(stderr, "vev: %s\n", what.c_str());
  return 1;
}

int Complain(const std::string& what) {
  Problem(what);
  return 0;
}

int LoadModelFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* kind) {
  std::string error;
  if (!ReadWholeFile(path, bytes, &error)) return Complain(error);
  *kind = SniffKind(*bytes);
  if (kind->empty()) {
    Problem(path + ": not a project, actor or packed project file");
    return 0;
  }
  return 1;
}
