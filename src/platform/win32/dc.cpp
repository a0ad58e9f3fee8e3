// Win32 back end: device contexts, palettes and the screen's facts.
#include <cstring>
#include <new>

#include "platform/win32/win32_host.h"

using win32b::AddDirty;
using win32b::Host;
using win32b::ReadInto24;

namespace {
// Drawing on the core's screen goes to its off-screen copy.
HDC TargetOf(const Win32DC* dc) { return (dc->IsScreen && win32b::EnsureCopy()) ? Host().copy.dc : dc->Dc; }

// A null palette gives a null handle, which SelectPalette takes as the request to put the DC's own
// palette back.
HPALETTE HandleOf(PaletteObject* palette) { return palette ? static_cast<Win32Palette*>(palette)->Handle : nullptr; }
}  // namespace

// ---------------------------------------------------------------- device contexts
int Win32DC::StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                           const BitmapInfoHeader* info) {
  HDC target = TargetOf(this);
  if (!target || !bits || !info) return 0;
  // Shrinking then drops surplus rows and columns; the default mode would combine their bits with
  // AND and distort the colours.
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
  // Without a target the result is the value of CLR_INVALID, which GDI itself returns for a point
  // outside the clipping region.
  return target ? static_cast<uint32_t>(::GetPixel(target, x, y)) : 0xFFFFFFFFu;
}

int Win32DC::CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) {
  // A screen DC without a window reads from Dc itself, because TargetOf could hand back the
  // off-screen copy instead of the desktop. The saver window's DC is a screen DC too, but has a
  // Window and takes the last return.
  if (IsScreen && !Window) {
    // The real desktop, seen at the core's screen size.
    if (Win32Screen().scaled) {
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
    // Only the first handle replaced is the one the DC came with. After selecting A and then B,
    // the second call returns A, which must not overwrite it.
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
  if (IsScreen && Selected && HandleOf(Selected)) win32b::KeepPresentPalette(HandleOf(Selected));
  return n == GDI_ERROR ? 0 : static_cast<int>(n);
}

void Win32DC::TextOut(int x, int y, const char* text) {
  HDC target = TargetOf(this);
  if (!target || !text) return;
  int n = static_cast<int>(std::strlen(text));
  ::TextOutA(target, x, y, text, n);
  if (IsScreen) {
    SIZE s = {0, 0};
    // Measured on the DC that was drawn on, so that the extent is that of the font selected there.
    GetTextExtentPoint32A(target, text, n, &s);
    AddDirty(x, y, s.cx, s.cy);
  }
}

DeviceContext* PlatformGetDC(WindowHandle window) {
  HWND hwnd = static_cast<HWND>(window);
  const bool isScreen = !hwnd || hwnd == Win32SaverWindow();
  HDC dc = GetDC(hwnd);
  if (!dc) return nullptr;
  win32b::DcPool& pool = Host().dcPool;
  // Takes the first free slot of the pool and builds the object in place; only when all slots are
  // used does it come from the heap. PlatformReleaseDC has to tell the two apart.
  for (int i = 0; i < win32b::DcPool::Size; ++i) {
    if (!pool.used[i]) {
      pool.used[i] = true;
      return new (pool.bytes[i]) Win32DC(hwnd, dc, isScreen);
    }
  }
  return new Win32DC(hwnd, dc, isScreen);
}

void PlatformReleaseDC(WindowHandle, DeviceContext* context) {
  if (!context) return;
  Win32DC* dc = static_cast<Win32DC*>(context);
  // The original palette goes back before the DC is released, so that the DC no longer holds a
  // palette the caller may delete next.
  if (dc->OldPalette) ::SelectPalette(dc->Dc, dc->OldPalette, FALSE);
  ReleaseDC(dc->Window, dc->Dc);
  win32b::DcPool& pool = Host().dcPool;
  for (int i = 0; i < win32b::DcPool::Size; ++i) {
    // An address equal to a slot's marks a pooled object. Its memory belongs to the pool, so the
    // destructor is called by hand and the slot is freed for reuse; delete is only for the heap
    // objects.
    if (reinterpret_cast<unsigned char*>(dc) == pool.bytes[i]) {
      dc->~Win32DC();
      pool.used[i] = false;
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
  // Laid out like LOGPALETTE, which declares just one entry, but with room for 256, the limit
  // count is clamped to above.
  struct {
    WORD version, count;
    PALETTEENTRY e[256];
  } lp;
  lp.version = 0x300;
  // CreatePalette needs at least one entry, so an empty palette is created with a single black one
  // while p->count stays 0.
  lp.count = static_cast<WORD>(count ? count : 1);
  std::memset(lp.e, 0, sizeof lp.e);
  for (int i = 0; i < count; ++i) {
    // The source has blue first and a fourth byte that is skipped: 10, 20, 30, 0 becomes red 30,
    // green 20, blue 10.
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
  // The depth is the product of both, since a device may spread a pixel over planes: 1 bit on 4
  // planes is 4 bits, 32 bits on 1 plane is 32.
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
