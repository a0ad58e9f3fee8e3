// Win32 back end: the screen the core sees and its presenting.
//
// The core's screen (the full-screen saver window, or the whole screen before it exists) is
// drawn into an off-screen copy first and shown from there. That keeps the first frame, which
// the core draws while the window is still being created and hidden, and lets a real screen of
// any size show a classic mode size scaled with black bars.
#include <cstdio>
#include <cstring>

#include "platform/portable/virtual_screen.h"
#include "platform/win32/win32_host.h"

using win32b::Host;
using win32b::Win32Host;

namespace {
// ComputeMap's scratch list. Entry 0 ends up as the primary monitor when the enumeration reports
// it, and the order here becomes the monitor order of the whole map.
struct MonitorList {
  int count;
  RECT area[Win32MaxMonitors];
};

// EnumDisplayMonitors calls this once per monitor. It returns TRUE even for a monitor it skips
// (unreadable, empty or beyond the array), since FALSE would end the enumeration.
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
    // The loop above has moved the others up from the end. With A and B listed, B goes to slot 2,
    // A to slot 1, and slot 0 is free for the primary. The count check at the top leaves room for
    // the shift.
    list->area[0] = r;
  } else {
    list->area[list->count] = r;
  }
  ++list->count;
  return TRUE;
}

// Measures the monitors and fills the whole map. With keepSize, map.width and map.height must
// already be set: they stay, and only the fit on each monitor is worked out anew. The off-screen
// copy has that size and is not rebuilt on a refit.
void ComputeMap(Win32ScreenMap& map, bool keepSize) {
  MonitorList list;
  list.count = 0;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
  if (list.count == 0) {
    list.area[0] = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    list.count = 1;
  }
  map.originX = GetSystemMetrics(SM_XVIRTUALSCREEN);
  map.originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  map.desktopWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  map.desktopHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Without usable virtual screen metrics, the desktop is taken to be the first monitor alone, at
  // the origin.
  if (map.desktopWidth <= 0 || map.desktopHeight <= 0) {
    map.originX = map.originY = 0;
    map.desktopWidth = list.area[0].right - list.area[0].left;
    map.desktopHeight = list.area[0].bottom - list.area[0].top;
  }
  MonitorArea areas[Win32MaxMonitors];
  for (int i = 0; i < list.count; ++i) {
    const RECT& r = list.area[i];
    areas[i] = MonitorArea{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                           static_cast<int>(r.bottom - r.top)};
  }
  const MonitorsFit fit = FitMonitors(areas, list.count);
  // Once the core has its screen, a new layout of the monitors fits that same screen to each.
  if (keepSize) {
    map.monitorCount = fit.count;
    for (int i = 0; i < fit.count; ++i)
      map.viewport[i] = FitViewport(map.width, map.height, areas[i].width, areas[i].height);
  } else {
    map.width = fit.width;
    map.height = fit.height;
    map.monitorCount = fit.count;
    for (int i = 0; i < fit.count; ++i) map.viewport[i] = fit.viewport[i];
  }
  for (int i = 0; i < map.monitorCount; ++i) {
    // Monitor areas are in desktop coordinates, where a monitor left of the primary has a negative
    // x; the map holds saver window coordinates. With originX -1280, a primary at 0 starts at
    // 1280, and a viewport 1440 wide at x 240 in it is shown from 1520 to 2960.
    const int x = areas[i].x - map.originX, y = areas[i].y - map.originY;
    const ScreenViewport& v = map.viewport[i];
    map.monitor[i] = RECT{x, y, x + areas[i].width, y + areas[i].height};
    map.shown[i] = RECT{x + v.x, y + v.y, x + v.x + v.width, y + v.y + v.height};
  }
  // The single-monitor fields repeat entry 0. left and top count from that monitor's own corner,
  // while shown[0] counts from the window's.
  map.realWidth = areas[0].width;
  map.realHeight = areas[0].height;
  map.left = map.viewport[0].x;
  map.top = map.viewport[0].y;
  map.shownW = map.viewport[0].width;
  map.shownH = map.viewport[0].height;
  // Speaks for monitor 0 only; ShowCopy compares the sizes for each monitor itself.
  map.scaled = map.shownW != map.width || map.shownH != map.height;
}

// Maps a rectangle of the core's screen onto monitor i, in the saver window's coordinates.
RECT MapToMonitor(const Win32ScreenMap& map, int i, int x, int y, int w, int h) {
  const RECT& s = map.shown[i];
  int x0, x1, y0, y1;
  MapSpan(x, x + w, map.width, s.right - s.left, &x0, &x1);
  MapSpan(y, y + h, map.height, s.bottom - s.top, &y0, &y1);
  return RECT{s.left + x0, s.top + y0, s.left + x1, s.top + y1};
}

}  // namespace

namespace win32b {
// Creates the off-screen copy on first need and returns 1 once it exists. copy.dc is the mark that
// it does, so a failure leaves both handles null and a later call tries again.
int EnsureCopy() {
  ScreenCopy& copy = Host().copy;
  if (copy.dc) return 1;
  const Win32ScreenMap& map = Win32Screen();
  if (map.width <= 0 || map.height <= 0) return 0;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = map.width;
  // A negative height makes the rows run top-down, like the core's coordinates.
  bi.bmiHeader.biHeight = -map.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  copy.section = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  copy.dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!copy.section || !copy.dc) {
    if (copy.section) DeleteObject(copy.section);
    if (copy.dc) DeleteDC(copy.dc);
    copy.section = nullptr;
    copy.dc = nullptr;
    return 0;
  }
  // Starts the copy black. At 32 bits a row needs no padding, so width * height * 4 is the whole
  // bitmap.
  std::memset(bits, 0, static_cast<size_t>(map.width) * map.height * 4);
  // FreeScreenCopy needs the old bitmap back: a bitmap still selected into a DC cannot be deleted.
  copy.old = SelectObject(copy.dc, copy.section);
  SetStretchBltMode(copy.dc, COLORONCOLOR);
  return 1;
}

// Clips the rectangle to the core's screen and grows the one dirty rectangle that
// Win32PresentScreen shows and then clears. The union is a bounding box: 10,10-20,20 and
// 100,50-110,60 give 10,10-110,60, with the untouched pixels between.
void AddDirty(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  const Win32ScreenMap& map = Win32Screen();
  ScreenCopy& copy = Host().copy;
  RECT r = {x, y, x + w, y + h};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > map.width) r.right = map.width;
  if (r.bottom > map.height) r.bottom = map.height;
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!copy.hasDirty) {
    copy.dirty = r;
    copy.hasDirty = true;
  } else {
    UnionRect(&copy.dirty, &copy.dirty, &r);
  }
}

// Reads w by h pixels into bits as bottom-up 24-bit rows, by way of a temporary bitmap that lets
// GDI convert the depth. With src, that rectangle is scaled to w by h and x and y are ignored;
// without it, the pixels are taken unscaled from x, y.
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
    // Win32 asks for the brush origin to be set again after HALFTONE is chosen, or the brush may
    // be misaligned.
    SetBrushOrgEx(mem, 0, 0, nullptr);
    ok =
        StretchBlt(mem, 0, 0, w, h, from, src->left, src->top, src->right - src->left, src->bottom - src->top, SRCCOPY);
  } else {
    ok = BitBlt(mem, 0, 0, w, h, from, x, y, SRCCOPY);
  }
  // GDI may batch its drawing, so it must finish before the bitmap's memory is read directly.
  GdiFlush();
  // Rows are padded to four bytes: 5 pixels take 15 bytes, rounded up to 16. The caller's stride
  // may differ, so each row copies the smaller of the two.
  const int rowBytes = (w * 3 + 3) & ~3;
  const int copy = rowBytes < stride ? rowBytes : stride;
  for (int row = 0; row < h; ++row)
    std::memcpy(bits + static_cast<size_t>(row) * stride,
                static_cast<uint8_t*>(sectionBits) + static_cast<size_t>(row) * rowBytes, static_cast<size_t>(copy));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  return ok ? 1 : 0;
}

// Copies the colours into a palette the host owns, so the caller's handle is not kept. Later calls
// change that palette in place and its handle stays the same.
void KeepPresentPalette(HPALETTE from) {
  PALETTEENTRY entries[256];
  UINT n = GetPaletteEntries(from, 0, 256, entries);
  if (n == 0) return;
  HPALETTE& PresentPalette = Host().copy.palette;
  if (!PresentPalette) {
    // LOGPALETTE declares room for a single entry; this has the same layout with space for 256.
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

// The bitmap leaves the DC before either is deleted. The reset at the end clears the handles, so
// EnsureCopy can build a new copy.
void FreeScreenCopy(ScreenCopy& copy) {
  if (copy.dc) {
    SelectObject(copy.dc, copy.old);
    DeleteDC(copy.dc);
  }
  if (copy.section) DeleteObject(copy.section);
  if (copy.palette) DeleteObject(copy.palette);
  copy = ScreenCopy();
}
}  // namespace win32b

// The first call measures the monitors and settles the size of the core's screen. The reference is
// to the host's own map, which Win32RefitMonitors updates in place.
const Win32ScreenMap& Win32Screen() {
  Win32Host& host = Host();
  if (!host.mapReady) {
    ComputeMap(host.map, false);
    host.mapReady = true;
  }
  return host.map;
}

void Win32RefitMonitors() {
  Win32Host& host = Host();
  // Nothing to refit yet: the first Win32Screen call will measure the layout as it is then.
  if (!host.mapReady) return;
  ComputeMap(host.map, true);
}

// Maps a rectangle of the core's screen through the fit on monitor 0 alone; MapToMonitor does it
// for a given monitor.
RECT Win32MapRect(int x, int y, int w, int h) {
  const Win32ScreenMap& map = Win32Screen();
  if (!map.scaled) return RECT{x, y, x + w, y + h};
  int x0, x1, y0, y1;
  MapSpan(x, x + w, map.width, map.shownW, &x0, &x1);
  MapSpan(y, y + h, map.height, map.shownH, &y0, &y1);
  return RECT{map.left + x0, map.top + y0, map.left + x1, map.top + y1};
}

void Win32PaintBars(HDC dc) {
  const Win32ScreenMap& map = Win32Screen();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (map.monitorCount > 1) {
    // The parts of the virtual screen no monitor shows, too.
    const int saved = SaveDC(dc);
    // Cutting each shown picture out of the clip region lets one fill blacken everything else
    // without touching the movie.
    for (int i = 0; i < map.monitorCount; ++i)
      ExcludeClipRect(dc, map.shown[i].left, map.shown[i].top, map.shown[i].right, map.shown[i].bottom);
    RECT all = {0, 0, map.desktopWidth, map.desktopHeight};
    FillRect(dc, &all, black);
    // Win32PresentScreen goes on to draw the movie through this same DC, and the exclusions would
    // hide it.
    RestoreDC(dc, saved);
    return;
  }
  if (!map.scaled) return;
  const RECT& m = map.monitor[0];
  const RECT& s = map.shown[0];
  // The top and bottom bars take the full width and the side bars only the height between them, so
  // none overlap. A picture from 240 to 1680 on a 1920 by 1080 monitor at full height leaves two
  // side bars 240 wide; the empty ones are skipped.
  RECT bars[4] = {{m.left, m.top, m.right, s.top},
                  {m.left, s.bottom, m.right, m.bottom},
                  {m.left, s.top, s.left, s.bottom},
                  {s.right, s.top, m.right, s.bottom}};
  for (const RECT& r : bars)
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
}

namespace {
// Shows rectangle r of the copy on every monitor, scaled where the monitor's fit needs it.
void ShowCopy(HDC dc, const Win32ScreenMap& map, HDC copy, const RECT& r) {
  for (int i = 0; i < map.monitorCount; ++i) {
    const RECT& s = map.shown[i];
    // A monitor that shows the screen at its own size gets a plain copy, with no scaling step.
    if (s.right - s.left == map.width && s.bottom - s.top == map.height) {
      BitBlt(dc, s.left + r.left, s.top + r.top, r.right - r.left, r.bottom - r.top, copy, r.left, r.top, SRCCOPY);
    } else {
      RECT to = MapToMonitor(map, i, r.left, r.top, r.right - r.left, r.bottom - r.top);
      SetStretchBltMode(dc, COLORONCOLOR);
      StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, copy, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SRCCOPY);
    }
  }
}
}  // namespace

// Shows the dirty part of the copy, or with force all of it and the bars too. The dirty marks are
// cleared only after drawing, so a call that returns early loses no change.
void Win32PresentScreen(bool force) {
  win32b::ScreenCopy& copy = Host().copy;
  if (!copy.dc) return;
  HWND window = Win32SaverWindow();
  if (!window || !IsWindowVisible(window)) {
    copy.presentAll = true;  // shown in full once the window appears
    return;
  }
  if (copy.presentAll) force = true;
  if (!force && !copy.hasDirty) return;
  const Win32ScreenMap& map = Win32Screen();
  RECT r = force ? RECT{0, 0, map.width, map.height} : copy.dirty;
  HDC dc = GetDC(window);
  if (!dc) return;
  HPALETTE old = nullptr;
  if (copy.palette) {
    // The palette must be selected and realized before anything is drawn, for the colours to map
    // through it on a palette screen.
    old = SelectPalette(dc, copy.palette, FALSE);
    RealizePalette(dc);
  }
  if (force) Win32PaintBars(dc);
  // The one copy of the core's screen, shown on every monitor.
  ShowCopy(dc, map, copy.dc, r);
  if (old) SelectPalette(dc, old, FALSE);
  ReleaseDC(window, dc);
  copy.hasDirty = false;
  copy.presentAll = false;
}

// Only the pointer is kept, so the hooks must outlive their use. Null returns presenting to the
// GDI path here.
void Win32SetPresentHooks(const Win32PresentHooks* hooks) { Host().presentHooks = hooks; }
const Win32PresentHooks* Win32GetPresentHooks() { return Host().presentHooks; }

// Writes bits, rows bottom-up as ReadInto24 gives them, as an uncompressed 24-bit BMP. Returns 1
// only when every byte was written; a failure midway leaves a partial file.
int Win32WriteBmp24(const char* path, const uint8_t* bits, int width, int height, int stride) {
  if (!path || !bits || width <= 0 || height <= 0) return 0;
  const uint32_t rowBytes = static_cast<uint32_t>((width * 3 + 3) & ~3);
  const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height);
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  uint8_t header[54];
  std::memset(header, 0, sizeof header);
  // BMP fields are little-endian: 0x01020304 is stored as 04 03 02 01, whatever the machine's byte
  // order.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  // The pixels follow a 14-byte file header and a 40-byte info header, hence 54. A 640 by 480
  // picture has 1920-byte rows, 921600 bytes of pixels and a file of 921654.
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  put32(34, imageSize);
  int ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  static constexpr uint8_t pad[4] = {0, 0, 0, 0};
  for (int row = 0; ok && row < height; ++row) {
    const uint8_t* line = bits + static_cast<size_t>(row) * stride;
    // A source row without padding is filled up from pad: at width 5 and stride 15, 15 bytes and
    // one zero. pad holds four bytes, so stride may fall short of rowBytes by no more than that.
    const size_t have = static_cast<size_t>(stride) < rowBytes ? static_cast<size_t>(stride) : rowBytes;
    ok = std::fwrite(line, 1, have, f) == have && std::fwrite(pad, 1, rowBytes - have, f) == rowBytes - have;
  }
  // Buffered data may reach the disk only at the close, so a failure here counts as a failed
  // write.
  if (std::fclose(f) != 0) ok = 0;
  return ok;
}
