// A fixed table of device-independent-bitmap stretches (sources of every depth, clipped,
// stretched up and down, reaching past either picture) and a hash of what a context makes of
// them, so that every context that copies DIBs can be held to the pixels it gave before.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace dibcases {

struct Case {
  int depth;
  int width, height;
  bool topDown;
  uint32_t clrUsed;
  int dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t seed;
};

// A DIB in memory: the header with its colour table, and the rows.
struct Picture {
  std::vector<uint8_t> header;  // 40 bytes, then the colour table
  std::vector<uint8_t> bits;
  const BitmapInfoHeader* Info() const { return reinterpret_cast<const BitmapInfoHeader*>(header.data()); }
  const uint8_t* Table() const { return header.data() + 40; }
  int TableCount() const { return static_cast<int>((header.size() - 40) / 4); }
};

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

 private:
  uint32_t state_;
};

// Pixels are random, indices always inside the colour table.
inline Picture MakePicture(const Case& c) {
  Picture p;
  Lcg r(c.seed);
  const int full = c.depth <= 8 ? 1 << c.depth : 0;
  const int entries =
      c.depth <= 8 ? (c.clrUsed && c.clrUsed < static_cast<uint32_t>(full) ? static_cast<int>(c.clrUsed) : full) : 0;
  p.header.assign(40 + 4 * static_cast<size_t>(entries), 0);
  BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = c.width;
  h.biHeight = c.topDown ? -c.height : c.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(c.depth);
  h.biClrUsed = c.depth <= 8 ? c.clrUsed : 0;
  std::memcpy(p.header.data(), &h, 40);
  for (int i = 0; i < entries; ++i) {
    uint8_t* e = &p.header[40 + 4 * static_cast<size_t>(i)];
    e[0] = static_cast<uint8_t>(r.Next());
    e[1] = static_cast<uint8_t>(r.Next());
    e[2] = static_cast<uint8_t>(r.Next());
    e[3] = 0;
  }
  const size_t stride = ((static_cast<size_t>(c.width) * c.depth + 31) / 32) * 4;
  p.bits.assign(stride * c.height, 0);
  for (int y = 0; y < c.height; ++y) {
    uint8_t* row = &p.bits[stride * y];
    for (int x = 0; x < c.width; ++x) {
      if (c.depth >= 24) {
        for (int b = 0; b < c.depth / 8; ++b) row[x * (c.depth / 8) + b] = static_cast<uint8_t>(r.Next());
      } else {
        const uint32_t v = r.Next() % static_cast<uint32_t>(entries);
        const int perByte = 8 / c.depth;
        const int shift = 8 - c.depth * (x % perByte + 1);
        row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | (v << shift));
      }
    }
  }
  return p;
}

// count cases of the given depths against a target of targetW x targetH.
inline std::vector<Case> Cases(const std::vector<int>& depths, int count, int targetW, int targetH) {
  std::vector<Case> out;
  Lcg r(20240611u);
  for (int n = 0; n < count; ++n) {
    Case c{};
    c.depth = depths[static_cast<size_t>(n) % depths.size()];
    c.width = r.Range(1, 41);
    c.height = r.Range(1, 29);
    c.topDown = r.Range(0, 4) == 0;
    const int clr = r.Range(0, 3);
    c.clrUsed = c.depth <= 8 ? (clr == 0 ? 0u : clr == 1 ? 1u : clr == 2 ? 2u + r.Next() % 14u : 256u) : 0u;
    c.seed = r.Next();
    const int kind = r.Range(0, 9);
    // Source rectangle: mostly inside, sometimes reaching past the picture.
    c.sx = r.Range(-3, c.width - 1);
    c.sy = r.Range(-3, c.height - 1);
    c.sw = r.Range(1, c.width + 4);
    c.sh = r.Range(1, c.height + 4);
    if (kind <= 3) {  // one to one
      c.dw = c.sw;
      c.dh = c.sh;
    } else if (kind <= 6) {  // stretched up
      c.dw = c.sw * r.Range(1, 4) + r.Range(0, 3);
      c.dh = c.sh * r.Range(1, 4) + r.Range(0, 3);
    } else if (kind <= 8) {  // shrunk, or stretched one way only
      c.dw = r.Range(1, c.sw + 2);
      c.dh = r.Range(1, c.sh * 2);
    } else {  // degenerate sizes
      c.dw = r.Range(-1, 1);
      c.dh = r.Range(-1, 3);
    }
    c.dx = r.Range(-c.dw - 2, targetW + 1);
    c.dy = r.Range(-c.dh - 2, targetH + 1);
    if (r.Range(0, 3) == 0) {  // fully inside more often
      c.dx = r.Range(0, targetW > c.dw ? targetW - c.dw : 0);
      c.dy = r.Range(0, targetH > c.dh ? targetH - c.dh : 0);
    }
    out.push_back(c);
  }
  return out;
}

inline uint64_t Hash(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

inline uint64_t HashInt(int64_t v, uint64_t h) { return Hash(&v, sizeof v, h); }

}  // namespace dibcases
