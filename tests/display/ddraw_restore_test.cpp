// The DirectDraw back end's screen after its surfaces are lost or the display mode changes,
// through stand-in DirectDraw objects: what is restored, what is made again, what is painted.
// Windows builds only: tests/e2e/randr_wine.sh runs it under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/exit_codes.h"
#include "common/runtime.h"
#include "display/ddraw/ddraw_host.h"
#include "display/display.h"
#include "display/surface.h"
#include "imaging/image.h"
#include <ddraw.h>

namespace {
// The two fakes refer to each other: a surface reads its owner's mode when it is restored, so that
// method's body stands after both types.
struct FakeDraw;

// A surface of memory behind a DIB section, so that GDI can draw into it through GetDC.
struct FakeSurface final : IDirectDrawSurface {
  FakeSurface(FakeDraw* owner, int w, int h, bool primary) : Owner(owner), W(w), H(h), Primary(primary) {
    BITMAPINFO bi;
    std::memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, which Pixel relies on when it finds
    // a pixel at y * W + x. At 32 bits a pixel the rows need no padding either.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    Dc = CreateCompatibleDC(nullptr);
    Section = CreateDIBSection(Dc, &bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
    // The DC's first bitmap is kept because it has to be selected again before Section can be
    // deleted.
    Old = SelectObject(Dc, Section);
  }
  virtual ~FakeSurface() {
    SelectObject(Dc, Old);
    DeleteObject(Section);
    DeleteDC(Dc);
  }
  // The top byte of a 32-bit DIB pixel carries no colour, so it is masked off before comparing.
  uint32_t Pixel(int x, int y) const { return static_cast<const uint32_t*>(Bits)[y * W + x] & 0xFFFFFF; }

  STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  // References are not counted: a single Release marks the surface as given up, however often
  // AddRef was called.
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override;
  // Calls the fake does not carry out mostly answer DDERR_UNSUPPORTED, so a back end that came to
  // depend on one would get an error rather than a false success.
  STDMETHOD(AddAttachedSurface)(LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(AddOverlayDirtyRect)(LPRECT) override { return DDERR_UNSUPPORTED; }
  // The source rectangle and the flags are ignored: the whole source is stretched into the target
  // rectangle, or over the whole surface when that is null.
  STDMETHOD(Blt)(LPRECT to, LPDIRECTDRAWSURFACE from, LPRECT, DWORD, LPDDBLTFX) override {
    if (Lost) return DDERR_SURFACELOST;
    FakeSurface* f = static_cast<FakeSurface*>(from);
    RECT r = to ? *to : RECT{0, 0, W, H};
    // This mode drops or repeats pixels instead of combining them, so a stretched mark keeps its
    // exact colour and can be compared for equality.
    SetStretchBltMode(Dc, COLORONCOLOR);
    StretchBlt(Dc, r.left, r.top, r.right - r.left, r.bottom - r.top, f->Dc, 0, 0, f->W, f->H, SRCCOPY);
    ++Blts;
    return DD_OK;
  }
  STDMETHOD(BltBatch)(LPDDBLTBATCH, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
  // Copies without scaling and fails if either side is lost, whereas Blt looks only at its target.
  // The source rectangle must not be null.
  STDMETHOD(BltFast)(DWORD x, DWORD y, LPDIRECTDRAWSURFACE from, LPRECT r, DWORD) override {
    FakeSurface* f = static_cast<FakeSurface*>(from);
    if (Lost || f->Lost) return DDERR_SURFACELOST;
    BitBlt(Dc, static_cast<int>(x), static_cast<int>(y), r->right - r->left, r->bottom - r->top, f->Dc, r->left, r->top,
           SRCCOPY);
    ++Blts;
    return DD_OK;
  }
  STDMETHOD(DeleteAttachedSurface)(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(EnumAttachedSurfaces)(LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(EnumOverlayZOrders)(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(Flip)(LPDIRECTDRAWSURFACE, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetAttachedSurface)(LPDDSCAPS, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetBltStatus)(DWORD) override { return DD_OK; }
  STDMETHOD(GetCaps)(LPDDSCAPS) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetClipper)(LPDIRECTDRAWCLIPPER*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetColorKey)(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
  // Hands out the same DC that the fake draws with. It stays open for the life of the surface, so
  // ReleaseDC has nothing to do.
  STDMETHOD(GetDC)(HDC* dc) override {
    if (Lost) return DDERR_SURFACELOST;
    *dc = Dc;
    return DD_OK;
  }
  STDMETHOD(GetFlipStatus)(DWORD) override { return DD_OK; }
  STDMETHOD(GetOverlayPosition)(LPLONG, LPLONG) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetPalette)(LPDIRECTDRAWPALETTE*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetPixelFormat)(LPDDPIXELFORMAT) override { return DDERR_UNSUPPORTED; }
  // Fills in the size only; the other fields stay as the caller left them.
  STDMETHOD(GetSurfaceDesc)(LPDDSURFACEDESC d) override {
    d->dwWidth = static_cast<DWORD>(W);
    d->dwHeight = static_cast<DWORD>(H);
    return DD_OK;
  }
  STDMETHOD(Initialize)(LPDIRECTDRAW, LPDDSURFACEDESC) override { return DDERR_ALREADYINITIALIZED; }
  STDMETHOD(IsLost)() override { return Lost ? DDERR_SURFACELOST : DD_OK; }
  STDMETHOD(Lock)(LPRECT, LPDDSURFACEDESC, DWORD, HANDLE) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(ReleaseDC)(HDC) override { return DD_OK; }
  STDMETHOD(Restore)() override;
  STDMETHOD(SetClipper)(LPDIRECTDRAWCLIPPER) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(SetColorKey)(DWORD, LPDDCOLORKEY) override { return DD_OK; }
  STDMETHOD(SetOverlayPosition)(LONG, LONG) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(SetPalette)(LPDIRECTDRAWPALETTE) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(Unlock)(LPVOID) override { return DD_OK; }
  STDMETHOD(UpdateOverlay)(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHOD(UpdateOverlayDisplay)(DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(UpdateOverlayZOrder)(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }

  FakeDraw* Owner;
  int W, H;
  bool Primary;
  // Set by the tests and cleared only by a Restore that succeeds. The pixels in memory are not
  // wiped by it.
  bool Lost = false;
  // Set by Release, while the object lives on, so tests can still look at a surface that the
  // display has given up.
  bool Released = false;
  // Counts the attempts, including those refused for a wrong mode.
  int Restores = 0;
  int Blts = 0;
  HDC Dc = nullptr;
  HBITMAP Section = nullptr;
  HGDIOBJ Old = nullptr;
  void* Bits = nullptr;
};

// The DirectDraw object: one primary surface at a time, of the mode's size; a primary of
// another mode than the present one cannot be restored.
struct FakeDraw final : IDirectDraw {
  virtual ~FakeDraw() {
    // Released surfaces are deleted only here, which keeps pointers such as old in the tests valid
    // until the fixture ends.
    for (FakeSurface* s : Made) delete s;
  }
  STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 1; }
  STDMETHOD_(ULONG, Release)() override {
    Released = true;
    return 0;
  }
  STDMETHOD(Compact)() override { return DD_OK; }
  STDMETHOD(CreateClipper)(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(CreatePalette)(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHOD(CreateSurface)(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* out, IUnknown*) override {
    const bool primary = (d->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0;
    if (primary) {
      // A second primary is refused while the first is in use, so the back end has to release the
      // old screen before it can make the new one.
      for (FakeSurface* s : Made)
        if (s->Primary && !s->Released) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    }
    // A primary takes its size from the present mode and ignores the descriptor; other surfaces
    // take the size asked for.
    FakeSurface* s = primary
                         ? new FakeSurface(this, ModeW, ModeH, true)
                         : new FakeSurface(this, static_cast<int>(d->dwWidth), static_cast<int>(d->dwHeight), false);
    Made.push_back(s);
    *out = s;
    return DD_OK;
  }
  STDMETHOD(DuplicateSurface)(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(EnumDisplayModes)(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHOD(EnumSurfaces)(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHOD(FlipToGDISurface)() override { return DD_OK; }
  STDMETHOD(GetCaps)(LPDDCAPS, LPDDCAPS) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetDisplayMode)(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetFourCCCodes)(LPDWORD, LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetGDISurface)(LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetMonitorFrequency)(LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetScanLine)(LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(GetVerticalBlankStatus)(WINBOOL*) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(Initialize)(GUID*) override { return DDERR_ALREADYINITIALIZED; }
  STDMETHOD(RestoreDisplayMode)() override { return DD_OK; }
  STDMETHOD(SetCooperativeLevel)(HWND, DWORD) override { return DD_OK; }
  // The display cannot change the mode itself; it changes only when a test writes ModeW and ModeH.
  STDMETHOD(SetDisplayMode)(DWORD, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHOD(WaitForVerticalBlank)(DWORD, HANDLE) override { return DD_OK; }

  // Surfaces of the present mode that are still in use.
  std::vector<FakeSurface*> Live(bool primary) const {
    // Keeps the order in which the surfaces were made. The tests count on it: the back buffer is
    // the first offscreen surface, and a scaled screen's copy comes after it.
    std::vector<FakeSurface*> live;
    for (FakeSurface* s : Made)
      if (!s->Released && s->Primary == primary) live.push_back(s);
    return live;
  }

  // Not linked to SetMonitor: a test that changes the mode has to set both, or the fake surfaces
  // and the host's map disagree.
  int ModeW = 1024, ModeH = 768;
  bool Released = false;
  std::vector<FakeSurface*> Made;
};

ULONG FakeSurface::Release() {
  Released = true;
  return 0;
}

// An offscreen surface can be restored in any mode; a primary only while its size is still that of
// the mode. After a refusal it stays lost, so the only way on is a new surface.
HRESULT FakeSurface::Restore() {
  ++Restores;
  if (Primary && (W != Owner->ModeW || H != Owner->ModeH)) return DDERR_WRONGMODE;
  Lost = false;
  return DD_OK;
}

// The host: one monitor whose mode the test sets; no saver window.
Win32ScreenMap TheMap;
// The hooks that the back end hands to the host. The tests call them directly, in place of the
// host's frame loop and paint messages.
const Win32PresentHooks* TheHooks = nullptr;

// Describes one monitor of w by h showing a 1024x768 picture at full height, centred between side
// bars. For 1280x800 the picture is 800 * 1024 / 768 = 1066 wide and starts at (1280 - 1066) / 2 =
// 107; for 1600x1200 it fills the screen. A monitor narrower than 4:3 would give a negative left
// edge.
void SetMonitor(int w, int h) {
  TheMap = Win32ScreenMap{};
  TheMap.width = 1024;
  TheMap.height = 768;
  TheMap.realWidth = w;
  TheMap.realHeight = h;
  TheMap.monitorCount = 1;
  TheMap.desktopWidth = w;
  TheMap.desktopHeight = h;
  TheMap.scaled = w != 1024 || h != 768;
  TheMap.shownW = TheMap.scaled ? h * 1024 / 768 : w;
  TheMap.shownH = h;
  TheMap.left = (w - TheMap.shownW) / 2;
  TheMap.monitor[0] = RECT{0, 0, w, h};
  TheMap.shown[0] = RECT{TheMap.left, 0, TheMap.left + TheMap.shownW, h};
}

const DirectDrawHost TestHost = {
    []() -> const Win32ScreenMap& { return TheMap; },
    [](int x, int y, int w, int h) {
      // Unscaled, a rectangle keeps its numbers. Scaled, both edges are mapped rather than the
      // width, so neighbours still meet: at 1280x800, x 8 with width 8 becomes 115 to 123, and the
      // next one starts at 123.
      if (!TheMap.scaled) return RECT{x, y, x + w, y + h};
      return RECT{TheMap.left + x * TheMap.shownW / 1024, y * TheMap.shownH / 768,
                  TheMap.left + (x + w) * TheMap.shownW / 1024, (y + h) * TheMap.shownH / 768};
    },
    []() -> HWND { return nullptr; },
    [](HDC) {},
    [](const Win32PresentHooks* hooks) { TheHooks = hooks; },
};

// Takes the screen through the fakes, makes a primary and a back buffer, and paints a mark on the
// back buffer alone. The tests then lose surfaces or change the mode, call a hook or a blit, and
// look for the mark on the screen.
class DirectDrawRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitor(1024, 768);
    // Has to come before the screen is taken, because the back end gets its map and passes on its
    // hooks through the host.
    DirectDrawSetHost(&TestHost);
    display.Run.UseDirectDraw = 1;
    display.Draw = DirectDrawTakeScreen(&display, &dd, nullptr);
    ASSERT_NE(display.Draw, nullptr);
    ASSERT_NE(TheHooks, nullptr);
    display.PrimarySurface = display.Draw->CreateSurface(ScreenSurfaceDesc());
    display.BackBuffer = display.Draw->CreateSurface(OffscreenSurfaceDesc(1024, 768));
    ASSERT_NE(display.PrimarySurface, nullptr);
    ASSERT_NE(display.BackBuffer, nullptr);
    // The back buffer is the only offscreen surface so far; the pointer lets the tests paint on it
    // and lose it directly.
    back = dd.Live(false).at(0);
    // The frame the core composed: a mark the screen must show again.
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT mark = {8, 16, 16, 24};
    FillRect(back->Dc, &mark, brush);
    DeleteObject(brush);
  }
  void TearDown() override {
    // Has to happen here and not in the destructor: members are destroyed in reverse order, so dd
    // and its surfaces would be gone before display.
    display.DXUninit();
    DirectDrawSetHost(nullptr);
  }
  // A DIB pixel holds red in the higher byte and blue in the lowest, the reverse of a COLORREF, so
  // the number reads in the order of the RGB arguments.
  static constexpr uint32_t Mark = 0x123456;  // RGB(0x12, 0x34, 0x56) in a 32-bit DIB, at (8..15, 16..23)

  RunState run;
  Display display{run};
  FakeDraw dd;
  FakeSurface* back = nullptr;
};

TEST_F(DirectDrawRestore, ALostScreenIsRestoredAndShowsTheFrameAgain) {
  FakeSurface* screen = dd.Live(true).at(0);
  screen->Lost = true;
  TheHooks->EndOfFrame();
  EXPECT_FALSE(screen->Lost);
  EXPECT_EQ(screen->Restores, 1);
  EXPECT_FALSE(screen->Released);  // the same surface, not a new one
  // The mark was painted on the back buffer only, so finding it here shows that the frame was
  // copied over again after the restore.
  EXPECT_EQ(screen->Pixel(10, 20), Mark);
  // Nothing lost: nothing restored, nothing made.
  TheHooks->EndOfFrame();
  EXPECT_EQ(screen->Restores, 1);
  // The two are the primary and the back buffer from SetUp.
  EXPECT_EQ(dd.Made.size(), 2u);
}

TEST_F(DirectDrawRestore, AModeChangeMakesTheScreenAgainForTheNewMode) {
  struct Case {
    int w, h;
    bool scaled;
  } cases[] = {{1600, 1200, true}, {1280, 800, true}, {1024, 768, false}};
  // The cases run on one display, each starting from the screen the one before left: scaled,
  // scaled with side bars, then back to unscaled.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    FakeSurface* old = dd.Live(true).at(0);
    dd.ModeW = c.w;
    dd.ModeH = c.h;
    // Lost and of another size than the mode, so Restore answers DDERR_WRONGMODE and cannot mend
    // it.
    old->Lost = true;
    SetMonitor(c.w, c.h);
    TheHooks->Repaint();
    EXPECT_TRUE(old->Released);
    ASSERT_EQ(dd.Live(true).size(), 1u);
    FakeSurface* screen = dd.Live(true)[0];
    EXPECT_EQ(screen->W, c.w);
    EXPECT_EQ(screen->H, c.h);
    // A scaled screen: the core draws on a copy of its own size, stretched onto the new screen.
    const std::vector<FakeSurface*> offscreen = dd.Live(false);
    // The back buffer is there in each case, and a scaled screen adds one copy. Two, not three, in
    // the second case shows that the first case's copy was released.
    ASSERT_EQ(offscreen.size(), c.scaled ? 2u : 1u);
    if (c.scaled) {
      EXPECT_EQ(offscreen[1]->W, 1024);
      EXPECT_EQ(offscreen[1]->Pixel(10, 20), Mark);
      EXPECT_GE(screen->Blts, 1);
      // The middle of the mark, where the stretch put it.
      const int x = TheMap.left + 12 * TheMap.shownW / 1024, y = 20 * TheMap.shownH / 768;
      // At 1280x800 the point (12, 20) lands at x = 107 + 12 = 119 and y = 20; at 1600x1200 at
      // (18, 31).
      EXPECT_EQ(screen->Pixel(x, y), Mark);
    } else {
      EXPECT_EQ(screen->Pixel(10, 20), Mark);
    }
  }
}

TEST_F(DirectDrawRestore, ABlitThatMeetsALostSurfaceAfterAModeChangeMakesTheScreenAgain) {
  // Frames go on after the change: the first blit finds the back buffer lost before any repaint.
  display.BackdropSurface = display.Draw->CreateSurface(OffscreenSurfaceDesc(1024, 768));
  display.BackdropImage = new Image();
  ASSERT_EQ(display.BackdropImage->Create(24, 1024, 768), 1);
  FakeSurface* old = dd.Live(true).at(0);
  // Both are lost, but only the primary has the wrong size: it must be replaced, while the back
  // buffer can be restored in place.
  old->Lost = back->Lost = true;
  dd.ModeW = 1600;
  dd.ModeH = 1200;
  SetMonitor(1600, 1200);
  // Clears what an earlier test may have recorded, so that the -1 at the end speaks for this blit
  // alone.
  ForgetExitRequest();
  int32_t result = 0;
  // The blit still reports failure, 0 with DDERR_SURFACELOST in result, although the surfaces are
  // mended before it returns. The caller has to expect this frame's blit to be missing.
  EXPECT_EQ(display.BlitWithRule(display.BackBuffer, 0, 0, display.BackBuffer, Rect{0, 0, 8, 8}, 0, &result), 0);
  EXPECT_EQ(result, DDERR_SURFACELOST);
  EXPECT_TRUE(old->Released);
  ASSERT_EQ(dd.Live(true).size(), 1u);
  EXPECT_EQ(dd.Live(true)[0]->W, 1600);
  EXPECT_FALSE(back->Lost);
  // The run goes on: nothing asked for its end.
  EXPECT_EQ(LastExitRequest(), -1);
}

TEST_F(DirectDrawRestore, ALostBackBufferIsRestored) {
  back->Lost = true;
  // The mode has not changed here, so the primary too can be restored without making a new one.
  dd.Live(true).at(0)->Lost = true;
  TheHooks->Repaint();
  // Exactly one attempt: a repaint must not restore the same surface twice.
  EXPECT_EQ(back->Restores, 1);
  EXPECT_FALSE(back->Lost);
  EXPECT_FALSE(dd.Live(true).at(0)->Lost);
}
}  // namespace
