// The byte-run helpers of the screen's rows against plain loops: the red-blue swap in groups of
// sixteen pixels (one shuffle each under wasm SIMD; natively the same picks a byte at a time),
// and the short copy whose moves overlap at the ends.
#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"

namespace {

TEST(SwapRedBlueTest, RowsOfEveryWidthAndOffsetMatchThePixelLoop) {
  uint32_t seed = 1;
  auto draw = [&seed]() { return static_cast<uint8_t>((seed = seed * 214013 + 2531011) >> 16); };
  std::vector<uint8_t> in(3 * 80 + 16), out(3 * 80 + 32), want(out.size());
  for (int width = 1; width <= 67; ++width) {
    for (int offset = 0; offset < 4; ++offset) {
      for (uint8_t& b : in) b = draw();
      for (size_t i = 0; i < out.size(); ++i) out[i] = want[i] = static_cast<uint8_t>(0xA5 ^ i);
      const uint8_t* from = in.data() + offset;
      for (int i = 0; i < width; ++i)
        for (int c = 0; c < 3; ++c) want[8 + 3 * i + c] = from[3 * i + 2 - c];
      SwapRedBlueRow(from, out.data() + 8, width);
      // The bytes past either end of the row are left alone.
      ASSERT_EQ(out, want) << "width " << width << " offset " << offset;
    }
  }
}

TEST(CopyShortRunTest, EveryLengthAndOffsetCopiesExactlyTheRun) {
  std::vector<uint8_t> in(200), out(240), want(240);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t n = 0; n <= 140; ++n) {
    for (size_t offset = 0; offset < 5; ++offset) {
      for (size_t i = 0; i < out.size(); ++i) out[i] = want[i] = static_cast<uint8_t>(0x5A ^ i);
      for (size_t i = 0; i < n; ++i) want[16 + offset + i] = in[offset + i];
      CopyShortRun(out.data() + 16 + offset, in.data() + offset, n);
      ASSERT_EQ(out, want) << "length " << n << " offset " << offset;
    }
  }
}

}  // namespace
