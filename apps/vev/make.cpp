// vev make: a project or actor file, or a packed project, from a manifest.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/vev/manifest.h"
#include "apps/vev/vev_tool.h"
#include "project/actor.h"
#include "project/file_util.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"

namespace {

int MakeUsage(FILE* out) {
  std::fprintf(out,
               "usage: vev make MANIFEST -o FILE [--packed]\n"
               "  Builds a project or actor file from a manifest (\"format\": \"project\" or \"actor\").\n"
               "  Paths in the manifest are relative to its folder; PNG frames are stored as BMP.\n"
               "  --packed  writes a packed project: a ZIP holding \"TSNxxx.vev\", the files it names\n"
               "            that lie beside the manifest, and the manifest's \"pack_files\"\n");
  return out == stdout ? 0 : 2;
}

// A packed project: the project file, the files it names where they lie beside the manifest,
// and the manifest's "pack_files". *bytes holds the project file and gets the archive.
int PackProject(const Json& j, const std::string& folder, const StoredProject& p, std::vector<uint8_t>* bytes) {
  std::string error;
  std::vector<PackedEntry> entries;
  entries.push_back(PackedEntry{PackedProjectName, *bytes, 1});
  std::vector<std::string> names;
  if (!p.Settings.Embedded) {
    for (const std::string& n : p.ActorFiles) names.push_back(ShowName(n));
    for (int i = 0; i < 4; ++i)
      if (p.TracksFlag && !p.Tracks[i].Absent) names.push_back(ShowName(p.SoundName[i]));
  }
  std::vector<std::string> listed;
  Json extra = j.value("pack_files", Json::array());
  if (!extra.is_array()) return Complain("pack_files: a list of file names");
  for (const Json& e : extra) {
    if (!e.is_string()) return Complain("pack_files: a list of file names");
    listed.push_back(e.get<std::string>());
  }
  for (size_t i = 0; i < names.size() + listed.size(); ++i) {
    bool required = i >= names.size();
    std::string name = required ? listed[i - names.size()] : names[i];
    for (char& c : name)
      if (c == '\\') c = '/';
    bool seen = name.empty();
    for (const PackedEntry& e : entries) seen = seen || e.Name == name;
    if (seen) continue;
    if (!ZipNameIsSafe(name)) return Complain(name + ": not a name that may be packed (absolute or with ..)");
    std::string path = JoinPath(folder, name);
    std::vector<uint8_t> data;
    if (!RegularFileSize(path.c_str(), nullptr)) {
      if (required) return Complain("cannot find " + path);
      continue;
    }
    if (!ReadWholeFile(path, &data, &error)) return Complain(error);
    entries.push_back(PackedEntry{name, data, 1});
  }
  *bytes = WritePackedProject(entries);
  return 1;
}

}  // namespace

int VevMake(int argc, char** argv) {
  std::string manifestPath, output;
  bool packed = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return MakeUsage(stdout);
    if (a == "--packed") {
      packed = true;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= argc) return MakeUsage(stderr);
      output = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return MakeUsage(stderr);
    } else if (manifestPath.empty()) {
      manifestPath = a;
    } else {
      return MakeUsage(stderr);
    }
  }
  if (manifestPath.empty() || output.empty()) return MakeUsage(stderr);
  std::vector<uint8_t> text;
  std::string error;
  if (!ReadWholeFile(manifestPath, &text, &error)) return Problem(error);
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Problem(manifestPath + ": not valid JSON");
  Manifest m;
  m.Folder = FolderOfPath(manifestPath);
  std::string format = "project";
  if (j.contains("format")) {
    if (!j["format"].is_string()) return Problem(manifestPath + ": format must be \"project\" or \"actor\"");
    format = j["format"].get<std::string>();
  }
  std::vector<uint8_t> bytes;
  if (format == "actor") {
    if (packed) return Problem("--packed makes projects only");
    StoredActor a;
    if (!DecodeActor(&m, j, &a)) return Problem(manifestPath + ": " + m.Error);
    bytes = WriteActor(a);
  } else if (format == "project") {
    StoredProject p;
    if (!DecodeProject(&m, j, &p)) return Problem(manifestPath + ": " + m.Error);
    bytes = WriteProject(p);
    if (packed && !PackProject(j, m.Folder, p, &bytes)) return 1;
  } else {
    return Problem(manifestPath + ": format must be \"project\" or \"actor\"");
  }
  if (!WriteWholeFile(output, bytes, &error)) return Problem(error);
  return 0;
}
