/*
 * These tests drive a display through its whole life on a simulated screen: choosing a mode from
 * the screen's width and depth, setting a backdrop, copying dirty rectangles and releasing. Pixels
 * go from the backdrop or a drawing context into the back buffer, and from there to the primary
 * surface, so the checks read either the back buffer's picture or the screen itself. The displays
 * take their run settings from the fixture's shared run object, so cases that loop call ResetAll
 * before building the next display. Two tests swap the primary surface for a scripted one to see
 * how blit results steer a pass.
 */
#include <cstring>
#include <vector>

#include "display/gdi.h"
#include "fixture.h"

// The height passed in has no say: a 1152 x 864 screen gets an 882-row mode and a 1280 x 960
// screen gets 1024 rows. The back buffer takes the mode's size, not the screen's, so it can be
// taller than what is visible.
TEST_F(DisplayTest, ModeChosenByWidthOnly) {
  struct {
    int w, h, wantW, wantH;
  } cases[] = {{640, 480, 640, 480},   {800, 600, 800, 600},    {1024, 768, 1024, 768},
               {1152, 864, 1152, 882}, {1280, 960, 1280, 1024}, {1600, 1200, 1600, 1200}};
  for (const auto& c : cases) {
    ResetAll();
    HeadlessSetRawScreen(c.w, c.h, 24);
    Display d(run);
    ASSERT_EQ(d.DXInit(nullptr, c.w, c.h, 24), 1);
    EXPECT_EQ(d.ModeWidth(), c.wantW);
    EXPECT_EQ(d.ModeHeight(), c.wantH);
    // -1 is the value while no exit has been requested; a width without a mode gives 8 instead, as
    // the next test shows.
    EXPECT_EQ(LastExitRequest(), -1) << c.w;
    EXPECT_EQ(ImageWidth(d.BackBuffer->GetPicture()), c.wantW);
    EXPECT_EQ(ImageHeight(d.BackBuffer->GetPicture()), c.wantH);
  }
}

// An unmatched width is not a failed start: DXInit still returns 1 and the exit is only requested,
// so the display must hold a usable mode until the owner acts on it.
TEST_F(DisplayTest, UnknownWidthRequestsExit8AndKeepsATableMode) {
  for (int width : {1366, 320, 1920}) {
    ResetAll();
    HeadlessSetRawScreen(width, 768, 24);
    Display d(run);
    EXPECT_EQ(d.DXInit(nullptr, width, 768, 24), 1);
    EXPECT_EQ(LastExitRequest(), 8) << width;
    ASSERT_GE(d.ModeIndex, 0);
    ASSERT_LE(d.ModeIndex, 5);
    // The fallback mode may not be wider than the screen, except below the smallest width: 1366
    // allows at most 1366, while 320 has to accept 640.
    EXPECT_LE(d.ModeWidth(), width < 640 ? 640 : width);
    // The start goes on: a backdrop can still be set and shown.
    EXPECT_EQ(d.SetBackdrop(nullptr, 0x000000FF), 1);
  }
}

// Only a depth of 8 keeps its own working depth and gets a palette. Depths 16, 24 and 32 all draw
// into 24-bit pictures, while DisplayDepth still records what the screen really has.
TEST_F(DisplayTest, DepthDecidesWorkingDepthPaletteAndBackEnd) {
  for (int depth : {8, 16, 24, 32}) {
    ResetAll();
    HeadlessSetScreen(640, 480, depth);
    Display d(run);
    ASSERT_EQ(d.DXInit(nullptr, 640, 480, depth), 1);
    EXPECT_EQ(run.UseDirectDraw, 0);
    EXPECT_EQ(d.DisplayDepth, depth);
    EXPECT_EQ(run.WorkingDepth, depth == 8 ? 8 : 24);
    Image* back = d.BackBuffer->GetPicture();
    EXPECT_EQ(back->BitsPerPixel(), depth == 8 ? 8 : 24);
    // The downcast holds only because UseDirectDraw was just seen to be 0, which means the
    // surfaces come from the GDI back end.
    GdiSurface* screen = static_cast<GdiSurface*>(d.PrimarySurface);
    EXPECT_EQ(screen->IsScreen, 1);
    // The screen surface carries only a one-pixel-wide picture, so shown pixels can't be read from
    // it; the other tests use ScreenAt for that.
    EXPECT_EQ(screen->Picture.Width(), 1);
    if (depth == 8) {
      ASSERT_NE(screen->PaletteHandle, nullptr);
      ASSERT_TRUE(LoadOmnipalette());
      // 1024 bytes are 256 palette entries of 4 bytes each, so the back buffer's whole colour
      // table must match.
      EXPECT_EQ(std::memcmp(back->Colours, Omnipalette, 1024), 0);
      // The realised screen palette is the Omnipalette: entry 255 white, 254 cyan.
      const PaletteObject* p = HeadlessScreenPalette();
      EXPECT_EQ(p->rgb[255][0], 255);
      EXPECT_EQ(p->rgb[254][0], 0);
      EXPECT_EQ(p->rgb[254][1], 255);
      int before = HeadlessScreenRealiseCount();
      d.SetBackdrop(nullptr, 0);
      EXPECT_GT(HeadlessScreenRealiseCount(), before);  // every present realises it
    } else {
      EXPECT_EQ(screen->PaletteHandle, nullptr);
    }
  }
}

TEST_F(DisplayTest, PresentCopiesTheRectangleToTheSamePlace) {
  Display d(run);
  Start(&d, 640, 480, 24);
  // Paint a gradient straight into the back buffer.
  Image* back = d.BackBuffer->GetPicture();
  Image* g = GradientPicture(640, 480);
  // A raw copy works only because both pictures have the same size and depth, and so the same row
  // layout.
  std::memcpy(back->Pixels, g->Pixels, static_cast<size_t>(g->ByteSize()));
  // Start has already drawn to the screen, so the counters are cleared here to count this one blit
  // alone.
  HeadlessResetScreenCounters();
  EXPECT_EQ(d.PrimarySurface->BltFast(10, 20, d.BackBuffer, MakeRect(10, 20, 30, 40), 0), 0);
  // Right and bottom edges are exclusive: (30 - 10) * (40 - 20) = 400 pixels.
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 400u);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
      RGB want = inside ? PixelOf(g, x, y) : BackdropRGB();
      ASSERT_EQ(ScreenAt(x, y), want) << x << "," << y;
    }
  // A screen context left open by a blit would show up here as a nonzero count.
  EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
  delete g;
}

TEST_F(DisplayTest, PresentCountsSourceRowsFromTheScreensHeight) {
  // A 1152 x 864 screen gets an 1152 x 882 back buffer: the rows shown are offset by 18.
  HeadlessSetRawScreen(1152, 864, 24);
  Display d(run);
  ASSERT_EQ(d.DXInit(nullptr, 1152, 864, 24), 1);
  ASSERT_EQ(d.ModeHeight(), 882);
  Image* back = d.BackBuffer->GetPicture();
  Image* g = GradientPicture(1152, 882);
  std::memcpy(back->Pixels, g->Pixels, static_cast<size_t>(g->ByteSize()));
  d.PrimarySurface->BltFast(10, 20, d.BackBuffer, MakeRect(10, 20, 30, 40), 0);
  // The offset is 882 - 864 = 18, so screen row 20 shows buffer row 38, and row 39 below shows row
  // 57.
  EXPECT_EQ(ScreenAt(10, 20), PixelOf(g, 10, 38));
  EXPECT_EQ(ScreenAt(29, 39), PixelOf(g, 29, 57));
  // The whole stage: nothing is read outside the back buffer.
  d.PrimarySurface->BltFast(0, 0, d.BackBuffer, MakeRect(0, 0, 1152, 882), 0);
  EXPECT_EQ(ScreenAt(0, 0), PixelOf(g, 0, 18));
  // The rectangle is 882 rows tall but the screen has 864, so the last visible row, 863, reads row
  // 863 + 18 = 881, the last one in the buffer.
  EXPECT_EQ(ScreenAt(5, 863), PixelOf(g, 5, 881));
  delete g;
}

TEST_F(DisplayTest, DrawingThroughAContextLandsInThePicture) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Image* red = SolidPicture(4, 3, MakeRGB(255, 0, 0));
  DeviceContext* dc = d.BackBuffer->GetDC();
  dc->StretchDIBits(100, 50, 4, 3, 0, 0, 4, 3, red->Pixels, red->Info);
  dc->SetPixel(200, 60, 0x0000FF00);
  d.BackBuffer->ReleaseDC(dc);
  Image* back = d.BackBuffer->GetPicture();
  EXPECT_EQ(PixelOf(back, 100, 50), MakeRGB(255, 0, 0));
  EXPECT_EQ(PixelOf(back, 103, 52), MakeRGB(255, 0, 0));
  // The 4 x 3 picture placed at (100, 50) covers columns 100 to 103 and rows 50 to 52, so column
  // 104 is the first one left untouched.
  EXPECT_EQ(PixelOf(back, 104, 52), BackdropRGB());
  EXPECT_EQ(PixelOf(back, 200, 60), MakeRGB(0, 255, 0));
  d.PrimarySurface->BltFast(0, 0, d.BackBuffer, MakeRect(0, 0, 640, 480), 0);
  EXPECT_EQ(ScreenAt(101, 51), MakeRGB(255, 0, 0));
  EXPECT_EQ(ScreenAt(200, 60), MakeRGB(0, 255, 0));
  delete red;
}

// The last argument of BltFast selects keying: 1 skips white source pixels, 0 copies them. Keying
// also changes the clipping at the right edge, so the two kinds of copy are checked separately.
TEST_F(DisplayTest, OffscreenBltKeysWhiteAndStopsOnePixelShort) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Image* sprite = SolidPicture(4, 4, MakeRGB(9, 8, 7));
  SetPixelOf(sprite, 1, 1, MakeRGB(255, 255, 255));
  Surface* s = d.Draw->CreateSurface(OffscreenSurfaceDesc(4, 4));
  std::memcpy(s->GetPicture()->Pixels, sprite->Pixels, static_cast<size_t>(sprite->ByteSize()));
  Image* back = d.BackBuffer->GetPicture();
  d.BackBuffer->BltFast(10, 10, s, MakeRect(0, 0, 4, 4), 1);
  EXPECT_EQ(PixelOf(back, 10, 10), MakeRGB(9, 8, 7));
  EXPECT_EQ(PixelOf(back, 11, 11), BackdropRGB());  // white skipped
  d.BackBuffer->BltFast(10, 20, s, MakeRect(0, 0, 4, 4), 0);
  EXPECT_EQ(PixelOf(back, 11, 21), MakeRGB(255, 255, 255));
  // A keyed copy (an item's) reaching past the right edge stops before the last column.
  d.BackBuffer->BltFast(637, 100, s, MakeRect(0, 0, 4, 4), 1);
  // The four source columns would land on 637 to 640. Column 640 is outside the buffer and the
  // keyed copy also leaves out 639, so 638 is the last one written.
  EXPECT_EQ(PixelOf(back, 638, 100), MakeRGB(9, 8, 7));
  EXPECT_EQ(PixelOf(back, 639, 100), BackdropRGB());
  // Unkeyed copies reach the last column (the backdrop must cover the whole back buffer).
  d.BackBuffer->BltFast(637, 110, s, MakeRect(0, 0, 4, 4), 0);
  EXPECT_EQ(PixelOf(back, 639, 110), MakeRGB(9, 8, 7));
  // A source rectangle outside the source is cut, never read past.
  d.BackBuffer->BltFast(300, 300, s, MakeRect(-2, -2, 40, 40), 0);
  // Cutting the source from -2 to 0 moves the destination by the same 2 pixels, so source pixel
  // (0, 0) lands on (302, 302) and not on (300, 300).
  EXPECT_EQ(PixelOf(back, 302, 302), MakeRGB(9, 8, 7));
  EXPECT_EQ(PixelOf(back, 301, 301), BackdropRGB());
  s->Release();
  delete sprite;
}

TEST_F(DisplayTest, SetBackdropColoursAndKeepsTheFirstPicture) {
  {
    Display d(run);
    Start(&d, 640, 480, 24, 0x00FFFFFF);
    EXPECT_EQ(PixelOf(d.BackdropSurface->GetPicture(), 5, 5), MakeRGB(255, 255, 255));
    EXPECT_EQ(ScreenAt(5, 5), MakeRGB(255, 255, 255));
  }
  {
    ResetAll();
    Display d(run);
    Start(&d, 640, 480, 8, 0x00FFFFFF);
    EXPECT_EQ(d.BackdropImage->BitsPerPixel(), 8);
    // At 8 bits the colour has to come from a palette entry, so a near white of 240 or more is
    // accepted instead of exactly 255.
    EXPECT_GE(ScreenAt(5, 5).r, 240);
    EXPECT_GE(ScreenAt(639, 479).b, 240);  // the last column and row show the backdrop too
  }
  {
    ResetAll();
    Display d(run);
    HeadlessSetScreen(640, 480, 24);
    ASSERT_EQ(d.DXInit(nullptr, 640, 480, 24), 1);
    Image* first = GradientPicture(320, 240);
    Image* second = SolidPicture(640, 480, MakeRGB(1, 2, 3));
    ASSERT_EQ(d.SetBackdrop(first, 0), 1);
    EXPECT_EQ(first->Width(), 640);  // scaled in place to the mode size
    RGB shown = ScreenAt(100, 100);
    // The later call succeeds but neither its picture nor its colour replaces the backdrop already
    // held; the pixel noted before it must still be there.
    ASSERT_EQ(d.SetBackdrop(second, 0x00FF0000), 1);
    EXPECT_EQ(ScreenAt(100, 100), shown);
    EXPECT_EQ(PixelOf(d.BackdropImage, 100, 100), shown);
    delete first;
    delete second;
  }
}

// What goes wrong while the display works reaches its owner through its reporter, in order, and
// never as a box of the display's own.
TEST_F(DisplayTest, ReasonsGoToTheOwnersReporterNotToABox) {
  // Declared before the display so that it is destroyed after it: the reporter keeps a pointer to
  // this vector for as long as the display exists.
  std::vector<Reason> told;
  Display d(run);
  d.Report.User = &told;
  // The lambda captures nothing; it reaches the vector through the user pointer handed back to it.
  d.Report.Tell = [](void* user, const Reason& r) { static_cast<std::vector<Reason>*>(user)->push_back(r); };
  HeadlessSetScreen(640, 480, 8);
  ASSERT_EQ(d.DXInit(nullptr, 640, 480, 8), 1);
  HeadlessResetMessageBoxes();
  // The hook is global, so it is switched off again straight after the call; left on, it would
  // take the palette away from later tests too.
  ImagingTestHooks.OmnipaletteUnavailable = true;
  Image* picture = GradientPicture(320, 240);
  d.SetBackdrop(picture, 0);
  ImagingTestHooks.OmnipaletteUnavailable = false;
  ASSERT_FALSE(told.empty());
  // The reporter was attached before DXInit, so a missing palette in first place also shows that
  // the start itself reported nothing different earlier.
  EXPECT_EQ(told[0].Code, ReasonCode::OmnipaletteMissing);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  delete picture;
}

TEST_F(DisplayTest, XorBufferWhiteBecomesVisibleAtEveryDepth) {
  for (int depth : {8, 24}) {
    ResetAll();
    Display d(run);
    Start(&d, 640, 480, depth);
    ASSERT_EQ(d.AddXorBuffer(nullptr, 0x00FFFFFF), 1);
    ASSERT_NE(d.XorBuffer, nullptr);
    EXPECT_EQ(d.XorBuffer->BitsPerPixel(), depth == 8 ? 8 : 24);
    if (depth == 24) {
      // White is lowered from 255 to 253 in each channel, whereas the red set further down keeps
      // its exact 255.
      EXPECT_EQ(PixelOf(d.XorBuffer, 3, 3), MakeRGB(253, 253, 253));
    } else {
      // Index 255 is white in the Omnipalette, so at 8 bits the buffer must hold some other index.
      EXPECT_NE(d.XorBuffer->Pixels[0], 255);
    }
    // A second call replaces the first.
    ASSERT_EQ(d.AddXorBuffer(nullptr, 0x000000FF), 1);
    if (depth == 24) {
      EXPECT_EQ(PixelOf(d.XorBuffer, 3, 3), MakeRGB(255, 0, 0));
    }
  }
}

TEST_F(DisplayTest, UninitReleasesEverythingAndMayBeRepeated) {
  Display d(run);
  Start(&d, 640, 480, 24);
  d.AddXorBuffer(nullptr, 0);
  Actor a;
  MakeActor(&a, 1, 8, 8, false);
  EXPECT_GT(d.AddObject(Place(a[0], 8, 8)), 0);
  d.DXUninit();
  EXPECT_EQ(d.ItemCount, 0);
  EXPECT_EQ(d.PrimarySurface, nullptr);
  EXPECT_EQ(d.BackBuffer, nullptr);
  EXPECT_EQ(d.BackdropSurface, nullptr);
  EXPECT_EQ(d.BackdropImage, nullptr);
  EXPECT_EQ(d.XorBuffer, nullptr);
  EXPECT_EQ(d.Draw, nullptr);
  d.DXUninit();  // the destructor calls it again
  // A display may be started again after it was released, or while it runs.
  ASSERT_EQ(d.DXInit(nullptr, 640, 480, 24), 1);
  // Starting again without DXUninit in between must also work and leave an empty item list.
  ASSERT_EQ(d.DXInit(nullptr, 640, 480, 24), 1);
  EXPECT_EQ(d.ItemCount, 0);
  EXPECT_EQ(a[0]->Width(), 8);  // the actor frame is not the display's
}

namespace {
// A surface whose BltFast answers from a script, as a DirectDraw surface might.
class ScriptedSurface final : public Surface {
 public:
  std::vector<int32_t> results;  // answers in order; 0 once they run out
  int calls = 0;
  DeviceContext* GetDC() override { return nullptr; }
  void ReleaseDC(DeviceContext*) override {}
  int32_t BltFast(int32_t, int32_t, Surface*, const Rect&, int) override {
    int32_t r = calls < static_cast<int>(results.size()) ? results[static_cast<size_t>(calls)] : 0;
    ++calls;
    return r;
  }
  void GetSurfaceDesc(int32_t* w, int32_t* h) override { *w = *h = 640; }
  void SetColorKey(uint32_t) override {}
  void SetPalette() override {}
  // Does nothing because the tests keep this surface on the stack; it must not delete itself.
  void Release() override {}
};
}  // namespace

TEST_F(DisplayTest, BlitResultRule) {
  // Both codes exceed the signed 32-bit maximum, so they are cast and arrive as negative results,
  // just as BltFast returns them.
  const int32_t lost = static_cast<int32_t>(0x887601C2u), busy = static_cast<int32_t>(0x8876021Cu);
  Display d(run);
  Start(&d, 640, 480, 24);
  ScriptedSurface screen;
  // The real surface is put back before the display is destroyed, so that the display releases its
  // own surface and not the scripted one on the stack.
  Surface* real = d.PrimarySurface;
  d.PrimarySurface = &screen;
  DrawList list;
  list.AppendOutput(MakeRect(0, 0, 10, 10));
  list.AppendOutput(MakeRect(20, 0, 30, 10));
  list.AppendOutput(MakeRect(40, 0, 50, 10));
  struct {
    const char* name;
    int32_t useDirectDraw;
    std::vector<int32_t> results;
    int wantReturn, wantCalls;
  } cases[] = {
      {"success copies every entry", 1, {0, 0, 0}, 1, 3},
      {"still drawing repeats the same blit", 1, {busy, busy, 0, 0, 0}, 1, 5},
      {"lost surface restores and stops the pass", 1, {0, lost}, 0, 2},
      {"any other error stops the pass", 1, {-1}, 0, 1},
      {"GDI never fails a pass", 0, {-1, lost, busy}, 1, 3},
  };
  for (const auto& c : cases) {
    run.UseDirectDraw = c.useDirectDraw;
    screen.results = c.results;
    screen.calls = 0;
    // With {busy, busy, 0, 0, 0} the first entry takes three calls and the other two take one
    // each, making 5. With {0, lost} the second call ends the pass, so the third entry is never
    // tried. With UseDirectDraw at 0 the same error codes are ignored and all three entries are
    // sent.
    EXPECT_EQ(d.DrawList(list, PresentPass), c.wantReturn) << c.name;
    EXPECT_EQ(screen.calls, c.wantCalls) << c.name;
  }
  run.UseDirectDraw = 0;
  d.PrimarySurface = real;
}

TEST_F(DisplayTest, SetBackdropCopiesStopAtTheFirstFailedBlit) {
  const int32_t lost = static_cast<int32_t>(0x887601C2u), busy = static_cast<int32_t>(0x8876021Cu);
  Display d(run);
  Start(&d, 640, 480, 24);
  ScriptedSurface screen;
  Surface* real = d.PrimarySurface;
  d.PrimarySurface = &screen;
  // The back buffer copy succeeds; the screen then gets the back buffer, then the backdrop.
  struct {
    const char* name;
    int32_t useDirectDraw;
    std::vector<int32_t> results;
    int wantReturn, wantCalls;
  } cases[] = {
      {"both screen copies made", 1, {0, 0}, 1, 2},
      {"still drawing repeats the same blit", 1, {busy, 0, 0}, 1, 3},
      {"lost surface stops before the backdrop copy", 1, {lost}, 0, 1},
      {"any other error stops before the backdrop copy", 1, {-1}, 0, 1},
      {"GDI never fails", 0, {-1, lost}, 1, 2},
  };
  for (const auto& c : cases) {
    run.UseDirectDraw = c.useDirectDraw;
    screen.results = c.results;
    screen.calls = 0;
    // Only blits to the screen are counted, since the back buffer is still the real one. Two
    // copies normally make 2 calls; {busy, 0, 0} repeats the first and makes 3, while a lost
    // surface ends it after 1 and SetBackdrop returns 0.
    EXPECT_EQ(d.SetBackdrop(nullptr, 0), c.wantReturn) << c.name;
    EXPECT_EQ(screen.calls, c.wantCalls) << c.name;
  }
  run.UseDirectDraw = 0;
  d.PrimarySurface = real;
}

TEST_F(DisplayTest, PassesCopyOnlyWhatLiesOnTheScreen) {
  Display d(run);
  Start(&d, 800, 600, 24);
  Image* back = d.BackBuffer->GetPicture();
  // Filling with one repeated byte gives a grey that is the same in any channel order and can be
  // told apart from the backdrop.
  std::memset(back->Pixels, 0x77, static_cast<size_t>(back->ByteSize()));
  DrawList list;
  list.AppendOutput(MakeRect(790, 0, 820, 10));     // copied as (790, 0, 800, 10)
  list.AppendOutput(MakeRect(-5, 595, 5, 605));     // copied as (0, 595, 5, 600)
  list.AppendOutput(MakeRect(900, 900, 950, 950));  // wholly off: skipped
  list.AppendOutput(Rect());                        // an emptied record: skipped
  HeadlessResetScreenCounters();
  EXPECT_EQ(d.DrawList(list, PresentPass), 1);
  // The first record is cut to 10 x 10 = 100 pixels and the second to 5 x 5 = 25; the other two
  // add nothing.
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 100u + 25u);
  EXPECT_EQ(ScreenAt(799, 9), MakeRGB(0x77, 0x77, 0x77));
  EXPECT_EQ(ScreenAt(789, 9), BackdropRGB());
  EXPECT_EQ(ScreenAt(0, 599), MakeRGB(0x77, 0x77, 0x77));
  // The restore pass puts the backdrop back in the same places.
  EXPECT_EQ(d.DrawList(list, RestorePass), 1);
  EXPECT_EQ(PixelOf(back, 799, 9), BackdropRGB());
  // Column 789 lies just left of the cut rectangle, so the restore pass must leave the grey there.
  EXPECT_EQ(PixelOf(back, 789, 9), MakeRGB(0x77, 0x77, 0x77));
}
