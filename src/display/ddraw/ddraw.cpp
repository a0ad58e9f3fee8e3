// The DirectDraw back end: "ddraw.dll" loaded at run time, the first IDirectDraw and
// IDirectDrawSurface interfaces, colour keys by GDI colour matching, and the restoring of lost
// surfaces. Windows builds only.
#include <cstdio>
#include <cstring>

// Our own names for DirectDraw's values come first: ddraw.h defines the same names as macros
// (with the same values), which would otherwise break our declarations.
#include "common/exit_codes.h"
#include "common/trace.h"
#include "display/ddraw_backend.h"
#include "display/display.h"
#include "imaging/image.h"
#include "platform/exit_request.h"
#include "platform/message.h"
#include "display/ddraw/ddraw_host.h"
// After windows.h, which it needs.
#include <ddraw.h>

namespace {
// The entry point is looked up by name at run time, so the signature must match the DLL's export
// exactly, calling convention included.
typedef HRESULT(WINAPI* DirectDrawCreateFn)(GUID*, LPDIRECTDRAW*, IUnknown*);

// A driver that answers "still drawing" for ever must not hang the saver.
constexpr int MaxLockRetries = 1000000;

// Set by DirectDrawSetHost. CreateDirectDraw refuses to run while this is null, which is why the
// surface code and the hooks use it without a check.
const DirectDrawHost* Host = nullptr;

// A device context over a DirectDraw surface's HDC: GDI drawing straight into the surface.
class SurfaceDC : public DeviceContext {
 public:
  int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfoHeader* info) override {
    if (!Dc || !bits || !info) return 0;
    // COLORONCOLOR drops surplus rows and columns instead of blending them, so scaling makes no
    // mixed colours that would miss an exact colour key.
    SetStretchBltMode(Dc, COLORONCOLOR);
    int lines = ::StretchDIBits(Dc, dx, dy, dw, dh, sx, sy, sw, sh, bits, reinterpret_cast<const BITMAPINFO*>(info),
                                DIB_RGB_COLORS, SRCCOPY);
    // GDI_ERROR is all ones, -1 as an int. Mapping it to 0 gives callers one failure value, the
    // same as for missing arguments.
    return lines == static_cast<int>(GDI_ERROR) ? 0 : lines;
  }
  void SetPixel(int x, int y, uint32_t colour) override {
    // The top byte of a COLORREF selects palette interpretations, so it is masked off to leave a
    // plain RGB value.
    if (Dc) ::SetPixel(Dc, x, y, colour & 0xFFFFFF);
  }
  uint32_t GetPixel(int x, int y) override { return Dc ? static_cast<uint32_t>(::GetPixel(Dc, x, y)) : ColourInvalid; }
  int CaptureTo24(int, int, int, int, uint8_t*, int) override { return 0; }
  // Only remembers the pointer and returns the previous one, so that the usual select-and-put-back
  // sequence still works for callers.
  PaletteObject* SelectPalette(PaletteObject* palette, int) override {
    PaletteObject* old = Selected;
    Selected = palette;  // palette screens never use DirectDraw
    return old;
  }
  int RealizePalette() override { return 0; }
  void TextOut(int x, int y, const char* text) override {
    if (Dc && text) ::TextOutA(Dc, x, y, text, static_cast<int>(std::strlen(text)));
  }
  HDC Dc = nullptr;
  PaletteObject* Selected = nullptr;
};

// The real screen a primary surface was made for.
struct ScreenLayout {
  int width, height;
  bool scaled;
  bool operator==(const ScreenLayout& o) const { return width == o.width && height == o.height && scaled == o.scaled; }
};

class DDSurface;
Display* ActiveDisplay = nullptr;
DDSurface* ActivePrimary = nullptr;

class DDSurface : public Surface {
 public:
  DDSurface(IDirectDrawSurface* surface, IDirectDrawSurface* real) : S(surface), Real(real) {}

  DeviceContext* GetDC() override {
    HDC dc = nullptr;
    if (!S || Context.Dc || S->GetDC(&dc) != DD_OK || !dc) return nullptr;  // one context at a time
    Context.Dc = dc;
    Context.Selected = nullptr;
    return &Context;
  }

  void ReleaseDC(DeviceContext* dc) override {
    if (!S || !dc || dc != &Context || !Context.Dc) return;
    S->ReleaseDC(Context.Dc);
    Context.Dc = nullptr;
  }

  int32_t BltFast(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed) override {
    DDSurface* from = static_cast<DDSurface*>(source);
    if (!from || !from->S) return DDERR_INVALIDPARAMS;
    if (!S) return DDERR_SURFACELOST;
    RECT r = {sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
    return static_cast<int32_t>(S->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), from->S, &r,
                                           keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY));
  }

  void GetSurfaceDesc(int32_t* width, int32_t* height) override {
    DDSURFACEDESC d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    if (!S || S->GetSurfaceDesc(&d) != DD_OK) d.dwWidth = d.dwHeight = 0;
    if (width) *width = static_cast<int32_t>(d.dwWidth);
    if (height) *height = static_cast<int32_t>(d.dwHeight);
  }

  void SetColorKey(uint32_t colour) override { DDSetColorKey(this, colour, DDCKEY_SRCBLT); }
  void SetPalette() override {}  // palette screens never use this back end

  void Release() override {
    // The hooks reach the primary through this pointer, so it is cleared before the object goes;
    // they then do nothing.
    if (this == ActivePrimary) ActivePrimary = nullptr;
    if (S) S->Release();
    if (Real) Real->Release();
    delete this;
  }

  // The surface the core draws on. For a scaled screen it is an off-screen copy of the core's
  // screen size, and Real is the real screen it is stretched onto at the end of each frame.
  IDirectDrawSurface* S;
  IDirectDrawSurface* Real;
  SurfaceDC Context;
  ScreenLayout MadeFor = {};  // the screen's surfaces only
};

IDirectDrawSurface* MakeOffscreen(IDirectDraw* dd, int width, int height) {
  DDSURFACEDESC v;
  std::memset(&v, 0, sizeof v);
  v.dwSize = sizeof v;
  v.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  v.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  v.dwWidth = static_cast<DWORD>(width);
  v.dwHeight = static_cast<DWORD>(height);
  IDirectDrawSurface* s = nullptr;
  return dd->CreateSurface(&v, &s, nullptr) == DD_OK ? s : nullptr;
}

// Makes the screen's surfaces of p for the screen as it is now: the primary surface, and for a
// scaled screen the off-screen copy of the core's size the core draws on. 1 when made.
int MakeScreen(IDirectDraw* dd, DDSurface* p) {
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  d.dwBackBufferCount = 1;  // not flagged: no flipping chain is made
  IDirectDrawSurface* real = nullptr;
  if (dd->CreateSurface(&d, &real, nullptr) != DD_OK || !real) return 0;
  const Win32ScreenMap& screen = Host->Screen();
  p->MadeFor = ScreenLayout{screen.realWidth, screen.realHeight, screen.scaled};
  if (!screen.scaled) {
    p->S = real;
    p->Real = nullptr;
    return 1;
  }
  p->S = MakeOffscreen(dd, screen.width, screen.height);
  p->Real = real;
  if (p->S) return 1;
  real->Release();
  p->Real = nullptr;
  return 0;
}

class DDDraw : public DrawObject {
 public:
  explicit DDDraw(IDirectDraw* dd) : DD(dd) {}

  Surface* CreateSurface(const SurfaceDesc& desc) override {
    DDSURFACEDESC d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = desc.dwFlags;
    d.ddsCaps.dwCaps = desc.dwCaps;
    if (desc.dwCaps & DDSCAPS_PRIMARYSURFACE) {
      d.dwBackBufferCount = 1;  // not flagged: no flipping chain is made
    } else {
      d.dwWidth = desc.dwWidth;
      d.dwHeight = desc.dwHeight;
    }
    if (desc.dwCaps & DDSCAPS_PRIMARYSURFACE) {
      DDSurface* primary = new DDSurface(nullptr, nullptr);
      if (!MakeScreen(DD, primary)) {
        delete primary;
        return nullptr;
      }
      ActivePrimary = primary;
      return primary;
    }
    IDirectDrawSurface* s = nullptr;
    if (DD->CreateSurface(&d, &s, nullptr) != DD_OK || !s) return nullptr;
    return new DDSurface(s, nullptr);
  }

  void RestoreDisplayMode() override { DD->RestoreDisplayMode(); }

  void Release() override {
    if (DD) DD->Release();
    delete this;
  }

  IDirectDraw* DD;
};

// Unwraps a surface of this back end; null passes through, so callers can test the result alone.
IDirectDrawSurface* SurfaceOf(Surface* s) { return s ? static_cast<DDSurface*>(s)->S : nullptr; }

// ---------------------------------------------------------------- presenting
// Brings the screen's surfaces back for the screen as it is now: restored when they are of its
// layout, made again when they are not (after a display change a primary surface of the old
// mode cannot be restored) or when they cannot be restored. 1 when they are there again.
int RestoreScreen(Display* display, DDSurface* p) {
  if (!p || !display || !display->Draw) return 0;
  const Win32ScreenMap& screen = Host->Screen();
  const ScreenLayout now = {screen.realWidth, screen.realHeight, screen.scaled};
  IDirectDrawSurface* real = p->Real ? p->Real : p->S;
  if (real && now == p->MadeFor && real->Restore() == DD_OK && (!p->Real || p->S->Restore() == DD_OK)) return 1;
  IDirectDraw* dd = static_cast<DDDraw*>(display->Draw)->DD;
  // One primary surface at a time: the old one goes first.
  if (p->S) p->S->Release();
  if (p->Real) p->Real->Release();
  p->S = p->Real = nullptr;
  if (MakeScreen(dd, p)) return 1;
  // Something of the core's size to draw on until the exit that follows takes effect.
  p->S = MakeOffscreen(dd, screen.width, screen.height);
  return 0;
}

// After a display change the screen's surfaces are of the old mode (and lost, on some systems);
// they may be lost at other times too. They are brought back for the screen as it is now; the
// other surfaces, when lost as well, are restored and painted again (backdrop, then every
// item). 1 when the screen must be painted again in full.
int RefitScreen() {
  DDSurface* p = ActivePrimary;
  Display* display = ActiveDisplay;
  if (!p || !p->S || !display) return 0;
  const Win32ScreenMap& screen = Host->Screen();
  const ScreenLayout now = {screen.realWidth, screen.realHeight, screen.scaled};
  IDirectDrawSurface* real = p->Real ? p->Real : p->S;
  const bool lost = real->IsLost() == DDERR_SURFACELOST || (p->Real && p->S->IsLost() == DDERR_SURFACELOST);
  IDirectDrawSurface* back = SurfaceOf(display->BackBuffer);
  const bool backLost = back && back->IsLost() == DDERR_SURFACELOST;
  if (now == p->MadeFor && !lost && !backLost) return 0;
  if (backLost) {
    // The whole set, the screen's surfaces first.
    if (RestoreSurfaces(display)) display->BlitItems(0);
  } else if (!RestoreScreen(display, p)) {
    Trace("Failed to restore primary surface");
    RequestExit(ExitSurfacesLost);
  }
  return p->S != nullptr;
}

void ShowScaled() {
  DDSurface* p = ActivePrimary;
  if (!p || !p->Real || !p->S) return;
  const Win32ScreenMap& screen = Host->Screen();
  RECT to = Host->MapRect(0, 0, screen.width, screen.height);
  HRESULT hr = p->Real->Blt(&to, p->S, nullptr, DDBLT_WAIT, nullptr);
  if (hr == DDERR_SURFACELOST) {
    p->Real->Restore();
    p->Real->Blt(&to, p->S, nullptr, DDBLT_WAIT, nullptr);
  }
}

// ---------------------------------------------------------------- the other monitors
// Exclusive mode keeps the saver window over the primary monitor, at its mode's size, however
// it is moved. The other monitors are covered by a second window under it, over the whole
// virtual screen, which shows the core's screen from the surface itself (not read back from
// the screen) with each monitor's own fit.
constexpr char CoverClass[] = "VevScreenSaverCover";
HWND Cover = nullptr;

// The core's screen, from the surface the core draws on, on every monitor but the primary;
// with bars, what no monitor shows is painted black as well.
void PaintOthers(HDC dc, bool bars) {
  DDSurface* p = ActivePrimary;
  const Win32ScreenMap& map = Host->Screen();
  if (!dc || map.monitorCount < 2) return;
  if (bars) {
    const int saved = SaveDC(dc);
    for (int i = 1; i < map.monitorCount; ++i)
      ExcludeClipRect(dc, map.shown[i].left, map.shown[i].top, map.shown[i].right, map.shown[i].bottom);
    RECT all = {0, 0, map.desktopWidth, map.desktopHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RestoreDC(dc, saved);
  }
  HDC from = nullptr;
  if (!p || !p->S || p->Context.Dc || p->S->GetDC(&from) != DD_OK || !from) return;
  SetStretchBltMode(dc, COLORONCOLOR);
  for (int i = 1; i < map.monitorCount; ++i) {
    const RECT& to = map.shown[i];
    StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from, 0, 0, map.width, map.height, SRCCOPY);
  }
  p->S->ReleaseDC(from);
}

void ShowOthers(bool bars) {
  if (!Cover) return;
  HDC dc = GetDC(Cover);
  PaintOthers(dc, bars);
  if (dc) ReleaseDC(Cover, dc);
}

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;  // the saver window keeps the focus
    case WM_SETCURSOR: SetCursor(nullptr); return TRUE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintOthers(dc, true);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL: {
      // Input on any monitor ends the saver as it does on the primary.
      HWND saver = Host->SaverWindow();
      if (saver) return SendMessageA(saver, message, wParam, lParam);
      break;
    }
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Puts the cover over every monitor, just under the saver window.
void PlaceCover() {
  const Win32ScreenMap& map = Host->Screen();
  HWND saver = Host->SaverWindow();
  if (!Cover || !saver) return;
  SetWindowPos(Cover, saver, map.originX, map.originY, map.desktopWidth, map.desktopHeight,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void MakeCover(HWND window) {
  const Win32ScreenMap& map = Host->Screen();
  if (Cover || map.monitorCount < 2 || !window || window != Host->SaverWindow()) return;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = CoverProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = CoverClass;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
  Cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, CoverClass, "", WS_POPUP, map.originX,
                          map.originY, map.desktopWidth, map.desktopHeight, nullptr, nullptr, wc.hInstance, nullptr);
  PlaceCover();
}

void FreeCover() {
  if (Cover) DestroyWindow(Cover);
  Cover = nullptr;
}

void RepaintHook();

void EndOfFrameHook() {
  if (RefitScreen()) {
    RepaintHook();
    return;
  }
  ShowScaled();
  ShowOthers(false);
}

void RepaintHook() {
  Display* display = ActiveDisplay;
  if (!display || !display->PrimarySurface || !display->BackBuffer) return;
  RefitScreen();
  // After the present pass the back buffer holds what the screen shows.
  int32_t w = 0, h = 0;
  display->BackBuffer->GetSurfaceDesc(&w, &h);
  display->PrimarySurface->BltFast(0, 0, display->BackBuffer, Rect{0, 0, w, h}, 0);
  if (ActivePrimary && ActivePrimary->Real) {
    HDC dc = GetDC(Host->SaverWindow());
    if (dc) {
      Host->PaintBars(dc);
      ReleaseDC(Host->SaverWindow(), dc);
    }
  }
  ShowScaled();
  MakeCover(Host->SaverWindow());  // a monitor may have come since the start
  PlaceCover();
  ShowOthers(true);
}

// One channel of a pixel, widened to 8 bits by shifting (so that narrowing gives it back).
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // A mask of 0 would keep the loop below running for ever, as it looks for the lowest set bit.
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  int bits = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++bits;
  }
  uint32_t v = (pixel >> shift) & ((1u << bits) - 1u);
  // For a 16-bit pixel with red mask 0xF800, shift is 11 and bits is 5, so a full red of 31
  // becomes 31 << 3 = 248. A 10-bit channel is shifted right by 2 instead.
  return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

int ReadScreenHook(uint8_t* bits, int width, int height, int stride) {
  DDSurface* p = ActivePrimary;
  if (!p || !p->S) return 0;
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  HRESULT hr;
  int tries = 0;
  while ((hr = p->S->Lock(nullptr, &d, DDLOCK_WAIT, nullptr)) == DDERR_WASSTILLDRAWING && ++tries < MaxLockRetries) {
  }
  if (hr != DD_OK) return 0;
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
  const int w = width < static_cast<int>(d.dwWidth) ? width : static_cast<int>(d.dwWidth);
  const int h = height < static_cast<int>(d.dwHeight) ? height : static_cast<int>(d.dwHeight);
  int ok = bytes >= 2 && bytes <= 4;
  for (int y = 0; ok && y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch;
    uint8_t* out = bits + static_cast<size_t>(height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < w; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, row + x * bytes, static_cast<size_t>(bytes));
      out[3 * x + 0] = Channel(pixel, f.dwBBitMask);
      out[3 * x + 1] = Channel(pixel, f.dwGBitMask);
      out[3 * x + 2] = Channel(pixel, f.dwRBitMask);
    }
  }
  p->S->Unlock(nullptr);
  return ok;
}

// The host is given this table's address, so it must live as long as the process.
const Win32PresentHooks Hooks = {EndOfFrameHook, RepaintHook, ReadScreenHook};
}  // namespace

void DirectDrawSetHost(const DirectDrawHost* host) { Host = host; }

int DirectDrawAvailable() {
  // Without a host this reports 0 even where the DLL exists, and DXInit then takes the GDI path.
  if (!Host) return 0;
  HMODULE module = LoadLibraryA("ddraw.dll");
  if (!module) return 0;
  FreeLibrary(module);
  return 1;
}

DrawObject* CreateDirectDraw(Display* display, WindowHandle window) {
  if (!Host) return nullptr;
  HMODULE module = LoadLibraryA("ddraw.dll");
  display->DDrawModule = module;
  DirectDrawCreateFn create =
      module ? reinterpret_cast<DirectDrawCreateFn>(reinterpret_cast<void*>(GetProcAddress(module, "DirectDrawCreate")))
             : nullptr;
  if (!create) {
    RequestExit(ExitNoDirectDraw);
    return nullptr;
  }
  IDirectDraw* dd = nullptr;
  HRESULT hr = create(nullptr, &dd, nullptr);
  Trace("Created DX surface");
  if (static_cast<int32_t>(hr) == DDERR_DIRECTDRAWALREADYCREATED) {
    display->Report({ReasonCode::DdAlreadyRunning, nullptr});
    return nullptr;
  }
  if (hr != DD_OK || !dd) {
    display->Report({ReasonCode::DdInitFailed, nullptr});
    RequestExit(ExitStartFailed);
    return nullptr;
  }
  return DirectDrawTakeScreen(display, dd, window);
}

DrawObject* DirectDrawTakeScreen(Display* display, IDirectDraw* dd, WindowHandle window) {
  if (!Host || !display || !dd) return nullptr;
  if (dd->SetCooperativeLevel(static_cast<HWND>(window), DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK) {
    display->Report({ReasonCode::DdCooperativeLevel, nullptr});
    dd->Release();
    return nullptr;
  }
  ActiveDisplay = display;
  Host->SetPresentHooks(&Hooks);
  MakeCover(static_cast<HWND>(window));
  return new DDDraw(dd);
}

// Lets GDI convert the colour: writes it to pixel (0, 0), reads the raw value back through a lock,
// then puts the old pixel back. The surface must not have a context out or be locked already.
uint32_t DDColorMatch(Surface* surface, uint32_t colour) {
  Trace("DDColorMatch");
  IDirectDrawSurface* s = SurfaceOf(surface);
  if (!s) return ColourInvalid;
  COLORREF old = 0;
  HDC dc = nullptr;
  // ColourInvalid skips the write, so the lock below reads whatever pixel is already there.
  if (colour != ColourInvalid && s->GetDC(&dc) == DD_OK) {
    old = GetPixel(dc, 0, 0);
    SetPixel(dc, 0, 0, colour);
    // The context must be given back first, because a surface cannot be locked while its device
    // context is out.
    s->ReleaseDC(dc);
  }
  DDSURFACEDESC d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  HRESULT hr;
  int tries = 0;
  // The lock is polled without DDLOCK_WAIT; the retry limit ends the loop if the driver stays
  // busy.
  while ((hr = s->Lock(nullptr, &d, 0, nullptr)) == DDERR_WASSTILLDRAWING && ++tries < MaxLockRetries) {
  }
  uint32_t value = ColourInvalid;
  if (hr == DD_OK) {
    std::memcpy(&value, d.lpSurface, sizeof value);
    // At 16 bits n is 16 and the mask 0xFFFF, which drops the neighbouring pixel read along with
    // the first. At 32 bits n is 0 and the mask is skipped, since shifting by 32 is undefined.
    const uint32_t n = d.ddpfPixelFormat.dwRGBBitCount % 32;
    if (n) value &= (1u << n) - 1u;  // a full 32-bit pixel keeps all its bits
    s->Unlock(nullptr);
  }
  if (colour != ColourInvalid && s->GetDC(&dc) == DD_OK) {
    SetPixel(dc, 0, 0, old);
    s->ReleaseDC(dc);
  }
  return value;
}

int32_t DDSetColorKey(Surface* surface, uint32_t colour, uint32_t flags) {
  Trace("DDSetColorKey");
  IDirectDrawSurface* s = SurfaceOf(surface);
  if (!s) return DDERR_INVALIDPARAMS;
  const uint32_t v = DDColorMatch(surface, colour);
  DDCOLORKEY key;
  // Equal low and high values make the key a single colour rather than a range.
  key.dwColorSpaceLowValue = v;
  key.dwColorSpaceHighValue = v;
  return static_cast<int32_t>(s->SetColorKey(flags, &key));
}

int RestoreSurfaces(Display* display) {
  if (!display || !display->Run.UseDirectDraw) return 1;
  Trace("Attempting to restore lost objects");
  if (!display->PrimarySurface || !RestoreScreen(display, static_cast<DDSurface*>(display->PrimarySurface))) {
    Trace("Failed to restore primary surface");
    RequestExit(ExitSurfacesLost);
    return 1;
  }
  const int32_t w = display->ModeWidth(), h = display->ModeHeight();

  IDirectDrawSurface* backdrop = SurfaceOf(display->BackdropSurface);
  if (!backdrop || backdrop->Restore() != DD_OK) {
    Trace("Failed to restore lpDDSBackdrop surface");
    RequestExit(ExitSurfacesLost);
  }
  if (display->BackdropSurface) {
    DeviceContext* dc = display->BackdropSurface->GetDC();
    if (!display->BackdropImage) {
      Trace("Cannot restore backdrop, since it's been deleted!");
      RequestExit(ExitSurfacesLost);
    } else if (dc) {
      const Image* picture = display->BackdropImage;
      dc->StretchDIBits(0, 0, w, h, 0, 0, w, h, picture->Pixels, picture->Info);
    }
    if (dc) display->BackdropSurface->ReleaseDC(dc);
  }

  IDirectDrawSurface* back = SurfaceOf(display->BackBuffer);
  if (!back || back->Restore() != DD_OK) {
    Trace("Failed to restore lpDDSBackdrop surface");
    RequestExit(ExitSurfacesLost);
  }
  if (display->BackBuffer && display->BackdropSurface)
    display->BackBuffer->BltFast(0, 0, display->BackdropSurface, Rect{0, 0, w, h}, 0);

  for (int32_t i = 0; i < display->ItemCount; ++i) {
    DrawItem* item = display->Items[i];
    if (!item) continue;
    if (!item->Shown) {
      Trace("Lost a sprite resource");
      RequestExit(ExitSurfacesLost);
      RequestExit(ExitLostSpritePicture);
      continue;
    }
    if (!item->ItemSurface) {
      Trace("Lost a sprite surface");
      RequestExit(ExitSurfacesLost);
      RequestExit(ExitLostSpriteSurface);
      continue;
    }
    if (SurfaceOf(item->ItemSurface.get())->Restore() != DD_OK) {
      display->Report({ReasonCode::DdRestoreResource, item->Shown->Name ? item->Shown->Name : "NULL"});
      continue;
    }
    DeviceContext* dc = item->ItemSurface->GetDC();
    if (!dc) {
      display->Report({ReasonCode::DdRestoreDc, nullptr});
      return 0;
    }
    const int32_t iw = item->Shown->Width(), ih = item->Shown->Height();
    dc->StretchDIBits((item->SurfaceWidth - iw) / 2, (item->SurfaceHeight - ih) / 2, iw, ih, 0, 0, iw, ih,
                      item->Shown->Pixels, item->Shown->Info);
    item->ItemSurface->ReleaseDC(dc);
  }
  return 1;
}

int DirectDrawBeginUninit(Display* display) {
  if (!display || !display->Draw) return 1;
  IDirectDraw* dd = static_cast<DDDraw*>(display->Draw)->DD;
  if (dd->SetCooperativeLevel(GetActiveWindow(), DDSCL_NORMAL) != DD_OK) {
    display->Report({ReasonCode::DdResetCooperativeLevel, nullptr});
    return 0;
  }
  if (dd->RestoreDisplayMode() != DD_OK) {
    display->Report({ReasonCode::DdRestoreDisplayMode, nullptr});
    return 0;
  }
  if (Host) Host->SetPresentHooks(nullptr);
  FreeCover();
  ActiveDisplay = nullptr;
  return 1;
}

// Call this only after all DirectDraw objects are released, since their code lives in the module.
// Clearing the pointer makes a second call do nothing.
void DirectDrawFreeModule(Display* display) {
  if (!display) return;
  if (display->DDrawModule) FreeLibrary(static_cast<HMODULE>(display->DDrawModule));
  display->DDrawModule = nullptr;
}
