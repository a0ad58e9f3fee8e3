// vev new: a movie from a folder by convention, and the manifest it was made from beside it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "actors/mover.h"
#include "apps/vev/vev_tool.h"
#include "project/file_util.h"
#include "project/movie_format.h"

namespace fs = std::filesystem;

namespace {

int NewUsage(FILE* out) {
  std::fprintf(out,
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
               "\n"
               "options:\n"
               "  -o MOVIE.vev           where the movie goes (its manifest: MOVIE.json beside it)\n"
               "  --style NAME           bounce, fall, whirlpool, drift, wander, burst, sparkle or random\n"
               "  --movers N             how many movers (1 to 100, default 10)\n"
               "  --loop                 the background track loops\n"
               "  --force                replaces a manifest that is already there\n"
               "  --alpha-threshold PCT  as for vev make (default 50)\n"
               "  --backdrop-fit HOW     keep, scale or letterbox (a BMP backdrop too), as for vev make;\n"
               "                         written in the manifest\n"
               "  --mode WxH             the display mode the backdrop fits (default 1024x768)\n");
  return out == stdout ? 0 : 2;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool IsPictureExtension(const std::string& ext) {
  return ext == ".png" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp";
}

bool IsSoundExtension(const std::string& ext) {
  static const char* const sounds[] = {".wav", ".mid", ".midi", ".rmi", ".mp3", ".ogg", ".oga", ".flac", ".aac",
                                       ".m4a", ".opus", ".aif", ".aiff", ".wma", ".mod", ".au", ".snd"};
  for (const char* s : sounds)
    if (ext == s) return true;
  return false;
}

std::string StemOf(const std::string& name) { return name.substr(0, name.size() - LowerExtension(name).size()); }

// A path of the folder's file as the manifest names it: relative to the manifest's folder where
// that can be said, else absolute.
std::string ManifestPathOf(const fs::path& file, const fs::path& manifestFolder) {
  std::error_code ec;
  fs::path abs = fs::absolute(file, ec).lexically_normal();
  fs::path base = fs::absolute(manifestFolder.empty() ? fs::path(".") : manifestFolder, ec).lexically_normal();
  fs::path rel = abs.lexically_relative(base);
  return (rel.empty() ? abs : rel).generic_string();
}

}  // namespace

int VevNew(int argc, char** argv) {
  std::string dir, output, style = "bounce";
  long movers = 10;
  bool loop = false, force = false, fitGiven = false;
  Manifest m;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") return NewUsage(stdout);
    if (a == "-o" || a == "--output") {
      if (!hasValue) return NewUsage(stderr);
      output = argv[++i];
    } else if (a == "--style") {
      if (!hasValue) return NewUsage(stderr);
      style = Lower(argv[++i]);
    } else if (a == "--movers") {
      char* end = nullptr;
      movers = hasValue ? std::strtol(argv[i + 1], &end, 10) : 0;
      if (!hasValue || *end || movers < 1 || movers > 100) return Problem("--movers takes a number from 1 to 100");
      ++i;
    } else if (a == "--loop") {
      loop = true;
    } else if (a == "--force") {
      force = true;
    } else if (int taken = TakePictureOption(argc, argv, &i, &m)) {
      if (taken < 0) return 1;
      if (a != "--alpha-threshold") fitGiven = true;
    } else if (!a.empty() && a[0] == '-') {
      return NewUsage(stderr);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return NewUsage(stderr);
    }
  }
  if (dir.empty()) return NewUsage(stderr);
  int styleNumber = -1;
  for (int s = 0; s <= RandomMotionStyle; ++s)
    if (style == MotionStyleNames[s]) styleNumber = s;
  if (styleNumber < 0)
    return Problem("--style is one of bounce, fall, whirlpool, drift, wander, burst, sparkle, random");

  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Problem(dir + ": not a folder");
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileError;
    if (it->is_regular_file(fileError)) names.push_back(it->path().filename().string());
  }
  if (ec) return Problem(dir + ": cannot list the folder");
  std::sort(names.begin(), names.end());

  if (output.empty()) output = dir + ".vev";
  std::string manifestPath = output.substr(0, output.size() - LowerExtension(output).size()) + ".json";
  if (Lower(manifestPath) == Lower(output)) manifestPath = output + ".json";
  if (!force && fs::exists(manifestPath, ec))
    return Problem(manifestPath + " is there already: tune it and run vev make " + manifestPath + " -o " + output +
                   ", or pass --force to replace it");

  // Sorting the folder's files into their parts.
  static const char* const effectNames[3] = {"bounce", "appear", "restart"};
  std::string backdrop, tracks[4];
  std::vector<std::string> actors, ignored;
  for (const std::string& name : names) {
    const std::string lower = Lower(name), ext = LowerExtension(lower), stem = StemOf(lower);
    int slot = stem == "music" ? 0 : -1;
    for (int e = 0; e < 3; ++e)
      if (stem == effectNames[e]) slot = e + 1;
    if (stem == "backdrop" && IsPictureExtension(ext)) {
      if (!backdrop.empty()) return Problem(dir + ": two backdrops (" + backdrop + ", " + name + "): keep one");
      backdrop = name;
    } else if (IsSoundExtension(ext)) {
      const bool taken = slot >= 0 && (ext == ".wav" || (slot == 0 && (ext == ".mid" || ext == ".midi")));
      if (!taken)
        return Problem(JoinPath(dir, name) + ": sounds are taken as music.wav or music.mid (the background), "
                       "bounce.wav, appear.wav and restart.wav (the effects): WAV, and MIDI for the background");
      if (!tracks[slot].empty()) return Problem(dir + ": two background tracks (" + tracks[slot] + ", " + name + ")");
      tracks[slot] = name;
    } else if (IsPictureExtension(ext)) {
      actors.push_back(name);
    } else {
      ignored.push_back(name);
    }
  }
  if (actors.empty())
    return Problem(dir + ": no actor: put at least one picture (PNG, GIF, JPEG or BMP) other than backdrop.* in it");

  // The manifest, as vev make reads it.
  const fs::path manifestFolder = fs::path(FolderOfPath(manifestPath));
  auto pathOf = [&](const std::string& name) { return ManifestPathOf(fs::path(dir) / name, manifestFolder); };
  Json j;
  j["format"] = "project";
  j["edition"] = 1;
  j["embedded"] = true;
  j["over_desktop"] = false;
  bool anySound = false;
  Json soundNames = Json::array(), trackList = Json::array();
  for (int t = 0; t < 4; ++t) {
    anySound = anySound || !tracks[t].empty();
    soundNames.push_back(Lower(tracks[t]));
    if (tracks[t].empty())
      trackList.push_back(nullptr);
    else
      trackList.push_back(Json{{"file", pathOf(tracks[t])}});
  }
  j["sound_names"] = soundNames;
  j["loop_background"] = loop;
  j["tracks"] = anySound ? trackList : Json();
  if (backdrop.empty()) {
    j["backdrop_name"] = "";
    j["backdrop"] = nullptr;
  } else {
    j["backdrop_name"] = StemOf(backdrop) + ".bmp";
    Json b{{"file", pathOf(backdrop)}};
    if (fitGiven) {
      b["fit"] = m.BackdropFit;
      b["size"] = m.ModeSize;
    }
    j["backdrop"] = b;
  }
  j["preview_name"] = "";
  j["preview"] = nullptr;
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
  settings["BackgroundMode"] = backdrop.empty() ? 0 : 3;
  settings["RandomPick"] = 1;
  settings["BackgroundColour"] = "#000000";
  settings["DoubleSpeed"] = 0;
  settings["RotateActors"] = 0;
  settings["FaceDirection"] = 0;
  j["settings"] = settings;
  Json actorList = Json::array();
  for (const std::string& a : actors) {
    Json actor;
    actor["name"] = StemOf(a);
    actor["frames"] = Json::array({pathOf(a)});
    actorList.push_back(actor);
  }
  j["actors"] = actorList;

  m.Folder = manifestFolder.string();
  std::vector<uint8_t> bytes;
  if (!BuildFromManifest(j, &m, false, &bytes)) return Problem(m.Error);
  StoredProject built;
  std::string error;
  if (!ParseProject(bytes, &built, &error)) return Problem("the movie made does not read back: " + error);

  std::string text = j.dump(2) + "\n";
  if (!WriteFileAtomically(output, bytes, &error)) return Problem(error);
  if (!WriteFileAtomically(manifestPath, std::vector<uint8_t>(text.begin(), text.end()), &error)) {
    std::remove(output.c_str());
    return Problem(error);
  }

  if (!backdrop.empty())
    std::printf("backdrop:       %s%s\n", backdrop.c_str(),
                fitGiven && m.BackdropFit != "keep" ? (" (" + m.BackdropFit + " to " + m.ModeSize + ")").c_str() : "");
  for (size_t a = 0; a < actors.size(); ++a) {
    size_t frames = a < built.Actors.size() ? built.Actors[a].Frames.size() : 0;
    std::printf("actor %-8zu %s (%zu frame%s)\n", a + 1, actors[a].c_str(), frames, frames == 1 ? "" : "s");
  }
  static const char* const slotNames[4] = {"background:", "bounce:", "appear:", "restart:"};
  for (int t = 0; t < 4; ++t)
    if (!tracks[t].empty())
      std::printf("%-15s %s%s\n", slotNames[t], tracks[t].c_str(), t == 0 && loop ? " (loops)" : "");
  for (const std::string& name : ignored) std::printf("left out:       %s\n", name.c_str());
  for (const std::string& note : m.Notes) std::printf("%s\n", note.c_str());
  std::printf("settings:       %ld movers, %s style\n", movers, MotionStyleNames[styleNumber]);
  std::printf("wrote %s and %s (vev make %s -o %s rebuilds it)\n", output.c_str(), manifestPath.c_str(),
              manifestPath.c_str(), output.c_str());
  return 0;
}
