// Thousands of random blits, scales and turns against plain one-pixel-at-a-time versions kept
// here: the fast rows (vector and portable) and the buffer-reusing remakes must give every byte
// the straightforward code gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/blit.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/transform.h"
#include "platform/headless/headless.h"

namespace {

// The blit as first written: clip, then one pixel at a time for every code but capture-under.
void ReferenceBlit(Image* dst, Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX,
                   int32_t srcY, int32_t code) {
  // With any other code a call here falls through to the colour stamp below, capture-under
  // included, so callers must not pass that one at 24 bits.
  if (!source || !dst->Pixels || !source->Pixels) return;
  const int32_t depth = dst->BitsPerPixel();
  if (depth != source->BitsPerPixel() || (depth != 8 && depth != 24)) return;
  const int32_t W = dst->Width(), H = dst->Height();
  // Moving x0 or y0 up to 0 leaves srcX and srcY alone: a rectangle hanging over the left edge
  // starts with the source column it was given, not one further in.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > W - 1) x1 = W - 1;
  if (y1 > H - 1) y1 = H - 1;
  // x1 and y1 are exclusive, yet they are clamped to W - 1 and H - 1, so the last column and row
  // are never drawn. With W = 5, x0 = -3 and x1 = 9 the clamps give 0 and 4, so cols is 4 and
  // column 4 stays as it was.
  int32_t cols = x1 - x0, rows = y1 - y0;
  if (cols <= 0 || rows <= 0) return;
  if (depth == 8 && code != BlitCopy && code != BlitTransparent) return;
  const int32_t SW = source->Width(), SH = source->Height();
  if (srcX < 0 || srcY < 0 || srcX >= SW || srcY >= SH) return;
  // A rectangle reaching past the source is cut, not refused. With SW = 10 and srcX = 8 at most
  // two columns are drawn.
  if (cols > SW - srcX) cols = SW - srcX;
  if (rows > SH - srcY) rows = SH - srcY;
  const int32_t B = depth / 8;
  const int32_t ds = dst->RowStride(-1), ss = source->RowStride(-1);
  for (int32_t r = 0; r < rows; ++r) {
    // Coordinates count rows from the top while memory holds the bottom row first, hence H - 1 -
    // row. The cast comes before the product so that the offset is not computed in 32 bits.
    uint8_t* d = dst->Pixels + static_cast<size_t>(H - 1 - (y0 + r)) * ds + static_cast<size_t>(x0) * B;
    const uint8_t* s = source->Pixels + static_cast<size_t>(SH - 1 - (srcY + r)) * ss + static_cast<size_t>(srcX) * B;
    if (code == BlitCopy) {
      // Source and destination may be the same picture, so the two spans can overlap within a row.
      std::memmove(d, s, static_cast<size_t>(cols) * B);
      continue;
    }
    // Strictly left to right: when a picture is drawn onto itself, a pixel written here may be
    // read again further along, and the tested blit has to give the same result.
    for (int32_t x = 0; x < cols; ++x) {
      const uint8_t* p = s + x * B;
      uint8_t* q = d + x * B;
      if (code == BlitTransparent) {
        // At 8 bits the key is table index 255, whatever colour the table gives it; at 24 bits all
        // three bytes must be 255.
        if (B == 1) {
          if (p[0] != 255) q[0] = p[0];
        } else if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) {
          q[0] = p[0];
          q[1] = p[1];
          q[2] = p[2];
        }
      } else if (code == BlitSmooth || code == BlitSmoothKeyed) {
        // The last column of the clipped rectangle has no right neighbour inside it and is left
        // alone, even where the source goes on.
        if (x + 1 >= cols) continue;
        const uint8_t* n = p + 3;
        // The keyed form skips a pixel when it or its right neighbour is nearly white, meaning all
        // three bytes are at least 248.
        if (code == BlitSmoothKeyed &&
            ((p[0] >= 248 && p[1] >= 248 && p[2] >= 248) || (n[0] >= 248 && n[1] >= 248 && n[2] >= 248)))
          continue;
        // The sum is taken as int and halved downwards: 201 and 250 give 225.
        for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>((p[k] + n[k]) / 2);
      } else if (p[0] != 255) {
        // Here the code is itself the colour, high byte first: 0x00336699 writes 0x33, 0x66, 0x99.
        // The mask looks at the first source byte only, so a pixel of 255, 0, 0 is not stamped.
        q[0] = static_cast<uint8_t>((code >> 16) & 255);
        q[1] = static_cast<uint8_t>((code >> 8) & 255);
        q[2] = static_cast<uint8_t>(code & 255);
      }
    }
  }
}

// Random pixels in runs: each run is keyed with the given chance, and keyed 24-bit pixels are
// sometimes only nearly white (one byte off), which must not count as the key.
void Fill(Image& p, std::mt19937& rng, int keyPercent) {
  // Only pixel bytes are written; the padding that ends a row stays as it was.
  const int B = p.BitsPerPixel() / 8;
  const int stride = p.RowStride(-1);
  std::uniform_int_distribution<int> byte(0, 255), pct(0, 99), runLength(1, 40);
  for (int y = 0; y < p.Height(); ++y) {
    uint8_t* row = p.Pixels + static_cast<size_t>(y) * stride;
    int x = 0;
    while (x < p.Width()) {
      const bool keyed = pct(rng) < keyPercent;
      // A run is cut at the end of its row, so the next row starts a run of its own.
      for (int n = runLength(rng); n > 0 && x < p.Width(); --n, ++x) {
        uint8_t* q = row + x * B;
        // An unkeyed 8-bit pixel can still come out as 255 by chance, so even a chance of 0
        // percent may leave a few key pixels.
        for (int k = 0; k < B; ++k) q[k] = keyed ? 255 : static_cast<uint8_t>(byte(rng));
        // The remainder by 255 lies in 0 to 254, so the chosen byte surely stops being 255 and the
        // pixel is opaque.
        if (keyed && B == 3 && pct(rng) < 10) q[pct(rng) % 3] = static_cast<uint8_t>(byte(rng) % 255);
        if (!keyed && pct(rng) < 20 && B == 3) q[pct(rng) % 3] = 255;  // partly white, still opaque
      }
    }
  }
}

// Sizes are compared first, so memcmp cannot run past the shorter buffer. Whole buffers are
// compared, which also catches writes outside the drawn rectangle.
bool SameBytes(const Image& a, const Image& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Pixels, b.Pixels, static_cast<size_t>(a.ByteSize())) == 0;
}

TEST(RandomBlits, EveryCodeMatchesThePlainLoopsWithVectorAndPortableRows) {
  // The fixed seed makes every run draw the same cases with a given standard library, so a failing
  // case number can be found again. Adding or reordering a draw changes all later cases.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> side(1, 150), pos(-40, 190), pct(0, 100);
  // Repeated entries only raise the share of the transparent code. Depth follows n % 2, and since
  // 7 and 3 are odd, each entry of both tables still comes up.
  const int32_t codes24[] = {BlitTransparent, BlitTransparent, BlitTransparent, BlitCopy,
                             BlitSmooth,      BlitSmoothKeyed, 0x00336699};
  const int32_t codes8[] = {BlitTransparent, BlitTransparent, BlitCopy};
  int compared = 0;
  // The generator is not seeded again for the second pass, so the portable rows get fresh
  // pictures, each checked against the reference and not against the first pass.
  for (int portable = 0; portable < 2; ++portable) {
    for (int n = 0; n < 3000; ++n) {
      ResetImagingGlobals();
      HeadlessResetMessageBoxes();
      ImagingTestHooks.PortableKeyedRows = portable;
      const int depth = n % 2 ? 8 : 24;
      Image src, dst, want;
      ASSERT_TRUE(src.Create(depth, side(rng), side(rng)));
      ASSERT_TRUE(dst.Create(depth, side(rng), side(rng)));
      // Two cases in five take the extremes, no keyed runs and nothing but keyed runs; the others
      // take a random share.
      const int density = n % 5 == 0 ? 0 : (n % 5 == 1 ? 100 : pct(rng));
      Fill(src, rng, density);
      Fill(dst, rng, 30);
      // The copy is made after the fill and before the blit, so both versions start from the same
      // destination bytes.
      ASSERT_TRUE(dst.CopyTo(&want));
      const int32_t code = depth == 24 ? codes24[n % 7] : codes8[n % 3];
      const int32_t x0 = pos(rng), y0 = pos(rng);
      const int32_t x1 = x0 + side(rng), y1 = y0 + side(rng);
      // Mostly inside the source, sometimes past its edges (cut) or outside (nothing drawn).
      const int32_t sx = pct(rng) < 90 ? pct(rng) % src.Width() : pos(rng);
      const int32_t sy = pct(rng) < 90 ? pct(rng) % src.Height() : pos(rng);
      dst.Blit(&src, x0, y0, x1, y1, sx, sy, code);
      // Both blits can read the same source because capture-under, which writes into its source,
      // is not among the codes.
      ReferenceBlit(&want, &src, x0, y0, x1, y1, sx, sy, code);
      ASSERT_TRUE(SameBytes(dst, want)) << "case " << n << " depth " << depth << " code " << code << " portable "
                                        << portable << " dst " << dst.Width() << "x" << dst.Height() << " rect " << x0
                                        << "," << y0 << "-" << x1 << "," << y1 << " from " << sx << "," << sy;
      ++compared;
    }
  }
  // Two passes of 3000 cases; the count shows that the loops really ran in full.
  EXPECT_EQ(compared, 6000);
}

// Source and destination overlap here, so the order of reading and writing shows in the result.
// Moving the opaque pixels 5, 6, 7 one column right gives 5, 5, 5, 5 in the reference: each pixel
// read was overwritten just before.
TEST(RandomBlits, KeyedOntoItselfKeepsPixelOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pos(0, 60), len(1, 60);
  for (int n = 0; n < 500; ++n) {
    const int depth = n % 2 ? 8 : 24;
    Image p, want;
    ASSERT_TRUE(p.Create(depth, 64, 64));
    Fill(p, rng, 40);
    ASSERT_TRUE(p.CopyTo(&want));
    const int x0 = pos(rng), y0 = pos(rng), sx = pos(rng), sy = pos(rng), w = len(rng), h = len(rng);
    p.Blit(&p, x0, y0, x0 + w, y0 + h, sx, sy, BlitTransparent);
    // The reference copy is blitted onto itself too; reading from p would use pixels that the
    // first blit has already changed.
    ReferenceBlit(&want, &want, x0, y0, x0 + w, y0 + h, sx, sy, BlitTransparent);
    ASSERT_TRUE(SameBytes(p, want)) << "case " << n;
  }
}

// Everything of a picture that can be seen: headers, table, fields and pixel bytes.
void ExpectSamePicture(const Image& a, const Image& b, const char* what, int n) {
  // An ASSERT leaves only this helper, so the caller has to look at HasFailure itself. Each null
  // check comes before the compare that reads through the pointers.
  ASSERT_EQ(a.Info != nullptr, b.Info != nullptr) << what << " " << n;
  ASSERT_EQ(a.Pixels != nullptr, b.Pixels != nullptr) << what << " " << n;
  if (a.Info) {
    EXPECT_EQ(std::memcmp(a.Info, b.Info, 40), 0) << what << " info " << n;
    // The counts must agree before the tables are compared, since the length, four bytes an entry,
    // is taken from a alone.
    ASSERT_EQ(a.ColourCount(), b.ColourCount()) << what << " " << n;
    ASSERT_EQ(a.Colours != nullptr, b.Colours != nullptr) << what << " " << n;
    if (a.Colours) {
      EXPECT_EQ(std::memcmp(a.Colours, b.Colours, 4 * static_cast<size_t>(a.ColourCount())), 0) << what;
    }
  }
  ASSERT_EQ(a.FileHeader != nullptr, b.FileHeader != nullptr) << what << " " << n;
  if (a.FileHeader) {
    EXPECT_EQ(std::memcmp(a.FileHeader, b.FileHeader, sizeof(BitmapFileHeader)), 0) << what << " " << n;
  }
  EXPECT_EQ(a.KeepWidth, b.KeepWidth);
  EXPECT_EQ(a.First, b.First);
  // A null name is shown as a dash, because std::string may not be built from a null pointer.
  EXPECT_EQ(std::string(a.Name ? a.Name : "-"), std::string(b.Name ? b.Name : "-"));
  // The remade picture must carry no stored turns; only a is looked at here, not b.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.Turns[k], nullptr);
  if (a.Pixels) {
    EXPECT_TRUE(SameBytes(a, b)) << what << " pixels " << n << " " << a.Width() << "x" << a.Height();
  }
}

TEST(RandomRemakes, ScaleAndTurnIntoReusedBuffersGiveThePlainSteps) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> side(0, 90), angle(-400, 800), pct(0, 99);
  for (int depth : {24, 8}) {
    ResetImagingGlobals();
    // One picture remade again and again, growing and shrinking, as a draw item's is.
    Image scaled, turned;
    // The reserves live as long as the two pictures they serve and are passed to every remake, so
    // each round meets the buffers that earlier sizes left behind.
    PixelReserve scaledReserve, turnedReserve;
    scaledReserve.Least = turnedReserve.Least = pct(rng) < 50 ? 0 : 40000;
    for (int n = 0; n < 400; ++n) {
      Image src;
      ASSERT_TRUE(src.Create(24, side(rng) + 1, side(rng) + 1));
      Fill(src, rng, pct(rng));
      src.KeepWidth = pct(rng) < 30;
      if (n % 3 == 0) {
        // Both literals fill exactly six bytes with their closing zero. The shorter one is padded
        // so that memcpy does not read past it.
        src.Name = new char[6];
        std::memcpy(src.Name, n % 2 ? "one\0\0" : "other", 6);
      }
      if (depth == 8) src.MapToOmnipaletteKeyed();
      // Width and height may be 0, unlike the source's, which are at least 1. Angles go beyond a
      // full turn both ways.
      const int w = side(rng), h = side(rng), a = angle(rng);
      const int mirror = pct(rng) < 30, flip = pct(rng) < 30;

      Image plainScaled;
      ASSERT_TRUE(src.CopyTo(&plainScaled));
      plainScaled.ScaleTo(w, h);
      ASSERT_TRUE(ScaleCopyInto(&src, &scaled, w, h, &scaledReserve));
      ExpectSamePicture(scaled, plainScaled, "scaled", n);

      Image plainTurned;
      ASSERT_TRUE(plainScaled.CopyTo(&plainTurned));
      // Mirroring comes before the turn, and TurnCopyInto has to give the result of that same
      // order.
      if (mirror) plainTurned.MirrorLeftRight();
      if (flip) plainTurned.MirrorTopBottom();
      plainTurned.Rotate(a);
      // The input is the remade scaled picture, already found equal to the plain one, so a
      // mismatch below belongs to the turn alone.
      ASSERT_TRUE(TurnCopyInto(&scaled, &turned, mirror, flip, a, &turnedReserve));
      ExpectSamePicture(turned, plainTurned, "turned", n);
      // Later rounds reuse these same buffers, so going on after a mismatch would only repeat it.
      if (HasFailure()) return;
    }
  }
}

// The turn as first written: onto a white canvas, then every destination pixel sampled with
// its bounds checked.
void ReferenceRotate(Image* p, int32_t degrees) {
  const int32_t depth = p->BitsPerPixel();
  // Brings any angle into 0 to 359 for the tables: -450 % 360 is -90, which becomes 270, and 720
  // becomes 0.
  const int32_t a = ((degrees % 360) + 360) % 360;
  const int32_t w = p->Width(), h = p->Height();
  // With KeepWidth the canvas is only as wide as the picture, so a taller picture loses rows at
  // both ends: 10 by 30 gives s = 10 and y = -10, and only rows 10 to 19 land on it.
  const int32_t s = p->KeepWidth ? w : DiagonalSide(w, h);
  Image canvas, result;
  ASSERT_TRUE(canvas.Create(depth, s, s) && result.Create(depth, s, s));
  std::memset(canvas.Pixels, 255, static_cast<size_t>(canvas.ByteSize()));
  std::memset(result.Pixels, 255, static_cast<size_t>(result.ByteSize()));
  const int32_t B = depth / 8, stride = canvas.RowStride(-1), ps = p->RowStride(-1);
  const int32_t x = (s - w) / 2, y = (s - h) / 2;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      if (x + c >= 0 && x + c < s && y + r >= 0 && y + r < s)
        std::memcpy(canvas.Pixels + (y + r) * stride + (x + c) * B, p->Pixels + r * ps + c * B, B);
  // The sums below are 16.16 fixed point, kept in 64 bits; adding 32768 before the shift rounds to
  // the nearest pixel. With cosine 65536, sine 0 and dx = -3 the sum is -163840, which shifts down
  // to -3 again.
  const int64_t cosA = CosTable[a], sinA = SinTable[a];
  const int32_t half = s / 2;
  for (int32_t r = 0; r < s; ++r)
    for (int32_t c = 0; c < s; ++c) {
      // The loop runs over destination pixels and looks up where each one comes from, so the
      // turned picture has no holes.
      const int64_t dx = c - half, dy = r - half;
      const int64_t sx = ((dx * cosA - dy * sinA + 32768) >> 16) + half;
      const int64_t sy = ((dy * cosA + dx * sinA + 32768) >> 16) + half;
      // A place that samples from outside the canvas keeps the white set above.
      if (sx < 0 || sx >= s || sy < 0 || sy >= s) continue;
      std::memcpy(result.Pixels + r * stride + c * B, canvas.Pixels + sy * stride + sx * B, B);
    }
  // The picture frees its old pixels and takes over the result's; clearing result.Pixels leaves
  // the buffer with one owner when result goes out of scope.
  DeletePixelBytes(p->Pixels);
  p->Pixels = result.Pixels;
  result.Pixels = nullptr;
  p->Info->biWidth = s;
  p->Info->biHeight = s;
}

TEST(RandomRemakes, TurningMatchesThePerPixelFormula) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> side(1, 80), angle(-720, 720), pct(0, 99);
  for (int n = 0; n < 1500; ++n) {
    const int depth = n % 2 ? 8 : 24;
    Image p, want;
    // Every fifth a square on a canvas of its own width: turned straight from its own pixels.
    const int w = side(rng), h = n % 5 == 0 ? w : side(rng);
    ASSERT_TRUE(p.Create(depth, w, h));
    Fill(p, rng, 30);
    p.KeepWidth = n % 5 == 0 || pct(rng) < 30;
    ASSERT_TRUE(p.CopyTo(&want));
    // The first 360 cases take each whole degree once, the rest random angles including negative
    // ones.
    const int a = n < 360 ? n : angle(rng);
    p.Rotate(a);
    ReferenceRotate(&want, a);
    ASSERT_EQ(p.Width(), want.Width());
    // ReferenceRotate changes only biWidth and biHeight in the header, so the length is worked out
    // from stride and height.
    const size_t bytes = static_cast<size_t>(p.RowStride(-1)) * static_cast<size_t>(p.Height());
    ASSERT_EQ(std::memcmp(p.Pixels, want.Pixels, bytes), 0) << "case " << n << " angle " << a;
  }
}

TEST(RandomBlits, OpaqueRunsGiveTheKeyedBlit) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> side(1, 120), pos(-30, 150), pct(0, 100);
  KeyRuns runs;  // one table rebuilt again and again, as an item's is
  for (int n = 0; n < 3000; ++n) {
    const int depth = n % 2 ? 8 : 24;
    Image src, dst, want;
    ASSERT_TRUE(src.Create(depth, side(rng), side(rng)));
    ASSERT_TRUE(dst.Create(depth, side(rng), side(rng)));
    Fill(src, rng, n % 7 == 0 ? 100 : (n % 7 == 1 ? 0 : pct(rng)));
    Fill(dst, rng, 30);
    ASSERT_TRUE(dst.CopyTo(&want));
    // A window of the source, sometimes all of it.
    const int wl = pct(rng) < 30 ? 0 : pct(rng) % src.Width(), wt = pct(rng) < 30 ? 0 : pct(rng) % src.Height();
    // The remainder keeps the window inside the source: with a width of 50 and wl = 20 this gives
    // 1 to 30 columns.
    const int ww = pct(rng) < 30 ? src.Width() - wl : 1 + pct(rng) % (src.Width() - wl);
    const int wh = pct(rng) < 30 ? src.Height() - wt : 1 + pct(rng) % (src.Height() - wt);
    ASSERT_TRUE(runs.Build(src, wl, wt, ww, wh));
    // Mostly rectangles inside the window, sometimes past it (the plain blit then runs).
    const int sx = pct(rng) < 85 ? wl + pct(rng) % ww : pos(rng), sy = pct(rng) < 85 ? wt + pct(rng) % wh : pos(rng);
    const int x0 = pos(rng), y0 = pos(rng);
    const bool inX = sx >= wl && sx < wl + ww, inY = sy >= wt && sy < wt + wh;
    // The test of inX must come first: with sx outside the window the divisor could be zero or
    // negative.
    const int cw = inX && pct(rng) < 85 ? 1 + pct(rng) % (wl + ww - sx) : side(rng);
    const int ch = inY && pct(rng) < 85 ? 1 + pct(rng) % (wt + wh - sy) : side(rng);
    // The result must be that of the keyed blit whether or not the rectangle fits the window the
    // table was built for.
    runs.Blit(&dst, &src, x0, y0, x0 + cw, y0 + ch, sx, sy);
    ReferenceBlit(&want, &src, x0, y0, x0 + cw, y0 + ch, sx, sy, BlitTransparent);
    ASSERT_TRUE(SameBytes(dst, want)) << "case " << n << " depth " << depth << " window " << wl << "," << wt << " "
                                      << ww << "x" << wh << " from " << sx << "," << sy << " size " << cw << "x" << ch;
  }
  EXPECT_FALSE(runs.Build(Image(), 0, 0, 1, 1)) << "an empty picture has no runs";

  // A wide picture of short runs: more runs than are reserved up front, so the table grows.
  for (int depth : {24, 8}) {
    Image src, dst, want;
    ASSERT_TRUE(src.Create(depth, 1600, 300));
    ASSERT_TRUE(dst.Create(depth, 1700, 320));
    Fill(src, rng, 50);
    Fill(dst, rng, 0);
    ASSERT_TRUE(dst.CopyTo(&want));
    KeyRuns wide;
    wide.Reserve(1600, 300);
    ASSERT_TRUE(wide.Build(src, 0, 0, 1600, 300));
    // The destination is larger than the rectangle on every side, so nothing is clamped and all
    // 1600 by 300 source pixels take part.
    wide.Blit(&dst, &src, 30, 5, 1630, 305, 0, 0);
    ReferenceBlit(&want, &src, 30, 5, 1630, 305, 0, 0, BlitTransparent);
    EXPECT_TRUE(SameBytes(dst, want)) << depth;
  }
}

}  // namespace
