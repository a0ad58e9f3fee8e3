// SDL back end: the saver host. Its options, windows, the message queue, input that closes
// the saver, presentation pacing, the process's end, and the system it runs on (free space,
// the clock).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/trace.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/portable/run_files.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {

SdlHostOptions Opt;
std::deque<PlatformMessage> Queue;
std::vector<std::unique_ptr<WindowRec>> Windows;  // kept until the end, so that stale handles stay harmless
WindowRec* Saver = nullptr;
WindowRec* MainWindow = nullptr;  // the saver window, or the preview window
bool VideoUp = false;
int VirtualW = 640, VirtualH = 480;
int CoreDepth = 32;
bool ClosePosted = false;
volatile sig_atomic_t StopSignal = 0;
int StartMouseX = 0, StartMouseY = 0;
bool MouseStartKnown = false;
long Frames = 0;
uint32_t LastFrameTicks = 0;
bool SaverCreated = false;
struct WindowClass {
  std::string name;
  WindowProc proc;
};
std::vector<WindowClass> Classes;
uint64_t NextFrameAt = 0;
uint32_t LastPump = 0;
long PumpedAtFrame = -1;  // the frame count at the last pump of the display server's events
MonitorArea DesktopMonitor;  // empty: the whole root window

// Movement of the mouse, in pixels along either axis, that still counts as the hand resting on it.
constexpr int MouseThreshold = 4;

// The X server's own key map, read without needing the keyboard focus: a full-screen saver
// without a window manager may never be given the focus, and the start-up watch runs before
// the window is shown at all.
::Display* KeymapDisplay = nullptr;
bool KeymapTried = false;
char Keymap[32] = {};
char BaselineKeymap[32] = {};
bool BaselineKnown = false;
uint32_t KeymapAt = 0;
bool KeymapValid = false;
uint64_t ForeignId = 0;

bool ReadKeymap() {
  if (!KeymapTried) {
    KeymapTried = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) KeymapDisplay = XOpenDisplay(nullptr);
  }
  if (!KeymapDisplay) return false;
  uint32_t now = SDL_GetTicks();
  if (KeymapValid && now - KeymapAt < 5) return true;
  XQueryKeymap(KeymapDisplay, Keymap);
  KeymapAt = now;
  KeymapValid = true;
  return true;
}

bool KeymapHasNewKey() {
  if (!ReadKeymap()) return false;
  if (!BaselineKnown) {
    std::memcpy(BaselineKeymap, Keymap, sizeof Keymap);
    BaselineKnown = true;
    return false;
  }
  bool pressed = false;
  for (int i = 0; i < 32; ++i) {
    if (Keymap[i] & ~BaselineKeymap[i]) pressed = true;
    BaselineKeymap[i] &= Keymap[i];  // a key held at the start counts once it is let go and pressed again
  }
  return pressed;
}

}  // namespace

// X key codes of the evdev key map are the PC scan codes plus 8 for the main block.
bool KeymapKeyDown(int vk) {
  if (!ReadKeymap()) return false;
  for (int sc = 1; sc < 0x59; ++sc) {
    if (SdlScanCodeToVirtualKey(sc) != vk) continue;
    int code = sc + 8;
    if (Keymap[code / 8] & (1 << (code % 8))) return true;
  }
  return false;
}

namespace {

// A stop signal sets the flag the message loop checks, which closes the saver in order, and
// wakes the watchdog, which ends the process if that has not happened within the grace: a
// load, a message box or a teardown may keep the loop from the flag for longer.
constexpr int StopGraceMs = 500;
int StopPipe[2] = {-1, -1};
bool StopSignalsCaught = false;

void OnStopSignal(int) {
  const int saved = errno;
  StopSignal = 1;
  if (StopPipe[1] >= 0) {
    const ssize_t n = write(StopPipe[1], "s", 1);
    (void)n;
  }
  errno = saved;
}

void StopWatchdog() {
  char c;
  while (read(StopPipe[0], &c, 1) < 0 && errno == EINTR) {
  }
  // A second signal ends the wait at once.
  pollfd p{StopPipe[0], POLLIN, 0};
  while (poll(&p, 1, StopGraceMs) < 0 && errno == EINTR) {
  }
  RemoveRunFilesNow();
  _exit(ErrorBoxesShown() ? 1 : 0);
}

// The status of a run that ends with code: a run that showed an error box and has no other
// code to end with did not play.
int FinalStatus(int code) { return code == 0 && ErrorBoxesShown() ? 1 : code; }

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// Whether the X window id exists and has a sensible size: SDL adopts any number given as a
// window, and a wrong one makes it read a garbage size.
bool ForeignWindowUsable(uint64_t id, int* width, int* height) {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes wa;
  std::memset(&wa, 0, sizeof wa);
  const Status got = XGetWindowAttributes(dpy, static_cast<::Window>(id), &wa);
  XSync(dpy, False);
  XSetErrorHandler(previous);
  XCloseDisplay(dpy);
  if (!got || wa.width <= 0 || wa.height <= 0 || wa.width > 16384 || wa.height > 16384) return false;
  *width = wa.width;
  *height = wa.height;
  return true;
}

// A foreign window can be destroyed by its owner at any time: the errors that follow end the
// saver cleanly instead of Xlib's default of ending the process on the spot.
volatile bool ForeignWindowGone = false;
uint32_t ForeignCheckedAt = 0;
int OnXError(::Display*, XErrorEvent* e) {
  if (MainWindow && MainWindow->foreign && (e->error_code == BadWindow || e->error_code == BadDrawable))
    ForeignWindowGone = true;
  return 0;
}

void PostCloseOnce() {
  if (ClosePosted || !MainWindow || MainWindow->destroyed) return;
  ClosePosted = true;
  PlatformPostMessage(MainWindow, VWM_CLOSE, 0, 0);
}

void RecordMouseStart() {
  if (!VideoUp) return;
  SDL_GetGlobalMouseState(&StartMouseX, &StartMouseY);
  MouseStartKnown = true;
}

bool IsCloseInput(const SDL_Event& e) {
  if (!Opt.closeOnInput || !Saver || Opt.mode == SdlHostMode::Preview) return false;
  switch (e.type) {
    case SDL_KEYDOWN: return true;
    case SDL_MOUSEBUTTONDOWN: return true;
    case SDL_MOUSEWHEEL: return Opt.closeOnMouseMove;
    case SDL_MOUSEMOTION: {
      if (!Opt.closeOnMouseMove) return false;
      int x, y;
      SDL_GetGlobalMouseState(&x, &y);
      if (!MouseStartKnown) {
        StartMouseX = x;
        StartMouseY = y;
        MouseStartKnown = true;
        return false;
      }
      return std::abs(x - StartMouseX) > MouseThreshold || std::abs(y - StartMouseY) > MouseThreshold;
    }
    default: return false;
  }
}

// Without a window manager nobody gives a new window the keyboard: a full-screen saver takes
// the focus and grabs the keyboard, as screen savers do, so that every key press reaches it.
void TakeKeyboard(WindowRec* w) {
  if (!w || !w->sdl || w->foreign || Opt.mode != SdlHostMode::Fullscreen) return;
  SDL_SetWindowInputFocus(w->sdl);
  SDL_SetWindowKeyboardGrab(w->sdl, SDL_TRUE);
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  WindowRec* w = FindWindowBySdlId(e.windowID);
  if (!w || w->destroyed) return;
  if ((e.event == SDL_WINDOWEVENT_SHOWN || e.event == SDL_WINDOWEVENT_EXPOSED) && w == Saver &&
      !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS))
    TakeKeyboard(w);
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      w->canvas.allDirty = true;
      w->canvas.anyDirty = true;
      if (w->kind == WindowKind::Preview) PlatformPostMessage(w, VWM_ERASEBKGND, 0, 0);
      if (w->kind == WindowKind::Dialog) PlatformPostMessage(w, VWM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      if (w->kind == WindowKind::Preview) {
        int ww, hh;
        SDL_GetWindowSize(w->sdl, &ww, &hh);
        if (ww != w->canvas.width || hh != w->canvas.height) {
          w->canvas.Resize(ww, hh);
          PlatformPostMessage(w, VWM_ERASEBKGND, 0, 0);
        }
      }
      w->canvas.allDirty = true;
      w->canvas.anyDirty = true;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (w == MainWindow)
        PostCloseOnce();
      else
        PlatformPostMessage(w, VWM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

std::string WindowIdText(uint64_t id) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(id));
  return b;
}

// SDL selects no events on a window it did not create: ask for exposures and size changes.
void SelectForeignEvents(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes wa;
    long mask = ExposureMask | StructureNotifyMask;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &wa)) mask |= wa.your_event_mask;
    XSelectInput(info.info.x11.display, info.info.x11.window, mask);
    XFlush(info.info.x11.display);
  }
}

uint64_t RootWindowId() {
  const char* env = std::getenv("XSCREENSAVER_WINDOW");
  uint64_t id = 0;
  if (env && SdlParseWindowId(env, &id)) return id;
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 0;
  id = DefaultRootWindow(dpy);
  XCloseDisplay(dpy);
  return id;
}

int DepthOfDesktop() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  return 32;  // a 24-bit X visual keeps its pixels in 32 bits, as the Windows drivers report it
}

// The monitors of the desktop, the primary first. SDL reads them from RandR only, which
// reports one monitor for a desktop spread over several X screens: Xinerama knows them all.
int ListMonitors(MonitorArea* out, int max) {
  int count = 0;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    if (::Display* dpy = XOpenDisplay(nullptr)) {
      int n = 0;
      XineramaScreenInfo* heads = XineramaIsActive(dpy) ? XineramaQueryScreens(dpy, &n) : nullptr;
      for (int i = 0; heads && i < n && count < max; ++i)
        if (heads[i].width > 0 && heads[i].height > 0)
          out[count++] = MonitorArea{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height};
      if (heads) XFree(heads);
      XCloseDisplay(dpy);
    }
    if (count > 0) return count;
  }
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n && count < max; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0) out[count++] = MonitorArea{r.x, r.y, r.w, r.h};
  }
  return count;
}

double RefreshPeriodMs() {
  SDL_DisplayMode mode;
  int index = Saver && Saver->sdl ? SDL_GetWindowDisplayIndex(Saver->sdl) : 0;
  if (index < 0) index = 0;
  if (SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) return 1000.0 / mode.refresh_rate;
  return 1000.0 / 60.0;
}

}  // namespace

bool DrawsIntoForeignWindow() {
  return Opt.mode == SdlHostMode::Root || Opt.mode == SdlHostMode::WindowId || Opt.mode == SdlHostMode::Preview;
}

WindowRec* SaverWindow() { return Saver && !Saver->destroyed ? Saver : nullptr; }

WindowRec* FindWindow(WindowHandle handle) {
  if (!handle) return nullptr;
  for (auto& w : Windows)
    if (w.get() == handle) return w->destroyed ? nullptr : w.get();
  return nullptr;
}

WindowRec* FindWindowBySdlId(uint32_t id) {
  for (auto& w : Windows) {
    if (w->destroyed || !w->sdl) continue;
    if (w->sdlId == id) return w.get();
    for (const Output& o : w->outputs)
      if (o.sdl && o.sdlId == id) return w.get();  // a further monitor of the same window
  }
  return nullptr;
}

MonitorArea CaptureMonitor() { return DesktopMonitor; }

WindowRec* NewWindow(WindowKind kind, WindowProc proc) {
  Windows.push_back(std::make_unique<WindowRec>());
  WindowRec* w = Windows.back().get();
  w->kind = kind;
  w->proc = proc;
  return w;
}

void DestroyWindowRec(WindowRec* w) {
  if (!w || w->destroyed) return;
  // The procedure sees its destruction while the window still exists, as on Windows.
  if (w->proc) w->proc(w, VWM_DESTROY, 0, 0);
  if (w->destroyed) return;
  w->destroyed = true;
  ReleaseWindowSurface(w);
  for (Output& o : w->outputs)
    if (o.sdl && o.sdl != w->sdl) SDL_DestroyWindow(o.sdl);
  w->outputs.clear();
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  for (auto it = Queue.begin(); it != Queue.end();) it = it->window == w ? Queue.erase(it) : it + 1;
}

bool VideoStarted() { return VideoUp; }

void RefreshInputState() {
  if (SDL_GetTicks() - LastPump > 5) {
    SDL_PumpEvents();
    LastPump = SDL_GetTicks();
  }
}

bool VideoAvailable() {
  if (!VideoUp) return false;
  const char* d = SDL_GetCurrentVideoDriver();
  return d && std::strcmp(d, "offscreen") != 0 && std::strcmp(d, "dummy") != 0;
}

bool IsPaletteScreen() { return CoreDepth == 8; }
int VirtualWidth() { return VirtualW; }
int VirtualHeight() { return VirtualH; }
int ScreenDepth() { return CoreDepth; }

void CheckForeignWindow() {
  if (!MainWindow || !MainWindow->foreign || MainWindow->destroyed) return;
  uint32_t now = SDL_GetTicks();
  if (now - ForeignCheckedAt < 500) return;
  ForeignCheckedAt = now;
  ReadKeymap();  // opens the side connection
  if (!KeymapDisplay) return;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(KeymapDisplay, static_cast<::Window>(Opt.windowId ? Opt.windowId : ForeignId), &wa))
    ForeignWindowGone = true;
}

namespace {
// While a window of the saver has the keyboard every key press reaches it as an SDL key event,
// which closes the saver: the X server's key map (a round trip) is only asked when it has not.
bool SaverHasKeyboard() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  if (!focus || !Saver || Saver->destroyed) return false;
  if (focus == Saver->sdl) return true;
  for (const Output& o : Saver->outputs)
    if (o.sdl == focus) return true;
  return false;
}
}  // namespace

void PumpEvents() {
  if (StopSignal) PostCloseOnce();
  CheckForeignWindow();
  if (ForeignWindowGone) {
    Trace("The window drawn into is gone\n");
    PostCloseOnce();
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  if (Saver && SaverCreated && Opt.closeOnInput && Opt.closeOnMouseMove && !ClosePosted && !SaverHasKeyboard() &&
      KeymapHasNewKey()) {
    Trace("A key press closes the saver\n");
    PostCloseOnce();
  }
  PollSound();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == MusicFinishedEventType() && e.type != 0) {
      OnMusicFinishedMessage(static_cast<uint32_t>(e.user.code));
      continue;
    }
    switch (e.type) {
      case SDL_QUIT: PostCloseOnce(); break;
      case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
      default:
        if (IsCloseInput(e)) {
          Trace("Input (event %u) closes the saver\n", e.type);
          PostCloseOnce();
        }
        break;
    }
  }
  LastPump = SDL_GetTicks();
  PumpedAtFrame = Frames;
}

void FlushAll() {
  for (auto& w : Windows) {
    if (w->destroyed || !w->sdl) continue;
    const bool banner = w.get() == Saver && OverlayBeforeFlush(w.get(), Opt.bannerFile);
    FlushWindow(w.get());
    if (banner) OverlayAfterFlush(w.get());
  }
}

}  // namespace sdlb

using namespace sdlb;

// ---------------------------------------------------------------- running the saver
void SdlCatchStopSignals() {
  if (StopSignalsCaught) return;
  StopSignalsCaught = true;
  RemoveStaleRunFolders();
  if (pipe(StopPipe) != 0) StopPipe[0] = StopPipe[1] = -1;
  for (int fd : StopPipe)
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (StopPipe[1] >= 0) fcntl(StopPipe[1], F_SETFL, O_NONBLOCK);
  if (StopPipe[0] >= 0) std::thread(StopWatchdog).detach();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

int SdlRunSaver(const SdlHostOptions& options, WindowProc proc) {
  Opt = options;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SdlCatchStopSignals();

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "vevsaver: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  VideoUp = true;
  // Without a display SDL falls back to drawing nowhere: a saver nobody sees did not play.
  // Only a driver asked for by name (the tests' offscreen one) may do that.
  if (!VideoAvailable() && !std::getenv("SDL_VIDEODRIVER")) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "vevsaver: no display to play on (%s%s)\n", name && *name ? "cannot open DISPLAY " : "DISPLAY is not set",
                 name && *name ? name : "");
    SDL_Quit();
    VideoUp = false;
    return 1;
  }
  XSetErrorHandler(OnXError);
  CoreDepth = DepthOfDesktop();
  if (Opt.forcedDepth == 8 || Opt.forcedDepth == 16) CoreDepth = Opt.forcedDepth;
  if (Opt.forcedDepth == 24 || Opt.forcedDepth == 32) CoreDepth = 32;

  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    desktop.w = 1024;
    desktop.h = 768;
  }

  WindowKind kind = Opt.mode == SdlHostMode::Preview ? WindowKind::Preview : WindowKind::Saver;
  WindowRec* w = NewWindow(kind, proc);
  MainWindow = w;
  int realW = 0, realH = 0;
  // Full screen covers every monitor: one window each, all showing the one canvas.
  MonitorArea monitors[MaxMonitors];
  int monitorCount = 0;
  if (Opt.mode == SdlHostMode::Fullscreen) {
    monitorCount = ListMonitors(monitors, MaxMonitors);
    if (monitorCount == 0) {
      monitors[0] = MonitorArea{0, 0, desktop.w, desktop.h};
      monitorCount = 1;
    }
  }
  if (Opt.mode == SdlHostMode::Root || Opt.mode == SdlHostMode::WindowId || Opt.mode == SdlHostMode::Preview) {
    uint64_t id = Opt.mode == SdlHostMode::Root ? RootWindowId() : Opt.windowId;
    ForeignId = id;
    int foreignW = 0, foreignH = 0;
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) {
      const char* name = std::getenv("DISPLAY");
      std::fprintf(stderr, "vevsaver: cannot open the X display %s\n", name && *name ? name : "(DISPLAY is not set)");
      SDL_Quit();
      VideoUp = false;
      return 1;
    }
    XCloseDisplay(x);
    if (!id || !ForeignWindowUsable(id, &foreignW, &foreignH)) {
      std::fprintf(stderr, "vevsaver: there is no window %s to draw into\n", WindowIdText(id).c_str());
      SDL_Quit();
      VideoUp = false;
      return 1;
    }
    w->sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    if (!w->sdl) {
      std::fprintf(stderr, "vevsaver: cannot draw into window %s: %s\n", WindowIdText(id).c_str(), SDL_GetError());
      SDL_Quit();
      VideoUp = false;
      return 1;
    }
    w->foreign = true;
    SelectForeignEvents(w->sdl);
    SDL_GetWindowSize(w->sdl, &realW, &realH);
    // The size X reported is the one to trust if SDL's makes no sense.
    if (realW <= 0 || realH <= 0 || realW > 16384 || realH > 16384) {
      realW = foreignW;
      realH = foreignH;
    }
  } else {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (Opt.mode == SdlHostMode::Fullscreen) {
      realW = monitors[0].width;
      realH = monitors[0].height;
      x = monitors[0].x;
      y = monitors[0].y;
      flags |= SDL_WINDOW_BORDERLESS;
      if (monitorCount == 1) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      } else {
        // SDL may see fewer displays than there are monitors and would move a full-screen
        // window onto one it knows: each window covers its monitor by itself, left alone by
        // any window manager, as screen savers' windows are.
        SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
      }
    } else {
      realW = Opt.windowWidth;
      realH = Opt.windowHeight;
      flags |= SDL_WINDOW_RESIZABLE;
    }
    w->sdl = SDL_CreateWindow("vevsaver", x, y, realW, realH, flags);
    if (!w->sdl) {
      std::fprintf(stderr, "vevsaver: cannot create the window: %s\n", SDL_GetError());
      SDL_Quit();
      VideoUp = false;
      return 1;
    }
    for (int i = 1; i < monitorCount; ++i) {
      const MonitorArea& m = monitors[i];
      Output o;
      o.sdl = SDL_CreateWindow("vevsaver", m.x, m.y, m.width, m.height, flags);
      if (!o.sdl) {
        Trace("Monitor %d (%dx%d at %d,%d) stays uncovered: %s\n", i + 1, m.width, m.height, m.x, m.y, SDL_GetError());
        continue;
      }
      o.sdlId = SDL_GetWindowID(o.sdl);
      if (w->outputs.empty()) w->outputs.emplace_back();  // [0]: the window itself
      w->outputs.push_back(o);
    }
  }
  w->sdlId = SDL_GetWindowID(w->sdl);
  if (!w->outputs.empty()) {
    w->outputs[0].sdl = w->sdl;
    w->outputs[0].sdlId = w->sdlId;
  }
  if (realW <= 0 || realH <= 0) {
    realW = desktop.w;
    realH = desktop.h;
  }
  if (kind == WindowKind::Preview) {
    // A preview paints at the window's own size; the core still reads the display's facts.
    const VirtualScreen fit = FitVirtualScreen(desktop.w, desktop.h);
    VirtualW = fit.width;
    VirtualH = fit.height;
    w->canvas.Resize(realW, realH);
  } else if (monitorCount > 1) {
    const MonitorsFit fit = FitMonitors(monitors, monitorCount);
    VirtualW = fit.width;
    VirtualH = fit.height;
    w->canvas.Resize(VirtualW, VirtualH);
    w->scaled = fit.scaled;
    Saver = w;
    DesktopMonitor = monitors[0];
    for (int i = 0; i < monitorCount; ++i)
      Trace("Monitor %d: %dx%d at %d,%d shows %dx%d as %dx%d\n", i + 1, monitors[i].width, monitors[i].height,
            monitors[i].x, monitors[i].y, VirtualW, VirtualH, fit.viewport[i].width, fit.viewport[i].height);
  } else {
    const VirtualScreen fit = FitVirtualScreen(realW, realH);
    VirtualW = fit.width;
    VirtualH = fit.height;
    w->canvas.Resize(VirtualW, VirtualH);
    w->scaled = fit.scaled;
    Saver = w;
    if (w->scaled)
      Trace("Display %dx%d shown as %dx%d, scaled with its aspect kept\n", realW, realH, VirtualW, VirtualH);
  }
  if (kind == WindowKind::Preview) Saver = nullptr;

  // The creation message comes before the window is shown: the desktop is captured without us.
  proc(w, VWM_CREATE, 0, 0);
  if (!w->destroyed && !w->foreign) {
    for (const Output& o : w->outputs)
      if (o.sdl != w->sdl) SDL_ShowWindow(o.sdl);
    SDL_ShowWindow(w->sdl);
    SDL_RaiseWindow(w->sdl);
    if (Opt.mode == SdlHostMode::Fullscreen) {
      SDL_ShowCursor(SDL_DISABLE);
      TakeKeyboard(w);
    }
  }
  SaverCreated = !w->destroyed && w == Saver;
  // Showing a preview erases its background, which the saver answers by painting again.
  if (!w->destroyed && kind == WindowKind::Preview) {
    DeviceContext* dc = PlatformGetDC(w);
    proc(w, VWM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0);
    PlatformReleaseDC(w, dc);
  }
  RecordMouseStart();

  int code = 0;
  for (;;) {
    PlatformMessage m;
    if (!PlatformPeekMessage(nullptr, &m)) {
      if (w->destroyed && Queue.empty()) break;
      continue;
    }
    if (m.message == VWM_QUIT && m.window == nullptr) {
      code = static_cast<int>(m.wParam);
      break;
    }
    PlatformDispatchMessage(m);
  }
  // A quit that ends the loop still tears the window down, so that its files are removed.
  if (!w->destroyed) DestroyWindowRec(w);
  ShutdownSound();
  ShutdownOverlay();
  SDL_Quit();
  VideoUp = false;
  if (Opt.atExit) Opt.atExit();
  return FinalStatus(code);
}

// ---------------------------------------------------------------- platform.h: saver host
int PlatformArgCount() { return static_cast<int>(Opt.coreArgs.size()); }

const char* PlatformArg(int index) {
  if (index < 0 || index >= static_cast<int>(Opt.coreArgs.size())) return nullptr;
  return Opt.coreArgs[static_cast<size_t>(index)].c_str();
}

intptr_t DefScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  WindowRec* w = FindWindow(window);
  switch (message) {
    case VWM_CLOSE:
      if (w) DestroyWindowRec(w);
      return 0;
    case VWM_DESTROY:
      if (w && (w == Saver || w->kind == WindowKind::Preview)) PlatformPostQuit(0);
      return 0;
    case VWM_ERASEBKGND:
      if (w) {
        std::fill(w->canvas.pixels.begin(), w->canvas.pixels.end(), 0u);
        w->canvas.MarkDirty(0, 0, w->canvas.width, w->canvas.height);
      }
      return 1;
    default: return 0;
  }
}

int PlatformPeekMessage(WindowHandle window, PlatformMessage* out) {
  // The run loop peeks at the saver's and the MIDI player's messages before every frame: the
  // display server's events are read once a frame, and every few milliseconds without frames.
  if (PumpedAtFrame != Frames || SDL_GetTicks() - LastPump > 5) {
    PumpEvents();
  } else if (StopSignal) {
    PostCloseOnce();
  }
  FlushAll();
  for (auto it = Queue.begin(); it != Queue.end(); ++it) {
    // A window's own loop never takes the quit message: that is for the host's loop.
    if (window == nullptr || it->window == window) {
      if (out) *out = *it;
      Queue.erase(it);
      return 1;
    }
  }
  // No frames for a while: the caller only pumps (a preview), so wait for something to
  // happen instead of spinning.
  if (VideoUp && SDL_GetTicks() - LastFrameTicks > 100) SDL_WaitEventTimeout(nullptr, 10);
  return 0;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  WindowRec* w = FindWindow(message.window);
  if (!w) return 0;
  if (!w->proc) return DefScreenSaverProc(message.window, message.message, message.wParam, message.lParam);
  return w->proc(message.window, message.message, message.wParam, message.lParam);
}

int PlatformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window && !FindWindow(window)) return 0;
  // Bounded: a window that is never pumped must not grow the queue without end.
  if (Queue.size() >= 100000) return 0;
  PlatformMessage m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  Queue.push_back(m);
  return 1;
}

void PlatformPostQuit(int code) { PlatformPostMessage(nullptr, VWM_QUIT, static_cast<uintptr_t>(code), 0); }

[[noreturn]] void PlatformExitProcess(int code) {
  if (KeymapDisplay) XCloseDisplay(KeymapDisplay);
  KeymapDisplay = nullptr;
  if (Opt.atExit) Opt.atExit();
  ShutdownSound();
  // The X server takes our windows down with the connection; SDL's own teardown of a
  // full-screen window waits for a window manager that may not exist.
  std::fflush(nullptr);
  _exit(FinalStatus(code));
}

// The saver window becomes the active one once its creation is over and it is shown.
WindowHandle PlatformActiveWindow() { return SaverCreated ? SaverWindow() : nullptr; }

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  WindowRec* w = FindWindow(window);
  if (!w || !out) return 0;
  if (w->kind == WindowKind::Saver) {
    *out = MakeRect(0, 0, VirtualW, VirtualH);
    return 1;
  }
  if (w->kind == WindowKind::Control && w->parent) {
    int px = 0, py = 0;
    if (w->parent->sdl) SDL_GetWindowPosition(w->parent->sdl, &px, &py);
    *out = MakeRect(px + w->controlRect.left, py + w->controlRect.top, px + w->controlRect.right,
                    py + w->controlRect.bottom);
    return 1;
  }
  if (!w->sdl) return 0;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  *out = MakeRect(x, y, x + w->canvas.width, y + w->canvas.height);
  return 1;
}

void PlatformEndOfFrame() {
  ++Frames;
  LastFrameTicks = SDL_GetTicks();
  // The frame is shown before the wait; events are read after it, by the run loop's own pump,
  // which comes next: pumping here as well would ask the X server for its key map twice a frame.
  FlushAll();
  if (Opt.stopAfterFrames > 0 && Frames >= Opt.stopAfterFrames) {
    // The picture stays until the saver is told to close; nothing else is drawn meanwhile.
    while (!ClosePosted && !StopSignal) {
      PumpEvents();
      FlushAll();
      if (VideoUp) SDL_WaitEventTimeout(nullptr, 5);
    }
    PumpEvents();
    return;
  }
  // Software window surfaces have no vertical blank to wait for: keep to the display's rate
  // with one sleep to an absolute deadline (CLOCK_MONOTONIC nanoseconds, in NextFrameAt) a
  // period after the last, so that the rate does not drift; a frame more than a period late
  // starts the count again from now.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  const int64_t period = int64_t(RefreshPeriodMs() * 1e6);
  if (NextFrameAt == 0 || nowNs > int64_t(NextFrameAt) + period) NextFrameAt = uint64_t(nowNs);
  NextFrameAt += uint64_t(period);
  if (int64_t(NextFrameAt) > nowNs) {
    timespec deadline{};
    deadline.tv_sec = time_t(NextFrameAt / 1000000000);
    deadline.tv_nsec = long(NextFrameAt % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR && !StopSignal) {
    }
  }
}

// ---------------------------------------------------------------- screen
DeviceContext* PlatformGetDC(WindowHandle window) {
  if (!window) return CanvasDC(SaverWindow());
  WindowRec* w = FindWindow(window);
  return CanvasDC(w);
}

void PlatformReleaseDC(WindowHandle, DeviceContext* dc) { ReleaseCanvasDC(dc); }

int PlatformScreenWidth() { return VirtualW; }
int PlatformScreenHeight() { return VirtualH; }
int PlatformScreenBitsPerPixel() { return CoreDepth; }
int PlatformScreenIsPaletteDevice() { return CoreDepth == 8 ? 1 : 0; }

// ---------------------------------------------------------------- notify windows
int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc) return 0;
  for (auto& c : Classes)
    if (c.name == className) return c.proc == proc ? 1 : 0;
  Classes.push_back({className, proc});
  return 1;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  if (!className) return nullptr;
  for (auto& c : Classes) {
    if (c.name == className) {
      WindowRec* w = NewWindow(WindowKind::Notify, c.proc);
      w->userData = reinterpret_cast<intptr_t>(userData);
      return w;
    }
  }
  return nullptr;
}

void* PlatformGetWindowUserData(WindowHandle window) {
  WindowRec* w = FindWindow(window);
  return w ? reinterpret_cast<void*>(w->userData) : nullptr;
}

void PlatformDestroyNotifyWindow(WindowHandle window) {
  WindowRec* w = FindWindow(window);
  if (!w || w->kind != WindowKind::Notify) return;
  w->destroyed = true;
  for (auto it = Queue.begin(); it != Queue.end();) it = it->window == window ? Queue.erase(it) : it + 1;
}

intptr_t PlatformDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// ---------------------------------------------------------------- options
int SdlParseSize(const char* text, int* width, int* height) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  long w = std::strtol(text, &end, 10);
  if (errno || end == text || (*end != 'x' && *end != 'X')) return 0;
  const char* second = end + 1;
  if (*second < '0' || *second > '9') return 0;
  long h = std::strtol(second, &end, 10);
  if (errno || *end != 0) return 0;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return 0;
  *width = int(w);
  *height = int(h);
  return 1;
}

int SdlParseWindowId(const char* text, uint64_t* id) {
  if (!text || !*text || *text == '-' || *text == '+') return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno || end == text || *end != 0 || v == 0) return 0;
  *id = v;
  return 1;
}

// ---------------------------------------------------------------- files

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = 0;
  if (!FreeBytesOfFolderHolding(path, &bytes)) return 0;
  ReportAsClusters(bytes, sectorsPerCluster, bytesPerSector, freeClusters, freeBytes);
  return 1;
}

// Folders, palettes and the built-in picture: platform/portable.

// ---------------------------------------------------------------- clock
int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
