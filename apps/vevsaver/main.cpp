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

#include "apps/vevsaver/watch.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "platform/portable/saver_args.h"
#include "platform/sdl/sdl_host.h"
#include "shell/settings_dialog.h"
#include "shell/viewer.h"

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

const char Usage[] =
    "Usage: vevsaver [options] [PROJECT]\n"
    "Plays a movie (a .vev project) until a key, a mouse button or a movement of the mouse.\n"
    "\n"
    "Without PROJECT, an executable named NAME plays NAME.vev beside it, else the installed\n"
    "demo movie.\n"
    "\n"
    "Options:\n"
    "  --window[=WxH]    play in a window of W x H pixels (default 800x600); a key, a mouse\n"
    "                    button or closing the window ends it\n"
    "  --fullscreen      play over the whole screen; a key, a mouse button or a movement of\n"
    "                    the mouse ends it\n"
    "  /s                the same as --fullscreen (the Windows screen-saver switch)\n"
    "  --root            for xscreensaver: draw into $XSCREENSAVER_WINDOW, or the root window;\n"
    "                    input does not end it (xscreensaver does), SIGTERM or SIGINT does\n"
    "  --window-id ID    draw into the X11 window ID (decimal or 0x hex), like --root\n"
    "  /p ID             paint the movie's preview picture into the X11 window ID and repaint\n"
    "                    it whenever it is exposed, until SIGTERM or the window closes\n"
    "  /c                the settings dialog: switch sound effects on or off\n"
    "  --movie FILE      play FILE, the same as giving it as PROJECT\n"
    "  --watch FILE      play FILE (a movie, or a manifest built as vev make builds it) and play\n"
    "                    it again from its first frame whenever it or a file it names changes;\n"
    "                    a broken edit keeps the last good one playing and says why on standard\n"
    "                    error and in a banner over the window until the next good edit\n"
    "  --help            this text\n"
    "\n"
    "Screens that are not one of the classic sizes (640x480, 800x600, 1024x768, 1152x882,\n"
    "1280x1024, 1600x1200) show the largest that fits, scaled up with black bars.\n"
    "The setting lives in $XDG_CONFIG_HOME/vev/vevsaver.ini (section EnableSound, key\n"
    "SoundsOn, Y or N).\n";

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

// "--movie FILE" (xscreensaver's settings pass a file that way) names the PROJECT: 1 when argv[*i]
// was that switch (then *i is moved past FILE), 0 when it is something else, -1 when FILE is missing.
int TakeMovieSwitch(int argc, char** argv, int* i, std::string* project) {
  const char* a = argv[*i];
  if (std::strcmp(a, "--movie") != 0 && std::strcmp(a, "-movie") != 0) return 0;
  if (*i + 1 >= argc || !argv[*i + 1][0]) {
    std::fprintf(stderr, "vevsaver: --movie needs the FILE to play (see vevsaver --help)\n");
    return -1;
  }
  if (!project->empty()) {
    std::fprintf(stderr, "vevsaver: only one PROJECT can be played (see vevsaver --help)\n");
    return -1;
  }
  *project = argv[++*i];
  return 1;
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

}  // namespace

int main(int argc, char** argv) {
  if (const char* t = std::getenv("VEVSAVER_TRACE"); t && *t && *t != '0') TraceToStandardError();
  // --watch FILE: the watcher runs this program again, without it, for each good version.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--watch") != 0) continue;
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vevsaver: --watch needs a movie or a manifest (see vevsaver --help)\n");
      return 2;
    }
    std::vector<std::string> playArgs;
    for (int k = 1; k < argc; ++k)
      if (k != i && k != i + 1) playArgs.push_back(argv[k]);
    return RunWatch(SelfPath(argv[0]), argv[i + 1], playArgs);
  }
  SdlHostOptions opt;
  std::string project;
  bool settings = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (int movie = TakeMovieSwitch(argc, argv, &i, &project)) {
      if (movie < 0) return 2;
    } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "-help")) {
      std::fputs(Usage, stdout);
      return 0;
    } else if (!std::strcmp(a, "--root") || !std::strcmp(a, "-root")) {
      opt.mode = SdlHostMode::Root;
    } else if (!std::strcmp(a, "--window-id") || !std::strcmp(a, "-window-id")) {
      if (i + 1 >= argc || !SdlParseWindowId(argv[i + 1], &opt.windowId)) {
        std::fprintf(stderr, "vevsaver: --window-id needs a window id (decimal or 0x hex)\n");
        return 2;
      }
      opt.mode = SdlHostMode::WindowId;
      ++i;
    } else if (!std::strcmp(a, "--window")) {
      opt.mode = SdlHostMode::Window;
    } else if (!std::strncmp(a, "--window=", 9)) {
      if (!SdlParseSize(a + 9, &opt.windowWidth, &opt.windowHeight)) {
        std::fprintf(stderr, "vevsaver: --window=WxH needs a size such as 1024x768\n");
        return 2;
      }
      opt.mode = SdlHostMode::Window;
    } else if (!std::strcmp(a, "--fullscreen")) {
      opt.mode = SdlHostMode::Fullscreen;
    } else if (IsSaverSwitch(a)) {
      SaverCommand command = ParseSaverCommandLine(a);
      // The window of a preview may be the next word.
      if (command.mode == SaverMode::Preview && a[2] == 0 && i + 1 < argc) {
        const char* words[] = {argv[0], a, argv[++i]};
        command = ParseSaverArguments(3, words);
      }
      switch (command.mode) {
        case SaverMode::Run:
          opt.mode = SdlHostMode::Fullscreen;
          break;
        case SaverMode::Preview:
          if (!command.window) {
            std::fprintf(stderr, "vevsaver: /p needs the id of the window to paint the preview into\n");
            return 2;
          }
          opt.windowId = command.window;
          opt.mode = SdlHostMode::Preview;
          break;
        case SaverMode::Password:
          std::fprintf(stderr, "vevsaver: there is no screen-saver password to change on this system\n");
          return 2;
        case SaverMode::Config:
        default:
          settings = true;
          break;
      }
    } else if (a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "vevsaver: unknown option %s (see vevsaver --help)\n", a);
      return 2;
    } else if (project.empty()) {
      project = a;
    } else {
      std::fprintf(stderr, "vevsaver: only one PROJECT can be played (see vevsaver --help)\n");
      return 2;
    }
  }

  if (settings) {
    RegisterDialogClasses(nullptr);
    return SdlRunSettingsDialog(ScreenSaverConfigureDialog) ? 0 : 1;
  }

  if (project.empty()) {
    std::string self = SelfPath(argv[0]);
    std::string demoFolder = DemoFolder(self);
    Trace("vevsaver: demo folder %s", demoFolder.c_str());
    std::vector<std::string> candidates = {self + ".vev", FirstMovieIn(demoFolder)};
    for (const std::string& c : candidates) {
      if (!c.empty() && Exists(c)) {
        project = c;
        break;
      }
    }
    if (project.empty()) {
      std::fprintf(stderr, "vevsaver: no movie to play: give a PROJECT, or put %s.vev beside it, or install "
                   "the demo movie (%s/demo.vev)\n", self.c_str(), demoFolder.c_str());
      return 1;
    }
  }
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
