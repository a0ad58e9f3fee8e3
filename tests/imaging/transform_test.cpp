#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "imaging/palette.h"
#include "imaging/transform.h"
#include "platform/headless/headless.h"

using namespace fixture;

namespace {

// Globals and recorded message boxes outlive a test, so both are cleared first;
// HeadlessLastMessageBox then reports only what the running test raised.
struct TransformTest : ::testing::Test {
  void SetUp() override {
    ResetImagingGlobals();
    HeadlessResetMessageBoxes();
  }
};

// One row whose pixel x holds the value x + 1 (8 bits) or (x + 1, 0, 0) (24 bits).
Image* Ramp(int depth, int w, int h) {
  // The caller owns the picture, so the tests wrap it in a unique_ptr.
  Image* p = new Image();
  p->Create(depth, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = At(*p, x, y);
      q[0] = static_cast<uint8_t>(x + 1);
      // Rows are marked in the second byte, which only 24 bits have, so 8 bit pictures prove the
      // choice of columns but not of rows.
      if (depth == 24) q[1] = static_cast<uint8_t>(y + 1);
    }
  return p;
}

// The source index is (x + 1) * w / nw rounded up, less one, so a shrink keeps the last column of
// each share. From 5 columns to 2, x = 0 gives (5 + 1) / 2 - 1 = 2 and x = 1 gives (10 + 1) / 2 -
// 1 = 4. Rows follow the same rule.
TEST_F(TransformTest, ScaleColumnsAndRowsFromTheAccumulators) {
  struct Case {
    int w, h, nw, nh;
    std::vector<int> cols, rows;
  } cases[] = {
      {3, 1, 5, 1, {0, 1, 1, 2, 2}, {0}},
      {5, 1, 2, 1, {2, 4}, {0}},
      {1, 4, 1, 2, {0}, {1, 3}},
      {2, 3, 4, 7, {0, 0, 1, 1}, {0, 0, 1, 1, 2, 2, 2}},
      {4, 1, 6, 2, {0, 1, 1, 2, 3, 3}, {0, 0}},  // rows without padding: nothing read past the end
  };
  for (int depth : {8, 24}) {
    for (const Case& c : cases) {
      std::unique_ptr<Image> p(Ramp(depth, c.w, c.h));
      p->ScaleTo(c.nw, c.nh);
      ASSERT_EQ(p->Width(), c.nw);
      ASSERT_EQ(p->Height(), c.nh);
      for (int r = 0; r < c.nh; ++r)
        for (int x = 0; x < c.nw; ++x) {
          EXPECT_EQ(At(*p, x, r)[0], c.cols[x] + 1) << depth << " bits " << c.w << "->" << c.nw << " col " << x;
          if (depth == 24) {
            EXPECT_EQ(At(*p, x, r)[1], c.rows[r] + 1) << c.h << "->" << c.nh << " row " << r;
          }
        }
      // Closed form of the same rule.
      for (int x = 0; x < c.nw; ++x) EXPECT_EQ(c.cols[x], ((x + 1) * c.w + c.nw - 1) / c.nw - 1);
    }
  }
}

TEST_F(TransformTest, ScaleUpdatesHeadersAndReleasesTurns) {
  Image p;
  p.Create(24, 4, 4);
  p.Turns[2] = std::make_unique<Image>();
  p.Turns[2]->Create(24, 1, 1);
  p.ScaleTo(4, 4);
  EXPECT_NE(p.Turns[2], nullptr) << "same size: untouched";
  p.ScaleTo(1, 3);
  EXPECT_EQ(p.Turns[2], nullptr);
  EXPECT_EQ(p.RowStride(-1), 4);
  EXPECT_EQ(p.Info->biSizeImage, 12u);
  EXPECT_EQ(+p.FileHeader->bfSize, 66u);
  EXPECT_EQ(+p.FileHeader->bfOffBits, 54u);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(At(p, 0, r)[3], 0) << "padding byte";

  Image q;
  q.Create(8, 3, 3);
  q.Colours[4 * 5] = 77;
  q.KeepWidth = 1;
  q.ScaleTo(6, 2);
  EXPECT_EQ(q.Colours[4 * 5], 77);
  EXPECT_EQ(q.KeepWidth, 1);
  EXPECT_EQ(+q.FileHeader->bfSize, 8u * 2 + 1024 + 54);
  EXPECT_EQ(+q.FileHeader->bfOffBits, 1078u);
}

TEST_F(TransformTest, ScaleRefusesOtherDepths) {
  Image p;
  p.Create(4, 3, 3);
  EXPECT_EQ(p.ScaleTo(6, 6).Code, ReasonCode::ScaleDepth);
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0) << "the caller shows the reason";
  Image q;
  q.Create(24, 3, 3);
  q.ScaleTo(-1, 5);
  q.ScaleTo(ImageMaxSide + 1, 5);
  EXPECT_EQ(q.Width(), 3);
}

// The side is twice the truncated root of (w * w + h * h) div 4, hence always even. For 3 by 4, 25
// div 4 = 6, the root truncates to 2 and the side is 4; for 1 by 1 it falls to 0. In the last case
// the sum of squares is 2^31, one more than a signed 32 bit integer holds.
TEST(Diagonal, SideOfTheTurningCanvas) {
  struct Case {
    int w, h, side;
  } cases[] = {{3, 4, 4}, {100, 100, 140}, {10, 0, 10}, {0, 0, 0}, {10, 4, 10}, {1, 1, 0}, {32768, 32768, 46340}};
  for (const Case& c : cases) EXPECT_EQ(DiagonalSide(c.w, c.h), c.side) << c.w << "x" << c.h;
}

TEST(Turning, TablesAreTruncatedSixteenSixteen) {
  // The written-out tables are the formula, entry by entry.
  for (int i = 0; i < 360; ++i) {
    EXPECT_EQ(SinTable[i], static_cast<int32_t>(std::sin(i * 0.0174532925) * 65536.0)) << i;
    EXPECT_EQ(CosTable[i], static_cast<int32_t>(std::cos(i * 0.0174532925) * 65536.0)) << i;
  }
  EXPECT_EQ(SinTable[0], 0);
  EXPECT_EQ(CosTable[0], 65536);
  EXPECT_EQ(SinTable[90], 65536);
  EXPECT_EQ(SinTable[1], 1143);
  EXPECT_EQ(SinTable[30], static_cast<int32_t>(std::sin(30 * 0.0174532925) * 65536));
  EXPECT_EQ(CosTable[180], -65536);
  EXPECT_EQ(CosTable[60], 32768) << "truncated, not rounded";
  EXPECT_LT(SinTable[270], 0);
}

// The per-pixel formula, multiplying for every pixel.
std::vector<uint8_t> RotateByFormula(const Image& canvas, int a) {
  // The canvas must be square, because s serves as both width and height.
  const int s = canvas.Width(), half = s / 2, B = canvas.BitsPerPixel() / 8, stride = canvas.RowStride(-1);
  std::vector<uint8_t> out(static_cast<size_t>(stride) * s, 255);
  for (int r = 0; r < s; ++r)
    for (int c = 0; c < s; ++c) {
      // Works backwards: for each target pixel it finds the source pixel, so no target is left
      // out. The offsets are 64 bits wide, which keeps the products with 16.16 factors from
      // overflowing.
      int64_t dx = c - half, dy = r - half;
      int64_t sx = ((dx * CosTable[a] - dy * SinTable[a] + 32768) >> 16) + half;
      int64_t sy = ((dy * CosTable[a] + dx * SinTable[a] + 32768) >> 16) + half;
      // A source outside the canvas leaves the target at its initial 255, white.
      if (sx < 0 || sx >= s || sy < 0 || sy >= s) continue;
      for (int k = 0; k < B; ++k)
        out[static_cast<size_t>(r) * stride + c * B + k] = canvas.Pixels[sy * stride + sx * B + k];
    }
  // Padding of a created picture is white too (every byte set to 255), then overwritten.
  return out;
}

TEST_F(TransformTest, RotateSteppingEqualsThePerPixelFormula) {
  struct Case {
    int depth, w, h, keep;
  } cases[] = {{24, 13, 7, 0}, {8, 9, 9, 1}, {24, 20, 5, 1}, {8, 6, 11, 0}, {24, 1, 1, 0}};
  for (const Case& c : cases) {
    for (int a : {0, 1, 22, 45, 89, 90, 133, 180, 247, 270, 359}) {
      std::unique_ptr<Image> p(Ramp(c.depth, c.w, c.h));
      Pattern(*p);
      p->KeepWidth = c.keep;
      const int s = c.keep ? c.w : DiagonalSide(c.w, c.h);
      Image canvas;
      ASSERT_TRUE(canvas.Create(c.depth, s, s));
      std::memset(canvas.Pixels, 255, canvas.ByteSize());
      if (s >= c.w && s >= c.h)
        p->PasteInto(&canvas, (s - c.w) / 2, (s - c.h) / 2);
      else
        continue;
      std::vector<uint8_t> want = RotateByFormula(canvas, a);
      p->Rotate(a);
      ASSERT_EQ(p->Width(), s);
      ASSERT_EQ(p->Height(), s);
      const int B = c.depth / 8;
      for (int r = 0; r < s; ++r)
        ASSERT_EQ(0, std::memcmp(At(*p, 0, r), &want[static_cast<size_t>(r) * p->RowStride(-1)], s * B))
            << c.depth << " bits " << c.w << "x" << c.h << " by " << a << ", row " << r;
    }
  }
}

// Random pictures, sizes and angles of both depths, square ones turned straight from their own
// pixels among them: every byte of every row, padding included, is the formula's.
TEST_F(TransformTest, RotateEqualsThePerPixelFormulaOnRandomPictures) {
  uint32_t seed = 99;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % n);
  };
  for (int round = 0; round < 300; ++round) {
    const int depth = next(2) ? 8 : 24, keep = next(2);
    const int w = 1 + next(48), h = keep && next(2) ? w : 1 + next(48);
    const int a = next(360);
    Image p;
    ASSERT_TRUE(p.Create(depth, w, h));
    for (int i = 0; i < p.ByteSize(); ++i) p.Pixels[i] = uint8_t(next(3) ? next(256) : 255);
    p.KeepWidth = keep;
    const int s = keep ? w : DiagonalSide(w, h);
    if (s < w || s < h) continue;
    Image canvas;
    ASSERT_TRUE(canvas.Create(depth, s, s));
    std::memset(canvas.Pixels, 255, canvas.ByteSize());
    p.PasteInto(&canvas, (s - w) / 2, (s - h) / 2);
    const std::vector<uint8_t> want = RotateByFormula(canvas, a);
    p.Rotate(a);
    ASSERT_EQ(p.Width(), s);
    ASSERT_EQ(size_t(p.ByteSize()), want.size());
    ASSERT_EQ(0, std::memcmp(p.Pixels, want.data(), want.size()))
        << depth << " bits " << w << "x" << h << " keep " << keep << " by " << a;
  }
}

TEST_F(TransformTest, RotateZeroCentresOnAWhiteSquare) {
  std::unique_ptr<Image> p(Ramp(24, 10, 4));
  Pattern(*p);
  Image before;
  p->CopyTo(&before);
  p->Name = new char[3]{'r', 'o', 0};
  p->FrameIndex = 4;
  p->KeyTolerance = 2;
  p->Turns[1] = std::make_unique<Image>();
  p->Rotate(0);
  ASSERT_EQ(p->Width(), 10);
  ASSERT_EQ(p->Height(), 10);
  for (int r = 0; r < 10; ++r)
    for (int x = 0; x < 10; ++x) {
      if (r >= 3 && r <= 6) {
        EXPECT_EQ(Get24(*p, x, r), Get24(before, x, r - 3)) << x << "," << r;
      } else {
        EXPECT_EQ(Get24(*p, x, r), (Bgr{255, 255, 255})) << x << "," << r;
      }
    }
  EXPECT_STREQ(p->Name, "ro");
  EXPECT_EQ(p->FrameIndex, 4);
  EXPECT_EQ(p->KeyTolerance, 2);
  EXPECT_EQ(p->Turns[1], nullptr);
  EXPECT_EQ(p->Info->biSizeImage, 320u);
}

TEST_F(TransformTest, RotateAnglesWrap) {
  auto turned = [](int degrees) {
    Image* p = Ramp(24, 7, 5);
    Pattern(*p);
    p->Rotate(degrees);
    return std::unique_ptr<Image>(p);
  };
  auto same = [](Image& a, Image& b) {
    return a.ByteSize() == b.ByteSize() && std::memcmp(a.Pixels, b.Pixels, a.ByteSize()) == 0;
  };
  // The temporary pictures live until the end of the full expression, so both are valid during the
  // comparison.
  EXPECT_TRUE(same(*turned(360), *turned(0)));
  EXPECT_TRUE(same(*turned(-90), *turned(270)));
  EXPECT_TRUE(same(*turned(725), *turned(5)));
  // Guards the checks above: they would also pass if Rotate ignored its angle.
  EXPECT_FALSE(same(*turned(90), *turned(270)));
}

TEST_F(TransformTest, RotateNinetyTurnsClockwiseOnScreen) {
  // Left half blue, right half red; 90 degrees clockwise puts red below blue on screen.
  Image p;
  p.Create(24, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Set24(p, x, y, x < 4 ? Bgr{255, 0, 0} : Bgr{0, 0, 255});
  // Keeps the side at 8; DiagonalSide would give 10 and shift the coordinates checked below.
  p.KeepWidth = 1;
  p.Rotate(90);
  // Memory row 1 is near the bottom of the screen, row 6 near the top.
  EXPECT_EQ(Get24(p, 4, 1), (Bgr{0, 0, 255}));
  // With half = 4, row 6 has dy = 2, so its source column is 4 - 2 = 2, in the blue half. Row 1
  // has dy = -3 and reads column 7, which is red.
  EXPECT_EQ(Get24(p, 4, 6), (Bgr{255, 0, 0}));
}

TEST_F(TransformTest, RotateEightBitTakesTheOmnipalette) {
  Image p;
  p.Create(8, 4, 4);
  p.Rotate(30);
  ASSERT_TRUE(LoadOmnipalette());
  EXPECT_EQ(0, std::memcmp(p.Colours, Omnipalette, 1024));
}

TEST_F(TransformTest, RotateKeepWidthOnATallPictureDropsWhatFallsOutside) {
  std::unique_ptr<Image> p(Ramp(8, 3, 9));
  // Column 1 holds 10 plus its row, so a surviving value tells which row it came from.
  for (int y = 0; y < 9; ++y) Set8(*p, 1, y, static_cast<uint8_t>(10 + y));
  p->KeepWidth = 1;
  p->Rotate(0);
  ASSERT_EQ(p->Width(), 3);
  ASSERT_EQ(p->Height(), 3);
  // (3 - 9) div 2 = -3: memory rows 3..5 of the picture land on the canvas.
  EXPECT_EQ(Get8(*p, 1, 0), 13);
  EXPECT_EQ(Get8(*p, 1, 2), 15);
}

// Truncation can make the side smaller than the width even without KeepWidth, so one of the three
// columns cannot fit.
TEST_F(TransformTest, RotateOfAWidePictureOnASmallerDiagonal) {
  std::unique_ptr<Image> p(Ramp(24, 3, 1));  // side 2 x trunc(sqrt(10 div 4)) = 2
  p->Rotate(0);
  EXPECT_EQ(p->Width(), 2);
}

TEST(Mirror, RowsAndColumns) {
  Image p;
  p.Create(24, 5, 1);
  for (int x = 0; x < 5; ++x) Set24(p, x, 0, {static_cast<uint8_t>(x), static_cast<uint8_t>(10 + x), 0});
  p.Pixels[15] = 0xEE;  // padding stays
  p.MirrorLeftRight();
  for (int x = 0; x < 5; ++x)
    EXPECT_EQ(Get24(p, x, 0), (Bgr{static_cast<uint8_t>(4 - x), static_cast<uint8_t>(14 - x), 0}));
  EXPECT_EQ(p.Pixels[15], 0xEE);

  Image q;
  q.Create(8, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Set8(q, x, y, static_cast<uint8_t>(1 + x + 10 * y));
  q.MirrorLeftRight();
  EXPECT_EQ(Get8(q, 0, 0), 4);
  EXPECT_EQ(Get8(q, 3, 0), 1);
  q.MirrorTopBottom();
  EXPECT_EQ(Get8(q, 0, 0), 24);
  EXPECT_EQ(Get8(q, 0, 1), 14) << "the middle of three rows stays";
  EXPECT_EQ(Get8(q, 0, 2), 4);
}

}  // namespace
