// Building stored movies in memory for tests and benchmarks: 24-bit BMP actors and backdrops
// drawn from a colour function, settings set by name, and the movie written to a file.
#pragma once

#include <cstdint>
#include <cstdio>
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

// A 640 x 480 backdrop: red across, green down, blue along the diagonals.
inline void SetGradientBackdrop(StoredProject& p) {
  p.BackdropFlag = 1;
  p.Backdrop.Absent = 0;
  p.Backdrop.Kind = 0;
  p.Backdrop.Picture = MakeBmp(640, 480, [](int32_t x, int32_t y) {
    return uint32_t((x * 255 / 640) << 16 | (y * 255 / 480) << 8 | ((x + y) & 255));
  });
}

// An actor of four side x side frames, each a disc on white whose radius grows by 2 a frame;
// with shadeByX the disc's blue rises across it.
inline StoredActor DiscActor(const char* name, int32_t side, int32_t radius, bool shadeByX) {
  StoredActor actor;
  actor.Name = std::string(name) + std::string(1, '\0');
  for (int f = 0; f < 4; ++f) {
    StoredFrame frame;
    frame.Name = "frame" + std::to_string(f) + std::string(1, '\0');
    const int32_t r = radius + 2 * f;
    frame.Picture = MakeBmp(side, side, [f, side, r, shadeByX](int32_t x, int32_t y) {
      const int dx = x - side / 2, dy = y - side / 2;
      return dx * dx + dy * dy < r * r ? 0xC04020u + uint32_t(f * 0x101010) + (shadeByX ? uint32_t(x) : 0u) : 0xFFFFFFu;
    });
    actor.Frames.push_back(frame);
  }
  return actor;
}

// Writes the project to path; 1 when every byte is written.
inline int WriteMovieFile(const StoredProject& p, const std::string& path) {
  const std::vector<uint8_t> bytes = WriteProject(p);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written ? 1 : 0;
}

}  // namespace stored_movie
