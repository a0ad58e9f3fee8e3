// vev make: a project or actor file, or a packed project, from a manifest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "apps/vev/vev_tool.h"
#include "project/actor.h"
#include "project/file_util.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"

namespace {

// These ids share MakeOptions with OptAlphaThreshold, OptBackdropFit and OptMode, so the two sets
// must not overlap: VevMake() tells options apart by id alone.
enum MakeOption { MakeOutput, MakePacked, MakeHelp };

const OptionSpec MakeOptions[] = {
    {MakeOutput, "output", 'o', OptionValue::Required, "FILE", "the project or actor file to write"},
    {MakePacked, "packed", 0, OptionValue::None, nullptr,
     "writes a packed project: a ZIP holding \"TSNxxx.vev\", the files it names that lie beside the manifest, "
     "and the manifest's \"pack_files\""},
    {OptAlphaThreshold, "alpha-threshold", 0, OptionValue::Required, "PCT",
     "a PNG or GIF pixel less opaque than PCT percent is transparent (0 to 100, default 50)"},
    {OptBackdropFit, "backdrop-fit", 0, OptionValue::Required, "HOW",
     "keep (default: the player stretches it), scale (to fill the mode) or letterbox (scaled with its shape "
     "kept, black bars); a backdrop's own \"fit\" in the manifest wins"},
    {OptMode, "mode", 0, OptionValue::Required, "WxH",
     "the display mode it fits: 640x480, 800x600, 1024x768 (default), 1152x882, 1280x1024 or 1600x1200; a "
     "backdrop's own \"size\" wins"},
    {MakeHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

const OptionTable MakeTable = {
    "vev make",
    MakeOptions,
    sizeof MakeOptions / sizeof MakeOptions[0],
    "usage: vev make MANIFEST -o FILE [options]\n"
    "  Builds a project or actor file from a manifest (\"format\": \"project\" or \"actor\").\n"
    "  Paths in the manifest are relative to its folder. The file is written whole or not at all.\n"
    "\n"
    "  Pictures (frames, backdrop, preview) may be BMP, PNG, GIF or JPEG; all are stored as BMP.\n"
    "  Actor frames:\n"
    "    - a BMP, or a PNG or JPEG without transparency, keeps its colours: its pure white\n"
    "      surround is the transparent key\n"
    "    - a PNG with alpha: pixels less opaque than the threshold become the white key; opaque\n"
    "      pixels that would be keyed (every channel 248 or more, which the smoothing blit leaves\n"
    "      out, or within the actor's \"tolerance\" of its \"key_bgr\") are moved to the nearest\n"
    "      colour that shows, and vev make says how many\n"
    "    - a GIF gives every frame, in order, composed as a viewer shows it (disposal none,\n"
    "      background, previous; transparency; local palettes), with the same key rules;\n"
    "      its frames are named NAME-1.bmp, NAME-2.bmp, ...\n"
    "  Backdrop: a BMP, PNG, GIF (first frame) or JPEG of any size, fitted to the mode as\n"
    "  --backdrop-fit or its \"fit\" asks; a BMP backdrop that keeps its size is stored as it is.\n"
    "  Sound tracks: WAV files, and for the background (track 1) also MIDI; other formats are\n"
    "  refused.\n"
    "\n",
    "options:",
    nullptr};

// A packed project: the project file, the files it names where they lie beside the manifest,
// and the manifest's "pack_files". *bytes holds the project file and gets the archive.
int PackProject(const Json& j, Manifest* m, const StoredProject& p, std::vector<uint8_t>* bytes) {
  // The project file is copied into the first entry before anything else, which is why *bytes can
  // be both input and result. It is replaced only at the end; after a failure it still holds the
  // bare project.
  const std::string& folder = m->Folder;
  std::string error;
  std::vector<PackedEntry> entries;
  entries.push_back(PackedEntry{PackedProjectName, *bytes, 1});
  std::vector<std::string> names;
  // An embedded project carries its actors and tracks inside itself, so only "pack_files" can add
  // to its archive. ShowName() cuts the zero that ends a stored actor file name.
  if (!p.Settings.Embedded) {
    for (const std::string& n : p.ActorFiles) names.push_back(ShowName(n));
    for (int i = 0; i < 4; ++i)
      if (p.TracksFlag && !p.Tracks[i].Absent) names.push_back(ShowName(p.SoundName[i]));
  }
  std::vector<std::string> listed;
  Json extra = j.value("pack_files", Json::array());
  // A missing key gives the empty list, but an explicit null is refused here like any other value
  // that is not a list.
  if (!extra.is_array()) return m->Fail("pack_files: a list of file names");
  for (const Json& e : extra) {
    if (!e.is_string()) return m->Fail("pack_files: a list of file names");
    listed.push_back(e.get<std::string>());
  }
  // Walks both lists as one: with two names and one listed file, i = 0 and 1 are names and i = 2
  // is listed[0]. A file that the project names may be missing, while one that "pack_files" asks
  // for must exist.
  for (size_t i = 0; i < names.size() + listed.size(); ++i) {
    bool required = i >= names.size();
    std::string name = required ? listed[i - names.size()] : names[i];
    // Done before the comparison below, so that "snd\a.wav" and "snd/a.wav" count as one file and
    // the archive gets forward slashes.
    for (char& c : name)
      if (c == '\\') c = '/';
    // Empty names and names already in the archive are passed over. That covers the project's own
    // name, which is the first entry. A named file that was missing was not added, so listing it
    // in "pack_files" still makes it required.
    bool seen = name.empty();
    for (const PackedEntry& e : entries) seen = seen || e.Name == name;
    if (seen) continue;
    // Checked before the name is joined to the folder, so a refused name is not looked up on disc.
    if (!ZipNameIsSafe(name)) return m->Fail(name + ": not a name that may be packed (absolute or with ..)");
    std::string path = JoinPath(folder, name);
    std::vector<uint8_t> data;
    if (!RegularFileSize(path.c_str(), nullptr)) {
      if (required) return m->Fail("cannot find " + path);
      continue;
    }
    if (!ReadWholeFile(path, &data, &error)) return m->Fail(error);
    m->Files.push_back(path);
    entries.push_back(PackedEntry{name, data, 1});
  }
  *bytes = WritePackedProject(entries);
  return 1;
}

}  // namespace

int BuildFromManifest(const Json& j, Manifest* m, bool packed, std::vector<uint8_t>* bytes) {
  // A manifest without "format" is taken as a project. Here j has to be a JSON object, because the
  // value() calls further on throw for other types; BuildFromManifestFile() checks that before it
  // calls.
  std::string format = "project";
  if (j.contains("format")) {
    if (!j["format"].is_string()) return m->Fail("format must be \"project\" or \"actor\"");
    format = j["format"].get<std::string>();
  }
  // TakePictureOption() checks the same range, but a caller may fill the Manifest in another way.
  if (m->AlphaThreshold < 0 || m->AlphaThreshold > 100) return m->Fail("the alpha threshold is 0 to 100 percent");
  if (format == "actor") {
    if (packed) return m->Fail("--packed makes projects only");
    StoredActor a;
    if (!DecodeActor(m, j, &a)) return 0;
    *bytes = WriteActor(a);
  } else if (format == "project") {
    StoredProject p;
    if (!DecodeProject(m, j, &p)) return 0;
    *bytes = WriteProject(p);
    // Packing comes last because it wraps the finished project file and needs the decoded project
    // for the names.
    if (packed && !PackProject(j, m, p, bytes)) return 0;
  } else {
    return m->Fail("format must be \"project\" or \"actor\"");
  }
  return 1;
}

int BuildFromManifestFile(const std::string& path, Manifest* m, bool packed, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> text;
  std::string error;
  // Must be set before anything is decoded, since each relative path is joined to it. The manifest
  // itself goes into Files first, even when it cannot be read.
  m->Folder = FolderOfPath(path);
  m->Files.push_back(path);
  if (!ReadWholeFile(path, &text, &error)) return m->Fail(error);
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next line tests.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return m->Fail(path + ": not valid JSON");
  if (!BuildFromManifest(j, m, packed, bytes)) {
    // The decoders' messages name a field or a picture but not the manifest, so its path is put in
    // front here.
    m->Error = path + ": " + m->Error;
    return 0;
  }
  return 1;
}

int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
  // The new contents go to a file beside the target, which keeps the rename within one folder, and
  // a failed write leaves the old file untouched. Each failure removes the ".part" file again.
  const std::string part = path + ".part";
  if (!WriteWholeFile(part, data, error)) {
    std::remove(part.c_str());
    return 0;
  }
#if defined(_WIN32)
  std::remove(path.c_str());  // rename does not replace a file there
#endif
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    *error = "cannot write " + path;
    return 0;
  }
  return 1;
}

// The options only fill m and the locals, and the manifest is read after the last word, so options
// may stand before or after it. Wrong usage is answered before any file is read.
int VevMake(int argc, char** argv) {
  std::string manifestPath, output;
  bool packed = false;
  Manifest m;
  ArgReader reader(MakeTable, argc, argv);
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return OptionUsageError(MakeTable, reader.Error());
    if (a.Kind == ArgKind::Operand) {
      if (!manifestPath.empty()) return OptionUsageError(MakeTable, std::string("more than one manifest: ") + a.Value);
      manifestPath = a.Value;
    } else if (a.Id == MakeHelp) {
      PrintOptionHelp(MakeTable, stdout);
      return 0;
    } else if (a.Id == MakePacked) {
      packed = true;
    } else if (a.Id == MakeOutput) {
      output = a.Value;
    } else if (TakePictureOption(a.Id, a.Value, &m) < 0) {
      return 1;
    }
  }
  if (manifestPath.empty()) return OptionUsageError(MakeTable, "no manifest given");
  // An empty value such as --output= counts as no file given.
  if (output.empty()) return OptionUsageError(MakeTable, "no file to write given (-o FILE)");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!BuildFromManifestFile(manifestPath, &m, packed, &bytes)) return Problem(m.Error);
  // The notes tell of changed pixels, not of failures, and are printed before the file is written.
  for (const std::string& note : m.Notes) std::printf("%s\n", note.c_str());
  if (!WriteFileAtomically(output, bytes, &error)) return Problem(error);
  return 0;
}
