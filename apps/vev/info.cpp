// vev info: what a project, actor or packed project holds, as text or JSON.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/manifest.h"
#include "apps/vev/vev_tool.h"
#include "project/actor.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"

namespace {

Json DescribeBmpJson(const StoredBmp& b) {
  Json j;
  j["width"] = b.Width;
  j["height"] = b.Height;
  j["bits"] = b.BitCount;
  j["bytes"] = b.Bytes.size();
  // The key is there only when it is true: PrintBmp() tests for its presence, not its value.
  if (b.Truncated) j["truncated"] = true;
  return j;
}

// Serves both a lone actor file and the actors embedded in a project, so the result has no
// "format"; VevInfo() adds it for the lone one. Each frame is a picture object with a "name"
// added, which lets PrintActor() hand it straight to PrintBmp().
Json DescribeActor(const StoredActor& a) {
  Json j;
  j["name"] = ShowName(a.Name);
  j["version"] = a.Version;
  j["frames"] = a.Frames.size();
  j["key_bgr"] = {a.Key[0], a.Key[1], a.Key[2]};
  j["tolerance"] = a.Tolerance;
  j["keep_width"] = a.KeepWidth;
  Json frames = Json::array();
  for (const StoredFrame& f : a.Frames) {
    Json fj = DescribeBmpJson(f.Picture);
    fj["name"] = ShowName(f.Name);
    frames.push_back(fj);
  }
  j["frame_list"] = frames;
  return j;
}

// Answers an object for a picture that is there and a plain string with the reason when there is
// none to describe; PrintBmp() tells the two apart by type. The order of the tests matters: an
// absent picture is called absent even in a project that is not embedded.
Json DescribePicture(const StoredPicture& p, uint32_t embedded) {
  if (p.Absent) return "absent";
  if (!embedded) return "not embedded";
  if (p.Kind != 0) return "kind " + std::to_string(p.Kind);
  return DescribeBmpJson(p.Picture);
}

// Builds the one description that both --json and PrintProject() use, so a key renamed here has to
// be renamed there as well. DescribePacked() nests the same object under "project".
Json DescribeProject(const StoredProject& p) {
  Json j;
  j["format"] = "project";
  j["edition"] = p.Edition;
  j["embedded"] = p.Settings.Embedded != 0;
  j["over_desktop"] = p.Settings.OverDesktop != 0;
  j["loop_background"] = p.Settings.LoopBackground != 0;
  Json tracks = Json::array();
  for (int i = 0; i < 4; ++i) {
    Json t;
    t["name"] = ShowName(p.SoundName[i]);
    // A TracksFlag of 0 makes all four tracks absent, whatever their own flags say.
    if (!p.TracksFlag || p.Tracks[i].Absent) {
      t["state"] = "absent";
    } else if (p.Settings.Embedded) {
      t["state"] = "embedded";
      t["kind"] = TrackKind(p.SoundName[i], p.Tracks[i].Data);
      t["bytes"] = p.Tracks[i].Data.size();
    } else {
      t["state"] = "file";
      // There are no bytes to look at, so the kind comes from the name's extension alone:
      // "wind.mid" gives MIDI, a name without a known extension gives unknown.
      t["kind"] = TrackKind(p.SoundName[i], {});
    }
    tracks.push_back(t);
  }
  j["tracks"] = tracks;
  j["backdrop_name"] = ShowName(p.BackdropName);
  j["backdrop"] = p.BackdropFlag ? DescribePicture(p.Backdrop, p.Settings.Embedded) : Json("none");
  j["preview_name"] = ShowName(p.PreviewName);
  j["preview"] = DescribePicture(p.Preview, p.Settings.Embedded);
  j["settings"] = EncodeSettings(p);
  Json actors = Json::array();
  // The list holds objects for embedded actors and strings for separate files; PrintProject()
  // chooses between its two forms by that type.
  if (p.Settings.Embedded)
    for (const StoredActor& a : p.Actors) actors.push_back(DescribeActor(a));
  else
    for (const std::string& name : p.ActorFiles) actors.push_back(ShowName(name));
  j["actors"] = actors;
  return j;
}

void PrintBmp(const Json& b) {
  if (b.is_string()) {
    std::printf("%s", b.get<std::string>().c_str());
    return;
  }
  std::printf("%dx%d, %d bits, %llu bytes%s", b["width"].get<int>(), b["height"].get<int>(), b["bits"].get<int>(),
              static_cast<unsigned long long>(b["bytes"].get<uint64_t>()),
              b.contains("truncated") ? " (truncated)" : "");
}

void PrintActor(const Json& a, const char* indent) {
  std::printf("%s\"%s\": %llu frame(s), key (b %u, g %u, r %u) tolerance %u\n", indent,
              a["name"].get<std::string>().c_str(), static_cast<unsigned long long>(a["frames"].get<uint64_t>()),
              a["key_bgr"][0].get<unsigned>(), a["key_bgr"][1].get<unsigned>(), a["key_bgr"][2].get<unsigned>(),
              a["tolerance"].get<unsigned>());
  for (const Json& f : a["frame_list"]) {
    std::printf("%s  frame \"%s\": ", indent, f["name"].get<std::string>().c_str());
    PrintBmp(f);
    std::printf("\n");
  }
}

void PrintProject(const Json& j) {
  std::printf("project, edition %d, %s, over desktop %s, loop background %s\n", j["edition"].get<int>(),
              j["embedded"].get<bool>() ? "embedded" : "not embedded (names separate files)",
              j["over_desktop"].get<bool>() ? "on" : "off", j["loop_background"].get<bool>() ? "on" : "off");
  std::printf("tracks:\n");
  int i = 1;
  for (const Json& t : j["tracks"]) {
    std::printf("  %d \"%s\": %s", i++, t["name"].get<std::string>().c_str(), t["state"].get<std::string>().c_str());
    // An absent track has neither key, and a track in a separate file has a kind but no size.
    if (t.contains("kind")) std::printf(", %s", t["kind"].get<std::string>().c_str());
    if (t.contains("bytes")) std::printf(", %llu bytes", static_cast<unsigned long long>(t["bytes"].get<uint64_t>()));
    std::printf("\n");
  }
  std::printf("backdrop \"%s\": ", j["backdrop_name"].get<std::string>().c_str());
  PrintBmp(j["backdrop"]);
  std::printf("\npreview \"%s\": ", j["preview_name"].get<std::string>().c_str());
  PrintBmp(j["preview"]);
  std::printf("\nsettings:\n");
  for (auto it = j["settings"].begin(); it != j["settings"].end(); ++it) {
    // Red is in the lowest byte: 0x336699 prints red 153, green 102, blue 51. The other settings
    // are printed as signed numbers.
    if (it.key() == "BackgroundColour")
      std::printf("  %-17s 0x%06x (red %u, green %u, blue %u)\n", it.key().c_str(), it.value().get<unsigned>(),
                  it.value().get<unsigned>() & 0xFF, (it.value().get<unsigned>() >> 8) & 0xFF,
                  (it.value().get<unsigned>() >> 16) & 0xFF);
    else
      std::printf("  %-17s %d\n", it.key().c_str(), it.value().get<int>());
  }
  std::printf("actors (%llu):\n", static_cast<unsigned long long>(j["actors"].size()));
  for (const Json& a : j["actors"]) {
    if (a.is_string())
      std::printf("  file \"%s\"\n", a.get<std::string>().c_str());
    else
      PrintActor(a, "  ");
  }
}

// Answers 0 only when the directory cannot be read. A project entry that cannot be unpacked or
// parsed still gives 1, with the reason as a string under "project", so that the entries are
// listed all the same.
int DescribePacked(const std::string& path, const std::vector<uint8_t>& bytes, Json* out, std::string* error) {
  ZipDirectory* dir = ZipReadDirectory(path.c_str());
  if (!dir) {
    *error = "the archive's directory cannot be read";
    return 0;
  }
  Json j;
  j["format"] = "packed";
  uint32_t declared = 0;
  if (bytes.size() >= 4) {
    // The declared size is the file's last four bytes, lowest first: 00 10 00 00 gives 4096. A
    // shorter file leaves it at 0.
    const uint8_t* t = bytes.data() + bytes.size() - 4;
    declared = uint32_t(t[0]) | (uint32_t(t[1]) << 8) | (uint32_t(t[2]) << 16) | (uint32_t(t[3]) << 24);
  }
  j["declared_unpacked_size"] = declared;
  Json entries = Json::array();
  bool hasProject = false;
  Json inner;
  for (size_t i = 0; i < dir->Entries.size(); ++i) {
    const ZipEntry& e = dir->Entries[i];
    // Only the first entry of this name is read: inner then holds an object or a string and is no
    // longer null.
    if (e.Name == PackedProjectName && inner.is_null()) {
      std::vector<uint8_t> project;
      StoredProject p;
      std::string why;
      if (!ZipReadEntry(dir, i, ToolMaxFileBytes, &project))
        inner = "damaged entry";
      else if (!ParseProject(project, &p, &why))
        inner = why;
      else
        inner = DescribeProject(p);
    }
    Json ej;
    // A raw entry name may hold control characters or bytes that are not valid text in JSON, so
    // such a name is replaced as a whole.
    ej["name"] = Printable(e.Name) ? e.Name : std::string("(unprintable name)");
    ej["method"] = e.Method == 0 ? "stored" : e.Method == 8 ? "deflated" : "method " + std::to_string(e.Method);
    ej["size"] = e.UncompressedSize;
    ej["compressed"] = e.CompressedSize;
    ej["safe"] = ZipNameIsSafe(e.Name) && !ZipEntryIsLink(e);
    hasProject = hasProject || e.Name == PackedProjectName;
    entries.push_back(ej);
  }
  // The entries are used by reference inside the loop, so the directory is freed only after it. An
  // early return added to the loop would have to free it too.
  ZipFreeDirectory(dir);
  j["entries"] = entries;
  j["holds_project"] = hasProject;
  if (!inner.is_null()) j["project"] = inner;
  *out = j;
  return 1;
}

// VevInfo() names only InfoHelp and takes any other id as --json, so a new option needs its own
// branch there.
enum InfoOption { InfoJson, InfoHelp };

const OptionSpec InfoOptions[] = {
    {InfoJson, "json", 0, OptionValue::None, nullptr, "the same as JSON"},
    {InfoHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

// With no heading the options follow the usage text directly, so that text has to end with its own
// line break.
const OptionTable InfoTable = {"vev info",
                               InfoOptions,
                               sizeof InfoOptions / sizeof InfoOptions[0],
                               "usage: vev info FILE [--json]\n"
                               "  Prints a project's or actor's header, names, settings, tracks, pictures and actors;\n"
                               "  for a packed project its entries and the declared unpacked size.\n",
                               nullptr,
                               nullptr};

}  // namespace

// Builds one Json whichever kind of file it is; --json dumps it, and the text report reads the
// same values back. Wrong usage answers 2 and a file that cannot be loaded answers 1.
int VevInfo(int argc, char** argv) {
  std::string file;
  bool json = false;
  ArgReader reader(InfoTable, argc, argv);
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return OptionUsageError(InfoTable, reader.Error());
    if (a.Kind == ArgKind::Operand) {
      if (!file.empty()) return OptionUsageError(InfoTable, std::string("more than one file: ") + a.Value);
      file = a.Value;
    } else if (a.Id == InfoHelp) {
      PrintOptionHelp(InfoTable, stdout);
      return 0;
    } else {
      json = true;
    }
  }
  // An empty operand ends here too, since an empty file name is how the loop knows that none was
  // given yet.
  if (file.empty()) return OptionUsageError(InfoTable, "no file given");
  std::vector<uint8_t> bytes;
  std::string kind, error;
  if (!LoadModelFile(file, &bytes, &kind)) return 1;
  Json j;
  if (kind == "packed") {
    if (!DescribePacked(file, bytes, &j, &error)) return Problem(file + ": " + error);
  } else if (kind == "project") {
    StoredProject p;
    if (!ParseProject(bytes, &p, &error)) return Problem(file + ": " + error);
    j = DescribeProject(p);
  } else {
    StoredActor a;
    if (!ParseActor(bytes, &a, &error)) return Problem(file + ": " + error);
    j = DescribeActor(a);
    j["format"] = "actor";
  }
  if (json) {
    // With the replace handler a string that is not valid UTF-8 is written with replacement
    // characters; the default one would throw.
    std::printf("%s\n", j.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    return 0;
  }
  std::printf("%s: ", file.c_str());
  if (kind == "packed") {
    std::printf("packed project, declared unpacked size %u bytes%s\n", j["declared_unpacked_size"].get<unsigned>(),
                j["holds_project"].get<bool>() ? "" : " (no TSNxxx.vev at its top level)");
    for (const Json& e : j["entries"])
      std::printf("  %-28s %10llu bytes, %s%s\n", e["name"].get<std::string>().c_str(),
                  static_cast<unsigned long long>(e["size"].get<uint64_t>()), e["method"].get<std::string>().c_str(),
                  e["safe"].get<bool>() ? "" : " (unsafe: not extracted)");
    if (j.contains("project")) {
      std::printf("%s holds: ", PackedProjectName);
      // A string stands for the reason the project could not be read, an object for the project
      // itself.
      if (j["project"].is_string())
        std::printf("a damaged project (%s)\n", j["project"].get<std::string>().c_str());
      else
        PrintProject(j["project"]);
    }
  } else if (kind == "project") {
    PrintProject(j);
  } else {
    std::printf("actor, version %d, keep width %u\n", j["version"].get<int>(), j["keep_width"].get<unsigned>());
    PrintActor(j, "  ");
  }
  return 0;
}
