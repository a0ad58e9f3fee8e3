// SDL back end: the events of the display server and what they do to the saver: input that
// closes it (SDL's events, and the X server's key map for keys that reach no window of ours),
// exposures and size changes, the foreign window's disappearance, and the stop signals.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "common/trace.h"
#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {

SdlHost& H() { return Host(); }
::Display* KeymapDisplay() { return static_cast<::Display*>(H().keymap.display); }

// Movement of the mouse, in pixels along either axis, that still counts as the hand resting on it.
constexpr int MouseThreshold = 4;

// The X server's own key map, read without needing the keyboard focus: a full-screen saver
// without a window manager may never be given the focus, and the start-up watch runs before
// the window is shown at all.
::Display* SideDisplay() {
  if (!H().keymap.tried) {
    H().keymap.tried = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) H().keymap.display = XOpenDisplay(nullptr);
  }
  return KeymapDisplay();
}

bool ReadKeymap() {
  if (!SideDisplay()) return false;
  uint32_t now = SDL_GetTicks();
  if (H().keymap.valid && now - H().keymap.readAt < 5) return true;
  XQueryKeymap(KeymapDisplay(), H().keymap.keys);
  H().keymap.readAt = now;
  H().keymap.valid = true;
  return true;
}

bool KeymapHasNewKey() {
  if (!ReadKeymap()) return false;
  if (!H().keymap.baselineKnown) {
    std::memcpy(H().keymap.baseline, H().keymap.keys, sizeof H().keymap.keys);
    H().keymap.baselineKnown = true;
    return false;
  }
  bool pressed = false;
  for (int i = 0; i < 32; ++i) {
    if (H().keymap.keys[i] & ~H().keymap.baseline[i]) pressed = true;
    H().keymap.baseline[i] &= H().keymap.keys[i];  // a key held at the start counts once it is let go and pressed again
  }
  return pressed;
}

// The first position learned is where the pointer rests; a later one beyond the threshold
// from it, however the pointer got there (a hand, a tablet's or a remote desktop's jump),
// is a move.
bool PointerMoved(int x, int y) {
  MouseWatch& m = H().mouse;
  if (!m.baselineKnown) {
    m.baselineKnown = true;
    m.baseX = x;
    m.baseY = y;
    return false;
  }
  if (std::abs(x - m.baseX) <= MouseThreshold && std::abs(y - m.baseY) <= MouseThreshold) return false;
  Trace("The pointer moved from %d,%d to %d,%d\n", m.baseX, m.baseY, x, y);
  return true;
}

// Where a motion event puts the pointer: its window's position plus its own.
void EventPointer(const SDL_MouseMotionEvent& e, int* x, int* y) {
  int wx = 0, wy = 0;
  if (SDL_Window* window = SDL_GetWindowFromID(e.windowID)) SDL_GetWindowPosition(window, &wx, &wy);
  *x = wx + e.x;
  *y = wy + e.y;
}

bool IsCloseInput(const SDL_Event& e) {
  if (!H().options.closeOnInput || !H().saver || H().options.mode == SdlHostMode::Preview) return false;
  switch (e.type) {
    case SDL_KEYDOWN: return true;
    case SDL_MOUSEBUTTONDOWN: return true;
    case SDL_MOUSEWHEEL: return H().options.closeOnMouseMove;
    case SDL_MOUSEMOTION: {
      // X11: the X server is asked where the pointer is at every pump instead (PumpEvents).
      if (!H().options.closeOnMouseMove || SideDisplay()) return false;
      int x, y;
      EventPointer(e.motion, &x, &y);
      return PointerMoved(x, y);
    }
    default: return false;
  }
}

bool WatchesMouse() {
  return H().options.closeOnInput && H().options.closeOnMouseMove && H().options.mode == SdlHostMode::Fullscreen &&
         H().saver && H().saverCreated && !H().closePosted;
}

// Without X11 the events alone tell where the pointer is, in the coordinates of the surface
// it is over: the pointer entering a surface, or a surface that moves or changes its size
// under it, gives a new position that is no move of the hand.
void ForgetEventBaseline(const SDL_WindowEvent& e) {
  if (H().keymap.display) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: H().mouse.baselineKnown = false; break;
    default: break;
  }
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  WindowRec* w = FindWindowBySdlId(e.windowID);
  if (!w || w->destroyed) return;
  if (w == H().saver) ForgetEventBaseline(e);
  if ((e.event == SDL_WINDOWEVENT_SHOWN || e.event == SDL_WINDOWEVENT_EXPOSED) && w == H().saver &&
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
      if (w == H().mainWindow)
        PostCloseOnce();
      else
        PlatformPostMessage(w, VWM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

}  // namespace

// X key codes of the evdev key map are the PC scan codes plus 8 for the main block.
bool KeymapKeyDown(int vk) {
  if (!ReadKeymap()) return false;
  for (int sc = 1; sc < 0x59; ++sc) {
    if (SdlScanCodeToVirtualKey(sc) != vk) continue;
    int code = sc + 8;
    if (H().keymap.keys[code / 8] & (1 << (code % 8))) return true;
  }
  return false;
}

void PostCloseOnce() {
  if (H().closePosted || !H().mainWindow || H().mainWindow->destroyed) return;
  H().closePosted = true;
  PlatformPostMessage(H().mainWindow, VWM_CLOSE, 0, 0);
}

// SDL's global position is no answer before the pointer is over a window of ours where the
// display server keeps positions to itself (Wayland: it is 0,0 until the pointer enters), and
// on X11 it is refreshed by the raw events of an input device only: a warp (how a remote
// desktop, a KVM switch or a test tool puts the pointer somewhere) makes none, and SDL goes on
// reporting the old place. The X server itself is asked instead, and elsewhere the first
// position an event brings is where the pointer rests.
void RecordMouseStart() {
  H().mouse = MouseWatch{};
  if (!H().videoUp || !H().options.closeOnMouseMove) return;
  int x = 0, y = 0;
  if (ServerPointer(&x, &y)) {
    PointerMoved(x, y);
    return;
  }
  SDL_Window* focus = SDL_GetMouseFocus();
  if (focus && FindWindowBySdlId(SDL_GetWindowID(focus))) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(focus, &wx, &wy);
    SDL_GetMouseState(&x, &y);
    PointerMoved(wx + x, wy + y);
  }
}

bool ServerPointer(int* x, int* y) {
  ::Display* dpy = SideDisplay();
  if (!dpy) return false;
  ::Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  // On another X screen of the display the position is that screen's: far from any of ours.
  if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, x, y, &wx, &wy, &mask)) *x += 1 << 20;
  return root != 0;
}

// Without a window manager nobody gives a new window the keyboard: a full-screen saver takes
// the focus and grabs the keyboard, as screen savers do, so that every key press reaches it.
void TakeKeyboard(WindowRec* w) {
  if (!w || !w->sdl || w->foreign || H().options.mode != SdlHostMode::Fullscreen) return;
  SDL_SetWindowInputFocus(w->sdl);
  SDL_SetWindowKeyboardGrab(w->sdl, SDL_TRUE);
}

void RefreshInputState() {
  if (SDL_GetTicks() - H().lastPump > 5) {
    SDL_PumpEvents();
    H().lastPump = SDL_GetTicks();
  }
}

namespace {
void CheckForeignWindow() {
  if (!H().mainWindow || !H().mainWindow->foreign || H().mainWindow->destroyed) return;
  uint32_t now = SDL_GetTicks();
  if (now - H().foreignCheckedAt < 500) return;
  H().foreignCheckedAt = now;
  ReadKeymap();  // opens the side connection
  if (!KeymapDisplay()) return;
  XWindowAttributes wa;
  if (!XGetWindowAttributes(KeymapDisplay(),
                            static_cast<::Window>(H().options.windowId ? H().options.windowId : H().foreignId), &wa))
    H().foreignWindowGone = true;
}

// While a window of the saver has the keyboard every key press reaches it as an SDL key event,
// which closes the saver: the X server's key map (a round trip) is only asked when it has not.
bool SaverHasKeyboard() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  if (!focus || !H().saver || H().saver->destroyed) return false;
  if (focus == H().saver->sdl) return true;
  for (const Output& o : H().saver->outputs)
    if (o.sdl == focus) return true;
  return false;
}
}  // namespace

void PumpEvents() {
  if (StopRequested()) PostCloseOnce();
  CheckForeignWindow();
  if (H().foreignWindowGone) {
    Trace("The window drawn into is gone\n");
    PostCloseOnce();
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  if (H().saver && H().saverCreated && H().options.closeOnInput && H().options.closeOnMouseMove && !H().closePosted &&
      !SaverHasKeyboard() && KeymapHasNewKey()) {
    Trace("A key press closes the saver\n");
    PostCloseOnce();
  }
  // The pointer moved by any means, an event of ours or not (another client grabbed it), ends the run.
  if (WatchesMouse() && SDL_GetTicks() - H().mouse.polledAt >= 5) {
    int x = 0, y = 0;
    if (ServerPointer(&x, &y)) {
      H().mouse.polledAt = SDL_GetTicks();
      if (PointerMoved(x, y)) PostCloseOnce();
    }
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
  H().lastPump = SDL_GetTicks();
  H().pumpedAtFrame = H().frames;
}

}  // namespace sdlb
