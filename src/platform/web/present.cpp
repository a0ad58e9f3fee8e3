#include "platform/web/present.h"

#include <cstring>

namespace {
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The first byte at which two runs of n bytes differ (n: none). Eight bytes a step: the C
// library's memcmp goes a byte at a time under wasm, and this runs over every row of a frame.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (Load64(a + i) != Load64(b + i)) break;
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// One past the last byte at which they differ (0: none).
size_t LastDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = n;
  for (; i >= 8; i -= 8)
    if (Load64(a + i - 8) != Load64(b + i - 8)) break;
  for (; i > 0; --i)
    if (a[i - 1] != b[i - 1]) return i;
  return 0;
}

// The first and one past the last column in which two rows differ (first == last: none).
void ChangedColumns(const uint8_t* a, const uint8_t* b, int width, int* first, int* last) {
  const size_t n = static_cast<size_t>(width) * 3;
  const size_t f = FirstDifference(a, b, n);
  if (f == n) {
    *first = *last = 0;
    return;
  }
  *first = static_cast<int>(f / 3);
  *last = static_cast<int>((LastDifference(a, b, n) + 2) / 3);
}

// Converts columns [x0, x1) of one row to RGBA and notes them as shown.
void ShowSpan(WebPresenter* p, const uint8_t* rgb, int y, int x0, int x1) {
  const size_t row = static_cast<size_t>(p->width) * 3;
  const uint8_t* from = rgb + row * y + 3 * x0;
  uint8_t* to = p->rgba.data() + (static_cast<size_t>(p->width) * y + x0) * 4;
  for (int x = x0; x < x1; ++x, from += 3, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
  std::memcpy(p->shown.data() + row * y + 3 * x0, rgb + row * y + 3 * x0, static_cast<size_t>(x1 - x0) * 3);
}
}  // namespace

int WebPresent(WebPresenter* p, const uint8_t* rgb, int width, int height) {
  if (!p || !rgb || width <= 0 || height <= 0) return 0;
  const size_t row = static_cast<size_t>(width) * 3;
  const bool resized = p->width != width || p->height != height;
  if (resized) {
    p->width = width;
    p->height = height;
    p->shown.assign(row * height, 0);
    p->rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  }
  int left = width, right = 0, top = height, bottom = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* now = rgb + row * y;
    const uint8_t* was = p->shown.data() + row * y;
    // Most rows of a frame are untouched. Only the changed span of a row is converted: the
    // canvas's copy keeps the rest.
    int x0 = 0, x1 = width;
    if (!resized) ChangedColumns(now, was, width, &x0, &x1);
    if (x0 >= x1) continue;
    ShowSpan(p, rgb, y, x0, x1);
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y < top) top = y;
    bottom = y + 1;
  }
  if (top >= bottom) {
    p->dirty = Rect{0, 0, 0, 0};
    return 0;
  }
  p->dirty = Rect{left, top, right, bottom};
  return 1;
}
