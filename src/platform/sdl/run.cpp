// SDL back end: the run of the saver. The display is started, the window made or adopted (an
// own window, one per monitor full screen, or a foreign X11 window), the canvas fitted, the
// creation message sent, and the message loop run until the quit or the window's end. A run
// that cannot start says why on standard error and leaves by the one way out.
#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/mman.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/trace.h"
#include "platform/platform.h"
#include "platform/portable/virtual_screen.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {

SdlHost& H() { return Host(); }

// Why the run could not start, for standard error.
struct RunFailure {
  char text[640] = {};
};

bool Fail(RunFailure* failure, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(RunFailure* failure, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(failure->text, sizeof failure->text, format, args);
  va_end(args);
  return false;
}

// What the window was made at: its real size and, full screen, the monitors it covers.
struct Placement {
  SDL_DisplayMode desktop{};
  MonitorArea monitors[MaxMonitors];
  int monitorCount = 0;
  int realWidth = 0, realHeight = 0;
};

bool DrawsIntoForeign(SdlHostMode mode) {
  return mode == SdlHostMode::Root || mode == SdlHostMode::WindowId || mode == SdlHostMode::Preview;
}

// Xlib gives up with an abort or a crash, not an error, when an allocation fails inside it, and
// SDL's start of the display makes a thread (an 8 MiB stack) and reads the keyboard map through
// Xlib: so the display is started only where that much address space and some more is still
// free, else the run ends with a line (measured under an address-space limit: the start needs
// about 8.5 MiB).
constexpr size_t DisplayStartRoom = size_t(12) << 20;

bool RoomToStartDisplay() {
  void* p = mmap(nullptr, DisplayStartRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, DisplayStartRoom);
  return true;
}

bool StartVideo(RunFailure* failure) {
  if (!RoomToStartDisplay()) return Fail(failure, "out of memory: too little left to start the display");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
    return Fail(failure, "cannot start the display: %s", SDL_GetError());
  H().videoUp = true;
  WatchDisplayConnection();
  // Without a display SDL falls back to drawing nowhere: a saver nobody sees did not play.
  // Only a driver asked for by name (the tests' offscreen one) may do that.
  if (!VideoAvailable() && !std::getenv("SDL_VIDEODRIVER")) {
    const char* name = std::getenv("DISPLAY");
    return Fail(failure, "no display to play on (%s%s)", name && *name ? "cannot open DISPLAY " : "DISPLAY is not set",
                name && *name ? name : "");
  }
  WatchForeignWindowErrors();
  const int forced = H().options.forcedDepth;
  H().coreDepth = DepthOfDesktop();
  if (forced == 8 || forced == 16) H().coreDepth = forced;
  if (forced == 24 || forced == 32) H().coreDepth = 32;
  return true;
}

bool AdoptForeignWindow(WindowRec* w, Placement* at, RunFailure* failure) {
  const uint64_t id = H().options.mode == SdlHostMode::Root ? RootWindowId() : H().options.windowId;
  H().foreignId = id;
  ::Display* x = XOpenDisplay(nullptr);
  if (!x) {
    const char* name = std::getenv("DISPLAY");
    return Fail(failure, "cannot open the X display %s", name && *name ? name : "(DISPLAY is not set)");
  }
  XCloseDisplay(x);
  int foreignW = 0, foreignH = 0;
  if (!id || !ForeignWindowUsable(id, &foreignW, &foreignH))
    return Fail(failure, "there is no window %s to draw into", WindowIdText(id).c_str());
  w->sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  if (!w->sdl) return Fail(failure, "cannot draw into window %s: %s", WindowIdText(id).c_str(), SDL_GetError());
  w->foreign = true;
  SelectForeignEvents(w->sdl);
  SDL_GetWindowSize(w->sdl, &at->realWidth, &at->realHeight);
  // The size X reported is the one to trust if SDL's makes no sense.
  if (at->realWidth <= 0 || at->realHeight <= 0 || at->realWidth > 16384 || at->realHeight > 16384) {
    at->realWidth = foreignW;
    at->realHeight = foreignH;
  }
  return true;
}

// Full screen covers every monitor: one window each, all showing the one canvas.
bool CreateOwnWindows(WindowRec* w, Placement* at, RunFailure* failure) {
  const bool fullscreen = H().options.mode == SdlHostMode::Fullscreen;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (fullscreen) {
    at->realWidth = at->monitors[0].width;
    at->realHeight = at->monitors[0].height;
    x = at->monitors[0].x;
    y = at->monitors[0].y;
    flags |= SDL_WINDOW_BORDERLESS;
    if (at->monitorCount == 1) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
      // SDL may see fewer displays than there are monitors and would move a full-screen
      // window onto one it knows: each window covers its monitor by itself, left alone by
      // any window manager, as screen savers' windows are.
      SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
      flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
  } else {
    at->realWidth = H().options.windowWidth;
    at->realHeight = H().options.windowHeight;
    flags |= SDL_WINDOW_RESIZABLE;
  }
  w->sdl = SDL_CreateWindow("vevsaver", x, y, at->realWidth, at->realHeight, flags);
  if (!w->sdl) return Fail(failure, "cannot create the window: %s", SDL_GetError());
  for (int i = 1; i < at->monitorCount; ++i) {
    const MonitorArea& m = at->monitors[i];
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
  return true;
}

bool PlaceWindow(WindowRec* w, Placement* at, RunFailure* failure) {
  if (SDL_GetDesktopDisplayMode(0, &at->desktop) != 0) {
    at->desktop.w = 1024;
    at->desktop.h = 768;
  }
  if (H().options.mode == SdlHostMode::Fullscreen) {
    at->monitorCount = ListMonitors(at->monitors, MaxMonitors);
    if (at->monitorCount == 0) {
      at->monitors[0] = MonitorArea{0, 0, at->desktop.w, at->desktop.h};
      at->monitorCount = 1;
    }
  }
  const bool placed =
      DrawsIntoForeign(H().options.mode) ? AdoptForeignWindow(w, at, failure) : CreateOwnWindows(w, at, failure);
  if (!placed) return false;
  w->sdlId = SDL_GetWindowID(w->sdl);
  if (!w->outputs.empty()) {
    w->outputs[0].sdl = w->sdl;
    w->outputs[0].sdlId = w->sdlId;
  }
  if (at->realWidth <= 0 || at->realHeight <= 0) {
    at->realWidth = at->desktop.w;
    at->realHeight = at->desktop.h;
  }
  return true;
}

// The screen the core sees, and the canvas it draws into.
void FitCanvas(WindowRec* w, const Placement& at) {
  SdlHost& h = H();
  if (w->kind == WindowKind::Preview) {
    // A preview paints at the window's own size; the core still reads the display's facts.
    const VirtualScreen fit = FitVirtualScreen(at.desktop.w, at.desktop.h);
    h.virtualWidth = fit.width;
    h.virtualHeight = fit.height;
    w->canvas.Resize(at.realWidth, at.realHeight);
    return;
  }
  h.saver = w;
  if (at.monitorCount > 1) {
    const MonitorsFit fit = FitMonitors(at.monitors, at.monitorCount);
    h.virtualWidth = fit.width;
    h.virtualHeight = fit.height;
    w->canvas.Resize(h.virtualWidth, h.virtualHeight);
    w->scaled = fit.scaled;
    h.desktopMonitor = at.monitors[0];
    for (int i = 0; i < at.monitorCount; ++i)
      Trace("Monitor %d: %dx%d at %d,%d shows %dx%d as %dx%d\n", i + 1, at.monitors[i].width, at.monitors[i].height,
            at.monitors[i].x, at.monitors[i].y, h.virtualWidth, h.virtualHeight, fit.viewport[i].width,
            fit.viewport[i].height);
    return;
  }
  const VirtualScreen fit = FitVirtualScreen(at.realWidth, at.realHeight);
  h.virtualWidth = fit.width;
  h.virtualHeight = fit.height;
  w->canvas.Resize(h.virtualWidth, h.virtualHeight);
  w->scaled = fit.scaled;
  if (w->scaled)
    Trace("Display %dx%d shown as %dx%d, scaled with its aspect kept\n", at.realWidth, at.realHeight, h.virtualWidth,
          h.virtualHeight);
}

// The creation message comes before the window is shown: the desktop is captured without us.
void CreateAndShow(WindowRec* w, WindowProc proc) {
  proc(w, VWM_CREATE, 0, 0);
  if (!w->destroyed && !w->foreign) {
    for (const Output& o : w->outputs)
      if (o.sdl != w->sdl) SDL_ShowWindow(o.sdl);
    SDL_ShowWindow(w->sdl);
    SDL_RaiseWindow(w->sdl);
    if (H().options.mode == SdlHostMode::Fullscreen) {
      SDL_ShowCursor(SDL_DISABLE);
      TakeKeyboard(w);
    }
  }
  H().saverCreated = !w->destroyed && w == H().saver;
  // Showing a preview erases its background, which the saver answers by painting again.
  if (!w->destroyed && w->kind == WindowKind::Preview) {
    DeviceContext* dc = PlatformGetDC(w);
    proc(w, VWM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0);
    PlatformReleaseDC(w, dc);
  }
  RecordMouseStart();
}

// Until the quit, or the window's end once its last message is taken; the quit's code.
int RunMessageLoop(WindowRec* w) {
  for (;;) {
    PlatformMessage m;
    if (!PlatformPeekMessage(nullptr, &m)) {
      if (w->destroyed && H().queue.messages.empty()) return 0;
      continue;
    }
    if (m.message == VWM_QUIT && m.window == nullptr) return static_cast<int>(m.wParam);
    PlatformDispatchMessage(m);
  }
}

void StopVideo() {
  SDL_Quit();
  H().videoUp = false;
}

}  // namespace
}  // namespace sdlb

using namespace sdlb;

int SdlRunSaver(const SdlHostOptions& options, WindowProc proc) {
  SdlHost& h = H();
  h.options = options;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SdlCatchStopSignals();

  RunFailure failure;
  WindowRec* w = nullptr;
  bool started = StartVideo(&failure);
  if (started) {
    w = NewWindow(h.options.mode == SdlHostMode::Preview ? WindowKind::Preview : WindowKind::Saver, proc);
    h.mainWindow = w;
    Placement at;
    started = PlaceWindow(w, &at, &failure);
    if (started) FitCanvas(w, at);
  }
  if (!started) {
    std::fprintf(stderr, "vevsaver: %s\n", failure.text);
    StopVideo();
    return 1;
  }
  CreateAndShow(w, proc);
  const int code = RunMessageLoop(w);
  // A quit that ends the loop still tears the window down, so that its files are removed.
  if (!w->destroyed) DestroyWindowRec(w);
  ShutdownSound();
  ShutdownOverlay();
  StopVideo();
  if (h.options.atExit) h.options.atExit();
  return FinalStatus(code);
}
