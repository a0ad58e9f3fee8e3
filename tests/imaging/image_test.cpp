/*
 * Checks the Image class on its own: header layout, copying, pasting, depth conversion, colour
 * keying, filling, opaque extents, empty pictures and large pixel buffers. Tests build a picture
 * with Create, write pixels by column and memory row (row 0 is the bottom line), run one operation
 * and read the memory back. White, or index 255 in 8-bit pictures, stands for transparent, which
 * is why several tests check that ordinary colours don't turn into it. The tests that load
 * Omnipalette run on the ImagingTest fixture, which resets the imaging globals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/transform.h"

using namespace fixture;

namespace {

// Resets on both sides, so a palette loaded here does not carry over into the plain tests of the
// same process.
struct ImagingTest : ::testing::Test {
  void SetUp() override { ResetImagingGlobals(); }
  void TearDown() override { ResetImagingGlobals(); }
};

TEST(ImageStride, ByDepthAndWidth) {
  // Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8, and 2
  // pixels of 24 bits need 6 and take 8.
  struct Case {
    int depth, width, stride;
  } cases[] = {{24, 1, 4}, {24, 2, 8}, {24, 4, 12}, {8, 5, 8}, {1, 33, 8}, {4, 3, 4}, {8, 0, 0}, {24, 0, 0}};
  for (const Case& c : cases) {
    Image p;
    ASSERT_TRUE(p.Create(c.depth, c.width, 2));
    // A width of -1 asks for the stride of the picture's own width.
    EXPECT_EQ(p.RowStride(-1), c.stride) << c.depth << " bits, width " << c.width;
    EXPECT_EQ(p.ByteSize(), 2 * c.stride);
  }
  Image p;
  p.Create(24, 3, 1);
  EXPECT_EQ(p.RowStride(5), 16) << "a given width, at the picture's depth";
}

TEST(ImageBasics, EmptyAndNullPicturesAnswerZero) {
  Image p;
  EXPECT_EQ(p.Width(), 0);
  EXPECT_EQ(p.Height(), 0);
  EXPECT_EQ(p.BitsPerPixel(), 0);
  EXPECT_EQ(p.RowStride(-1), 0);
  EXPECT_EQ(p.ByteSize(), 0);
  EXPECT_EQ(p.First, nullptr);
  EXPECT_EQ(ImageWidth(nullptr), 0);
  EXPECT_EQ(ImageHeight(nullptr), 0);
  EXPECT_EQ(ImageBitsPerPixel(nullptr), 0);
}

TEST(ImageCreate, HeadersFollowTheLayout) {
  Image p;
  ASSERT_TRUE(p.Create(8, 3, 2));
  EXPECT_EQ(p.FileHeader->bfType, 0x4D42);
  // A count of 0 stands for the full table at 8 bits, so ColourCount still answers 256.
  EXPECT_EQ(p.Info->biClrUsed, 0u);
  EXPECT_EQ(p.ColourCount(), 256);
  EXPECT_EQ(p.Info->biSizeImage, 8u);
  // File header 14, info header 40, table 1024 and two rows of 4 bytes make 1086; without the rows
  // it is the pixel offset, 1078. The unary plus passes a copy of the value, because the macro
  // takes references and this field sits unaligned in the packed header.
  EXPECT_EQ(+p.FileHeader->bfSize, 1086u);
  EXPECT_EQ(+p.FileHeader->bfOffBits, 1078u);
  EXPECT_EQ(p.Colours, reinterpret_cast<uint8_t*>(p.Info) + 40);
  EXPECT_EQ(p.First, &p);
  EXPECT_EQ(p.Info->biSize, 40u);
  EXPECT_EQ(p.Info->biPlanes, 1);

  Image q;
  ASSERT_TRUE(q.Create(24, 3, 2));
  EXPECT_EQ(q.Info->biSizeImage, 24u);
  // Two rows of 9 bytes padded to 12 give 24, and 54 bytes of headers come before them, as there
  // is no table.
  EXPECT_EQ(+q.FileHeader->bfSize, 78u);
  EXPECT_EQ(+q.FileHeader->bfOffBits, 54u);
  EXPECT_EQ(q.Colours, nullptr);

  Image r;
  ASSERT_TRUE(r.Create(4, 3, 1));
  EXPECT_EQ(r.Info->biClrUsed, 16u);
}

TEST(ImageCreate, RefusesBadSizesAndStaysEmpty) {
  Image p;
  p.Create(24, 2, 2);
  // A refused Create also drops the contents the picture had before.
  EXPECT_FALSE(p.Create(24, -1, 2));
  EXPECT_EQ(p.Info, nullptr);
  EXPECT_FALSE(p.Create(24, ImageMaxSide + 1, 1));
  EXPECT_FALSE(p.Create(24, 20000, 20000)) << "1.2 GB of pixels is beyond the bound";
  EXPECT_FALSE(p.Create(16, 2, 2));
  // Zero sides are valid, unlike negative ones, and give a picture with headers but no pixels.
  EXPECT_TRUE(p.Create(24, 0, 0));
}

TEST(ImageCopy, CopiesEverythingButTurns) {
  Image src;
  src.Create(8, 5, 3);
  Pattern(src);
  src.Colours[4 * 7 + 2] = 99;
  src.Name = new char[4]{'a', 'b', 'c', 0};
  Image other;
  // The copy takes over the Next pointer itself, not a copy of the picture behind it. Since other
  // lives on the stack, deleting the copy must not delete what Next points to.
  src.Next = &other;
  src.FrameIndex = 2;
  src.FrameCount = 5;
  src.KeyColour[1] = 40;
  src.KeyTolerance = 3;
  src.KeepWidth = 1;
  for (std::unique_ptr<Image>& t : src.Turns) {
    t = std::make_unique<Image>();
    t->Create(24, 1, 1);
  }
  // Made on the heap so that it can be destroyed while the source is still alive and can be
  // checked afterwards.
  Image* copy = new Image();
  ASSERT_TRUE(src.CopyTo(copy));
  EXPECT_STREQ(copy->Name, "abc");
  EXPECT_NE(copy->Name, src.Name);
  EXPECT_EQ(copy->Next, &other);
  EXPECT_EQ(copy->First, &src);
  EXPECT_EQ(copy->FrameIndex, 2);
  EXPECT_EQ(copy->FrameCount, 5);
  EXPECT_EQ(copy->KeyColour[1], 40);
  EXPECT_EQ(copy->KeyTolerance, 3);
  EXPECT_EQ(copy->KeepWidth, 1);
  // The colour table follows the 40-byte info header directly, so one comparison covers both,
  // including the changed byte of entry 7.
  EXPECT_EQ(0, std::memcmp(copy->Info, src.Info, 40 + 1024));
  EXPECT_EQ(0, std::memcmp(copy->Pixels, src.Pixels, src.ByteSize()));
  EXPECT_EQ(copy->Colours, reinterpret_cast<uint8_t*>(copy->Info) + 40);
  for (const std::unique_ptr<Image>& t : copy->Turns) EXPECT_EQ(t, nullptr);
  delete copy;
  for (const std::unique_ptr<Image>& t : src.Turns)
    ASSERT_NE(t, nullptr) << "freeing the copy leaves the source's turns";
  EXPECT_EQ(src.Turns[3]->Width(), 1);
}

TEST(ImageCopy, AppendCopyToBuildsChains) {
  Image src;
  src.Create(24, 2, 2);
  Image* chain = nullptr;
  // On an empty chain the new copy becomes the head; later calls hang theirs on the end and return
  // it.
  Image* first = src.AppendCopyTo(&chain);
  EXPECT_EQ(chain, first);
  EXPECT_EQ(first->Next, nullptr);
  src.AppendCopyTo(&chain);
  src.AppendCopyTo(&chain);
  Image* fourth = src.AppendCopyTo(&chain);
  EXPECT_EQ(chain->Next->Next->Next, fourth);
  EXPECT_EQ(fourth->Next, nullptr);
  EXPECT_EQ(src.Next, nullptr) << "this picture is unchanged";
  FreeImageChain(&chain);
  EXPECT_EQ(chain, nullptr);
}

TEST(ImagePaste, PlacesRowsAtColumnAndMemoryRow) {
  Image big, small;
  big.Create(24, 5, 4);
  small.Create(24, 2, 2);
  Pattern(small);
  // The target position is column 2, memory row 1, so the small picture's pixel (1, 1) lands at
  // (3, 2) and columns 1 and 4 stay untouched.
  small.PasteInto(&big, 2, 1);
  EXPECT_EQ(Get24(big, 2, 1), Get24(small, 0, 0));
  EXPECT_EQ(Get24(big, 3, 2), Get24(small, 1, 1));
  EXPECT_EQ(Get24(big, 1, 1), (Bgr{0, 0, 0}));
  EXPECT_EQ(Get24(big, 4, 1), (Bgr{0, 0, 0}));
}

TEST(ImageConvert, IndexedDepthsTo24) {
  Image p;
  ASSERT_TRUE(p.Create(4, 3, 1));
  for (int i = 0; i < 16; ++i) {
    p.Colours[4 * i + 0] = static_cast<uint8_t>(i);
    p.Colours[4 * i + 1] = static_cast<uint8_t>(i * 2);
    p.Colours[4 * i + 2] = static_cast<uint8_t>(i * 3);
  }
  // At 4 bits the high half of a byte is the left pixel: 0x1F holds indices 1 and 15, and 0x70
  // holds 7 and then padding. Index 15 becomes (15, 30, 45) through the table.
  p.Pixels[0] = 0x1F;
  p.Pixels[1] = 0x70;
  p.ConvertTo24();
  ASSERT_EQ(p.BitsPerPixel(), 24);
  EXPECT_EQ(Get24(p, 0, 0), (Bgr{1, 2, 3}));
  EXPECT_EQ(Get24(p, 1, 0), (Bgr{15, 30, 45}));
  EXPECT_EQ(Get24(p, 2, 0), (Bgr{7, 14, 21}));
  // Three pixels fill bytes 0..8 of a 12-byte row, so byte 9 is the first one of padding.
  EXPECT_EQ(p.Pixels[9], 0) << "row padding is zero";
  EXPECT_EQ(p.Colours, nullptr);
  EXPECT_EQ(p.Info->biClrUsed, 0u);
  EXPECT_EQ(p.Info->biSizeImage, 12u);
  EXPECT_EQ(+p.FileHeader->bfSize, 66u);
  EXPECT_EQ(+p.FileHeader->bfOffBits, 54u);

  Image one;
  one.Create(1, 10, 2);
  one.Colours[4 * 1 + 2] = 200;  // entry 1 is red
  // The highest bit is the leftmost pixel, so 0x81 sets pixels 0 and 7, and 0x40 in the second
  // byte sets pixel 8 + 1.
  one.Pixels[0] = 0x81;          // pixels 0 and 7 of the bottom row
  one.Pixels[1] = 0x40;          // pixel 9
  one.ConvertTo24();
  EXPECT_EQ(one.RowStride(-1), 32);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Get24(one, x, 0).r, (x == 0 || x == 7 || x == 9) ? 200 : 0) << x;
}

TEST(ImageConvert, IndexBeyondAShortTableIsBlack) {
  Image p;
  p.Create(8, 2, 1);
  p.Info->biClrUsed = 2;  // as read from a file: a table of two entries
  p.Colours[4 * 1 + 1] = 50;
  p.Pixels[0] = 1;
  p.Pixels[1] = 200;
  p.ConvertTo24();
  EXPECT_EQ(Get24(p, 0, 0), (Bgr{0, 50, 0}));
  EXPECT_EQ(Get24(p, 1, 0), (Bgr{0, 0, 0}));
}

TEST(ImageConvert, OtherDepthsStayUnchanged) {
  Image p;
  p.Create(24, 2, 2);
  Pattern(p);
  p.Info->biBitCount = 16;  // only a damaged picture could hold this
  Image before;
  p.CopyTo(&before);
  p.ConvertTo24();
  EXPECT_EQ(p.BitsPerPixel(), 16);
  // At 16 bits a row of two pixels takes 4 bytes, so 8 bytes are both rows.
  EXPECT_EQ(0, std::memcmp(p.Pixels, before.Pixels, 8));
  Image plain24;
  plain24.Create(24, 2, 2);
  uint8_t* pixels = plain24.Pixels;
  plain24.ConvertTo24();
  EXPECT_EQ(plain24.Pixels, pixels) << "a 24-bit picture is not copied";
}

// Each channel must lie within key plus or minus tolerance. Key 2 with tolerance 10 accepts 0..12,
// so 12 matches and 13 does not, and key 250 accepts 240..255. The last case has keys outside the
// byte range, whose sums must not wrap: 300 - 400 to 300 + 400 still covers every byte.
TEST(ImageKey, ToleranceRangesAndReservedWhite) {
  struct Case {
    int key[3], tolerance;
    Bgr pixel;
    bool white;
  } cases[] = {
      {{10, 20, 30}, 5, {15, 25, 35}, true},  {{10, 20, 30}, 5, {16, 25, 35}, false},
      {{10, 20, 30}, 0, {10, 20, 30}, true},  {{10, 20, 30}, 0, {10, 20, 31}, false},
      {{2, 250, 0}, 10, {0, 240, 10}, true},  {{2, 250, 0}, 10, {12, 255, 0}, true},
      {{2, 250, 0}, 10, {13, 255, 0}, false}, {{2, 250, 0}, 10, {0, 239, 0}, false},
      {{2, 250, 0}, 10, {0, 240, 11}, false}, {{300, -50, 128}, 400, {7, 8, 9}, true},
  };
  for (const Case& c : cases) {
    Image p;
    p.Create(24, 1, 1);
    Set24(p, 0, 0, c.pixel);
    for (int k = 0; k < 3; ++k) p.KeyColour[k] = c.key[k];
    p.KeyTolerance = c.tolerance;
    p.ApplyKey(0);
    Bgr got = Get24(p, 0, 0);
    EXPECT_EQ(got == (Bgr{255, 255, 255}), c.white) << int(c.pixel.b) << "," << int(c.pixel.g) << "," << int(c.pixel.r);
  }
  Image p;
  p.Create(24, 3, 1);
  Set24(p, 0, 0, {254, 254, 253});
  Set24(p, 1, 0, {254, 255, 254});
  Set24(p, 2, 0, {255, 255, 255});
  // With 1, the key colour is not what counts: pixels with all three channels at 254 or more move
  // down to 253, so that they can't be taken for the transparent white. One channel at 253 is
  // enough to leave a pixel alone.
  p.ApplyKey(1);
  EXPECT_EQ(Get24(p, 0, 0), (Bgr{254, 254, 253}));
  EXPECT_EQ(Get24(p, 1, 0), (Bgr{253, 253, 253}));
  EXPECT_EQ(Get24(p, 2, 0), (Bgr{253, 253, 253}));
}

TEST_F(ImagingTest, NearestIndexNeverGivesTheTransparentEntry) {
  ASSERT_TRUE(LoadOmnipalette());
  Image p;
  p.Create(8, 1, 1);
  std::memcpy(p.Colours, Omnipalette, 1024);
  // Entry 255 is the exact white but means transparent, so the search has to settle for 128.
  EXPECT_EQ(p.NearestIndex(255, 255, 255), 128);
  EXPECT_EQ(p.NearestIndex(0, 0, 0), 0);
  EXPECT_EQ(p.NearestIndex(0x10, 0x10, 0x10), 10);
  Image small;
  small.Create(1, 1, 1);  // a two-entry table: only those two are searched
  small.Colours[4 * 1 + 0] = small.Colours[4 * 1 + 1] = small.Colours[4 * 1 + 2] = 255;
  EXPECT_EQ(small.NearestIndex(250, 250, 250), 1);
}

TEST_F(ImagingTest, FillBothDepthsZeroesPadding) {
  Image p;
  p.Create(24, 3, 2);
  std::memset(p.Pixels, 0xAB, p.ByteSize());
  // Fill takes red, green, blue, while the bytes in memory run blue, green, red.
  p.Fill(10, 20, 30);
  EXPECT_EQ(Get24(p, 2, 1), (Bgr{30, 20, 10}));
  EXPECT_EQ(p.Pixels[9], 0);
  EXPECT_EQ(p.Pixels[11], 0);

  Image q;
  q.Create(8, 3, 2);
  LoadOmnipalette();
  std::memcpy(q.Colours, Omnipalette, 1024);
  std::memset(q.Pixels, 0xAB, q.ByteSize());
  q.Fill(255, 255, 255);
  EXPECT_EQ(Get8(q, 0, 0), 128) << "white fills with the nearest visible entry";
  // Three 8-bit pixels leave one padding byte per row, at offset 3.
  EXPECT_EQ(q.Pixels[3], 0);
  q.Fill(0, 0, 128);
  EXPECT_EQ(Get8(q, 1, 1), 4);
}

TEST(ImageOpaque, ExtentAlongCentreLines) {
  Image p;
  p.Create(24, 9, 5);
  std::memset(p.Pixels, 255, p.ByteSize());
  // One pixel on both centre lines gives equal edges in each direction, and equal edges widen to
  // the full span.
  Set24(p, 4, 2, {1, 2, 3});
  OpaqueBox box;
  p.OpaqueExtent(&box);
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Right, 8);
  EXPECT_EQ(box.Bottom, 0);
  EXPECT_EQ(box.Top, 4);

  Image q;
  q.Create(8, 6, 3);
  std::memset(q.Pixels, 255, q.ByteSize());
  // Memory row 1 is the centre row of three. Its opaque columns 1..4 give the sides, while centre
  // column 3 is opaque in that row alone.
  const uint8_t row[6] = {255, 9, 9, 9, 9, 255};
  std::memcpy(At(q, 0, 1), row, 6);
  At(q, 0, 1)[6] = At(q, 0, 1)[7] = 9;  // padding plays no part
  q.OpaqueExtent(&box);
  EXPECT_EQ(box.Left, 1);
  EXPECT_EQ(box.Right, 4);
  EXPECT_EQ(box.Bottom, 0) << "a single opaque row widens to the full span";
  EXPECT_EQ(box.Top, 2);

  Image wide;
  wide.Create(24, 7, 7);
  std::memset(wide.Pixels, 255, wide.ByteSize());
  // A cross through the centre (3, 3): its arms give inclusive edges, columns 2..5 and memory rows
  // 1..4.
  for (int x = 2; x <= 5; ++x) Set24(wide, x, 3, {0, 0, 0});
  for (int y = 1; y <= 4; ++y) Set24(wide, 3, y, {0, 0, 0});
  wide.OpaqueExtent(&box);
  EXPECT_EQ(box.Left, 2);
  EXPECT_EQ(box.Right, 5);
  EXPECT_EQ(box.Bottom, 1);
  EXPECT_EQ(box.Top, 4);
}

// Random keyed pictures of both depths and odd sizes against the walk written pixel by pixel.
TEST(ImageOpaque, ExtentMatchesThePixelWalkOnRandomPictures) {
  uint32_t seed = 77;
  auto next = [&](uint32_t n) {
    // The fixed seed makes a failing round repeatable. The low bits of such a generator repeat
    // quickly, so they are shifted out.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 400; ++round) {
    const int depth = round % 2 ? 8 : 24, w = 1 + int(next(40)), h = 1 + int(next(40));
    Image p;
    ASSERT_TRUE(p.Create(depth, w, h));
    const int B = depth / 8;
    const int keyShare = int(next(100));  // how much of the picture is the key
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* q = At(p, x, y);
        const bool key = int(next(100)) < keyShare;
        // About half the channels of a non-key pixel are 255 as well, so many 24-bit pixels are
        // white in one or two channels only and must still count as opaque.
        for (int k = 0; k < B; ++k) q[k] = key ? 255 : uint8_t(next(2) ? 255 : next(255));
      }
    auto clear = [&](int x, int y) {
      const uint8_t* q = p.Pixels + size_t(y) * p.RowStride(-1) + size_t(x) * B;
      return B == 1 ? q[0] == 255 : q[0] == 255 && q[1] == 255 && q[2] == 255;
    };
    // The reference walks inwards from each edge along the centre row and centre column until it
    // meets an opaque pixel. The limits keep it inside the picture when the whole line is clear.
    int left = 0, right = w - 1, bottom = 0, top = h - 1;
    while (clear(left, h / 2) && left < w - 1) ++left;
    while (clear(right, h / 2) && right > 0) --right;
    // Edges that meet or cross mean one opaque pixel or none: at width 5, a clear row ends with
    // left 4 and right 0 and becomes 0..4.
    if (left >= right) left = 0, right = w - 1;
    while (clear(w / 2, bottom) && bottom < h - 1) ++bottom;
    while (clear(w / 2, top) && top > 0) --top;
    if (bottom >= top) bottom = 0, top = h - 1;
    OpaqueBox box;
    p.OpaqueExtent(&box);
    EXPECT_EQ(box.Left, left) << round;
    EXPECT_EQ(box.Right, right) << round;
    EXPECT_EQ(box.Bottom, bottom) << round;
    EXPECT_EQ(box.Top, top) << round;
  }
}

TEST(ImageEmpty, EveryOperationCopesWithZeroSizes) {
  for (int depth : {8, 24}) {
    for (auto size : {std::pair<int, int>{0, 0}, {0, 3}, {3, 0}}) {
      Image p;
      ASSERT_TRUE(p.Create(depth, size.first, size.second));
      Image copy;
      EXPECT_TRUE(p.CopyTo(&copy));
      p.Fill(1, 2, 3);
      p.ApplyKey(0);
      p.ApplyKey(1);
      OpaqueBox box;
      p.OpaqueExtent(&box);
      EXPECT_LE(box.Left, box.Right);
      EXPECT_LE(box.Bottom, box.Top);
      p.MirrorLeftRight();
      p.MirrorTopBottom();
      p.MapToOmnipalette();
      Image big;
      big.Create(depth, 4, 4);
      p.PasteInto(&big, 0, 0);
      // An empty picture serves first as the source and then as the target of a blit.
      big.Blit(&p, 0, 0, 4, 4, 0, 0, -1);
      p.Blit(&big, 0, 0, 4, 4, 0, 0, -1);
      // Scaling must also work starting from no pixels, and going back to none.
      p.ScaleTo(2, 2);
      EXPECT_EQ(p.Width(), 2);
      p.ScaleTo(0, 0);
      p.Rotate(45);
      EXPECT_EQ(p.Width(), p.Height());
    }
  }
  // Unlike the zero-sized pictures above, this one never had a Create, so it has no headers
  // either.
  Image none;  // no contents at all
  none.ConvertTo24();
  none.Fill(1, 2, 3);
  none.ScaleTo(3, 3);
  none.Rotate(10);
  none.MapToOmnipaletteKeyed();
  none.MirrorLeftRight();
  OpaqueBox box;
  OpaqueExtent(nullptr, &box);
  EXPECT_EQ(box.Right, 0);
}

// Screen-sized buffers are placed for large pages and found again when freed; more of them than
// the placement keeps track of fall back to ordinary buffers. Whichever way a buffer was made,
// copies, scaling and freeing in any order keep every picture's pixels its own.
TEST(PixelBuffers, ScreenSizedPicturesKeepTheirPixelsThroughCopiesScalingAndFreeing) {
  constexpr int Count = 36;  // more than are placed
  std::vector<std::unique_ptr<Image>> pictures;
  for (int i = 0; i < Count; ++i) {
    pictures.push_back(std::make_unique<Image>());
    ASSERT_EQ(pictures.back()->Create(24, 640, 300), 1);  // 576,000 bytes
    // The index is at most 35, so even 3 * i fits a byte, and each picture has its own colour by
    // which stray writes show.
    pictures.back()->Fill(i, 2 * i, 3 * i);
  }
#if defined(__linux__)
  // Checks that the first buffer starts on a 2 MiB boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pictures[0]->Pixels) % (2u << 20), 0u);
#endif
  Image copy;
  ASSERT_EQ(pictures[5]->CopyTo(&copy), 1);
  // Pictures 5 and 7 have odd indices, so they outlive the freeing of the even ones. Scaling a
  // picture of one colour leaves that colour, so the same check below fits number 7 at its new
  // size.
  pictures[7]->ScaleTo(700, 320);                          // a new buffer replaces the old one
  for (int i = 0; i < Count; i += 2) pictures[i].reset();  // every other one, placed or not
  for (int i = 1; i < Count; i += 2) {
    Image& p = *pictures[i];
    const int last = p.Width() - 1;
    // The first and last pixels of a buffer are where an overlap with a neighbour would show.
    for (int row : {0, p.Height() - 1}) {
      EXPECT_EQ(Get24(p, 0, row).b, 3 * i) << i;
      EXPECT_EQ(Get24(p, last, row).r, i) << i;
    }
  }
  EXPECT_EQ(Get24(copy, 639, 299).g, 10);
  pictures.clear();
  Image again;  // the freed places are used again
  ASSERT_EQ(again.Create(24, 1024, 768), 1);
  // The pixels start at zero even though earlier pictures had filled their buffers with colours.
  EXPECT_EQ(*At(again, 1023, 767), 0);
}

}  // namespace
