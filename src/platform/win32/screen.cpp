// Win32 back end: the screen the core sees, device contexts, palettes, presenting, pacing and
// the frame dump.
//
// The core's screen (the full-screen saver window, or the whole screen before it exists) is
// drawn into an off-screen copy first and shown from there. That keeps the first frame, which
// the core draws while the window is still being created and hidden, and lets a real screen of
// any size show a classic mode size scaled with black bars.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/portable/virtual_screen.h"
#include "platform/win32/win32.h"

#include <mmsystem.h>

namespace {
Win32ScreenMap Map;
int MapReady = 0;

// The off-screen copy of the core's screen: a 32-bit top-down DIB section.
HDC CopyDc = nullptr;
HBITMAP CopySection = nullptr;
HGDIOBJ CopyOld = nullptr;
RECT Dirty = {0, 0, 0, 0};
int HasDirty = 0;
int PresentAll = 1;  // the window has not shown the copy yet

// The palette last realised on the core's screen, kept for every present on palette screens.
HPALETTE PresentPalette = nullptr;

const Win32PresentHooks* Hooks = nullptr;

// Device contexts are handed out from a small pool: presents take one every frame.
constexpr int PoolSize = 8;
alignas(Win32DC) unsigned char PoolBytes[PoolSize][sizeof(Win32DC)];
int PoolUsed[PoolSize];

int FrameNumber = 0;
long DumpFrame = -1;
long HoldFrame = -1;
int DumpRead = 0;

struct MonitorList {
  int count;
  RECT area[Win32MaxMonitors];
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MonitorList* list = reinterpret_cast<MonitorList*>(data);
  MONITORINFO info;
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info) || list->count >= Win32MaxMonitors) return TRUE;
  const RECT& r = info.rcMonitor;
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  if (info.dwFlags & MONITORINFOF_PRIMARY) {
    // The primary first: the desktop under the movie and DirectDraw's surfaces are its.
    for (int i = list->count; i > 0; --i) list->area[i] = list->area[i - 1];
    list->area[0] = r;
  } else {
    list->area[list->count] = r;
  }
  ++list->count;
  return TRUE;
}

void ComputeMap() {
  if (MapReady) return;
  MonitorList list;
  list.count = 0;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
  if (list.count == 0) {
    list.area[0] = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    list.count = 1;
  }
  Map.originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
  Map.originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  Map.desktopWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  Map.desktopHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (Map.desktopWidth <= 0 || Map.desktopHeight <= 0) {
    Map.originX = Map.originY = 0;
    Map.desktopWidth = list.area[0].right - list.area[0].left;
    Map.desktopHeight = list.area[0].bottom - list.area[0].top;
  }
  MonitorArea areas[Win32MaxMonitors];
  for (int i = 0; i < list.count; ++i) {
    const RECT& r = list.area[i];
    areas[i] = MonitorArea{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                           static_cast<int>(r.bottom - r.top)};
  }
  const MonitorsFit fit = FitMonitors(areas, list.count);
  Map.width = fit.width;
  Map.height = fit.height;
  Map.monitorCount = fit.count;
  for (int i = 0; i < fit.count; ++i) {
    const int x = areas[i].x - Map.originX, y = areas[i].y - Map.originY;
    const ScreenViewport& v = fit.viewport[i];
    Map.monitor[i] = RECT{x, y, x + areas[i].width, y + areas[i].height};
    Map.shown[i] = RECT{x + v.x, y + v.y, x + v.x + v.width, y + v.y + v.height};
  }
  Map.realWidth = areas[0].width;
  Map.realHeight = areas[0].height;
  Map.left = fit.viewport[0].x;
  Map.top = fit.viewport[0].y;
  Map.shownW = fit.viewport[0].width;
  Map.shownH = fit.viewport[0].height;
  Map.scaled = Map.shownW != Map.width || Map.shownH != Map.height;
  MapReady = 1;
}

// Maps a rectangle of the core's screen onto monitor i, in the saver window's coordinates.
RECT MapToMonitor(int i, int x, int y, int w, int h) {
  const RECT& s = Map.shown[i];
  int x0, x1, y0, y1;
  MapSpan(x, x + w, Map.width, s.right - s.left, &x0, &x1);
  MapSpan(y, y + h, Map.height, s.bottom - s.top, &y0, &y1);
  return RECT{s.left + x0, s.top + y0, s.left + x1, s.top + y1};
}

int EnsureCopy() {
  if (CopyDc) return 1;
  ComputeMap();
  if (Map.width <= 0 || Map.height <= 0) return 0;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = Map.width;
  bi.bmiHeader.biHeight = -Map.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  CopySection = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  CopyDc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!CopySection || !CopyDc) {
    if (CopySection) DeleteObject(CopySection);
    if (CopyDc) DeleteDC(CopyDc);
    CopySection = nullptr;
    CopyDc = nullptr;
    return 0;
  }
  std::memset(bits, 0, static_cast<size_t>(Map.width) * Map.height * 4);
  CopyOld = SelectObject(CopyDc, CopySection);
  SetStretchBltMode(CopyDc, COLORONCOLOR);
  return 1;
}

void AddDirty(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  RECT r = {x, y, x + w, y + h};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > Map.width) r.right = Map.width;
  if (r.bottom > Map.height) r.bottom = Map.height;
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!HasDirty) {
    Dirty = r;
    HasDirty = 1;
  } else {
    UnionRect(&Dirty, &Dirty, &r);
  }
}

HDC TargetOf(const Win32DC* dc) { return (dc->IsScreen && EnsureCopy()) ? CopyDc : dc->Dc; }

// Copies (x, y, w, h) of a context into a bottom-up 24-bit buffer, stretching from the real
// rectangle src when it is not null.
int ReadInto24(HDC from, int x, int y, int w, int h, const RECT* src, uint8_t* bits, int stride) {
  if (!from || !bits || w <= 0 || h <= 0) return 0;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* sectionBits = nullptr;
  HBITMAP section = CreateDIBSection(from, &bi, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  if (!section) return 0;
  HDC mem = CreateCompatibleDC(from);
  HGDIOBJ old = SelectObject(mem, section);
  BOOL ok;
  if (src) {
    SetStretchBltMode(mem, HALFTONE);
    SetBrushOrgEx(mem, 0, 0, nullptr);
    ok = StretchBlt(mem, 0, 0, w, h, from, src->left, src->top, src->right - src->left, src->bottom - src->top,
                    SRCCOPY);
  } else {
    ok = BitBlt(mem, 0, 0, w, h, from, x, y, SRCCOPY);
  }
  GdiFlush();
  const int rowBytes = (w * 3 + 3) & ~3;
  const int copy = rowBytes < stride ? rowBytes : stride;
  for (int row = 0; row < h; ++row)
    std::memcpy(bits + static_cast<size_t>(row) * stride, static_cast<uint8_t*>(sectionBits) + static_cast<size_t>(row) * rowBytes,
                static_cast<size_t>(copy));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  return ok ? 1 : 0;
}

HPALETTE HandleOf(PaletteObject* palette) {
  return palette ? static_cast<Win32Palette*>(palette)->Handle : nullptr;
}

void KeepPresentPalette(HPALETTE from) {
  PALETTEENTRY entries[256];
  UINT n = GetPaletteEntries(from, 0, 256, entries);
  if (n == 0) return;
  if (!PresentPalette) {
    struct {
      WORD version, count;
      PALETTEENTRY e[256];
    } lp;
    lp.version = 0x300;
    lp.count = static_cast<WORD>(n);
    std::memcpy(lp.e, entries, n * sizeof(PALETTEENTRY));
    PresentPalette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  } else {
    ResizePalette(PresentPalette, n);
    SetPaletteEntries(PresentPalette, 0, n, entries);
  }
}

void ReadDumpSetting() {
  if (DumpRead) return;
  DumpRead = 1;
  const char* n = std::getenv("VEV_DUMP_FRAME");
  if (n && *n) {
    char* end = nullptr;
    long v = std::strtol(n, &end, 10);
    if (end && *end == 0 && v > 0) DumpFrame = v;
  }
  // VEV_HOLD_FRAME=N: after frame N the picture stays as it is until the saver is closed, so
  // that a test can read every monitor from the real screen.
  n = std::getenv("VEV_HOLD_FRAME");
  if (n && *n) {
    char* end = nullptr;
    long v = std::strtol(n, &end, 10);
    if (end && *end == 0 && v > 0) HoldFrame = v;
  }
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

void DumpScreen() {
  const char* path = std::getenv("VEV_DUMP_PATH");
  if (!path || !*path) path = "vev-frame.bmp";
  const int w = Map.width, h = Map.height;
  const int stride = (w * 3 + 3) & ~3;
  uint8_t* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(h)));
  if (!bits) return;
  int ok = 0;
  if (Hooks && Hooks->ReadScreen) {
    ok = Hooks->ReadScreen(bits, w, h, stride);
  } else {
    HWND window = Win32SaverWindow();
    // VEV_DUMP_SOURCE=copy reads the picture the saver presented rather than what the window
    // shows: on a palette screen under an emulator the window only holds the nearest colours
    // of a shared colour map, while the presented picture is exact.
    const char* source = std::getenv("VEV_DUMP_SOURCE");
    const bool fromCopy = source && std::strcmp(source, "copy") == 0;
    if (!fromCopy && !Map.scaled && window && IsWindowVisible(window)) {
      // What the window really shows on the primary monitor, palette and depth conversions included.
      HDC dc = GetDC(window);
      ok = ReadInto24(dc, Map.shown[0].left, Map.shown[0].top, w, h, nullptr, bits, stride);
      ReleaseDC(window, dc);
    } else if (EnsureCopy()) {
      ok = ReadInto24(CopyDc, 0, 0, w, h, nullptr, bits, stride);
    }
  }
  if (ok) Win32WriteBmp24(path, bits, w, h, stride);
  std::free(bits);
}

typedef HRESULT(WINAPI* DwmFlushFn)();
typedef HRESULT(WINAPI* DwmIsCompositionEnabledFn)(BOOL*);
DwmFlushFn DwmFlushCall = nullptr;
int DwmLooked = 0;
int64_t NextFrameAt = 0;  // performance-counter time of the next frame when pacing by sleep

void WaitForRefresh() {
  if (!DwmLooked) {
    DwmLooked = 1;
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    if (dwm) {
      auto enabled = reinterpret_cast<DwmIsCompositionEnabledFn>(
          reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
      BOOL on = FALSE;
      if (enabled && SUCCEEDED(enabled(&on)) && on)
        DwmFlushCall = reinterpret_cast<DwmFlushFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmFlush")));
    }
  }
  // The compositor's flush waits for its next frame; without a compositor (or when the flush
  // fails) nothing waits, so sleep to an absolute deadline a refresh period after the last.
  if (DwmFlushCall && SUCCEEDED(DwmFlushCall())) {
    NextFrameAt = 0;
    return;
  }
  static LARGE_INTEGER frequency = {};
  if (!frequency.QuadPart) {
    QueryPerformanceFrequency(&frequency);
    // Sleep counts in scheduler ticks (15.6 ms by default): ask for 1 ms ones while we run.
    timeBeginPeriod(1);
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
  if (NextFrameAt == 0 || now.QuadPart > NextFrameAt + period) NextFrameAt = now.QuadPart;
  NextFrameAt += period;
  const int64_t left = NextFrameAt - now.QuadPart;
  if (left > 0) Sleep(static_cast<DWORD>(left * 1000 / frequency.QuadPart));
}
}  // namespace

const Win32ScreenMap& Win32Screen() {
  ComputeMap();
  return Map;
}

RECT Win32MapRect(int x, int y, int w, int h) {
  ComputeMap();
  if (!Map.scaled) return RECT{x, y, x + w, y + h};
  int x0, x1, y0, y1;
  MapSpan(x, x + w, Map.width, Map.shownW, &x0, &x1);
  MapSpan(y, y + h, Map.height, Map.shownH, &y0, &y1);
  return RECT{Map.left + x0, Map.top + y0, Map.left + x1, Map.top + y1};
}

void Win32PaintBars(HDC dc) {
  ComputeMap();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (Map.monitorCount > 1) {
    // The parts of the virtual screen no monitor shows, too.
    const int saved = SaveDC(dc);
    for (int i = 0; i < Map.monitorCount; ++i)
      ExcludeClipRect(dc, Map.shown[i].left, Map.shown[i].top, Map.shown[i].right, Map.shown[i].bottom);
    RECT all = {0, 0, Map.desktopWidth, Map.desktopHeight};
    FillRect(dc, &all, black);
    RestoreDC(dc, saved);
    return;
  }
  if (!Map.scaled) return;
  const RECT& m = Map.monitor[0];
  const RECT& s = Map.shown[0];
  RECT bars[4] = {{m.left, m.top, m.right, s.top},
                  {m.left, s.bottom, m.right, m.bottom},
                  {m.left, s.top, s.left, s.bottom},
                  {s.right, s.top, m.right, s.bottom}};
  for (const RECT& r : bars)
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
}

void Win32MirrorPrimary() {
  ComputeMap();
  HWND window = Win32SaverWindow();
  if (Map.monitorCount < 2 || !window || !IsWindowVisible(window)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const RECT& from = Map.shown[0];
  SetStretchBltMode(dc, COLORONCOLOR);
  for (int i = 1; i < Map.monitorCount; ++i) {
    const RECT& to = Map.shown[i];
    StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, dc, from.left, from.top,
               from.right - from.left, from.bottom - from.top, SRCCOPY);
  }
  ReleaseDC(window, dc);
}

void Win32PresentScreen(int force) {
  if (!CopyDc) return;
  HWND window = Win32SaverWindow();
  if (!window || !IsWindowVisible(window)) {
    PresentAll = 1;  // shown in full once the window appears
    return;
  }
  if (PresentAll) force = 1;
  if (!force && !HasDirty) return;
  RECT r = force ? RECT{0, 0, Map.width, Map.height} : Dirty;
  HDC dc = GetDC(window);
  if (!dc) return;
  HPALETTE old = nullptr;
  if (PresentPalette) {
    old = SelectPalette(dc, PresentPalette, FALSE);
    RealizePalette(dc);
  }
  if (force) Win32PaintBars(dc);
  // The one copy of the core's screen, shown on every monitor.
  for (int i = 0; i < Map.monitorCount; ++i) {
    const RECT& s = Map.shown[i];
    if (s.right - s.left == Map.width && s.bottom - s.top == Map.height) {
      BitBlt(dc, s.left + r.left, s.top + r.top, r.right - r.left, r.bottom - r.top, CopyDc, r.left, r.top, SRCCOPY);
    } else {
      RECT to = MapToMonitor(i, r.left, r.top, r.right - r.left, r.bottom - r.top);
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, CopyDc, r.left, r.top,
                 r.right - r.left, r.bottom - r.top, SRCCOPY);
    }
  }
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
  HasDirty = 0;
  PresentAll = 0;
}

void Win32SetPresentHooks(const Win32PresentHooks* hooks) { Hooks = hooks; }
const Win32PresentHooks* Win32GetPresentHooks() { return Hooks; }

int Win32WriteBmp24(const char* path, const uint8_t* bits, int width, int height, int stride) {
  if (!path || !bits || width <= 0 || height <= 0) return 0;
  const uint32_t rowBytes = static_cast<uint32_t>((width * 3 + 3) & ~3);
  const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height);
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  uint8_t header[54];
  std::memset(header, 0, sizeof header);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  put32(34, imageSize);
  int ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  static const uint8_t pad[4] = {0, 0, 0, 0};
  for (int row = 0; ok && row < height; ++row) {
    const uint8_t* line = bits + static_cast<size_t>(row) * stride;
    const size_t have = static_cast<size_t>(stride) < rowBytes ? static_cast<size_t>(stride) : rowBytes;
    ok = std::fwrite(line, 1, have, f) == have && std::fwrite(pad, 1, rowBytes - have, f) == rowBytes - have;
  }
  if (std::fclose(f) != 0) ok = 0;
  return ok;
}

// ---------------------------------------------------------------- device contexts
int Win32DC::StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                           const BitmapInfoHeader* info) {
  HDC target = TargetOf(this);
  if (!target || !bits || !info) return 0;
  SetStretchBltMode(target, COLORONCOLOR);
  int lines = ::StretchDIBits(target, dx, dy, dw, dh, sx, sy, sw, sh, bits, reinterpret_cast<const BITMAPINFO*>(info),
                              DIB_RGB_COLORS, SRCCOPY);
  if (IsScreen) AddDirty(dx, dy, dw, dh);
  return lines == static_cast<int>(GDI_ERROR) ? 0 : lines;
}

void Win32DC::SetPixel(int x, int y, uint32_t colour) {
  HDC target = TargetOf(this);
  if (!target) return;
  ::SetPixel(target, x, y, colour & 0xFFFFFF);
  if (IsScreen) AddDirty(x, y, 1, 1);
}

uint32_t Win32DC::GetPixel(int x, int y) {
  HDC target = TargetOf(this);
  return target ? static_cast<uint32_t>(::GetPixel(target, x, y)) : 0xFFFFFFFFu;
}

int Win32DC::CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) {
  if (IsScreen && !Window) {
    // The real desktop, seen at the core's screen size.
    ComputeMap();
    if (Map.scaled) {
      RECT src = Win32MapRect(x, y, w, h);
      return ReadInto24(Dc, x, y, w, h, &src, bits, stride);
    }
    return ReadInto24(Dc, x, y, w, h, nullptr, bits, stride);
  }
  return ReadInto24(TargetOf(this), x, y, w, h, nullptr, bits, stride);
}

PaletteObject* Win32DC::SelectPalette(PaletteObject* palette, int forceBackground) {
  PaletteObject* previous = Selected;
  HPALETTE handle = HandleOf(palette);
  if (handle) {
    HPALETTE old = ::SelectPalette(Dc, handle, forceBackground ? TRUE : FALSE);
    if (!OldPalette) OldPalette = old;
  } else if (OldPalette) {
    ::SelectPalette(Dc, OldPalette, FALSE);
    OldPalette = nullptr;
  }
  Selected = palette;
  return previous;
}

int Win32DC::RealizePalette() {
  UINT n = ::RealizePalette(Dc);
  if (IsScreen && Selected && HandleOf(Selected)) KeepPresentPalette(HandleOf(Selected));
  return n == GDI_ERROR ? 0 : static_cast<int>(n);
}

void Win32DC::TextOut(int x, int y, const char* text) {
  HDC target = TargetOf(this);
  if (!target || !text) return;
  int n = static_cast<int>(std::strlen(text));
  ::TextOutA(target, x, y, text, n);
  if (IsScreen) {
    SIZE s = {0, 0};
    GetTextExtentPoint32A(target, text, n, &s);
    AddDirty(x, y, s.cx, s.cy);
  }
}

DeviceContext* PlatformGetDC(WindowHandle window) {
  HWND hwnd = static_cast<HWND>(window);
  int isScreen = !hwnd || hwnd == Win32SaverWindow();
  HDC dc = GetDC(hwnd);
  if (!dc) return nullptr;
  for (int i = 0; i < PoolSize; ++i) {
    if (!PoolUsed[i]) {
      PoolUsed[i] = 1;
      return new (PoolBytes[i]) Win32DC(hwnd, dc, isScreen);
    }
  }
  return new Win32DC(hwnd, dc, isScreen);
}

void PlatformReleaseDC(WindowHandle, DeviceContext* context) {
  if (!context) return;
  Win32DC* dc = static_cast<Win32DC*>(context);
  if (dc->OldPalette) ::SelectPalette(dc->Dc, dc->OldPalette, FALSE);
  ReleaseDC(dc->Window, dc->Dc);
  for (int i = 0; i < PoolSize; ++i) {
    if (reinterpret_cast<unsigned char*>(dc) == PoolBytes[i]) {
      dc->~Win32DC();
      PoolUsed[i] = 0;
      return;
    }
  }
  delete dc;
}

// ---------------------------------------------------------------- palettes
PaletteObject* PlatformCreatePalette(const uint8_t* bgrx, int count) {
  if (!bgrx) count = 0;
  if (count < 0) count = 0;
  if (count > 256) count = 256;
  Win32Palette* p = new Win32Palette();
  p->count = count;
  struct {
    WORD version, count;
    PALETTEENTRY e[256];
  } lp;
  lp.version = 0x300;
  lp.count = static_cast<WORD>(count ? count : 1);
  std::memset(lp.e, 0, sizeof lp.e);
  for (int i = 0; i < count; ++i) {
    p->rgb[i][0] = bgrx[4 * i + 2];
    p->rgb[i][1] = bgrx[4 * i + 1];
    p->rgb[i][2] = bgrx[4 * i + 0];
    lp.e[i].peRed = p->rgb[i][0];
    lp.e[i].peGreen = p->rgb[i][1];
    lp.e[i].peBlue = p->rgb[i][2];
    lp.e[i].peFlags = PC_NOCOLLAPSE;  // each entry gets its own slot in the hardware palette
  }
  p->Handle = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  if (!p->Handle) {
    delete p;
    return nullptr;
  }
  return p;
}

void PlatformDeletePalette(PaletteObject* palette) {
  if (!palette) return;
  Win32Palette* p = static_cast<Win32Palette*>(palette);
  if (p->Handle) DeleteObject(p->Handle);
  delete p;
}

// ---------------------------------------------------------------- screen
int PlatformScreenWidth() { return Win32Screen().width; }
int PlatformScreenHeight() { return Win32Screen().height; }

int PlatformScreenBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return bits;
}

int PlatformScreenIsPaletteDevice() {
  HDC dc = GetDC(nullptr);
  int palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
  ReleaseDC(nullptr, dc);
  return palette;
}

void PlatformEndOfFrame() {
  ReadDumpSetting();
  ++FrameNumber;
  if (Hooks && Hooks->EndOfFrame) {
    Hooks->EndOfFrame();
    Win32MirrorPrimary();
  } else
    Win32PresentScreen(0);
  if (DumpFrame == FrameNumber) {
    DumpScreen();
    HWND window = Win32SaverWindow();
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
  }
  if (HoldFrame == FrameNumber) HoldPicture();
  WaitForRefresh();
}
