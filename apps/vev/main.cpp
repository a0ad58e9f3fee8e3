// vev: inspect, unpack, build and render movies.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/vev/render.h"
#include "apps/vev/vev_tool.h"
#include "imaging/byte_source.h"
#include "platform/platform.h"
#include "project/actor.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: vev COMMAND [options]\n"
               "\n"
               "commands:\n"
               "  info FILE [--json]           what a project, actor or packed project holds\n"
               "  unpack FILE DIR              a manifest (movie.json) and every picture, track and frame\n"
               "  make MANIFEST -o FILE        a project or actor file from a manifest (--packed: a ZIP)\n"
               "  render PROJECT [options]     renders a movie headless to image files\n"
               "\n"
               "vev COMMAND --help tells more.\n");
}

}  // namespace

int ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  FileSource f;
  if (!f.OpenPath(path.c_str())) {
    if (error) *error = "cannot open " + path;
    return 0;
  }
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
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return 0;
  }
  size_t n = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
  int ok = std::fclose(f) == 0 && n == data.size();
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  std::string rel = relative;
  char separator = PlatformPathSeparator();
  for (char& c : rel)
    if (c == '\\' || c == '/') c = separator;
  if (folder.empty() || (!rel.empty() && (rel[0] == separator || (rel.size() > 1 && rel[1] == ':')))) return rel;
  std::string base = folder;
  if (base.back() != '/' && base.back() != '\\') base += separator;
  return base + rel;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LowerExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::string SniffKind(const std::vector<uint8_t>& b) {
  if (b.size() >= 2 && b[0] == 'P' && b[1] == 'K') return "packed";
  if (b.size() >= 6 && b[0] == 0x34 && b[1] == 0x12) {
    unsigned type = b[4] | (b[5] << 8);
    if (type == ProjectFileType) return "project";
    if (type == ActorFileType) return "actor";
  }
  return std::string();
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    Usage(stdout);
    return 0;
  }
  if (command == "info") return VevInfo(argc - 1, argv + 1);
  if (command == "unpack") return VevUnpack(argc - 1, argv + 1);
  if (command == "make") return VevMake(argc - 1, argv + 1);
  if (command == "render") return VevRender(argc - 1, argv + 1);
  std::fprintf(stderr, "vev: unknown command '%s'\n", command.c_str());
  Usage(stderr);
  return 2;
}
