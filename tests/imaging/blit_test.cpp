/*
 * Checks the blit on pictures of a few pixels whose results can be worked out by hand, one group
 * of codes or one clipping rule at a time. Each test fills a source and a destination, blits a
 * rectangle and compares single pixels or whole buffers. Rectangles count rows from the top while
 * memory starts with the bottom row, so the small helpers turn one into the other. The fixture
 * resets the imaging globals and the recorded message boxes before each test, since both outlive a
 * single test.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "imaging/blit.h"
#include "platform/headless/headless.h"

using namespace fixture;

namespace {

struct BlitTest : ::testing::Test {
  void SetUp() override {
    ResetImagingGlobals();
    HeadlessResetMessageBoxes();
  }
};

// Top-down row y of a picture is memory row height - 1 - y.
uint8_t Top8(Image& p, int x, int y) { return Get8(p, x, p.Height() - 1 - y); }
Bgr Top24(Image& p, int x, int y) { return Get24(p, x, p.Height() - 1 - y); }
void SetTop24(Image& p, int x, int y, Bgr c) { Set24(p, x, p.Height() - 1 - y, c); }

TEST_F(BlitTest, CopyUsesTopDownRows) {
  Image src, dst;
  src.Create(8, 6, 4);
  dst.Create(8, 6, 4);
  Pattern(src);
  // Top rows 0 and 1 of a picture four rows high are memory rows 3 and 2, which is why memory rows
  // 0 and 1 must stay blank.
  dst.Blit(&src, 0, 0, 4, 2, 0, 0, BlitCopy);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Get8(dst, x, y), 0) << "memory rows 0 and 1 stay blank";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Top8(dst, x, y), Top8(src, x, y));
  EXPECT_EQ(Top8(dst, 4, 0), 0);

  Image d24, s24;
  d24.Create(24, 5, 5);
  s24.Create(24, 3, 3);
  Pattern(s24);
  d24.Blit(&s24, 1, 2, 3, 4, 1, 0, BlitCopy);  // 2 x 2 from source column 1, top row 0
  EXPECT_EQ(Top24(d24, 1, 2), Top24(s24, 1, 0));
  EXPECT_EQ(Top24(d24, 2, 3), Top24(s24, 2, 1));
  EXPECT_EQ(Top24(d24, 3, 2), (Bgr{0, 0, 0}));
}

TEST_F(BlitTest, CopyOntoItselfOverlapping) {
  Image p;
  p.Create(8, 6, 3);
  Pattern(p);
  Image before;
  p.CopyTo(&before);
  // Four pixels move one column right within their own row. A plain forward byte copy would repeat
  // the first pixel, so the check compares with a copy taken beforehand.
  p.Blit(&p, 1, 0, 5, 2, 0, 0, BlitCopy);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Top8(p, 1 + x, 0), Top8(before, x, 0)) << x;
}

TEST_F(BlitTest, TransparentCopySkipsWhite) {
  Image src, dst;
  src.Create(8, 3, 2);
  dst.Create(8, 3, 2);
  const uint8_t s[3] = {255, 254, 7}, d[3] = {1, 2, 3};
  // Memory row 1 is the top line of a picture two rows high, the only line the clamped rectangle
  // covers.
  std::memcpy(At(src, 0, 1), s, 3);
  std::memcpy(At(dst, 0, 1), d, 3);
  dst.Blit(&src, 0, 0, 3, 2, 0, 0, BlitTransparent);
  // x1 = 3 is clamped to width - 1 = 2: the last column is never drawn.
  EXPECT_EQ(Get8(dst, 0, 1), 1);
  EXPECT_EQ(Get8(dst, 1, 1), 254);
  EXPECT_EQ(Get8(dst, 2, 1), 3);

  Image one, target;  // a single row: y1 is clamped to 0, nothing is drawn
  one.Create(8, 3, 1);
  target.Create(8, 3, 1);
  one.Pixels[0] = 5;
  target.Blit(&one, 0, 0, 3, 1, 0, 0, BlitCopy);
  EXPECT_EQ(target.Pixels[0], 0);

  Image s24, d24;
  s24.Create(24, 3, 2);
  d24.Create(24, 3, 2);
  // One byte short of white is still opaque, so this pixel must be copied.
  SetTop24(s24, 0, 0, {255, 255, 254});
  SetTop24(s24, 1, 0, {255, 255, 255});
  SetTop24(d24, 1, 0, {9, 9, 9});
  d24.Blit(&s24, 0, 0, 3, 2, 0, 0, BlitTransparent);
  EXPECT_EQ(Top24(d24, 0, 0), (Bgr{255, 255, 254}));
  EXPECT_EQ(Top24(d24, 1, 0), (Bgr{9, 9, 9}));
}

TEST_F(BlitTest, SmoothingCopies) {
  Image src, dst;
  src.Create(24, 4, 2);
  dst.Create(24, 4, 2);
  SetTop24(src, 0, 0, {100, 100, 100});
  SetTop24(src, 1, 0, {201, 101, 0});
  SetTop24(src, 2, 0, {250, 249, 248});
  SetTop24(src, 3, 0, {10, 10, 10});
  SetTop24(dst, 1, 0, {7, 7, 7});
  SetTop24(dst, 2, 0, {8, 8, 8});
  Image smooth;
  // Copied before the first blit, so that both smoothing codes start from the same destination.
  dst.CopyTo(&smooth);
  dst.Blit(&src, 0, 0, 4, 1, 0, 0, BlitSmoothKeyed);
  // Each byte is the halved sum with the right neighbour, rounded down: 100 and 201 give 150, 100
  // and 101 give 100, 100 and 0 give 50.
  EXPECT_EQ(Top24(dst, 0, 0), (Bgr{150, 100, 50}));
  EXPECT_EQ(Top24(dst, 1, 0), (Bgr{7, 7, 7})) << "its neighbour is near-white";
  EXPECT_EQ(Top24(dst, 2, 0), (Bgr{8, 8, 8})) << "last column of the clamped rectangle";
  smooth.Blit(&src, 0, 0, 4, 1, 0, 0, BlitSmooth);
  // Without the key the near-white neighbour is mixed in: 201 and 250 give 225, 101 and 249 give
  // 175, 0 and 248 give 124.
  EXPECT_EQ(Top24(smooth, 1, 0), (Bgr{225, 175, 124}));
  EXPECT_EQ(Top24(smooth, 2, 0), (Bgr{8, 8, 8}));

  Image narrow;
  narrow.Create(24, 4, 2);
  narrow.Blit(&src, 0, 0, 1, 1, 0, 0, BlitSmooth);
  EXPECT_EQ(Top24(narrow, 0, 0), (Bgr{0, 0, 0})) << "one column wide writes nothing";
}

TEST_F(BlitTest, ClampingStopsOnePixelShortAndKeepsTheSourceOrigin) {
  Image src, dst;
  src.Create(8, 10, 3);
  dst.Create(8, 5, 3);
  Pattern(src);
  // The clamps turn x from -3 to 9 into 0 to 4, while the source column stays 4, so source columns
  // 4 to 7 land in columns 0 to 3.
  dst.Blit(&src, -3, 0, 9, 2, 4, 0, BlitCopy);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Top8(dst, x, 0), Top8(src, 4 + x, 0)) << x;
  EXPECT_EQ(Top8(dst, 4, 0), 0) << "the destination's last column";
  EXPECT_EQ(Top8(dst, 0, 2), 0) << "the rows stop at y1";

  Image untouched;
  dst.CopyTo(&untouched);
  // Here x1 is clamped to 4, left of x0 = 7; in the next call y1 is clamped to 2, above y0 = 5.
  // Both rectangles are empty.
  dst.Blit(&src, 7, 0, 12, 2, 0, 0, BlitCopy);
  dst.Blit(&src, 0, 5, 3, 9, 0, 0, BlitCopy);
  dst.Blit(&src, 0, 0, 2, 2, 20, 0, BlitCopy);  // a source origin outside the source
  dst.Blit(&src, 0, 0, 2, 2, -1, 0, BlitCopy);
  EXPECT_EQ(0, std::memcmp(dst.Pixels, untouched.Pixels, dst.ByteSize()));
}

TEST_F(BlitTest, CaptureUnderTakesTheDestinationUnderVisiblePixels) {
  Image sprite, dst;
  sprite.Create(8, 4, 2);
  dst.Create(8, 5, 2);
  const uint8_t s[4] = {255, 7, 7, 255}, d[4] = {1, 2, 7, 4};
  std::memcpy(At(sprite, 0, 1), s, 4);
  std::memcpy(At(dst, 0, 1), d, 4);
  std::memset(At(sprite, 0, 0), 9, 4);  // a row outside the rectangle, unchanged
  Image before;
  dst.CopyTo(&before);
  // This code works the other way round: the picture passed as the source receives the pixels.
  dst.Blit(&sprite, 0, 0, 4, 1, 0, 0, BlitCaptureUnder);
  // Keyed sprite pixels stay 255. The second takes the 2 beneath it, and the third, where sprite
  // and destination are both 7, becomes 255 because drawing it would change nothing.
  const uint8_t want[4] = {255, 2, 255, 255};
  EXPECT_EQ(0, std::memcmp(At(sprite, 0, 1), want, 4));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Get8(sprite, x, 0), 255) << "unchanged pixels become transparent";
  EXPECT_EQ(0, std::memcmp(dst.Pixels, before.Pixels, dst.ByteSize())) << "the destination is not changed";

  Image s24, d24;
  s24.Create(24, 2, 1);
  // One column and one row larger than the sprite, so that clamping leaves the full 2 by 1
  // rectangle.
  d24.Create(24, 3, 2);
  Set24(s24, 0, 0, {1, 2, 3});
  Set24(s24, 1, 0, {255, 255, 255});
  SetTop24(d24, 0, 0, {40, 50, 60});
  SetTop24(d24, 1, 0, {70, 80, 90});
  d24.Blit(&s24, 0, 0, 2, 1, 0, 0, BlitCaptureUnder);
  EXPECT_EQ(Get24(s24, 0, 0), (Bgr{40, 50, 60}));
  EXPECT_EQ(Get24(s24, 1, 0), (Bgr{255, 255, 255}));
}

TEST_F(BlitTest, ColourStampThroughTheSourceMask) {
  struct Case {
    int32_t code;
    // The code's high byte goes to the first byte of the pixel and its low byte to the last, so
    // 255 sets the third. Code 0 is a valid colour, black.
    Bgr colour;
  } cases[] = {{255, {0, 0, 255}}, {65280, {0, 255, 0}}, {0x00123456, {0x12, 0x34, 0x56}}, {0, {0, 0, 0}}};
  for (const Case& c : cases) {
    Image src, dst;
    src.Create(24, 3, 2);
    dst.Create(24, 3, 2);
    // Only the first byte decides: 254 lets the stamp through although the other two are white.
    SetTop24(src, 0, 0, {254, 255, 255});
    SetTop24(src, 1, 0, {255, 0, 0});  // first byte 255: masked out
    SetTop24(dst, 1, 0, {5, 5, 5});
    SetTop24(dst, 0, 0, {9, 9, 9});
    dst.Blit(&src, 0, 0, 3, 1, 0, 0, c.code);  // clamped to x1 = 2: columns 0 and 1
    EXPECT_EQ(Top24(dst, 0, 0), c.colour) << c.code;
    EXPECT_EQ(Top24(dst, 1, 0), (Bgr{5, 5, 5})) << c.code;
  }
}

TEST_F(BlitTest, EightBitTableRefusesOtherCodes) {
  for (int32_t code : {-3, -4, 255, 0}) {
    HeadlessResetMessageBoxes();
    Image src, dst;
    src.Create(8, 3, 3);
    dst.Create(8, 3, 3);
    Pattern(src);
    // The refusal comes back as a reason in the return value, and no destination byte may change.
    EXPECT_EQ(dst.Blit(&src, 0, 0, 3, 3, 0, 0, code).Code, ReasonCode::BlitCode8Bit) << code;
    for (int i = 0; i < dst.ByteSize(); ++i) ASSERT_EQ(dst.Pixels[i], 0) << code;
    // A rectangle that is empty after clamping draws nothing and reports nothing.
    EXPECT_FALSE(dst.Blit(&src, 2, 0, 5, 3, 0, 0, code)) << code;  // x1 clamps to 2
    // y0 equals y1, so no row is left. Emptiness has to be decided before the code is judged, or
    // these calls would return a reason.
    EXPECT_FALSE(dst.Blit(&src, 0, 1, 3, 1, 0, 0, code)) << code;
    EXPECT_EQ(HeadlessMessageBoxCount(), 0) << "the caller shows the reason";
  }
  Image a, b;
  a.Create(8, 2, 2);
  b.Create(24, 2, 2);
  b.Blit(&a, 0, 0, 2, 2, 0, 0, BlitCopy);  // depths differ: nothing
  b.Blit(nullptr, 0, 0, 2, 2, 0, 0, BlitCopy);
  EXPECT_EQ(b.Pixels[0], 0);
}

}  // namespace
