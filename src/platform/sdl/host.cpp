// SDL back end: the saver host. Its one host object, the command line the core sees, the
// message queue, presentation pacing, the process's end, the screen's facts, notify windows,
// and the system it runs on (free space, the clock). Windows, events, signals and the run
// itself have files of their own.
#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {
// Process-wide by necessity: the one host of the process, made on first use.
SdlHost* TheHost = nullptr;
}  // namespace

SdlHost& Host() {
  if (!TheHost) TheHost = new SdlHost();
  return *TheHost;
}

namespace {
SdlHost& H() { return Host(); }
}  // namespace
}  // namespace sdlb

using namespace sdlb;

// ---------------------------------------------------------------- platform.h: saver host
int PlatformArgCount() { return static_cast<int>(H().options.coreArgs.size()); }

const char* PlatformArg(int index) {
  if (index < 0 || index >= static_cast<int>(H().options.coreArgs.size())) return nullptr;
  return H().options.coreArgs[static_cast<size_t>(index)].c_str();
}

intptr_t DefScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  WindowRec* w = FindWindow(window);
  switch (message) {
    case VWM_CLOSE:
      if (w) DestroyWindowRec(w);
      return 0;
    case VWM_DESTROY:
      if (w && (w == H().saver || w->kind == WindowKind::Preview)) PlatformPostQuit(0);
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
  if (H().pumpedAtFrame != H().frames || SDL_GetTicks() - H().lastPump > 5) {
    PumpEvents();
  } else if (StopRequested()) {
    PostCloseOnce();
  }
  FlushAll();
  // A window's own loop never takes the quit message: that is for the host's loop.
  if (QueueTake(H().queue, window, out)) return 1;
  // No frames for a while: the caller only pumps (a preview), so wait for something to
  // happen instead of spinning.
  if (H().videoUp && SDL_GetTicks() - H().lastFrameTicks > 100) SDL_WaitEventTimeout(nullptr, 10);
  return 0;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  WindowRec* w = FindWindow(message.window);
  if (!w) {
    intptr_t result = 0;
    return DispatchToNotifyWindow(H().registry, message, &result) ? result : 0;
  }
  if (!w->proc) return DefScreenSaverProc(message.window, message.message, message.wParam, message.lParam);
  return w->proc(message.window, message.message, message.wParam, message.lParam);
}

int PlatformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window && !FindWindow(window) && !FindNotifyWindow(H().registry, window)) return 0;
  // Bounded (the queue's limit): a window that is never pumped must not grow it without end.
  return QueuePost(H().queue, window, message, wParam, lParam) ? 1 : 0;
}

void PlatformPostQuit(int code) { QueuePostQuit(H().queue, code); }

[[noreturn]] void PlatformExitProcess(int code) {
  if (H().keymap.display) XCloseDisplay(static_cast<::Display*>(H().keymap.display));
  H().keymap.display = nullptr;
  if (H().options.atExit) H().options.atExit();
  ShutdownSound();
  // The X server takes our windows down with the connection; SDL's own teardown of a
  // full-screen window waits for a window manager that may not exist.
  std::fflush(nullptr);
  _exit(FinalStatus(code));
}

// The saver window becomes the active one once its creation is over and it is shown.
WindowHandle PlatformActiveWindow() { return H().saverCreated ? SaverWindow() : nullptr; }

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  WindowRec* w = FindWindow(window);
  if (!w || !out) return 0;
  if (w->kind == WindowKind::Saver) {
    *out = MakeRect(0, 0, H().virtualWidth, H().virtualHeight);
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
  ++H().frames;
  H().lastFrameTicks = SDL_GetTicks();
  // The frame is shown before the wait; events are read after it, by the run loop's own pump,
  // which comes next: pumping here as well would ask the X server for its key map twice a frame.
  FlushAll();
  if (H().options.stopAfterFrames > 0 && H().frames >= H().options.stopAfterFrames) {
    // The picture stays until the saver is told to close; nothing else is drawn meanwhile.
    while (!H().closePosted && !StopRequested()) {
      PumpEvents();
      FlushAll();
      if (H().videoUp) SDL_WaitEventTimeout(nullptr, 5);
    }
    PumpEvents();
    return;
  }
  // Software window surfaces have no vertical blank to wait for: keep to the display's rate
  // with one sleep to an absolute deadline (CLOCK_MONOTONIC nanoseconds, in H().nextFrameAt) a
  // period after the last, so that the rate does not drift; a frame more than a period late
  // (the process was stopped, the machine slept) starts the count again from now, with no
  // catch-up frames, and so does a clock that went back (a deadline beyond one period).
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  const int64_t period = int64_t(RefreshPeriodMs() * 1e6);
  const int64_t next = int64_t(H().nextFrameAt);
  if (H().nextFrameAt == 0 || nowNs > next + period || next > nowNs + period) H().nextFrameAt = uint64_t(nowNs);
  H().nextFrameAt += uint64_t(period);
  if (int64_t(H().nextFrameAt) > nowNs) {
    timespec deadline{};
    deadline.tv_sec = time_t(H().nextFrameAt / 1000000000);
    deadline.tv_nsec = long(H().nextFrameAt % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR && !StopRequested()) {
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

int PlatformScreenWidth() { return H().virtualWidth; }
int PlatformScreenHeight() { return H().virtualHeight; }
int PlatformScreenBitsPerPixel() { return H().coreDepth; }
int PlatformScreenIsPaletteDevice() { return H().coreDepth == 8 ? 1 : 0; }

// ---------------------------------------------------------------- notify windows
int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  return RegisterWindowClass(H().registry, className, proc) ? 1 : 0;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  return CreateNotifyWindow(H().registry, className, userData);
}

void* PlatformGetWindowUserData(WindowHandle window) {
  NotifyWindow* w = FindNotifyWindow(H().registry, window);
  return w ? w->userData : nullptr;
}

void PlatformDestroyNotifyWindow(WindowHandle window) {
  if (DestroyNotifyWindow(H().registry, window)) QueueDropWindow(H().queue, window);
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