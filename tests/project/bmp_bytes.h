// BMP files made in code, for the project tests and the fuzz seeds (no test framework here).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP whose every pixel is (b, g, r).
inline Bytes MakeBmp24(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  int stride = (3 * w + 3) / 4 * 4;
  Bytes out(54 + size_t(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  out[26] = 1;
  out[28] = 24;
  put32(34, uint32_t(stride * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[54 + size_t(y) * stride + 3 * size_t(x)];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return out;
}
