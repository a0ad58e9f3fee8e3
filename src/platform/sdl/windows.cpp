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

#include "common/trace.h"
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
  // Only an error about the window itself says it is gone: SDL asks after the parent of a root
  // window that RandR resized, which has none.
  const uint64_t id = H().options.windowId ? H().options.windowId : H().foreignId;
  if (H().mainWindow && H().mainWindow->foreign && (e->error_code == BadWindow || e->error_code == BadDrawable) &&
      e->resourceid == id)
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

namespace {
// The heads Xinerama reports (RandR's monitors, its own 1.5 monitors included), or 0.
int XineramaMonitors(::Display* dpy, MonitorArea* out, int max) {
  int n = 0, count = 0;
  XineramaScreenInfo* heads = XineramaIsActive(dpy) ? XineramaQueryScreens(dpy, &n) : nullptr;
  for (int i = 0; heads && i < n && count < max; ++i)
    if (heads[i].width > 0 && heads[i].height > 0)
      out[count++] = MonitorArea{heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height};
  if (heads) XFree(heads);
  return count;
}
}  // namespace

// The monitors of the desktop, the primary first. SDL reads them from RandR only, which
// reports one monitor for a desktop spread over several X screens: Xinerama knows them all.
int ListMonitors(MonitorArea* out, int max) {
  int count = 0;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    if (::Display* dpy = XOpenDisplay(nullptr)) {
      count = XineramaMonitors(dpy, out, max);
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

namespace {
bool SameArea(SDL_Window* window, const MonitorArea& m) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  return x == m.x && y == m.y && w == m.width && h == m.height;
}

void PlaceOn(SDL_Window* window, const MonitorArea& m) {
  // A full-screen window keeps the size of the mode it was made in: it becomes a plain
  // borderless one that covers its monitor by itself.
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
  SDL_SetWindowPosition(window, m.x, m.y);
  SDL_SetWindowSize(window, m.width, m.height);
}

// Full screen, the monitors are looked at four times a second. When they are no longer where
// the windows are (RandR resized the screen, a monitor came or went), each window is placed on
// its monitor again, windows are made for new monitors and dropped with gone ones, and each
// shows the one canvas with its own fit (PresentTo fits it to the surface's new size). The
// canvas keeps its size: the movie plays on, neither restarted nor told.
void FollowMonitors(WindowRec* w) {
  if (H().options.mode != SdlHostMode::Fullscreen || !H().saverCreated || w->destroyed || !w->sdl) return;
  const uint32_t now = SDL_GetTicks();
  if (now - H().monitorsCheckedAt < 250) return;
  H().monitorsCheckedAt = now;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  MonitorArea m[MaxMonitors];
  const int count = XineramaMonitors(info.info.x11.display, m, MaxMonitors);
  if (count <= 0) return;
  const size_t have = w->outputs.empty() ? 1 : w->outputs.size();
  bool same = have == size_t(count) && SameArea(w->sdl, m[0]);
  for (size_t i = 1; same && i < have; ++i) same = !w->outputs[i].sdl || SameArea(w->outputs[i].sdl, m[i]);
  if (same) return;
  Trace("The monitors changed: %d now, the first %dx%d at %d,%d\n", count, m[0].width, m[0].height, m[0].x, m[0].y);
  ReleaseWindowSurface(w);
  if (w->outputs.empty()) {
    w->outputs.emplace_back();
    w->outputs[0].sdl = w->sdl;
    w->outputs[0].sdlId = w->sdlId;
  }
  while (w->outputs.size() > size_t(count)) {
    if (w->outputs.back().sdl && w->outputs.back().sdl != w->sdl) SDL_DestroyWindow(w->outputs.back().sdl);
    w->outputs.pop_back();
  }
  PlaceOn(w->sdl, m[0]);
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
  for (int i = 1; i < count; ++i) {
    if (size_t(i) < w->outputs.size() && w->outputs[size_t(i)].sdl) {
      PlaceOn(w->outputs[size_t(i)].sdl, m[i]);
      continue;
    }
    Output o;
    o.sdl = SDL_CreateWindow("vevsaver", m[i].x, m[i].y, m[i].width, m[i].height,
                             SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!o.sdl) {
      Trace("Monitor %d (%dx%d at %d,%d) stays uncovered: %s\n", i + 1, m[i].width, m[i].height, m[i].x, m[i].y,
            SDL_GetError());
      continue;
    }
    o.sdlId = SDL_GetWindowID(o.sdl);
    if (size_t(i) < w->outputs.size())
      w->outputs[size_t(i)] = o;
    else
      w->outputs.push_back(o);
  }
  H().desktopMonitor = m[0];
  for (Output& o : w->outputs) o.allDirty = true;
  w->canvas.allDirty = true;
  w->canvas.anyDirty = true;
}
}  // namespace

void FlushAll() {
  if (WindowRec* saver = SaverWindow()) FollowMonitors(saver);
  for (auto& w : H().windows) {
    if (w->destroyed || !w->sdl) continue;
    const bool banner = w.get() == H().saver && OverlayBeforeFlush(w.get(), H().options.bannerFile);
    FlushWindow(w.get());
    if (banner) OverlayAfterFlush(w.get());
  }
}

}  // namespace sdlb
