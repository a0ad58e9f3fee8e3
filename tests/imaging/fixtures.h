// Small pictures and BMP byte strings for the imaging tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace fixture {

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};

inline uint8_t* At(Image& p, int x, int memRow) {
  return p.Pixels + static_cast<size_t>(memRow) * p.RowStride(-1) + static_cast<size_t>(x) * (p.BitsPerPixel() / 8);
}
inline Bgr Get24(Image& p, int x, int memRow) {
  uint8_t* q = At(p, x, memRow);
  return Bgr{q[0], q[1], q[2]};
}
inline void Set24(Image& p, int x, int memRow, Bgr c) {
  uint8_t* q = At(p, x, memRow);
  q[0] = c.b;
  q[1] = c.g;
  q[2] = c.r;
}
inline uint8_t Get8(Image& p, int x, int memRow) { return *At(p, x, memRow); }
inline void Set8(Image& p, int x, int memRow, uint8_t v) { *At(p, x, memRow) = v; }

// Fills every pixel with a value made of its position, so that moves and copies show.
inline void Pattern(Image& p) {
  int B = p.BitsPerPixel() / 8;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      for (int k = 0; k < B; ++k) At(p, x, y)[k] = static_cast<uint8_t>(1 + x * 7 + y * 31 + k * 3);
}

// A BMP file as bytes, every field settable.
struct Bmp {
  uint16_t type = 0x4D42;
  uint32_t size = 0;
  uint32_t offBits = 0;  // 0: right behind the table
  uint32_t infoSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  std::vector<uint8_t> table;  // 4 bytes per entry
  std::vector<uint8_t> gap;    // bytes between table and pixels
  std::vector<uint8_t> pixels;

  static void Put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> o;
    uint32_t off = offBits ? offBits : static_cast<uint32_t>(54 + table.size() + gap.size());
    Put16(o, type);
    Put32(o, size ? size : static_cast<uint32_t>(off + pixels.size()));
    Put16(o, 0);
    Put16(o, 0);
    Put32(o, off);
    Put32(o, infoSize);
    Put32(o, static_cast<uint32_t>(width));
    Put32(o, static_cast<uint32_t>(height));
    Put16(o, planes);
    Put16(o, bitCount);
    Put32(o, compression);
    Put32(o, sizeImage);
    Put32(o, 0);
    Put32(o, 0);
    Put32(o, clrUsed);
    Put32(o, 0);
    o.insert(o.end(), table.begin(), table.end());
    o.insert(o.end(), gap.begin(), gap.end());
    o.insert(o.end(), pixels.begin(), pixels.end());
    return o;
  }
};

// A 24-bit w x h BMP whose pixel (x, memory row y) is (x, y, 100 + x + y) as (b, g, r).
inline Bmp Bmp24(int w, int h) {
  Bmp b;
  b.width = w;
  b.height = h;
  int stride = ((3 * w + 3) / 4) * 4;
  b.pixels.assign(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &b.pixels[static_cast<size_t>(y) * stride + 3 * x];
      q[0] = static_cast<uint8_t>(x);
      q[1] = static_cast<uint8_t>(y);
      q[2] = static_cast<uint8_t>(100 + x + y);
    }
  return b;
}

inline std::vector<uint8_t> Named(const std::string& name, const std::vector<uint8_t>& bmp, bool withZero = true) {
  std::vector<uint8_t> o;
  uint32_t len = static_cast<uint32_t>(name.size() + (withZero ? 1 : 0));
  Bmp::Put32(o, len);
  o.insert(o.end(), name.begin(), name.end());
  if (withZero) o.push_back(0);
  o.insert(o.end(), bmp.begin(), bmp.end());
  return o;
}

}  // namespace fixture
