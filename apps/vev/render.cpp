// vev render: plays a movie on the headless back end, as a full-screen run or a preview, and
// writes what the screen shows to PNG frames and an animated GIF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vev/gif_writer.h"
#include "apps/vev/png.h"
#include "apps/vev/vev_tool.h"
#include "common/exit_codes.h"
#include "common/input_file.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "imaging/bmp.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/portable/run_files.h"
#include "project/file_util.h"
#include "project/packed.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {
// Whether standard error is a terminal, for the progress line. Emscripten's isatty answers 1 for
// every standard stream, so under node the host's own answer is asked for.
bool StderrIsTerminal() {
#if defined(__EMSCRIPTEN__)
  return EM_ASM_INT({ return typeof process == 'object' && require('tty').isatty(2) ? 1 : 0; }) != 0;
#else
  return isatty(2) != 0;
#endif
}

enum RenderOption {
  OptSize,
  OptDepth,
  OptFrames,
  OptOut,
  OptEvery,
  OptGif,
  OptDesktop,
  OptPreview,
  OptInputAt,
  OptProfile,
  OptSoundLog,
  OptTrace,
  OptClock,
  OptQuiet,
  OptHelp
};

const OptionSpec RenderOptions[] = {
    {OptSize, "size", 0, OptionValue::Required, "WxH", "the screen (default 1024x768)"},
    {OptDepth, "depth", 0, OptionValue::Required, "D", "8, 16, 24 or 32 bits (default 32; 8 is a palette screen)"},
    {OptFrames, "frames", 0, OptionValue::Required, "N", "frames to play, the first one included (default 100)"},
    {OptOut, "out", 0, OptionValue::Required, "DIR", "write the screen after each frame as DIR/frame-000001.png ..."},
    {OptEvery, "every", 0, OptionValue::Required, "K", "write only frames K, 2K, ..."},
    {OptGif, "gif", 0, OptionValue::Required, "FILE", "write the frames as an animated GIF"},
    {OptDesktop, "desktop", 0, OptionValue::Required, "IMAGE",
     "what the screen shows before the saver starts (BMP or PNG)"},
    {OptPreview, "preview", 0, OptionValue::Required, "WxH",
     "run as a preview in a child window of that size; writes DIR/preview.png"},
    {OptInputAt, "input-at", 0, OptionValue::Required, "N",
     "send a key press before frame N instead (0: during the load)"},
    {OptProfile, "profile", 0, OptionValue::Required, "FILE", "the user profile (an INI file)"},
    {OptSoundLog, "sound-log", 0, OptionValue::Required, "FILE", "log every sound call to FILE"},
    {OptTrace, "trace", 0, OptionValue::None, nullptr, "write the trace to standard error"},
    {OptClock, "clock", 0, OptionValue::Required, "SECONDS",
     "a fixed clock (seconds since 1970) for the random motion style"},
    {OptQuiet, "quiet", 'q', OptionValue::None, nullptr, "no progress line"},
    {OptHelp, "help", 'h', OptionValue::None, nullptr, "this text"},
};

const OptionTable RenderTable = {
    "vev render",
    RenderOptions,
    sizeof RenderOptions / sizeof RenderOptions[0],
    "usage: vev render PROJECT [options]\n",
    nullptr,
    "When standard error is a terminal, a progress line there shows the frames done, frames per\n"
    "second and the time left.\n"
    "The exit status is the code of the last exit request of the run, or 0; 1 when the run showed\n"
    "an error box or an output could not be written (the request's code, when it has one, stays);\n"
    "2 for a wrong command line or a movie or picture that cannot be used.\n"};

// Bounds both sides of --size and --preview.
constexpr int MaxSide = 8192;
// Small enough that a frame number, and frames + 1, still fit an int when VevRender casts them for
// the key press.
constexpr long MaxFrames = 10000000;

struct Options {
  std::string project;
  int width = 1024, height = 768, depth = 32;
  long frames = 100;
  std::string out;
  long every = 1;
  std::string gif;
  std::string desktop;
  bool preview = false;
  int previewWidth = 0, previewHeight = 0;
  long inputAt = -1;
  std::string profile;
  std::string soundLog;
  bool trace = false;
  bool quiet = false;
  // -1 means not given, because 0 is a valid time.
  long clock = -1;
};

int UsageError(const std::string& what, const char* value) {
  return OptionUsageError(RenderTable, value ? what + ": " + value : what);
}

// For errors where the usage text would not help: one line, and the status 2 for the caller to
// return.
int Fail(const std::string& what) {
  std::fprintf(stderr, "vev render: %s\n", what.c_str());
  return 2;
}

// An output that cannot be written: the message, and the status 1.
int WriteFailed(const std::string& what, int error) {
  std::fprintf(stderr, "vev render: cannot write %s: %s\n", what.c_str(), std::strerror(error));
  return 1;
}

// A file given to read must be a regular file that this user can open: a FIFO, a device or a
// folder would block the read or never end it. Answers 1, or shows why not and answers 0.
int CheckReadableFile(const std::string& path, const std::string& shown, const char* what, bool mayBeMissing) {
#if defined(__EMSCRIPTEN__)
  // Opening drops O_NONBLOCK there (a FIFO would be waited on): the type is looked at first.
  struct stat named;
  if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    std::fprintf(stderr, "vev render: the %s %s is not a regular file\n", what, shown.c_str());
    return 0;
  }
#endif
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (mayBeMissing && errno == ENOENT) return 1;
    std::fprintf(stderr, "vev render: cannot read the %s %s: %s\n", what, shown.c_str(), std::strerror(errno));
    return 0;
  }
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) {
    std::fprintf(stderr, "vev render: the %s %s is not a regular file\n", what, shown.c_str());
    return 0;
  }
  return 1;
}

// A whole decimal number in [low, high]; 0 when the text is anything else.
int ParseLong(const char* text, long low, long high, long* out) {
  if (!text || !*text) return 0;
  int64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v at or below high before the next multiplication, so a long
    // run of digits stops here and cannot overflow. Signs and spaces were refused above; leading
    // zeros pass, so "007" is 7.
    if (v > high) return 0;
  }
  if (v < low) return 0;
  *out = static_cast<long>(v);
  return 1;
}

// Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" leaves "600x2" for the
// second half, which ParseLong refuses. The outputs are written only once both halves have passed,
// so a bad size leaves them as they were.
int ParseSize(const char* text, int* w, int* h) {
  if (!text) return 0;
  const char* x = std::strchr(text, 'x');
  if (!x) return 0;
  std::string a(text, x), b(x + 1);
  long lw = 0, lh = 0;
  if (!ParseLong(a.c_str(), 1, MaxSide, &lw) || !ParseLong(b.c_str(), 1, MaxSide, &lh)) return 0;
  *w = static_cast<int>(lw);
  *h = static_cast<int>(lh);
  return 1;
}

// VevRender changes the current folder before the run, so paths the user gave must be fixed
// against the starting folder first. A drive letter form such as "C:" also counts as absolute, and
// the path comes back unchanged when the current folder cannot be had.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':')) return path;
  char cwd[4096];
  if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) return path;
  return std::string(cwd) + PlatformPathSeparator() + path;
}

int MakeDirs(const std::string& path) {
  // Makes each parent in turn: "/a/b/c" tries "/a", then "/a/b". Starting at 1 skips a leading
  // separator, which would give an empty name. Answers for the parents are ignored; the call for
  // the full path decides.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') MakeFolder(path.substr(0, i).c_str());
  return MakeFolder(path.c_str());
}

// Answers ok; tells what is wrong with the value when it is not.
int Check(bool ok, const char* what, const char* value) {
  if (!ok) UsageError(what, value);
  return ok ? 1 : 0;
}

// A file name that must not be empty: 1, or the message and 0.
int TakeName(const char* value, const char* what, std::string* out) {
  if (!*value) return Check(false, what, nullptr);
  *out = value;
  return 1;
}

// One option of the table with its value: 1, or the message and 0.
int TakeOption(const Arg& a, Options* o) {
  const char* v = a.Value;
  long n = 0;
  switch (a.Id) {
    case OptSize: return Check(ParseSize(v, &o->width, &o->height), "--size needs WxH, each 1 to 8192", v);
    case OptDepth:
      if (!ParseLong(v, 8, 32, &n) || (n != 8 && n != 16 && n != 24 && n != 32))
        return Check(false, "--depth needs 8, 16, 24 or 32", v);
      o->depth = static_cast<int>(n);
      return 1;
    case OptFrames:
      return Check(ParseLong(v, 1, MaxFrames, &o->frames), "--frames needs a number from 1 to 10000000", v);
    case OptEvery: return Check(ParseLong(v, 1, MaxFrames, &o->every), "--every needs a number from 1 to 10000000", v);
    case OptInputAt:
      return Check(ParseLong(v, 0, MaxFrames, &o->inputAt), "--input-at needs a number from 0 to 10000000", v);
    case OptClock:
      return Check(ParseLong(v, 0, 0x7FFFFFFFL, &o->clock), "--clock needs seconds from 0 to 2147483647", v);
    case OptPreview:
      o->preview = true;
      return Check(ParseSize(v, &o->previewWidth, &o->previewHeight), "--preview needs WxH, each 1 to 8192", v);
    case OptOut: return TakeName(v, "--out needs a folder", &o->out);
    case OptGif: return TakeName(v, "--gif needs a file name", &o->gif);
    case OptDesktop: return TakeName(v, "--desktop needs a BMP or PNG file", &o->desktop);
    case OptProfile: return TakeName(v, "--profile needs a file name", &o->profile);
    case OptSoundLog: return TakeName(v, "--sound-log needs a file name", &o->soundLog);
    case OptTrace: o->trace = true; return 1;
    case OptQuiet: o->quiet = true; return 1;
    default: return 1;
  }
}

// 0 to run, 1 when the help was asked for (and shown), 2 for a wrong command line (told).
int ParseOptions(int argc, char** argv, Options* o) {
  ArgReader reader(RenderTable, argc, argv);
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    if (a.Kind == ArgKind::Error) return OptionUsageError(RenderTable, reader.Error());
    if (a.Kind == ArgKind::Operand) {
      if (!o->project.empty()) return UsageError("more than one project given", a.Value);
      o->project = a.Value;
    } else if (a.Id == OptHelp) {
      PrintOptionHelp(RenderTable, stdout);
      return 1;
    } else if (!TakeOption(a, o)) {
      return 2;
    }
  }
  if (o->project.empty()) return UsageError("no project given", nullptr);
  if (o->preview && o->out.empty()) return UsageError("--preview needs --out DIR for preview.png", nullptr);
  if (o->preview && (o->previewWidth > o->width || o->previewHeight > o->height))
    return UsageError("--preview must fit on the screen (--size)", nullptr);
  return 0;
}

// ---------------------------------------------------------------- pictures
int WriteFramePng(const std::string& path, const uint8_t* rgb, int width, int height, int stride) {
  std::string error;
  if (WritePng(path, rgb, width, height, stride, &error)) return 1;
  std::fprintf(stderr, "vev render: cannot write %s: %s\n", path.c_str(), error.c_str());
  return 0;
}

// The progress line on a terminal: frames done of the total, the rate and the time left,
// redrawn in place at most four times a second.
class Progress {
 public:
  void Start(long total, bool shown) {
    total_ = total;
    shown_ = shown;
    start_ = last_ = std::chrono::steady_clock::now();
  }
  void Frame(long done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const long left = total_ > done ? total_ - done : 0;
    char line[160];
    if (rate > 0)
      std::snprintf(line, sizeof line, "vev render: frame %ld of %ld, %.1f frames/s, %s left", done, total_, rate,
                    Duration(left / rate).c_str());
    else
      std::snprintf(line, sizeof line, "vev render: frame %ld of %ld", done, total_);
    std::fprintf(stderr, "\r%-*s", static_cast<int>(width_), line);
    width_ = std::strlen(line);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Clears the line, so that what follows starts on an empty one.
  void Clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  static std::string Duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
      std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
      std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
  }
  long total_ = 0;
  bool shown_ = false, drawn_ = false;
  size_t width_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
};

// What the picture reader says of a desktop picture, printed as it says it.
void PrintReason(void*, const Reason& reason) {
  char line[PathCapacity + 512];
  FormatReason(reason, line, sizeof line);
  std::fprintf(stderr, "vev render: %s\n", line);
}

// Reads a BMP or PNG into top-down RGB rows.
int ReadPicture(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  InputFileStatus status = InputFileMissing;
  FILE* f = OpenInputFile(path.c_str(), &status);
  if (!f) {
    Fail(status == InputFileNotRegular ? path + " is not a regular file" : "cannot open " + path);
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > ImageMaxPixelBytes) break;
  }
  std::fclose(f);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    Image picture;
    Reporter print;
    print.Tell = &PrintReason;
    if (!ReadBmpFromMemory(bytes.data(), bytes.size(), path.c_str(), &picture, print)) return 0;
    picture.ConvertTo24();
    const int w = picture.Width(), h = picture.Height();
    if (picture.BitsPerPixel() != 24 || w <= 0 || h <= 0) {
      Fail(path + ": unsupported picture");
      return 0;
    }
    rgb->resize(static_cast<size_t>(w) * h * 3);
    const int stride = picture.RowStride(-1);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = picture.Pixels + static_cast<size_t>(h - 1 - y) * stride;
      uint8_t* dst = rgb->data() + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
    *width = w;
    *height = h;
    return 1;
  }
  if (!PngAvailable()) {
    Fail(path + ": not a BMP picture (PNG is not in this build)");
    return 0;
  }
  if (!LooksLikePng(bytes)) {
    Fail(path + ": neither a BMP nor a PNG picture");
    return 0;
  }
  const uint8_t black[3] = {0, 0, 0};
  std::string error;
  if (!ReadPng(bytes, black, rgb, width, height, &error)) {
    Fail(path + ": " + error);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- the run
struct Run {
  Options options;
  std::string outDir;  // absolute
  GifWriter gif;
  bool gifOpen = false;
  bool previewWritten = false;
  bool failed = false;
  bool finished = false;
  Progress progress;
};
// The hooks are plain functions registered with a null context, so they find the run here.
// VevRender sets it before installing them.
Run* Current = nullptr;

// The first output that cannot be written ends the run (as a key press would): one message,
// and nothing more is written.
void StopOnFailure() {
  Run& r = *Current;
  if (r.failed) return;
  r.failed = true;
  HeadlessPressKey();
}

// Called with the number of the frame on the screen. The sound log is checked on every call,
// before the --every test, so a full disc ends the run even between written frames.
void WriteFrame(int frame, void*) {
  Run& r = *Current;
  if (r.failed) return;
  r.progress.Frame(frame);
  if (const int error = HeadlessSoundLogError()) {
    r.progress.Clear();
    WriteFailed("the sound log " + r.options.soundLog, error);
    StopOnFailure();
    return;
  }
  // Frames count from 1, so --every 10 writes frames 10, 20 and so on; frame 1 is written only
  // when every is 1.
  if (frame % r.options.every != 0) return;
  const uint8_t* rgb = HeadlessScreenPixelsRGB();
  const int w = HeadlessScreenWidth(), h = HeadlessScreenHeight();
  if (!r.outDir.empty()) {
    char name[64];
    std::snprintf(name, sizeof name, "%cframe-%06d.png", PlatformPathSeparator(), frame);
    // Cleared before the write because WriteFramePng prints any error itself, and the message
    // should start on an empty line.
    r.progress.Clear();
    if (!WriteFramePng(r.outDir + name, rgb, w, h, w * 3)) {
      StopOnFailure();
      return;
    }
  }
  if (r.gifOpen && !r.gif.Add(rgb)) {
    r.progress.Clear();
    // A failure can leave errno at 0, which would read as success in the message; EIO stands in
    // then.
    WriteFailed(r.options.gif, errno ? errno : EIO);
    StopOnFailure();
  }
}

void WritePreview(WindowHandle window, void*) {
  Run& r = *Current;
  if (r.previewWritten) return;
  r.previewWritten = true;
  Rect rect{0, 0, r.options.previewWidth, r.options.previewHeight};
  if (window) PlatformGetWindowRect(window, &rect);
  const int sw = HeadlessScreenWidth();
  const uint8_t* rgb = HeadlessScreenPixelsRGB();
  const uint8_t* start = rgb + (static_cast<size_t>(rect.top) * sw + rect.left) * 3;
  if (!WriteFramePng(r.outDir + PlatformPathSeparator() + "preview.png", start, rect.right - rect.left,
                     rect.bottom - rect.top, sw * 3))
    r.failed = true;
}

// The code of the run's last exit request; a run without one that showed an error box or
// could not write an output answers 1.
int Status() {
  const int32_t code = LastExitRequest();
  // A negative code stands for no exit request and counts as 0, so the test below can still raise
  // it to 1. A request with a nonzero code is kept even when an output failed.
  const int status = code >= 0 ? static_cast<int>(code) : 0;
  if (status == 0 && Current && (Current->failed || HeadlessErrorBoxCount() > 0)) return 1;
  return status;
}

// A process status keeps only the low 8 bits of a code: say the whole code where it would be lost.
void ReportWideStatus() {
  const int status = Status();
  // A code of 300 would reach the shell as 44, and 256 as 0, which looks like success.
  if (status > 255)
    std::fprintf(stderr, "vev render: the run requested exit code %d (the process status keeps %d)\n", status,
                 status & 0xFF);
}

// A start that failed without a box (the screen's surfaces or an actor could not be made, as
// when memory is short) would otherwise end with its status only.
bool SilentStartFailure() { return LastExitRequest() == ExitStartFailed && HeadlessMessageBoxCount() == 0; }
void ReportSilentStartFailure() {
  if (SilentStartFailure())
    std::fprintf(stderr,
                 "vev render: the movie could not start (exit code 1): its screen or an actor could not be made\n");
}

void Finish() {
  Run& r = *Current;
  if (r.finished) return;
  r.finished = true;
  // A GIF of a screen that never started shows nothing of the movie.
  if (SilentStartFailure()) r.failed = true;
  r.progress.Clear();
  if (r.options.preview && !r.previewWritten && !r.failed) WritePreview(HeadlessSaverWindow(), nullptr);
  if (r.gifOpen) {
    r.gifOpen = false;
    if (r.failed) {
      r.gif.Drop();
    } else {
      // A run that ended before its first frame still gives a picture: the screen as it is.
      if (r.gif.Frames() == 0 && !r.gif.Add(HeadlessScreenPixelsRGB())) {
        WriteFailed(r.options.gif, errno ? errno : EIO);
        r.failed = true;
        r.gif.Drop();
      } else if (!r.gif.Close()) {
        WriteFailed(r.options.gif, errno ? errno : EIO);
        r.failed = true;
      }
    }
  }
  if (!r.options.soundLog.empty()) {
    const int earlier = HeadlessSoundLogError();
    if (!HeadlessCloseSoundLog(!r.failed) && !r.failed) {
      WriteFailed("the sound log " + r.options.soundLog, earlier ? earlier : HeadlessSoundLogError());
      r.failed = true;
    }
  }
  if (std::fflush(stdout) != 0 && !r.failed) {
    std::fprintf(stderr, "vev render: cannot write standard output: %s\n", std::strerror(errno));
    r.failed = true;
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

// The packed-movie step ends the process with exit 0 after its free-space box, as the saver
// must; for a render that played nothing it is a failure. The box is known by its fixed start.
bool EndedForLackOfSpace(int code) {
  if (code != 0 || HeadlessFrameNumber() != 0) return false;
  const std::string notice = NotEnoughSpaceText;
  const std::string box = std::string("[Information] ") + notice.substr(0, notice.find('%'));
  return std::strncmp(HeadlessLastMessageBox(), box.c_str(), box.size()) == 0;
}

// Memory that runs out where nothing can do without it ends the render with one line: what it
// wrote unfinished and its private folders go, finished frames stay. (Allocations that can do
// without, nothrow ones, fail on their own: this is for the rest only.)
[[noreturn]] void OnTerminate() { EndOnUncaughtException("vev render"); }

void OnExit(int code) {
  if (Current && EndedForLackOfSpace(code)) Current->failed = true;
  Finish();
  ReportSilentStartFailure();
  ReportWideStatus();
  std::exit(Status());
}
}  // namespace

int VevRender(int argc, char** argv) {
  // argv[0] is the subcommand's own name.
  Run run;
  Current = &run;
  Options& o = run.options;
  const int parsed = ParseOptions(argc, argv, &o);
  if (parsed == 1) return 0;
  if (parsed) return parsed;

  // Signals from here on remove the run's private folders and unfinished outputs; folders that
  // killed runs left are swept first.
  HeadlessCatchStopSignals();
  std::set_terminate(&OnTerminate);

  const std::string project = Absolute(o.project);
  if (access(project.c_str(), F_OK) != 0) return Fail("no such project file: " + o.project);
  if (!CheckReadableFile(project, o.project, "project", false)) return 2;
  char module[4096];
  if (!SaverModulePath(project.c_str(), module, sizeof module)) return Fail("project path too long: " + o.project);
  // The saver plays the file whose name its module gives: X.SCR plays X.vev.
  char played[4096];
  if (!ProjectPathFromModule(module, played, sizeof played) || project != played)
    return Fail("a saver beside " + o.project + " would play " + played + ": name the project X.vev");

  if (!o.desktop.empty() && !CheckReadableFile(Absolute(o.desktop), o.desktop, "desktop picture", false)) return 2;
  if (!o.profile.empty() && !CheckReadableFile(Absolute(o.profile), o.profile, "profile", true)) return 2;
  std::vector<uint8_t> desktop;
  int desktopWidth = 0, desktopHeight = 0;
  if (!o.desktop.empty() && !ReadPicture(Absolute(o.desktop), &desktop, &desktopWidth, &desktopHeight)) return 2;
  if (!o.out.empty()) {
    run.outDir = Absolute(o.out);
    if (!MakeDirs(run.outDir)) {
      std::fprintf(stderr, "vev render: cannot make the folder %s\n", o.out.c_str());
      return 1;
    }
  }

  ResetHeadlessProcess();
  HeadlessKeepSoundRecord(0);
  HeadlessSetScreen(o.width, o.height, o.depth);
  if (!desktop.empty()) HeadlessSetDesktop(desktop.data(), desktopWidth, desktopHeight, desktopWidth * 3);
  if (!o.profile.empty()) HeadlessSetProfilePath(Absolute(o.profile).c_str());
  if (o.trace) TraceToStandardError();
  if (o.clock >= 0) HeadlessSetClock(o.clock);
  if (!o.gif.empty() && !GifWriter::Available()) return Fail("--gif: GIF output is not in this build");
  if (!o.soundLog.empty() && !HeadlessSetSoundLog(Absolute(o.soundLog).c_str()))
    return WriteFailed("the sound log " + o.soundLog, errno);
  if (!o.gif.empty()) {
    if (!run.gif.Open(Absolute(o.gif), o.width, o.height)) {
      const int error = errno ? errno : EIO;
      HeadlessCloseSoundLog(0);
      return WriteFailed(o.gif, error);
    }
    run.gifOpen = true;
  }
  HeadlessSetPreviewSize(o.previewWidth, o.previewHeight);
  HeadlessScheduleKeyPress(o.inputAt >= 0 ? static_cast<int>(o.inputAt) : static_cast<int>(o.frames + 1));
  HeadlessSetFrameHook(&WriteFrame, nullptr);
  HeadlessSetPreviewHook(&WritePreview, nullptr);
  HeadlessSetExitHook(&OnExit);

  // The run's folder is the project's, as for a saver lying beside the file.
  const std::string folder = FolderOfPath(module);
  if (!PlatformSetCurrentDirectory(folder.c_str())) {
    run.gif.Drop();
    HeadlessCloseSoundLog(0);
    return Fail("cannot change into " + folder);
  }
  const long total = o.inputAt >= 1 && o.inputAt <= o.frames ? o.inputAt - 1 : o.frames;
  run.progress.Start(total, !o.quiet && !o.preview && StderrIsTerminal());

  const char* args[] = {module, o.preview ? "/p" : "/s", "1"};
  HeadlessRunSaver(o.preview ? 3 : 2, args, &ScreenSaverProc);
  Finish();
  ReportSilentStartFailure();
  ReportWideStatus();
  return Status();
}
