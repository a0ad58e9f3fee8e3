// Building stored movies in memory for tests and benchmarks: 24-bit BMP actors and backdrops
// drawn from a colour function, and settings set by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/movie_format.h"

namespace stored_movie {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 24-bit BMP whose pixels come from colour(x, y) as 0xRRGGBB, top row first.
template <typename F>
StoredBmp MakeBmp(int32_t w, int32_t h, F colour) {
  const uint32_t stride = uint32_t((3 * w + 3) / 4 * 4);
  const uint32_t size = stride * uint32_t(h);
  StoredBmp bmp;
  std::vector<uint8_t>& b = bmp.Bytes;
  Put16(b, 0x4D42);
  Put32(b, 54 + size);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(w));
  Put32(b, uint32_t(h));
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, i == 1 ? size : 0);
  for (int32_t row = h - 1; row >= 0; --row) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = colour(x, row);
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c >> 16));
    }
    for (uint32_t pad = uint32_t(3 * w); pad < stride; ++pad) b.push_back(0);
  }
  bmp.Width = w;
  bmp.Height = h;
  bmp.BitCount = 24;
  return bmp;
}

inline void SetSetting(StoredProject& p, const char* name, int32_t value) {
  for (int i = 0; i < SettingCount; ++i)
    if (std::string(SettingNames[i]) == name) p.Settings[i] = uint32_t(value);
}

}  // namespace stored_movie
