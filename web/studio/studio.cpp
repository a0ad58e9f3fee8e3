// The studio module: vev new, vev make and vev unpack as the command line runs them, over the
// module's own files, and what the page needs to show a movie's parts (the cast's frames as
// RGBA, the key rules, the play settings with their ranges), all as JSON.
//
// The page writes the dropped files into a folder of the module, runs a command with
// vev_studio_run and reads the movie, the manifest and the messages back: the bytes are the ones
// the native tool writes for the same files and options.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/mover.h"
#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "apps/vev/vev_tool.h"
#include "project/file_util.h"
#include "project/movie_format.h"

namespace fs = std::filesystem;

namespace {

// One answer at a time goes back to the page, which copies it out before the next call: the
// module's one process-wide buffer for answers.
std::string& Answer() {
  static std::string answer;
  return answer;
}

const char* Give(const Json& j) {
  Answer() = j.dump();
  return Answer().c_str();
}

// The play settings as the page offers them: the range a control spans and a line on what it does.
// The manifest reader takes any 32-bit value; these are the ranges the player gives a meaning.
struct SettingInfo {
  const char* Name;
  int Min, Max;
  const char* Help;
};
const SettingInfo SettingTable[] = {
    {"MoverCount", 0, 512, "How many movers the scene starts with (the player holds 512 at most)."},
    {"SizePercent", 1, 400, "Drawn size as a percentage of each frame's own width."},
    {"Heading", 0, 359, "Base heading in degrees."},
    {"PickBias", -100, 100, "Bias of the random choice of actors: positive favours later ones, negative earlier."},
    {"Lifetime", 0, 100, "How long a mover lives before it restarts; 100 lives for ever."},
    {"SceneLifetime", 0, 100, "Countdown until the whole scene restarts; 100 never restarts."},
    {"EntryDelay", 0, 100, "Random delay before a mover enters."},
    {"SizeVariation", 0, 100, "Random variation of the drawn size."},
    {"HeadingVariation", 0, 360, "Random spread of the heading in degrees."},
    {"Speed", 0, 100, "Base speed."},
    {"SpeedVariation", -100, 100, "Signed percentage of random speed variation."},
    {"TurnRate", -100, 100, "Heading change per update (each motion style reads it its own way)."},
    {"SpinRate", -100, 100, "Picture rotation per update."},
    {"PauseChance", 0, 100, "Percentage chance per update that a mover pauses."},
    {"ReverseChance", 0, 100, "Chance that a mover reverses its direction."},
    {"MotionStyle", 0, 7, "How the movers move; random picks one style for the whole run."},
    {"BackgroundMode", 0, 3, "What lies behind the movers."},
    {"RandomPick", 0, 1, "On: actors are chosen at random (weighted by the bias); off: in list order."},
    {"BackgroundColour", 0, 0xFFFFFF, "The colour behind the movers in colour mode."},
    {"DoubleSpeed", 0, 1, "Doubles speed and displacement."},
    {"RotateActors", 0, 1, "Prepares rotated copies of every frame, so movers can turn."},
    {"FaceDirection", 0, 1, "Turns the picture to its heading while the spin rate is 0."},
};

// Thumbnails are at most this wide and high: a frame of any size costs the page little.
constexpr int ThumbMaxSide = 256;

// A stored frame as the page shows it: the colours the player shows, the pixels its keyed blit
// leaves out transparent, shrunk (nearest pixel) to fit a thumbnail. Written to path as raw RGBA.
int FrameToRgba(const StoredBmp& bmp, const KeyRule& rule, const std::string& path, Json* out) {
  RgbaPicture picture;
  std::string error;
  if (!ReadBmpPicture(bmp.Bytes, &picture, &error)) {
    (*out)["error"] = error;
    return 0;
  }
  const int w = picture.Width, h = picture.Height, side = w > h ? w : h;
  const int tw = side > ThumbMaxSide ? std::max(1, int(int64_t(w) * ThumbMaxSide / side)) : w;
  const int th = side > ThumbMaxSide ? std::max(1, int(int64_t(h) * ThumbMaxSide / side)) : h;
  std::vector<uint8_t> thumb(size_t(tw) * size_t(th) * 4);
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      const size_t from = (size_t(int64_t(y) * h / th) * size_t(w) + size_t(int64_t(x) * w / tw)) * 4;
      uint8_t* to = &thumb[(size_t(y) * size_t(tw) + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) to[c] = picture.Pixels[from + c];
      if (IsKeyColour(rule, to[0], to[1], to[2])) to[3] = 0;
    }
  }
  (*out)["width"] = w;
  (*out)["height"] = h;
  (*out)["thumb_width"] = tw;
  (*out)["thumb_height"] = th;
  (*out)["rgba"] = path;
  return WriteWholeFile(path, thumb, &error);
}

// Each picture's bytes are let go once its thumbnail is written, so that no more than one is
// decoded at a time beside the model.
Json DescribeProject(StoredProject* movie, const std::string& out) {
  StoredProject& p = *movie;
  Json j;
  j["settings"] = EncodeSettings(p);
  j["loop_background"] = p.Settings.LoopBackground != 0;
  j["embedded"] = p.Settings.Embedded != 0;
  Json tracks = Json::array();
  for (int t = 0; t < 4; ++t) tracks.push_back(p.Tracks[t].Absent ? "" : ShowName(p.SoundName[t]));
  j["tracks"] = tracks;
  if (!p.Backdrop.Absent && p.Backdrop.Kind == 0 && !p.Backdrop.Picture.Bytes.empty()) {
    Json b;
    KeyRule none;
    none.Key[0] = none.Key[1] = none.Key[2] = 0x1000;  // no colour matches
    none.Tolerance = 0;
    FrameToRgba(p.Backdrop.Picture, none, out + "/backdrop.rgba", &b);
    std::vector<uint8_t>().swap(p.Backdrop.Picture.Bytes);
    b["name"] = ShowName(p.BackdropName);
    j["backdrop"] = b;
  }
  Json actors = Json::array();
  for (size_t a = 0; a < p.Actors.size(); ++a) {
    StoredActor& actor = p.Actors[a];
    KeyRule rule;
    for (int k = 0; k < 3; ++k) rule.Key[k] = actor.Key[k];
    rule.Tolerance = actor.Tolerance;
    Json aj;
    aj["name"] = ShowName(actor.Name);
    // Stored blue, green, red; shown as the page writes colours.
    char key[8];
    std::snprintf(key, sizeof key, "#%02x%02x%02x", actor.Key[2] & 255, actor.Key[1] & 255, actor.Key[0] & 255);
    aj["key"] = key;
    aj["tolerance"] = actor.Tolerance;
    Json frames = Json::array();
    for (size_t f = 0; f < actor.Frames.size(); ++f) {
      Json fj;
      fj["name"] = ShowName(actor.Frames[f].Name);
      FrameToRgba(actor.Frames[f].Picture, rule, out + "/a" + std::to_string(a) + "-" + std::to_string(f) + ".rgba",
                  &fj);
      std::vector<uint8_t>().swap(actor.Frames[f].Picture.Bytes);
      frames.push_back(fj);
    }
    aj["frames"] = frames;
    actors.push_back(aj);
  }
  j["actors"] = actors;
  for (const std::string& file : p.ActorFiles) j["actor_files"].push_back(ShowName(file));
  return j;
}

// The files of a folder and its sub-folders, by their path relative to it, in name order.
void CollectFiles(const std::string& root, std::vector<PackedEntry>* entries) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::vector<uint8_t> data;
    std::string error;
    if (ReadWholeFile(file.string(), &data, &error))
      entries->push_back(PackedEntry{file.lexically_relative(root).generic_string(), std::move(data), 1});
  }
}

}  // namespace

extern "C" {

// Runs one vev command ("new", "make" or "unpack"): its arguments one a line. Its
// printed lines reach the page through the module's print and printErr.
EMSCRIPTEN_KEEPALIVE int vev_studio_run(const char* lines) {
  std::vector<std::string> args{"vev"};
  std::string all = lines ? lines : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (args.size() < 2) return Problem("no command");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string& command = args[1];
  const int argc = static_cast<int>(args.size()) - 1;
  int status = 1;
  if (command == "new")
    status = VevNew(argc, argv.data() + 1);
  else if (command == "make")
    status = VevMake(argc, argv.data() + 1);
  else if (command == "unpack")
    status = VevUnpack(argc, argv.data() + 1);
  else
    status = Problem("unknown command " + command);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// What a project file holds, for the page: its settings, tracks, backdrop and cast, each frame
// written as raw RGBA into the folder out. {"error": ...} when it does not read.
EMSCRIPTEN_KEEPALIVE const char* vev_studio_describe(const char* moviePath, const char* out) {
  std::vector<uint8_t> bytes;
  std::string error, kind;
  Json j;
  if (!ReadWholeFile(moviePath, &bytes, &error)) {
    j["error"] = error;
    return Give(j);
  }
  StoredProject p;
  if (!ParseProject(bytes, &p, &error)) {
    j["error"] = std::string(moviePath) + ": " + error;
    return Give(j);
  }
  // A movie may hold hundreds of megabytes of pictures: the file goes before any is decoded.
  std::vector<uint8_t>().swap(bytes);
  return Give(DescribeProject(&p, out));
}

// The play settings in file order with their ranges and a line each, and the motion styles by name.
EMSCRIPTEN_KEEPALIVE const char* vev_studio_settings() {
  Json j;
  Json list = Json::array();
  for (const SettingInfo& s : SettingTable)
    list.push_back(Json{{"name", s.Name}, {"min", s.Min}, {"max", s.Max}, {"help", s.Help}});
  j["settings"] = list;
  Json styles = Json::array();
  for (int s = 0; s <= RandomMotionStyle; ++s) styles.push_back(MotionStyleNames[s]);
  j["styles"] = styles;
  j["picture_formats"] = Json{{"gif", GifReadAvailable() != 0}, {"jpeg", JpegAvailable() != 0}};
  return Give(j);
}

// A ZIP of every file under folder (a manifest and its parts) written to out: 1, or 0.
EMSCRIPTEN_KEEPALIVE int vev_studio_zip(const char* folder, const char* out) {
  std::vector<PackedEntry> entries;
  CollectFiles(folder, &entries);
  std::string error;
  return WriteWholeFile(out, WritePackedProject(entries), &error);
}

// The size of the module's memory in bytes, for the page's tests.
EMSCRIPTEN_KEEPALIVE double vev_studio_heap_bytes() { return static_cast<double>(emscripten_get_heap_size()); }

}  // extern "C"
