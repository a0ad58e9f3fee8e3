/*
 * Checks drawing through an ImageDC: a test builds small Images, wraps the target in a context,
 * draws, and reads the result straight from the target's pixel memory. Context coordinates count
 * rows from the top while pixel memory starts with the bottom row, so expectations go through
 * Top24 or flip the row by hand. The fixture tests check hand-worked pixels; the table test at the
 * end draws a shared list of cases and compares one chained hash per target setup with a stored
 * value. Tests that use Omnipalette load it themselves, because the fixture resets the imaging
 * globals first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures.h"
#include "imaging/blit.h"
#include "imaging/bmp.h"
#include "imaging/image_dc.h"
#include "imaging/palette.h"
#include "platform/portable/dib_cases.h"

using namespace fixture;

namespace {

struct ImageDCTest : ::testing::Test {
  void SetUp() override { ResetImagingGlobals(); }
};

// Reads a pixel by its screen row: in a picture 5 high, y = 1 is memory row 3.
Bgr Top24(Image& p, int x, int y) { return Get24(p, x, p.Height() - 1 - y); }

TEST_F(ImageDCTest, StretchDIBitsOneToOneCopiesRowsWithTheBottomUpSourceY) {
  Image src, dst;
  src.Create(24, 4, 6);
  dst.Create(24, 5, 5);
  Pattern(src);
  ImageDC dc(&dst);
  // Source rows counted from the bottom: sy = 1, sh = 3 is memory rows 1..3, top-down 2..4.
  int lines = dc.StretchDIBits(1, 1, 3, 3, 1, 1, 3, 3, src.Pixels, src.Info);
  EXPECT_EQ(lines, 3);
  // The topmost of the three source rows, memory row 3, lands on the first destination line, so
  // the source row falls as j grows.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Top24(dst, 1 + i, 1 + j), Get24(src, 1 + i, 3 - j)) << i << "," << j;
  EXPECT_EQ(Top24(dst, 0, 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(Top24(dst, 4, 1), (Bgr{0, 0, 0}));
}

TEST_F(ImageDCTest, StretchDIBitsClipsToBothPictures) {
  Image src, dst;
  src.Create(8, 3, 3);
  dst.Create(8, 4, 4);
  Pattern(src);
  ImageDC dc(&dst);
  dc.StretchDIBits(-1, 2, 3, 3, 0, 0, 3, 3, src.Pixels, src.Info);
  // Only destination columns 0..1 and rows 2..3 exist: source columns 1..2, top rows 0..1.
  EXPECT_EQ(Get8(dst, 0, 1), Get8(src, 1, 2));
  EXPECT_EQ(Get8(dst, 1, 0), Get8(src, 2, 1));
  EXPECT_EQ(Get8(dst, 2, 0), 0);
  // The source rows are 2..5 counted from the bottom, and only row 2 exists. It is the lowest of
  // the four, so it lands on the last destination line, memory row 0.
  dc.StretchDIBits(0, 0, 4, 4, 2, 2, 4, 4, src.Pixels, src.Info);  // source reaches past its corner
  EXPECT_EQ(Get8(dst, 0, 0), Get8(src, 2, 2)) << "only the source's corner pixel exists";
  EXPECT_EQ(dc.StretchDIBits(0, 0, 0, 4, 0, 0, 4, 4, src.Pixels, src.Info), 0);
  EXPECT_EQ(dc.StretchDIBits(9, 9, 4, 4, 0, 0, 4, 4, src.Pixels, src.Info), 0);
}

TEST_F(ImageDCTest, StretchDIBitsStretchesByNearestPixel) {
  Image src, dst;
  src.Create(24, 2, 2);
  dst.Create(24, 4, 4);
  Set24(src, 0, 1, {1, 1, 1});  // top-left on screen
  Set24(src, 1, 1, {2, 2, 2});
  Set24(src, 0, 0, {3, 3, 3});
  Set24(src, 1, 0, {4, 4, 4});
  ImageDC dc(&dst);
  EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, src.Pixels, src.Info), 4);
  // Doubling both sides turns each source pixel into a 2 x 2 block.
  const uint8_t want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Top24(dst, x, y).b, want[y][x]) << x << "," << y;

  Image clipped;  // stretched and cut at the left: the visible columns keep their sources
  clipped.Create(24, 4, 4);
  ImageDC cdc(&clipped);
  cdc.StretchDIBits(-2, 1, 4, 4, 0, 0, 2, 2, src.Pixels, src.Info);
  EXPECT_EQ(Top24(clipped, 0, 1).b, 2);
  EXPECT_EQ(Top24(clipped, 1, 3).b, 4);
  EXPECT_EQ(Top24(clipped, 2, 1).b, 0);
  EXPECT_EQ(cdc.StretchDIBits(-9, 0, 4, 4, 0, 0, 2, 2, src.Pixels, src.Info), 0);
}

TEST_F(ImageDCTest, IndexedSourcesAndTargets) {
  ASSERT_TRUE(LoadOmnipalette());
  Image src8, dst8, dst24;
  src8.Create(8, 3, 1);
  dst8.Create(8, 3, 1);
  dst24.Create(24, 3, 1);
  std::memcpy(src8.Colours, Omnipalette, 1024);
  std::memcpy(dst8.Colours, Omnipalette, 1024);
  const uint8_t idx[3] = {1, 128, 255};
  std::memcpy(src8.Pixels, idx, 3);
  ImageDC d8(&dst8), d24(&dst24);
  d8.StretchDIBits(0, 0, 3, 1, 0, 0, 3, 1, src8.Pixels, src8.Info);
  EXPECT_EQ(0, std::memcmp(dst8.Pixels, idx, 3)) << "same table: indices copy across";
  d24.StretchDIBits(0, 0, 3, 1, 0, 0, 3, 1, src8.Pixels, src8.Info);
  EXPECT_EQ(Get24(dst24, 0, 0), (Bgr{0, 0, 128}));
  EXPECT_EQ(Get24(dst24, 2, 0), (Bgr{255, 255, 255}));

  // A 24-bit picture onto an 8-bit target matches colours, white included.
  Image back;
  back.Create(8, 3, 1);
  std::memcpy(back.Colours, Omnipalette, 1024);
  ImageDC db(&back);
  // The exact match must return 255 for white, although NearestIndex avoids that entry; otherwise
  // the round trip would not give back the three indices.
  db.StretchDIBits(0, 0, 3, 1, 0, 0, 3, 1, dst24.Pixels, dst24.Info);
  EXPECT_EQ(0, std::memcmp(back.Pixels, idx, 3));
}

TEST_F(ImageDCTest, DrawToDCPaintsTheWholePictureForZeroSizes) {
  size_t size = 0;
  const uint8_t* bytes = PlatformBuiltinPicture(&size);
  Image picture;
  ASSERT_TRUE(ReadBmpFromMemory(bytes, size, "102", &picture, BoxReporter()));
  ASSERT_EQ(picture.Width(), 152);
  Image target;
  target.Create(24, 200, 150);
  // A known background shows whether anything outside the picture's area was written.
  std::memset(target.Pixels, 0x5A, target.ByteSize());
  ImageDC dc(&target);
  picture.DrawToDC(&dc, 0, 0, 0, 0, 0, 0, RopSourceCopy);
  // The 24-bit copy serves as the reference for the colours that the drawing should have produced.
  Image converted;
  picture.CopyTo(&converted);
  converted.ConvertTo24();
  int painted = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      Bgr got = Top24(target, x, y);
      if (x < 152 && y < 112) {
        ASSERT_EQ(got, Top24(converted, x, y)) << x << "," << y;
        ++painted;
      } else {
        ASSERT_EQ(got, (Bgr{0x5A, 0x5A, 0x5A})) << x << "," << y;
      }
    }
  EXPECT_EQ(painted, 152 * 112);

  // A part of it, srcY counted from the top.
  Image part;
  part.Create(24, 10, 10);
  ImageDC pdc(&part);
  // The arguments are target (2, 3), size 4 x 5, source (6, 7), so the last pixel drawn is (5, 7),
  // taken from (9, 11).
  converted.DrawToDC(&pdc, 2, 3, 4, 5, 6, 7, RopSourceCopy);
  EXPECT_EQ(Top24(part, 2, 3), Top24(converted, 6, 7));
  EXPECT_EQ(Top24(part, 5, 7), Top24(converted, 9, 11));
}

TEST_F(ImageDCTest, PixelsCaptureAndBitBlt) {
  Image p;
  p.Create(24, 3, 2);
  ImageDC dc(&p);
  // The colour value holds red in its low byte: 0x56 is red, 0x34 green and 0x12 blue.
  dc.SetPixel(2, 0, 0x00123456);
  EXPECT_EQ(Top24(p, 2, 0), (Bgr{0x12, 0x34, 0x56}));
  EXPECT_EQ(dc.GetPixel(2, 0), 0x00123456u);
  EXPECT_EQ(dc.GetPixel(3, 0), 0xFFFFFFFFu);
  dc.SetPixel(-1, 0, 0);

  // Filled with 0xCC so that a zero found later must have been written by the capture. Three
  // 24-bit pixels need 9 bytes, so a stride of 8 is refused and 12 is accepted.
  std::vector<uint8_t> buf(12 * 3, 0xCC);
  EXPECT_FALSE(dc.CaptureTo24(1, 0, 3, 3, buf.data(), 8)) << "a stride shorter than a row";
  ASSERT_TRUE(dc.CaptureTo24(1, 0, 3, 3, buf.data(), 12));
  // Buffer row 0 is the bottom line of the rectangle (top-down row 2: outside, black).
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[2 * 12 + 3 + 0], 0x12) << "top row, second column: pixel (2, 0)";
  EXPECT_EQ(buf[2 * 12 + 3 + 2], 0x56);
  EXPECT_EQ(buf[2 * 12 + 6], 0) << "column 3 is outside";

  Image q;
  q.Create(24, 3, 2);
  ImageDC qdc(&q);
  // Source column 0 falls off the left edge, so the coloured pixel at source column 2 arrives at
  // column 1.
  EXPECT_TRUE(qdc.BitBlt(-1, 0, 3, 1, &dc, 0, 0));
  EXPECT_EQ(Top24(q, 1, 0), (Bgr{0x12, 0x34, 0x56}));
  EXPECT_EQ(Top24(q, 0, 0), (Bgr{0, 0, 0}));
  EXPECT_FALSE(qdc.BitBlt(5, 5, 3, 1, &dc, 0, 0));

  ASSERT_TRUE(LoadOmnipalette());
  Image e;
  e.Create(8, 2, 2);
  std::memcpy(e.Colours, Omnipalette, 1024);
  ImageDC edc(&e);
  edc.SetPixel(0, 0, 0x00FFFFFF);
  EXPECT_EQ(Get8(e, 0, 1), 255) << "an exact colour, even the transparent one";
  EXPECT_EQ(edc.GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(edc.SelectPalette(nullptr, 0), nullptr);
  EXPECT_EQ(edc.RealizePalette(), 0);
}

}  // namespace

// ---------------------------------------------------------------- the stretch table
// Every case of the shared table on 24-bit and 8-bit targets (with a table of their own, and
// with the source's own table), hashed: the pixels must stay what they were.
namespace {

struct TableDigest {
  uint64_t pixels = 0, lines = 0;
};

// Draws every case on a fresh target and chains the results into one digest. The order of the
// cases matters, since each step starts from the digest before it.
TableDigest RunImageDCTable(int targetDepth, bool sourceTable) {
  const std::vector<dibcases::Case> cases = dibcases::Cases({1, 4, 8, 24, 8}, 600, 37, 23);
  const char* dump = std::getenv("VEV_DIB_DUMP");
  // Append mode lets the successive runs with different setups share one dump, whose lines tell
  // which case changed. Without the variable, or if the file can't be opened, the dump is skipped.
  FILE* out = dump ? std::fopen(dump, "a") : nullptr;
  TableDigest d;
  d.pixels = d.lines = 1469598103934665603ull;
  for (size_t n = 0; n < cases.size(); ++n) {
    const dibcases::Case& c = cases[n];
    const dibcases::Picture pic = dibcases::MakePicture(c);
    Image target;
    target.Create(targetDepth, 37, 23);
    if (targetDepth == 8) {
      // The table is seeded from the case, so it is the same on each run; the fourth byte of an
      // entry stays 0.
      dibcases::Lcg r(c.seed ^ 0x5A5A5A5Au);
      for (int i = 0; i < 1024; ++i) target.Colours[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : r.Next());
      // The copy takes 1024 bytes, so it needs a source table of 256 entries; other cases keep the
      // random table.
      if (sourceTable && c.depth == 8 && pic.TableCount() == 256) std::memcpy(target.Colours, pic.Table(), 1024);
    }
    // The hash covers the whole buffer, row padding included, so this uneven background also
    // exposes writes outside the drawn area.
    for (int32_t i = 0; i < target.ByteSize(); ++i) target.Pixels[i] = static_cast<uint8_t>(0xA5 ^ i);
    ImageDC dc(&target);
    const int lines = dc.StretchDIBits(c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, pic.bits.data(), pic.Info());
    const uint64_t h = dibcases::Hash(target.Pixels, static_cast<size_t>(target.ByteSize()));
    d.pixels = dibcases::HashInt(static_cast<int64_t>(h), d.pixels);
    d.lines = dibcases::HashInt(lines, d.lines);
    if (out)
      std::fprintf(out, "imagedc %d %d %zu %016llx %d\n", targetDepth, sourceTable ? 1 : 0, n,
                   static_cast<unsigned long long>(h), lines);
  }
  if (out) std::fclose(out);
  return d;
}

TEST(ImageDCStretchTable, PixelsOfEveryCaseStayTheSame) {
  struct Config {
    int depth;
    bool sourceTable;
    uint64_t pixels;
  } configs[] = {
      {24, false, 0xdbe1fe6f6afa8efaull}, {8, false, 0xef8db56ee4f49d95ull}, {8, true, 0xbd07fd1bfe904e7cull}};
  // Only the pixel digest is compared; the digest of returned line counts is printed beside it.
  for (const Config& c : configs) {
    TableDigest d = RunImageDCTable(c.depth, c.sourceTable);
    std::printf("imagedc depth %d sourceTable %d pixels %016llx lines %016llx\n", c.depth, c.sourceTable ? 1 : 0,
                static_cast<unsigned long long>(d.pixels), static_cast<unsigned long long>(d.lines));
    EXPECT_EQ(d.pixels, c.pixels) << c.depth << " " << c.sourceTable;
  }
}

}  // namespace
