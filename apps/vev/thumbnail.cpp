// vev thumbnail: a small picture of a movie for file managers. The movie's own preview picture
// where it carries one, else its backdrop, else a frame of the movie played headless; scaled to
// fit a square and written as a PNG.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/pictures.h"
#include "apps/vev/png.h"
#include "apps/vev/thumbnail.h"
#include "apps/vev/vev_tool.h"
#include "common/runtime.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/portable/run_files.h"
#include "project/file_util.h"
#include "project/movie_format.h"
#include "project/packed.h"
#include "project/zip_reader.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {

enum ThumbnailOption { OptSize, OptHelp };

const OptionSpec ThumbnailOptions[] = {
    {OptSize, "size", 's', OptionValue::Required, "N", "fit the picture into N x N pixels, 16 to 1024 (default 256)"},
    {OptHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

const OptionTable ThumbnailTable = {
    "vev thumbnail",
    ThumbnailOptions,
    sizeof ThumbnailOptions / sizeof ThumbnailOptions[0],
    "usage: vev thumbnail MOVIE OUT.png [--size N]\n"
    "\n"
    "A picture of a movie (a project or a packed project) for file managers: its preview picture\n"
    "where it carries one, else its backdrop, else a frame of a headless run at 640x480 (of every\n"
    "tenth from the 30th to the 150th, the one with the most colours), scaled with its shape kept\n"
    "until its longer side is N.\n",
    "options:",
    "The PNG is written beside OUT.png and renamed over it once complete. A movie the player\n"
    "cannot load gets the player's own messages and the status 1.\n"};

constexpr int MinSide = 16, MaxSide = 1024, DefaultSide = 256;
constexpr int RenderWidth = 640, RenderHeight = 480;

struct Options {
  std::string movie, out;
  int size = DefaultSide;
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "vev thumbnail: %s\n", what.c_str());
  return 1;
}

// 0 to go on, 1 when the help was shown, 2 for a wrong command line (told).
int ParseOptions(int argc, char** argv, Options* o) {
  ArgReader reader(ThumbnailTable, argc, argv);
  std::vector<std::string> operands;
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return OptionUsageError(ThumbnailTable, reader.Error());
    if (a.Kind == ArgKind::Operand) {
      operands.push_back(a.Value);
    } else if (a.Id == OptHelp) {
      PrintOptionHelp(ThumbnailTable, stdout);
      return 1;
    } else if (a.Id == OptSize) {
      long n = 0;
      if (!ParseThumbnailSide(a.Value, &n))
        return OptionUsageError(ThumbnailTable, std::string("--size needs a number from 16 to 1024: ") + a.Value);
      o->size = static_cast<int>(n);
    }
  }
  if (operands.size() != 2) return OptionUsageError(ThumbnailTable, "give a movie and the PNG to write");
  if (operands[0].empty() || operands[1].empty()) return OptionUsageError(ThumbnailTable, "empty file name");
  o->movie = operands[0];
  o->out = operands[1];
  return 0;
}

// ---------------------------------------------------------------- stored pictures
// The project file itself: the file, or the project a packed one holds. 0 when there is none
// to be had (the headless run then tells why in the player's words).
int ProjectBytes(const std::string& path, const std::vector<uint8_t>& file, std::vector<uint8_t>* project) {
  if (SniffKind(file) != "packed") {
    *project = file;
    return 1;
  }
  ZipDirectory* dir = ZipReadDirectory(path.c_str());
  if (!dir) return 0;
  int found = 0;
  for (size_t i = 0; i < dir->Entries.size() && !found; ++i)
    if (dir->Entries[i].Name == PackedProjectName) found = ZipReadEntry(dir, i, ToolMaxFileBytes, project);
  ZipFreeDirectory(dir);
  return found;
}

// The first embedded picture of preview and backdrop that decodes: 1 and the picture, else 0.
int PictureOfProject(const std::vector<uint8_t>& projectBytes, RgbaPicture* picture) {
  StoredProject p;
  std::string error;
  if (!ParseProject(projectBytes, &p, &error) || !p.Settings.Embedded) return 0;
  const StoredPicture* choices[] = {&p.Preview, p.BackdropFlag ? &p.Backdrop : nullptr};
  for (const StoredPicture* c : choices) {
    if (!c || c->Absent || c->Kind != 0) continue;
    if (ReadBmpPicture(c->Picture.Bytes, picture, &error)) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------- a rendered frame
// Process-wide for the exit hook: the private folder of the link a movie under another name is
// played through (a run folder: a stop signal or a later run removes it too).
std::string RenderLinkFolder;

void RemoveRenderLink() {
  if (RenderLinkFolder.empty()) return;
  unlink((RenderLinkFolder + "/movie.vev").c_str());
  ForgetRunFolder(RenderLinkFolder.c_str());
  rmdir(RenderLinkFolder.c_str());
  RenderLinkFolder.clear();
}

// The player ends the process on its own in a few places (no room to unpack a packed movie):
// for a thumbnail that is a failure, whatever code the player chose. What the run unpacked goes
// with the link's folder.
void OnExit(int) {
  RemoveRenderLink();
  RemoveRunFilesNow();
  std::fflush(stderr);
  std::_Exit(1);
}

// The uncaught-exception end removes every run folder itself.
[[noreturn]] void OnTerminate() { EndOnUncaughtException("vev thumbnail"); }

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The path a saver plays the movie from: the movie itself when it is named X.vev, else a link
// named movie.vev in a private folder (its relative names are then looked up beside the link).
int PlayablePath(const std::string& movie, std::string* played) {
  char module[4096], fromModule[4096];
  if (SaverModulePath(movie.c_str(), module, sizeof module) &&
      ProjectPathFromModule(module, fromModule, sizeof fromModule) && movie == fromModule) {
    *played = movie;
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vev-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!MakeRunFolder(name.data())) {
    Fail("cannot make a private folder in " + pattern.substr(0, pattern.rfind('/')));
    return 0;
  }
  RenderLinkFolder = name.data();
  *played = RenderLinkFolder + "/movie.vev";
  if (symlink(movie.c_str(), played->c_str()) != 0) {
    RemoveRenderLink();
    Fail("cannot link " + movie + " into a private folder");
    return 0;
  }
  return 1;
}

// Plays the movie headless and takes the liveliest of its screens between about one second and
// five (thumbnail.h). 1 with top-down RGB rows; 0 when the movie did not start (the player's own
// boxes have told why).
int RenderedFrame(const std::string& movie, std::vector<uint8_t>* rgb, int* width, int* height) {
  std::string played;
  if (!PlayablePath(Absolute(movie), &played)) return 0;
  HeadlessMovieOptions options;
  options.width = RenderWidth;
  options.height = RenderHeight;
  options.clock = 0;  // the random style picks the same one each time
  ResetHeadlessProcess();
  HeadlessKeepSoundRecord(0);
  HeadlessSetExitHook(&OnExit);
  // Boxes from here on are the player's; the back end writes each to standard error.
  Viewer* viewer = HeadlessOpenMovie(played.c_str(), options);
  int ok = 0;
  if (viewer) {
    long best = -1;
    int frame = 1;
    for (int next = ThumbnailFirstFrame; next <= ThumbnailLastFrame; next += ThumbnailFrameStep) {
      HeadlessPlayFrames(next - frame);
      frame = next;
      // A run that ended or showed a box has nothing more to show.
      if (!TheViewer || HeadlessErrorBoxCount() > 0) break;
      const int w = HeadlessScreenWidth(), h = HeadlessScreenHeight();
      const uint8_t* screen = HeadlessScreenPixelsRGB();
      const long colours = CountColours(screen, static_cast<size_t>(w) * h);
      if (colours <= best) continue;
      best = colours;
      *width = w;
      *height = h;
      rgb->assign(screen, screen + static_cast<size_t>(w) * h * 3);
    }
    ok = best >= 0 && HeadlessErrorBoxCount() == 0;
    HeadlessCloseMovie();
  }
  HeadlessSetExitHook(nullptr);
  RemoveRenderLink();
  return ok;
}

}  // namespace

long CountColours(const uint8_t* rgb, size_t pixels) {
  std::vector<uint64_t> seen((1u << 24) / 64);
  long count = 0;
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t c = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    uint64_t& word = seen[c >> 6];
    const uint64_t bit = uint64_t(1) << (c & 63);
    if (!(word & bit)) ++count;
    word |= bit;
  }
  return count;
}

int ParseThumbnailSide(const char* text, long* out) {
  if (!text || !*text) return 0;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || v > MaxSide) return 0;
    v = v * 10 + (*p - '0');
  }
  if (v < MinSide || v > MaxSide) return 0;
  *out = v;
  return 1;
}

void FitThumbnail(int width, int height, int side, int* outWidth, int* outHeight) {
  if (width >= height) {
    *outWidth = side;
    *outHeight = std::max(1, static_cast<int>(std::lround(double(height) * side / width)));
  } else {
    *outHeight = side;
    *outWidth = std::max(1, static_cast<int>(std::lround(double(width) * side / height)));
  }
}

namespace {
// One pass of the resampler: the weights of the source samples for each output sample, a tent
// as wide as one output step (at least one source step), so that shrinking averages every source
// pixel under an output pixel and enlarging interpolates between neighbours.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weights;  // count[i] weights from offset[i]
  std::vector<size_t> offset;
};

Taps MakeTaps(int from, int to) {
  Taps t;
  const double scale = double(from) / to;
  const double radius = std::max(1.0, scale);
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - radius)) + 1);
    const int hi = std::min(from - 1, static_cast<int>(std::ceil(centre + radius)) - 1);
    t.first.push_back(lo);
    t.offset.push_back(t.weights.size());
    double sum = 0;
    for (int s = lo; s <= hi; ++s) sum += std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
    int n = 0;
    for (int s = lo; s <= hi; ++s, ++n)
      t.weights.push_back(sum > 0 ? static_cast<float>(std::max(0.0, 1.0 - std::fabs(s - centre) / radius) / sum)
                                  : 1.0f / (hi - lo + 1));
    if (n == 0) {  // a centre beyond the edge: the nearest pixel
      t.first.back() = std::min(from - 1, std::max(0, static_cast<int>(std::lround(centre))));
      t.weights.push_back(1.0f);
      n = 1;
    }
    t.count.push_back(n);
  }
  return t;
}
}  // namespace

std::vector<uint8_t> ScaleRgb(const std::vector<uint8_t>& rgb, int width, int height, int outWidth, int outHeight) {
  const Taps across = MakeTaps(width, outWidth), down = MakeTaps(height, outHeight);
  std::vector<float> rows(static_cast<size_t>(outWidth) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rgb.data() + static_cast<size_t>(y) * width * 3;
    float* dst = rows.data() + static_cast<size_t>(y) * outWidth * 3;
    for (int x = 0; x < outWidth; ++x) {
      float sum[3] = {0, 0, 0};
      for (int k = 0; k < across.count[x]; ++k) {
        const float w = across.weights[across.offset[x] + k];
        const uint8_t* p = src + static_cast<size_t>(across.first[x] + k) * 3;
        for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
      }
      for (int c = 0; c < 3; ++c) dst[x * 3 + c] = sum[c];
    }
  }
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight * 3);
  for (int y = 0; y < outHeight; ++y) {
    uint8_t* dst = out.data() + static_cast<size_t>(y) * outWidth * 3;
    for (int x = 0; x < outWidth * 3; ++x) {
      float sum = 0;
      for (int k = 0; k < down.count[y]; ++k)
        sum += down.weights[down.offset[y] + k] * rows[static_cast<size_t>(down.first[y] + k) * outWidth * 3 + x];
      dst[x] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, sum + 0.5f)));
    }
  }
  return out;
}

int VevThumbnail(int argc, char** argv) {
  Options o;
  const int parsed = ParseOptions(argc, argv, &o);
  if (parsed == 1) return 0;
  if (parsed) return parsed;
  if (!PngAvailable()) return Fail("PNG output is not in this build");

  std::vector<uint8_t> file, project;
  std::string error;
  if (!ReadWholeFile(o.movie, &file, &error)) return Fail(error);
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  RgbaPicture picture;
  if (ProjectBytes(o.movie, file, &project) && PictureOfProject(project, &picture)) {
    width = picture.Width;
    height = picture.Height;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
      std::memcpy(&rgb[i * 3], &picture.Pixels[i * 4], 3);
  } else {
    HeadlessCatchStopSignals();
    std::set_terminate(&OnTerminate);
    if (!RenderedFrame(o.movie, &rgb, &width, &height)) return Fail(o.movie + ": no picture of the movie");
  }
  int outWidth = 0, outHeight = 0;
  FitThumbnail(width, height, o.size, &outWidth, &outHeight);
  const std::vector<uint8_t> scaled = ScaleRgb(rgb, width, height, outWidth, outHeight);
  if (!WritePng(o.out, scaled.data(), outWidth, outHeight, outWidth * 3, &error))
    return Fail("cannot write " + o.out + ": " + error);
  return 0;
}
