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
bool ReadKeymap() {
  if (!H().keymap.tried) {
    H().keymap.tried = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) H().keymap.display = XOpenDisplay(nullptr);
  }
  if (!KeymapDisplay()) return false;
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

bool IsCloseInput(const SDL_Event& e) {
  if (!H().options.closeOnInput || !H().saver || H().options.mode == SdlHostMode::Preview) return false;
  switch (e.type) {
    case SDL_KEYDOWN: return true;
    case SDL_MOUSEBUTTONDOWN: return true;
    case SDL_MOUSEWHEEL: return H().options.closeOnMouseMove;
    case SDL_MOUSEMOTION: {
      if (!H().options.closeOnMouseMove) return false;
      int x, y;
      SDL_GetGlobalMouseState(&x, &y);
      if (!H().mouseStartKnown) {
        H().startMouseX = x;
        H().startMouseY = y;
        H().mouseStartKnown = true;
        return false;
      }
      return std::abs(x - H().startMouseX) > MouseThreshold || std::abs(y - H().startMouseY) > MouseThreshold;
    }
    default: return false;
  }
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  WindowRec* w = FindWindowBySdlId(e.windowID);
  if (!w || w->destroyed) return;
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

void RecordMouseStart() {
  if (!H().videoUp) return;
  SDL_GetGlobalMouseState(&H().startMouseX, &H().startMouseY);
  H().mouseStartKnown = true;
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
