// vevsaver: the movie screen saver on Linux, as a window, full screen, an xscreensaver hack,
// a preview in a given window, or the settings dialog.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/options/options.h"
#include "apps/vevsaver/watch.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "platform/portable/saver_args.h"
#include "platform/sdl/sdl_host.h"
#include "shell/settings_dialog.h"
#include "shell/viewer.h"
#include "xscreensaver_list.h"

// The demo movies, seen from the folder of the installed program (BINDIR to DATADIR/vev), so that
// any prefix works; and the build tree's program and samples, used only by a program run from there.
#ifndef VEVSAVER_DATA_FROM_BIN
#define VEVSAVER_DATA_FROM_BIN "../share/vev"
#endif
#ifndef VEVSAVER_BUILD_PROGRAM_DIR
#define VEVSAVER_BUILD_PROGRAM_DIR ""
#endif
#ifndef VEVSAVER_BUILD_SAMPLES_DIR
#define VEVSAVER_BUILD_SAMPLES_DIR ""
#endif

namespace {

enum SaverOption {
  SaverWindow,
  SaverFullscreen,
  SaverRun,
  SaverRoot,
  SaverWindowId,
  SaverPreview,
  SaverConfig,
  SaverMovie,
  SaverWatch,
  SaverAddToXscreensaver,
  SaverHelp
};

// /s, /p and /c are the screen-saver switches that the shared parser reads (IsSaverSwitch): the
// table only shows them. --root, --window-id, --movie and --help also come with one dash, as
// xscreensaver passes them.
const OptionSpec SaverOptions[] = {
    {SaverWindow, "window", 0, OptionValue::Joined, "WxH",
     "play in a window of W x H pixels (default 800x600); a key, a mouse button or closing the window ends it"},
    {SaverFullscreen, "fullscreen", 0, OptionValue::None, nullptr,
     "play over the whole screen; a key, a mouse button or a movement of the mouse ends it"},
    {SaverRun, nullptr, 0, OptionValue::None, nullptr, "the same as --fullscreen (the Windows screen-saver switch)",
     false, "/s"},
    {SaverRoot, "root", 0, OptionValue::None, nullptr,
     "for xscreensaver: draw into $XSCREENSAVER_WINDOW, or the root window; input does not end it (xscreensaver "
     "does), SIGTERM or SIGINT does",
     true},
    {SaverWindowId, "window-id", 0, OptionValue::Required, "ID",
     "draw into the X11 window ID (decimal or 0x hex), like --root", true},
    {SaverPreview, nullptr, 0, OptionValue::None, nullptr,
     "paint the movie's preview picture into the X11 window ID and repaint it whenever it is exposed, until "
     "SIGTERM or the window closes",
     false, "/p ID"},
    {SaverConfig, nullptr, 0, OptionValue::None, nullptr, "the settings dialog: switch sound effects on or off", false,
     "/c"},
    {SaverMovie, "movie", 0, OptionValue::Required, "FILE", "play FILE, the same as giving it as PROJECT", true},
    {SaverWatch, "watch", 0, OptionValue::Required, "FILE",
     "play FILE (a movie, or a manifest built as vev make builds it) and play it again from its first frame "
     "whenever it or a file it names changes; a broken edit keeps the last good one playing and says why on "
     "standard error and in a banner over the window until the next good edit"},
    {SaverAddToXscreensaver, "add-to-xscreensaver", 0, OptionValue::None, nullptr,
     "list the hack as \"Vev Movie\" first in the programs of ~/.xscreensaver (made with the system's list when "
     "missing; the file as it was is kept as ~/.xscreensaver.bak), unless it is there already, and end"},
    {SaverHelp, "help", 'h', OptionValue::None, nullptr, "this text", true},
};

const OptionTable SaverTable = {
    "vevsaver",
    SaverOptions,
    sizeof SaverOptions / sizeof SaverOptions[0],
    "Usage: vevsaver [options] [PROJECT]\n"
    "Plays a movie (a .vev project) until a key, a mouse button or a movement of the mouse.\n"
    "\n"
    "Without PROJECT, an executable named NAME plays NAME.vev beside it, else the installed\n"
    "demo movie.\n"
    "\n",
    "Options:",
    "\n"
    "Screens that are not one of the classic sizes (640x480, 800x600, 1024x768, 1152x882,\n"
    "1280x1024, 1600x1200) show the largest that fits, scaled up with black bars.\n"
    "The setting lives in $XDG_CONFIG_HOME/vev/vevsaver.ini (section EnableSound, key\n"
    "SoundsOn, Y or N).\n"};

std::string TempLinkDir, TempLink;

void RemoveTempLink() {
  if (!TempLink.empty()) unlink(TempLink.c_str());
  if (!TempLinkDir.empty()) PlatformRemoveDirectory(TempLinkDir.c_str());
  TempLink.clear();
  TempLinkDir.clear();
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A movie must be a regular file this user can read: a FIFO, a device or a folder would block
// the load or never end it. Shows why not and answers false.
bool CheckMovieFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "vevsaver: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) std::fprintf(stderr, "vevsaver: %s is not a movie file (not a regular file)\n", path.c_str());
  return regular;
}

std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    return buf;
  }
  return argv0 ? argv0 : "vevsaver";
}

std::string AbsolutePath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

// The demo movie of a folder: demo.vev, else the first .vev file by name.
std::string FirstMovieIn(const std::string& dir) {
  if (dir.empty()) return "";
  if (Exists(dir + "/demo.vev")) return dir + "/demo.vev";
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vev") == 0 && (found.empty() || name < found))
        found = name;
    }
    closedir(d);
  }
  return found.empty() ? "" : dir + "/" + found;
}

// The module path the core sees: its last three characters are replaced by "vev" to name the
// project. A project whose name ends otherwise (or is too long for the core's paths) is reached
// through a link of that form in a private temporary folder.
std::string ModulePathFor(const std::string& project) {
  std::string abs = AbsolutePath(project);
  if (abs.size() >= 3 && abs.compare(abs.size() - 3, 3, "vev") == 0 && abs.size() < static_cast<size_t>(PathCapacity))
    return abs;
  char dir[PathCapacity];
  if (!PlatformMakePrivateTempDir(dir, sizeof dir)) return abs;
  TempLinkDir = dir;
  TempLink = TempLinkDir + "/movie.vev";
  if (symlink(abs.c_str(), TempLink.c_str()) != 0) {
    RemoveTempLink();
    return abs;
  }
  return TempLink;
}

// The folder of the demo movies: the build tree's samples for the program the build made there
// (its folder resolved, as links may lead to it), else DATADIR/vev beside the program.
std::string DemoFolder(const std::string& self) {
  size_t slash = self.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  const std::string buildDir = VEVSAVER_BUILD_PROGRAM_DIR;
  if (!buildDir.empty() && AbsolutePath(dir) == AbsolutePath(buildDir)) return VEVSAVER_BUILD_SAMPLES_DIR;
  return AbsolutePath(dir + "/" VEVSAVER_DATA_FROM_BIN);
}

// A screen-saver switch as the system gives it ("/s", "-p", "/c:123"): the shared parser
// decides what it asks for. Other words are this program's own options or the project.
bool IsSaverSwitch(const char* a) {
  if (!a || (a[0] != '/' && a[0] != '-') || !a[1] || !std::strchr("sSpPlLcCaA", a[1])) return false;
  return a[2] == 0 || a[2] == ':';
}

long EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : 0;
}

// What the command line asks for.
struct SaverRequest {
  SdlHostOptions opt;
  std::string project;
  bool settings = false;
  bool addToXscreensaver = false;
  const char* watch = nullptr;
  int watchFirst = 0, watchLast = 0;  // the words of --watch FILE in argv
};

// "vevsaver: why (see vevsaver --help)" for a wrong command line; answers 0.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "vevsaver: %s (see vevsaver --help)\n", why.c_str());
  return 0;
}

// A screen-saver switch, and for /p the window that may be the next word: 1, or the message and 0.
int TakeSaverSwitch(ArgReader* reader, const char* program, SaverRequest* r) {
  const char* a = reader->Take();
  SaverCommand command = ParseSaverCommandLine(a);
  if (command.mode == SaverMode::Preview && a[2] == 0) {
    if (const char* window = reader->Take()) {
      const char* words[] = {program, a, window};
      command = ParseSaverArguments(3, words);
    }
  }
  switch (command.mode) {
    case SaverMode::Run: r->opt.mode = SdlHostMode::Fullscreen; return 1;
    case SaverMode::Preview:
      if (!command.window) {
        std::fprintf(stderr, "vevsaver: /p needs the id of the window to paint the preview into\n");
        return 0;
      }
      r->opt.windowId = command.window;
      r->opt.mode = SdlHostMode::Preview;
      return 1;
    case SaverMode::Password:
      std::fprintf(stderr, "vevsaver: there is no screen-saver password to change on this system\n");
      return 0;
    case SaverMode::Config:
    default: r->settings = true; return 1;
  }
}

// The PROJECT, by name or by --movie FILE (xscreensaver's settings pass it that way): 1, or the message and 0.
int TakeProject(const char* name, bool byOption, SaverRequest* r) {
  if (byOption && !*name) return Refuse("--movie needs the FILE to play");
  if (!r->project.empty()) return Refuse("only one PROJECT can be played");
  r->project = name;
  return 1;
}

// One option of the table: 1, or the message and 0.
int TakeSaverOption(const Arg& a, SaverRequest* r) {
  SdlHostOptions& opt = r->opt;
  switch (a.Id) {
    case SaverWindow:
      if (a.Value && !SdlParseSize(a.Value, &opt.windowWidth, &opt.windowHeight))
        return Refuse("--window=WxH needs a size such as 1024x768");
      opt.mode = SdlHostMode::Window;
      return 1;
    case SaverFullscreen: opt.mode = SdlHostMode::Fullscreen; return 1;
    case SaverRoot: opt.mode = SdlHostMode::Root; return 1;
    case SaverWindowId:
      if (!SdlParseWindowId(a.Value, &opt.windowId)) return Refuse("--window-id needs a window id (decimal or 0x hex)");
      opt.mode = SdlHostMode::WindowId;
      return 1;
    case SaverMovie: return TakeProject(a.Value, true, r);
    case SaverAddToXscreensaver: r->addToXscreensaver = true; return 1;
    case SaverWatch:
      r->watch = a.Value;
      r->watchFirst = a.First;
      r->watchLast = a.Last;
      return 1;
    default: return 1;
  }
}

// 1 to go on; 0 to end with *status (the help shown, or a wrong command line told).
int ReadSaverCommandLine(int argc, char** argv, SaverRequest* r, int* status) {
  *status = 2;
  ArgReader reader(SaverTable, argc, argv);
  for (;;) {
    if (const char* word = reader.PeekWord(); word && IsSaverSwitch(word)) {
      if (!TakeSaverSwitch(&reader, argv[0], r)) return 0;
      continue;
    }
    const Arg a = reader.Next();
    if (a.Kind == ArgKind::End) return 1;
    if (a.Kind == ArgKind::Error) return Refuse(reader.Error());
    if (a.Kind == ArgKind::Operand) {
      if (!TakeProject(a.Value, false, r)) return 0;
    } else if (a.Id == SaverHelp) {
      PrintOptionHelp(SaverTable, stdout);
      *status = 0;
      return 0;
    } else if (!TakeSaverOption(a, r)) {
      return 0;
    }
  }
}

// The movie played without a PROJECT: NAME.vev beside the program, else the demo movie.
std::string DefaultMovie(const char* argv0) {
  std::string self = SelfPath(argv0);
  std::string demoFolder = DemoFolder(self);
  Trace("vevsaver: demo folder %s", demoFolder.c_str());
  for (const std::string& c : {self + ".vev", FirstMovieIn(demoFolder)})
    if (!c.empty() && Exists(c)) return c;
  std::fprintf(stderr,
               "vevsaver: no movie to play: give a PROJECT, or put %s.vev beside it, or install "
               "the demo movie (%s/demo.vev)\n",
               self.c_str(), demoFolder.c_str());
  return "";
}

// The movie chosen in the settings dialog, when one is and it is there; "" otherwise (a
// choice gone missing falls back to the default movie without a word beyond the trace).
std::string ChosenMovie() {
  char path[PathCapacity];
  const MovieChoice choice = StoredMovie(path, sizeof path);
  if (choice == MovieChoice::Chosen) return path;
  if (choice != MovieChoice::None) Trace("vevsaver: the chosen movie is gone or too long: the default plays");
  return "";
}

// --watch FILE: the watcher runs this program again, without it, for each good version.
int Watch(int argc, char** argv, const SaverRequest& r) {
  std::vector<std::string> playArgs;
  for (int k = 1; k < argc; ++k)
    if (k < r.watchFirst || k > r.watchLast) playArgs.push_back(argv[k]);
  return RunWatch(SelfPath(argv[0]), r.watch, playArgs);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* t = std::getenv("VEVSAVER_TRACE"); t && *t && *t != '0') TraceToStandardError();
  SaverRequest request;
  int status = 0;
  if (!ReadSaverCommandLine(argc, argv, &request, &status)) return status;
  if (request.addToXscreensaver) {
    std::string defaults;
    if (FILE* f = std::fopen("/etc/X11/app-defaults/XScreenSaver", "rb")) {
      char buffer[65536];
      size_t n;
      while (defaults.size() < (4u << 20) && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        defaults.append(buffer, n);
      std::fclose(f);
    }
    return AddToXscreensaverList(UserXscreensaverFile(), SelfPath(argv[0]) + " --root", defaults);
  }
  if (request.watch) return Watch(argc, argv, request);
  if (request.settings) {
    RegisterDialogClasses(nullptr);
    return SdlRunSettingsDialog(ScreenSaverConfigureDialog) ? 0 : 1;
  }
  SdlHostOptions& opt = request.opt;
  std::string& project = request.project;
  if (project.empty()) project = ChosenMovie();
  if (project.empty()) project = DefaultMovie(argv[0]);
  if (project.empty()) return 1;
  if (!CheckMovieFile(project)) return 1;
  // From here on the run makes files of its own (a link to the movie, the sound tracks).
  SdlCatchStopSignals();

  opt.coreArgs.push_back(ModulePathFor(project));
  if (opt.mode == SdlHostMode::Preview) {
    opt.coreArgs.push_back("/p");
    opt.coreArgs.push_back(std::to_string(opt.windowId));
  } else {
    opt.coreArgs.push_back("/s");
  }
  opt.closeOnInput = opt.mode == SdlHostMode::Window || opt.mode == SdlHostMode::Fullscreen;
  opt.closeOnMouseMove = opt.mode == SdlHostMode::Fullscreen;
  opt.stopAfterFrames = EnvNumber("VEVSAVER_STOP_AFTER_FRAMES");
  opt.forcedDepth = static_cast<int>(EnvNumber("VEVSAVER_DEPTH"));
  opt.atExit = RemoveTempLink;
  if (const char* banner = std::getenv("VEVSAVER_BANNER_FILE")) opt.bannerFile = banner;
  return SdlRunSaver(opt, ScreenSaverProc);
}
