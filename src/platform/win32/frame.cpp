// Win32 back end: the end of each frame (the present, the frame dump and hold that tests ask
// for) and the pacing to the screen's refresh.
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_host.h"

#include <mmsystem.h>

using win32b::Frames;
using win32b::Host;

namespace {
// A whole positive number from the environment, or -1.
long FrameSetting(const char* name) {
  const char* n = std::getenv(name);
  if (!n || !*n) return -1;
  char* end = nullptr;
  const long v = std::strtol(n, &end, 10);
  return end && *end == 0 && v > 0 ? v : -1;
}

void ReadDumpSetting(Frames& frames) {
  if (frames.settingsRead) return;
  frames.settingsRead = true;
  frames.dumpFrame = FrameSetting("VEV_DUMP_FRAME");
  // VEV_HOLD_FRAME=N: after frame N the picture stays as it is until the saver is closed, so
  // that a test can read every monitor from the real screen.
  frames.holdFrame = FrameSetting("VEV_HOLD_FRAME");
}

// Runs the window's messages (repaints, input that closes it) without drawing any further frame.
void HoldPicture() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // still the host loop's to see
}

// What the core's screen shows, into a bottom-up 24-bit picture of its size; 1 on success.
int ReadScreen(uint8_t* bits, int w, int h, int stride) {
  const Win32PresentHooks* hooks = Win32GetPresentHooks();
  if (hooks && hooks->ReadScreen) return hooks->ReadScreen(bits, w, h, stride);
  const Win32ScreenMap& map = Win32Screen();
  HWND window = Win32SaverWindow();
  // VEV_DUMP_SOURCE=copy reads the picture the saver presented rather than what the window
  // shows: on a palette screen under an emulator the window only holds the nearest colours
  // of a shared colour map, while the presented picture is exact.
  const char* source = std::getenv("VEV_DUMP_SOURCE");
  const bool fromCopy = source && std::strcmp(source, "copy") == 0;
  if (!fromCopy && !map.scaled && window && IsWindowVisible(window)) {
    // What the window really shows on the primary monitor, palette and depth conversions included.
    HDC dc = GetDC(window);
    const int ok = win32b::ReadInto24(dc, map.shown[0].left, map.shown[0].top, w, h, nullptr, bits, stride);
    ReleaseDC(window, dc);
    return ok;
  }
  if (!win32b::EnsureCopy()) return 0;
  return win32b::ReadInto24(Host().copy.dc, 0, 0, w, h, nullptr, bits, stride);
}

void DumpScreen() {
  const char* path = std::getenv("VEV_DUMP_PATH");
  if (!path || !*path) path = "vev-frame.bmp";
  const Win32ScreenMap& map = Win32Screen();
  const int w = map.width, h = map.height;
  const int stride = (w * 3 + 3) & ~3;
  uint8_t* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(h)));
  if (!bits) return;
  if (ReadScreen(bits, w, h, stride)) Win32WriteBmp24(path, bits, w, h, stride);
  std::free(bits);
}

typedef HRESULT(WINAPI* DwmIsCompositionEnabledFn)(BOOL*);

// The compositor's flush, when there is a compositor that composes.
Frames::DwmFlushFn LookUpDwmFlush() {
  HMODULE dwm = LoadLibraryA("dwmapi.dll");
  if (!dwm) return nullptr;
  auto enabled = reinterpret_cast<DwmIsCompositionEnabledFn>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  BOOL on = FALSE;
  if (!enabled || !SUCCEEDED(enabled(&on)) || !on) return nullptr;
  return reinterpret_cast<Frames::DwmFlushFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmFlush")));
}

void WaitForRefresh(Frames& frames) {
  if (!frames.dwmLooked) {
    frames.dwmLooked = true;
    frames.dwmFlush = LookUpDwmFlush();
  }
  // The compositor's flush waits for its next frame; without a compositor (or when the flush
  // fails) nothing waits, so sleep to an absolute deadline a refresh period after the last.
  if (frames.dwmFlush && SUCCEEDED(frames.dwmFlush())) {
    frames.nextFrameAt = 0;
    return;
  }
  LARGE_INTEGER& frequency = frames.frequency;
  if (!frequency.QuadPart) {
    QueryPerformanceFrequency(&frequency);
    // Sleep counts in scheduler ticks (15.6 ms by default): ask for 1 ms ones while we run.
    frames.finerTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  if (frequency.QuadPart <= 0) return;
  int hz = 0;
  if (HDC dc = GetDC(nullptr)) {
    hz = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(nullptr, dc);
  }
  if (hz <= 1 || hz > 1000) hz = 60;  // 0 and 1 mean the hardware's default
  const int64_t period = frequency.QuadPart / hz;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  int64_t& next = frames.nextFrameAt;
  if (next == 0 || now.QuadPart > next + period) next = now.QuadPart;
  next += period;
  const int64_t left = next - now.QuadPart;
  if (left > 0) Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart));
}
}  // namespace

void win32b::FreeFrames(Frames& frames) {
  if (frames.finerTimer) timeEndPeriod(1);
  frames = Frames();
}

void PlatformEndOfFrame() {
  Frames& frames = Host().frames;
  ReadDumpSetting(frames);
  ++frames.number;
  const Win32PresentHooks* hooks = Win32GetPresentHooks();
  if (hooks && hooks->EndOfFrame)
    hooks->EndOfFrame();  // every monitor, itself
  else
    Win32PresentScreen(false);
  if (frames.dumpFrame == frames.number) {
    DumpScreen();
    HWND window = Win32SaverWindow();
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (frames.holdFrame == frames.number) HoldPicture();
  WaitForRefresh(frames);
}
