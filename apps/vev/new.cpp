// vev new: a movie from a folder by convention, and the manifest it was made from beside it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "actors/mover.h"
#include "apps/vev/vev_tool.h"
#include "project/file_util.h"
#include "project/movie_format.h"

namespace fs = std::filesystem;

namespace {

// Values start at 0 and stay below 100, where the shared picture options begin, so both sets can
// sit in one option table without their ids meeting.
enum NewOption { NewOutput, NewStyle, NewMovers, NewLoop, NewForce, NewHelp };

// The ids returned for these rows are dispatched in TakeNewOption, except the help row, which
// ReadNewCommandLine handles itself. The limits and defaults in the texts repeat values held in
// code, such as 1 to 100 movers, and have to be changed together with them.
const OptionSpec NewOptions[] = {
    {NewOutput, "output", 'o', OptionValue::Required, "MOVIE.vev",
     "where the movie goes (its manifest: MOVIE.json beside it)"},
    {NewStyle, "style", 0, OptionValue::Required, "NAME",
     "bounce, fall, whirlpool, drift, wander, burst, sparkle or random"},
    {NewMovers, "movers", 0, OptionValue::Required, "N", "how many movers (1 to 100, default 10)"},
    {NewLoop, "loop", 0, OptionValue::None, nullptr, "the background track loops"},
    {NewForce, "force", 0, OptionValue::None, nullptr, "replaces a manifest that is already there"},
    {OptAlphaThreshold, "alpha-threshold", 0, OptionValue::Required, "PCT", "as for vev make (default 50)"},
    {OptBackdropFit, "backdrop-fit", 0, OptionValue::Required, "HOW",
     "keep, scale or letterbox (a BMP backdrop too), as for vev make; written in the manifest"},
    {OptMode, "mode", 0, OptionValue::Required, "WxH", "the display mode the backdrop fits (default 1024x768)"},
    {NewHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

const OptionTable NewTable = {
    "vev new",
    NewOptions,
    sizeof NewOptions / sizeof NewOptions[0],
    "usage: vev new DIR [-o MOVIE.vev] [options]\n"
    "  Builds a movie from the files of DIR and writes the manifest it used beside the movie\n"
    "  (MOVIE.json), so that it can be tuned and rebuilt with vev make MOVIE.json -o MOVIE.vev.\n"
    "  Without -o the movie is DIR.vev, beside the folder. It prints what it took.\n"
    "\n"
    "  The files of DIR (names ignoring case, sub-folders ignored):\n"
    "    backdrop.*              the backdrop (PNG, GIF, JPEG or BMP, any size)\n"
    "    any other picture       an actor each, in name order: PNG, JPEG or BMP one frame,\n"
    "                            an animated GIF every frame (see vev make --help for the key\n"
    "                            rules: alpha, pure white, nudged pixels)\n"
    "    music.wav or music.mid  the background track (track 1)\n"
    "    bounce.wav              the effect when a mover bounces (track 2)\n"
    "    appear.wav              the effect when a mover appears (track 3)\n"
    "    restart.wav             the effect when the scene restarts (track 4)\n"
    "  Other sound formats are refused; other files are listed and left out.\n"
    "  Settings: 10 movers in the bounce style over the backdrop (a starfield without one);\n"
    "  every actor picked at random, sizes and headings varied a little.\n"
    "\n",
    "options:",
    nullptr};

// Changes only the ASCII letters A to Z, whatever the locale, so the bytes of a UTF-8 name outside
// that range pass through as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Compares exactly: the extension must already be lower case and carry its dot.
bool IsPictureExtension(const std::string& ext) {
  return ext == ".png" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp";
}

// Wider than what a movie accepts, so that SortFolder can refuse an MP3 or Ogg file with a message
// instead of listing it among the files left out.
bool IsSoundExtension(const std::string& ext) {
  static const char* const sounds[] = {".wav", ".mid",  ".midi", ".rmi",  ".mp3", ".ogg", ".oga", ".flac", ".aac",
                                       ".m4a", ".opus", ".aif",  ".aiff", ".wma", ".mod", ".au",  ".snd"};
  for (const char* s : sounds)
    if (ext == s) return true;
  return false;
}

// Only the length of the extension is used, so the stem keeps its own spelling: "Sky.PNG" gives
// "Sky".
std::string StemOf(const std::string& name) { return name.substr(0, name.size() - LowerExtension(name).size()); }

// A path of the folder's file as the manifest names it: relative to the manifest's folder where
// that can be said, else absolute.
std::string ManifestPathOf(const fs::path& file, const fs::path& manifestFolder) {
  // Both paths are made absolute and normalised first, because the relative path is worked out
  // from their text alone. A file art/fish/a.png with the manifest in art becomes "fish/a.png".
  std::error_code ec;
  fs::path abs = fs::absolute(file, ec).lexically_normal();
  fs::path base = fs::absolute(manifestFolder.empty() ? fs::path(".") : manifestFolder, ec).lexically_normal();
  fs::path rel = abs.lexically_relative(base);
  // The relative path is empty when the two have no common root, such as two Windows drives; the
  // absolute path is written then. Forward slashes are used on every platform.
  return (rel.empty() ? abs : rel).generic_string();
}

// What the command line asks for.
struct NewRequest {
  std::string dir, output, style = "bounce";
  long movers = 10;
  int styleNumber = 0;
  // fitGiven records that --backdrop-fit or --mode was on the command line. The values in m cannot
  // tell this, since they hold defaults such as "keep" from the start.
  bool loop = false, force = false, fitGiven = false;
  // Carries the picture options into the build and brings back its error and notes for the report.
  Manifest m;
};

// The folder's files sorted into their parts: names as the folder spells them.
struct FolderParts {
  // Slot 0 is the background, 1 to 3 are bounce, appear and restart; users see them as tracks 1 to
  // 4. An empty string means the folder has no such file.
  std::string backdrop, tracks[4];
  std::vector<std::string> actors, ignored;
};

// One option of the table with its value: 1, or the message and 0.
int TakeNewOption(const Arg& a, NewRequest* r) {
  if (a.Id == NewOutput) {
    r->output = a.Value;
  } else if (a.Id == NewStyle) {
    r->style = Lower(a.Value);
  } else if (a.Id == NewMovers) {
    char* end = nullptr;
    r->movers = std::strtol(a.Value, &end, 10);
    // Text left after the number, as in "10x", is refused through *end. An empty value parses as 0
    // and an overflowing one as the largest long, so the range test catches both.
    if (*end || r->movers < 1 || r->movers > 100) return Complain("--movers takes a number from 1 to 100");
  } else if (a.Id == NewLoop) {
    r->loop = true;
  } else if (a.Id == NewForce) {
    r->force = true;
  } else if (int taken = TakePictureOption(a.Id, a.Value, &r->m)) {
    // A negative result means the bad value has already been reported, so nothing more is printed
    // here.
    if (taken < 0) return 0;
    // The alpha threshold says nothing about how the backdrop fits, so it alone does not cause a
    // fit to be written in the manifest.
    if (a.Id != OptAlphaThreshold) r->fitGiven = true;
  }
  return 1;
}

// 1 to go on; 0 to end with *status (the help shown, or a wrong command line told).
int ReadNewCommandLine(int argc, char** argv, NewRequest* r, int* status) {
  // Sets the exit status and returns 0 in one step, so each early exit can be a single return. A
  // status of 0 with a return of 0 is the help case, not a failure.
  auto stop = [status](int code) {
    *status = code;
    return 0;
  };
  ArgReader reader(NewTable, argc, argv);
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return stop(OptionUsageError(NewTable, reader.Error()));
    if (a.Kind == ArgKind::Operand) {
      if (!r->dir.empty()) return stop(OptionUsageError(NewTable, std::string("more than one folder: ") + a.Value));
      r->dir = a.Value;
    } else if (a.Id == NewHelp) {
      PrintOptionHelp(NewTable, stdout);
      return stop(0);
    } else if (!TakeNewOption(a, r)) {
      // TakeNewOption has printed its message by now; only the exit status is left to set.
      return stop(1);
    }
  }
  if (r->dir.empty()) return stop(OptionUsageError(NewTable, "no folder given"));
  const std::string& style = r->style;
  // The style's position in MotionStyleNames is the number stored in the settings. Since 0 is a
  // valid position, -1 marks a name not found. RandomMotionStyle is itself a valid index, hence
  // the inclusive loop.
  int styleNumber = -1;
  for (int s = 0; s <= RandomMotionStyle; ++s)
    if (style == MotionStyleNames[s]) styleNumber = s;
  if (styleNumber < 0)
    return stop(Problem("--style is one of bounce, fall, whirlpool, drift, wander, burst, sparkle, random"));
  r->styleNumber = styleNumber;
  return 1;
}

// The regular files of a folder, sorted by name: 1, or the message and 0.
int ListFolder(const std::string& dir, std::vector<std::string>* names) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Complain(dir + ": not a folder");
  // Steps with increment(ec) rather than ++, so a listing that breaks off ends the loop and is
  // reported below instead of throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Has its own error code, so an entry whose type cannot be read is passed over without failing
    // the whole listing.
    std::error_code fileError;
    if (it->is_regular_file(fileError)) names->push_back(it->path().filename().string());
  }
  if (ec) return Complain(dir + ": cannot list the folder");
  // Directory order is unspecified; sorting makes the actor order repeatable. The comparison is by
  // bytes, so "Zebra.png" comes before "ant.png".
  std::sort(names->begin(), names->end());
  return 1;
}

// Sorts the folder's files into their parts by the naming convention: 1, or the message and 0.
int SortFolder(const std::string& dir, const std::vector<std::string>& names, FolderParts* parts) {
  // The order matters: the index here plus one is the track slot.
  static const char* const effectNames[3] = {"bounce", "appear", "restart"};
  std::string& backdrop = parts->backdrop;
  std::string* tracks = parts->tracks;
  for (const std::string& name : names) {
    // The lower-case copies serve matching only. The parts keep the name as the folder spells it,
    // which is needed to open the file where case counts.
    const std::string lower = Lower(name), ext = LowerExtension(lower), stem = StemOf(lower);
    // The slot depends on the stem alone and matters only for sounds: "Bounce.WAV" goes to slot 1,
    // while "bounce.png" is an ordinary actor.
    int slot = stem == "music" ? 0 : -1;
    for (int e = 0; e < 3; ++e)
      if (stem == effectNames[e]) slot = e + 1;
    if (stem == "backdrop" && IsPictureExtension(ext)) {
      if (!backdrop.empty()) return Complain(dir + ": two backdrops (" + backdrop + ", " + name + "): keep one");
      backdrop = name;
    } else if (IsSoundExtension(ext)) {
      // MIDI is accepted for slot 0 only, so music.mid passes and bounce.mid is refused. A sound
      // with any other stem has slot -1 and is refused too, which keeps the index into tracks
      // below valid.
      const bool taken = slot >= 0 && (ext == ".wav" || (slot == 0 && (ext == ".mid" || ext == ".midi")));
      if (!taken)
        return Complain(JoinPath(dir, name) +
                        ": sounds are taken as music.wav or music.mid (the background), "
                        "bounce.wav, appear.wav and restart.wav (the effects): WAV, and MIDI for the background");
      // Reached, for example, by music.wav beside music.mid, which both claim slot 0.
      if (!tracks[slot].empty()) return Complain(dir + ": two background tracks (" + tracks[slot] + ", " + name + ")");
      tracks[slot] = name;
    } else if (IsPictureExtension(ext)) {
      parts->actors.push_back(name);
    } else {
      parts->ignored.push_back(name);
    }
  }
  // A backdrop does not count: a movie needs at least one actor.
  if (parts->actors.empty())
    return Complain(dir + ": no actor: put at least one picture (PNG, GIF, JPEG or BMP) other than backdrop.* in it");
  return 1;
}

// The settings a new movie starts with: a few movers varied a little, every actor picked at random.
Json NewSettings(long movers, int styleNumber, bool hasBackdrop) {
  // The JSON type keeps insertion order, so the settings appear in the written manifest in the
  // order set here.
  Json settings;
  settings["MoverCount"] = movers;
  settings["SizePercent"] = 100;
  settings["Heading"] = 0;
  settings["PickBias"] = 0;
  settings["Lifetime"] = 100;
  settings["SceneLifetime"] = 100;
  settings["EntryDelay"] = 4;
  settings["SizeVariation"] = 20;
  settings["HeadingVariation"] = 40;
  settings["Speed"] = 4;
  settings["SpeedVariation"] = 25;
  settings["TurnRate"] = 3;
  settings["SpinRate"] = 0;
  settings["PauseChance"] = 0;
  settings["ReverseChance"] = 0;
  settings["MotionStyle"] = styleNumber;
  // Must agree with the backdrop entry NewManifest writes: 3 goes with a backdrop, 0 with none,
  // the case the help text calls a starfield.
  settings["BackgroundMode"] = hasBackdrop ? 3 : 0;
  settings["RandomPick"] = 1;
  settings["BackgroundColour"] = "#000000";
  settings["DoubleSpeed"] = 0;
  settings["RotateActors"] = 0;
  settings["FaceDirection"] = 0;
  return settings;
}

// The manifest, as vev make reads it, with paths relative to the manifest's folder.
Json NewManifest(const NewRequest& r, const FolderParts& parts, const fs::path& manifestFolder) {
  // Turns a name from the folder into the path the manifest holds. The build resolves these paths
  // against m.Folder, so manifestFolder has to be the same folder there.
  auto pathOf = [&](const std::string& name) { return ManifestPathOf(fs::path(r.dir) / name, manifestFolder); };
  Json j;
  j["format"] = "project";
  j["edition"] = 1;
  j["embedded"] = true;
  j["over_desktop"] = false;
  bool anySound = false;
  // Both arrays get an entry for each slot, filled or not, because position says which track it
  // is. With only bounce.wav the names are "", "bounce.wav", "", "" and the tracks are null, the
  // file, null, null.
  Json soundNames = Json::array(), trackList = Json::array();
  for (const std::string& track : parts.tracks) {
    anySound = anySound || !track.empty();
    // The stored name is lower-cased, while the path below keeps the folder's spelling.
    soundNames.push_back(Lower(track));
    if (track.empty())
      trackList.push_back(nullptr);
    else
      trackList.push_back(Json{{"file", pathOf(track)}});
  }
  j["sound_names"] = soundNames;
  j["loop_background"] = r.loop;
  // A default Json is null, so a movie without sound has a null here instead of an array of nulls.
  j["tracks"] = anySound ? trackList : Json();
  if (parts.backdrop.empty()) {
    j["backdrop_name"] = "";
    j["backdrop"] = nullptr;
  } else {
    // The stored name ends in .bmp whatever the source format: "backdrop.png" is recorded as
    // "backdrop.bmp".
    j["backdrop_name"] = StemOf(parts.backdrop) + ".bmp";
    Json b{{"file", pathOf(parts.backdrop)}};
    // Written into the manifest so that a later rebuild fits the backdrop the same way without the
    // options. When neither was given, the choice is left to the options of whoever builds it.
    if (r.fitGiven) {
      b["fit"] = r.m.BackdropFit;
      b["size"] = r.m.ModeSize;
    }
    j["backdrop"] = b;
  }
  j["preview_name"] = "";
  j["preview"] = nullptr;
  j["settings"] = NewSettings(r.movers, r.styleNumber, !parts.backdrop.empty());
  Json actorList = Json::array();
  for (const std::string& a : parts.actors) {
    Json actor;
    actor["name"] = StemOf(a);
    // One path is enough even for an animated GIF: its frames are expanded when the manifest is
    // built.
    actor["frames"] = Json::array({pathOf(a)});
    actorList.push_back(actor);
  }
  j["actors"] = actorList;
  return j;
}

// What the movie took, left out and noted, and how to rebuild it.
void PrintNewReport(const NewRequest& r, const FolderParts& parts, const StoredProject& built,
                    const std::string& manifestPath) {
  const Manifest& m = r.m;
  // The fit is mentioned only when it was asked for and is not "keep". The text passed to printf
  // is a temporary string that lives until the call ends, so it cannot be moved into a pointer
  // beforehand.
  if (!parts.backdrop.empty())
    std::printf(
        "backdrop:       %s%s\n", parts.backdrop.c_str(),
        r.fitGiven && m.BackdropFit != "keep" ? (" (" + m.BackdropFit + " to " + m.ModeSize + ")").c_str() : "");
  for (size_t a = 0; a < parts.actors.size(); ++a) {
    // The frame count comes from the movie as read back, since the manifest has one path per
    // actor. Indexes match because NewManifest lists the actors in the order of parts.actors.
    size_t frames = a < built.Actors.size() ? built.Actors[a].Frames.size() : 0;
    std::printf("actor %-8zu %s (%zu frame%s)\n", a + 1, parts.actors[a].c_str(), frames, frames == 1 ? "" : "s");
  }
  static const char* const slotNames[4] = {"background:", "bounce:", "appear:", "restart:"};
  for (int t = 0; t < 4; ++t)
    if (!parts.tracks[t].empty())
      std::printf("%-15s %s%s\n", slotNames[t], parts.tracks[t].c_str(), t == 0 && r.loop ? " (loops)" : "");
  for (const std::string& name : parts.ignored) std::printf("left out:       %s\n", name.c_str());
  for (const std::string& note : m.Notes) std::printf("%s\n", note.c_str());
  std::printf("settings:       %ld movers, %s style\n", r.movers, MotionStyleNames[r.styleNumber]);
  std::printf("wrote %s and %s (vev make %s -o %s rebuilds it)\n", r.output.c_str(), manifestPath.c_str(),
              manifestPath.c_str(), r.output.c_str());
}

}  // namespace

// Runs in one direction: command line, folder listing, sorting into parts, manifest, movie bytes,
// then the two files. The movie is built from the same JSON that is saved, and nothing is written
// until it has been built and parsed back, so an earlier failure leaves the disk as it was.
int VevNew(int argc, char** argv) {
  NewRequest r;
  int status = 0;
  if (!ReadNewCommandLine(argc, argv, &r, &status)) return status;
  // Trailing separators go first, or "art/fish/" would give "art/fish/.vev" instead of
  // "art/fish.vev". A lone "/" is kept.
  std::string& dir = r.dir;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  std::vector<std::string> names;
  if (!ListFolder(dir, &names)) return 1;

  std::string& output = r.output;
  if (output.empty()) output = dir + ".vev";
  // Swaps the extension: "fish.vev" gives "fish.json", and a name without an extension just gains
  // one.
  std::string manifestPath = output.substr(0, output.size() - LowerExtension(output).size()) + ".json";
  // An output that itself ends in .json would share its path with the manifest, so "fish.json"
  // gets "fish.json.json". Case is ignored because some file systems ignore it.
  if (Lower(manifestPath) == Lower(output)) manifestPath = output + ".json";
  std::error_code ec;
  // Only the manifest is guarded, as it may have been tuned by hand; an existing movie at the
  // output path does not stop the command.
  if (!r.force && fs::exists(manifestPath, ec))
    return Problem(manifestPath + " is there already: tune it and run vev make " + manifestPath + " -o " + output +
                   ", or pass --force to replace it");
  FolderParts parts;
  if (!SortFolder(dir, names, &parts)) return 1;

  const fs::path manifestFolder = fs::path(FolderOfPath(manifestPath));
  const Json j = NewManifest(r, parts, manifestFolder);
  // Must be set before the build, which resolves the manifest's relative paths against it.
  r.m.Folder = manifestFolder.string();
  std::vector<uint8_t> bytes;
  if (!BuildFromManifest(j, &r.m, false, &bytes)) return Problem(r.m.Error);
  StoredProject built;
  std::string error;
  // Checks that the bytes can be read as a project before they replace anything, and supplies the
  // frame counts for the report.
  if (!ParseProject(bytes, &built, &error)) return Problem("the movie made does not read back: " + error);

  std::string text = j.dump(2) + "\n";
  if (!WriteFileAtomically(output, bytes, &error)) return Problem(error);
  if (!WriteFileAtomically(manifestPath, std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    // Takes the new movie away again, so that a failed run does not leave a movie without the
    // manifest it was made from.
    std::remove(output.c_str());
    return Problem(error);
  }
  PrintNewReport(r, parts, built, manifestPath);
  return 0;
}
