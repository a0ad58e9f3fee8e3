// SDL back end: the windows of the host (the saver's, the preview's, the dialog's), the
// monitors of the desktop and the X11 windows the saver may be asked to draw into.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {

SdlHost& H() { return Host(); }

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// A foreign window can be destroyed by its owner at any time: the errors that follow end the
// saver cleanly instead of Xlib's default of ending the process on the spot.
int OnXError(::Display*, XErrorEvent* e) {
  if (H().mainWindow && H().mainWindow->foreign && (e->error_code == BadWindow || e->error_code == BadDrawable))
    H().foreignWindowGone = true;
  return 0;
}

}  // namespace

void WatchForeignWindowErrors() { XSetErrorHandler(OnXError); }

// SDL adopts any number given as a window, and a wrong one makes it read a garbage size.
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
  return 32;  // a 24-bit X visual keeps its pixels in 32 bits, as the H().windows drivers report it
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
  int index = H().saver && H().saver->sdl ? SDL_GetWindowDisplayIndex(H().saver->sdl) : 0;
  if (index < 0) index = 0;
  if (SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) return 1000.0 / mode.refresh_rate;
  return 1000.0 / 60.0;
}

bool DrawsIntoForeignWindow() {
  return H().options.mode == SdlHostMode::Root || H().options.mode == SdlHostMode::WindowId ||
         H().options.mode == SdlHostMode::Preview;
}

WindowRec* SaverWindow() { return H().saver && !H().saver->destroyed ? H().saver : nullptr; }

WindowRec* FindWindow(WindowHandle handle) {
  if (!handle) return nullptr;
  for (auto& w : H().windows)
    if (w.get() == handle) return w->destroyed ? nullptr : w.get();
  return nullptr;
}

WindowRec* FindWindowBySdlId(uint32_t id) {
  for (auto& w : H().windows) {
    if (w->destroyed || !w->sdl) continue;
    if (w->sdlId == id) return w.get();
    for (const Output& o : w->outputs)
      if (o.sdl && o.sdlId == id) return w.get();  // a further monitor of the same window
  }
  return nullptr;
}

MonitorArea CaptureMonitor() { return H().desktopMonitor; }

WindowRec* NewWindow(WindowKind kind, WindowProc proc) {
  H().windows.push_back(std::make_unique<WindowRec>());
  WindowRec* w = H().windows.back().get();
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
  QueueDropWindow(H().queue, w);
}

bool VideoStarted() { return H().videoUp; }

bool VideoAvailable() {
  if (!H().videoUp) return false;
  const char* d = SDL_GetCurrentVideoDriver();
  return d && std::strcmp(d, "offscreen") != 0 && std::strcmp(d, "dummy") != 0;
}

bool IsPaletteScreen() { return H().coreDepth == 8; }
int VirtualWidth() { return H().virtualWidth; }
int VirtualHeight() { return H().virtualHeight; }
int ScreenDepth() { return H().coreDepth; }

void FlushAll() {
  for (auto& w : H().windows) {
    if (w->destroyed || !w->sdl) continue;
    const bool banner = w.get() == H().saver && OverlayBeforeFlush(w.get(), H().options.bannerFile);
    FlushWindow(w.get());
    if (banner) OverlayAfterFlush(w.get());
  }
}

}  // namespace sdlb
