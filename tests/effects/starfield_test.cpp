// The starfield: spawning, motion, sizes and colours, painting order, and the screen context.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/exit_codes.h"
#include "common/random.h"
#include "common/runtime.h"
#include "display/display.h"
#include "effects/starfield.h"
#include "imaging/palette.h"

namespace {

struct Pixel {
  int x, y;
  uint32_t colour;
  bool operator==(const Pixel& o) const { return x == o.x && y == o.y && colour == o.colour; }
};

// Records what is drawn on it.
class RecordingDC : public DeviceContext {
 public:
  int StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BitmapInfoHeader*) override { return 0; }
  void SetPixel(int x, int y, uint32_t colour) override { pixels.push_back({x, y, colour}); }
  uint32_t GetPixel(int, int) override { return 0; }
  int CaptureTo24(int, int, int, int, uint8_t*, int) override { return 0; }
  PaletteObject* SelectPalette(PaletteObject* palette, int forceBackground) override {
    selections.push_back(palette);
    forced += forceBackground;
    PaletteObject* old = current;
    current = palette;
    return old;
  }
  int RealizePalette() override {
    ++realized;
    return 0;
  }
  void TextOut(int, int, const char*) override {}

  std::vector<Pixel> pixels;
  std::vector<PaletteObject*> selections;
  PaletteObject* current = nullptr;
  int forced = 0;
  int realized = 0;
};

// The screen surface: hands out its context, or refuses like a lost DirectDraw surface.
class FakeScreen : public Surface {
 public:
  DeviceContext* GetDC() override {
    ++taken;
    return refuse ? nullptr : &dc;
  }
  void ReleaseDC(DeviceContext* given) override {
    EXPECT_EQ(given, &dc);
    ++released;
  }
  int32_t BltFast(int32_t, int32_t, Surface*, const Rect&, int) override { return 0; }
  void GetSurfaceDesc(int32_t* w, int32_t* h) override { *w = *h = 0; }
  void SetColorKey(uint32_t) override {}
  void SetPalette() override {}
  void Release() override {}

  RecordingDC dc;
  bool refuse = false;
  int taken = 0, released = 0;
};

class StarfieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetExitRequest();
    display = std::make_unique<Display>(run);
    display->PrimarySurface = &screen;
    display->DisplayDepth = 24;
  }
  void TearDown() override { display->PrimarySurface = nullptr; }
  // One star at (x, y) with the given flight, on a 640 x 480 field.
  void OneStar(double x, double y, double angle, double speed, int32_t size = 1) {
    ASSERT_EQ(field.Create(640, 480, 1), 1);
    field.Stars[0].X = x;
    field.Stars[0].Y = y;
    field.Stars[0].Angle = angle;
    field.Stars[0].Speed = speed;
    field.Stars[0].Size = size;
  }
  std::vector<Pixel> Painted() const {
    // After the paint-out of the old square: the new square.
    std::vector<Pixel> out;
    for (const Pixel& p : screen.dc.pixels)
      if (p.colour != 0) out.push_back(p);
    return out;
  }
  RunState run;
  FakeScreen screen;
  std::unique_ptr<Display> display;
  Starfield field{run.Random};
};

TEST_F(StarfieldTest, SpawnsWithinSquarePlusSpreadOn640x480) {
  ASSERT_EQ(field.Create(640, 480, StarCount), 1);
  EXPECT_EQ(field.Count, 100);
  EXPECT_EQ(field.Width, 640);
  EXPECT_EQ(field.Height, 480);
  for (int i = 0; i < field.Count; ++i) {
    const Star& s = field.Stars[i];
    EXPECT_GE(s.X, 305 - 159);
    EXPECT_LE(s.X, 334 + 159);
    EXPECT_GE(s.Y, 225 - 119);
    EXPECT_LE(s.Y, 254 + 119);
    EXPECT_EQ(s.Size, 1);
    EXPECT_GE(s.Speed, 0);
    EXPECT_LT(s.Speed, 50);
    EXPECT_GE(s.Angle, 0);
    EXPECT_LT(s.Angle, 360);
  }
  // The draw order is part of the movie: x, y, angle, speed, x spread, y spread.
  RandomGenerator replay;
  int d[6];
  for (int& v : d) v = replay.Draw();
  const Star& first = field.Stars[0];
  double a = (d[2] % 360) * 0.0174532925;
  EXPECT_DOUBLE_EQ(first.Angle, d[2] % 360);
  EXPECT_DOUBLE_EQ(first.Speed, d[3] % 50);
  EXPECT_DOUBLE_EQ(first.X, (d[0] % 30) + 305 + (d[4] % 160) * std::cos(a));
  EXPECT_DOUBLE_EQ(first.Y, (d[1] % 30) + 225 + (d[5] % 120) * std::sin(a));
}

TEST_F(StarfieldTest, RecreateReleasesEarlierStarsAndRejectsBadCounts) {
  ASSERT_EQ(field.Create(640, 480, 100), 1);
  ASSERT_EQ(field.Create(800, 600, 10), 1);
  EXPECT_EQ(field.Count, 10);
  EXPECT_EQ(field.Create(800, 600, -1), 0);
  EXPECT_EQ(field.Count, 0);
  EXPECT_EQ(field.Stars, nullptr);
  field.Draw(display.get());
  EXPECT_TRUE(screen.dc.pixels.empty());
}

TEST_F(StarfieldTest, SpeedStepsAndMotion) {
  struct Case {
    double speed, moved, after;
  } cases[] = {{10, 10.0 / 32, 33}, {40, 1.25, 44}, {0, 0, 33}};
  for (const Case& c : cases) {
    OneStar(320, 240, 0, c.speed);
    field.Draw(display.get());
    EXPECT_DOUBLE_EQ(field.Stars[0].X, 320 + c.moved) << c.speed;
    EXPECT_DOUBLE_EQ(field.Stars[0].Y, 240) << c.speed;
    EXPECT_DOUBLE_EQ(field.Stars[0].Speed, c.after) << c.speed;
  }
}

TEST_F(StarfieldTest, SizeAndColourFromTheDistanceToTheCentre) {
  // Half diagonal of 640 x 480 is 400: a star 400 * ratio pixels right of the centre.
  struct Case {
    int dx;
    int32_t size;
    uint32_t colour;
  } cases[] = {
      {0, 1, 3355443},     // red, green and blue 51
      {40, 1, 3355443},    // 0.1 is the brightness floor
      {120, 2, 10066329},  // ratio 0.3: trunc(0.6 * 16777215)
      {180, 3, 15099493},  // ratio 0.45: red 101, green 102, blue 230
      {200, 3, 16777215},  // 0.5 and beyond: white
      {320, 3, 16777215},
  };
  for (const Case& c : cases) {
    OneStar(320 + c.dx, 240, 90, 0);  // moves straight down by 33/32 over frames; not this one
    screen.dc.pixels.clear();
    field.Draw(display.get());
    EXPECT_EQ(field.Stars[0].Size, c.size) << c.dx;
    std::vector<Pixel> painted = Painted();
    ASSERT_EQ(painted.size(), size_t(c.size * c.size)) << c.dx;
    for (const Pixel& p : painted) EXPECT_EQ(p.colour, c.colour) << c.dx;
  }
}

TEST_F(StarfieldTest, PaintsOutThenPaintsSquaresRowByRow) {
  OneStar(420.7, 240.2, 0, 0, 2);  // ratio 0.25: the new square is 2 x 2 as well
  field.Draw(display.get());
  uint32_t c = static_cast<uint32_t>(2 * 0.25 * 16777215);
  std::vector<Pixel> expected = {
      {420, 240, 0}, {421, 240, 0}, {420, 241, 0}, {421, 241, 0},
      {420, 240, c}, {421, 240, c}, {420, 241, c}, {421, 241, c},
  };
  EXPECT_EQ(screen.dc.pixels, expected);
  EXPECT_EQ(screen.taken, 1);
  EXPECT_EQ(screen.released, 1);

  // A side-3 square covers x .. x + 2 by y .. y + 2, top row first.
  OneStar(600, 240, 0, 0, 3);
  screen.dc.pixels.clear();
  field.Draw(display.get());
  ASSERT_EQ(screen.dc.pixels.size(), 18u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(screen.dc.pixels[i].x, 600 + i % 3);
    EXPECT_EQ(screen.dc.pixels[i].y, 240 + i / 3);
    EXPECT_EQ(screen.dc.pixels[i].colour, 0u);
  }
}

TEST_F(StarfieldTest, RespawnsBeyondTheWidthOnly) {
  // Moving 1.25 pixels: to exactly the width it stays, a hundredth further it starts again.
  OneStar(638.75, 240, 0, 40);
  field.Draw(display.get());
  EXPECT_DOUBLE_EQ(field.Stars[0].X, 640);
  EXPECT_EQ(field.Stars[0].Size, 3);

  OneStar(638.76, 240, 0, 40);
  screen.dc.pixels.clear();
  run.Random = RandomGenerator();
  field.Draw(display.get());
  const Star& s = field.Stars[0];
  EXPECT_EQ(s.Size, 1);
  EXPECT_GE(s.X, 305 - 159);
  EXPECT_LE(s.X, 334 + 159);
  EXPECT_LT(s.Speed, 100);
  // Respawn order: x, y, speed, then angle.
  RandomGenerator replay;
  int d[4];
  for (int& v : d) v = replay.Draw();
  EXPECT_DOUBLE_EQ(s.Speed, d[2] % 100);
  EXPECT_DOUBLE_EQ(s.Angle, d[3] % 360);
  // Its colour still comes from the ratio before the move: (638 - 320) / 400 is white.
  std::vector<Pixel> painted = Painted();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].colour, 16777215u);

  // Above the height, or left of 0, as well.
  OneStar(320, 479.5, 90, 40);
  field.Draw(display.get());
  EXPECT_LT(field.Stars[0].Y, 254 + 120);
  EXPECT_EQ(field.Stars[0].Size, 1);
}

TEST_F(StarfieldTest, RefusedContextRequests1311AndDrawsNothing) {
  ASSERT_EQ(field.Create(640, 480, 100), 1);
  screen.refuse = true;
  field.Draw(display.get());
  EXPECT_EQ(LastExitRequest(), ExitStarfieldNoDC);
  EXPECT_TRUE(screen.dc.pixels.empty());
  EXPECT_EQ(screen.released, 0);
  // Without a screen surface (the display never started) there is nothing to draw on.
  display->PrimarySurface = nullptr;
  field.Draw(display.get());
  field.Draw(nullptr);
}

TEST_F(StarfieldTest, PaletteOnEightBitScreens) {
  display->DisplayDepth = 8;
  ASSERT_EQ(field.Create(640, 480, 5), 1);
  field.Draw(display.get());
  field.Draw(display.get());
  ASSERT_EQ(screen.dc.selections.size(), 4u);
  ASSERT_NE(screen.dc.selections[0], nullptr);
  EXPECT_EQ(screen.dc.selections[0]->count, 256);
  EXPECT_EQ(screen.dc.selections[1], nullptr) << "the previous palette goes back";
  EXPECT_EQ(screen.dc.realized, 2);
  EXPECT_EQ(screen.dc.forced, 0) << "not forced to the background";

  display->DisplayDepth = 24;
  screen.dc.selections.clear();
  field.Draw(display.get());
  EXPECT_TRUE(screen.dc.selections.empty());
}

TEST_F(StarfieldTest, TinyScreensHaveNoSpread) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{3, 3}, {0, 0}, {1, 480}, {640, 2}};
  for (const Size& s : sizes) {
    ASSERT_EQ(field.Create(s.w, s.h, 20), 1);
    for (int frame = 0; frame < 50; ++frame) field.Draw(display.get());
    for (int i = 0; i < field.Count; ++i) {
      EXPECT_TRUE(std::isfinite(field.Stars[i].X));
      EXPECT_TRUE(std::isfinite(field.Stars[i].Y));
    }
  }
}

}  // namespace
