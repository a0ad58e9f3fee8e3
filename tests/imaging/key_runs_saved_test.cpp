// Key runs saved as bytes and loaded for the same pixels elsewhere: the keyed blit through them
// is the plain keyed blit, and bytes that do not fit the picture are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/blit.h"
#include "imaging/image.h"

namespace {

// Pixels of random colours, about a third of them the key (white, or index 255).
void Scatter(Image& p, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 254), pct(0, 99);
  const int B = p.BitsPerPixel() / 8;
  for (int y = 0; y < p.Height(); ++y) {
    uint8_t* row = p.Pixels + static_cast<size_t>(y) * p.RowStride(-1);
    for (int x = 0; x < p.Width() * B; x += B) {
      const bool key = pct(rng) < 35;
      for (int k = 0; k < B; ++k) row[x + k] = key ? 255 : static_cast<uint8_t>(byte(rng));
    }
  }
}

// Copies the w x h window at (x, y) of from (top-down) to (tx, ty) of to.
void CopyWindow(const Image& from, int x, int y, int w, int h, Image* to, int tx, int ty) {
  const int B = from.BitsPerPixel() / 8;
  for (int r = 0; r < h; ++r)
    std::memcpy(to->Pixels + static_cast<size_t>(to->Height() - 1 - (ty + r)) * to->RowStride(-1) + size_t(tx) * B,
                from.Pixels + static_cast<size_t>(from.Height() - 1 - (y + r)) * from.RowStride(-1) + size_t(x) * B,
                static_cast<size_t>(w) * B);
}

}  // namespace

TEST(KeyRunsSaved, LoadedElsewhereTheyGiveThePlainKeyedBlit) {
  std::mt19937 rng(5);
  for (int depth : {24, 8}) {
    for (int n = 0; n < 40; ++n) {
      Image a, b, viaRuns, plain;
      ASSERT_TRUE(a.Create(depth, 50, 40));
      ASSERT_TRUE(b.Create(depth, 70, 60));
      Scatter(a, rng);
      Scatter(b, rng);
      const int w = 1 + n % 37, h = 1 + (n * 7) % 29, x = n % (50 - w + 1), y = (n * 3) % (40 - h + 1);
      KeyRuns built;
      ASSERT_TRUE(built.Build(a, x, y, w, h));
      std::vector<uint8_t> saved(built.SavedSize());
      ASSERT_FALSE(saved.empty());
      built.Save(saved.data());
      // The same window of pixels at another place of another picture.
      const int bx = (n * 5) % (70 - w + 1), by = (n * 11) % (60 - h + 1);
      CopyWindow(a, x, y, w, h, &b, bx, by);
      KeyRuns loaded;
      ASSERT_TRUE(loaded.Load(b, bx, by, saved.data(), saved.size()));
      ASSERT_TRUE(viaRuns.Create(depth, 80, 70));
      Scatter(viaRuns, rng);
      ASSERT_TRUE(viaRuns.CopyTo(&plain));
      loaded.Blit(&viaRuns, &b, 3, 4, 3 + w, 4 + h, bx, by);
      plain.Blit(&b, 3, 4, 3 + w, 4 + h, bx, by, BlitTransparent);
      ASSERT_EQ(std::memcmp(viaRuns.Pixels, plain.Pixels, static_cast<size_t>(plain.ByteSize())), 0)
          << "depth " << depth << " case " << n;
    }
  }
}

TEST(KeyRunsSaved, BytesThatDoNotFitAreRefused) {
  Image p;
  ASSERT_TRUE(p.Create(24, 20, 10));
  p.Fill(10, 20, 30);
  KeyRuns runs;
  EXPECT_EQ(runs.SavedSize(), 0u);  // nothing built yet
  ASSERT_TRUE(runs.Build(p, 2, 1, 12, 8));
  std::vector<uint8_t> saved(runs.SavedSize());
  runs.Save(saved.data());
  KeyRuns loaded;
  EXPECT_TRUE(loaded.Load(p, 8, 2, saved.data(), saved.size()));
  EXPECT_FALSE(loaded.Load(p, 9, 2, saved.data(), saved.size()));      // past the right edge
  EXPECT_FALSE(loaded.Load(p, 0, 3, saved.data(), saved.size()));      // past the bottom
  EXPECT_FALSE(loaded.Load(p, 0, 0, saved.data(), saved.size() - 4));  // cut short
  EXPECT_FALSE(loaded.Load(p, 0, 0, saved.data(), 4));
  EXPECT_FALSE(loaded.Load(Image(), 0, 0, saved.data(), saved.size()));  // no pixels to describe
  EXPECT_EQ(loaded.SavedSize(), 0u);                                     // a refused load leaves no runs
}
