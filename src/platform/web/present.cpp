#include "platform/web/present.h"

#include <cstring>

namespace {
// The first and one past the last column in which two rows differ (first == last: none).
void ChangedColumns(const uint8_t* a, const uint8_t* b, int width, int* first, int* last) {
  int x0 = 0;
  while (x0 < width && std::memcmp(a + 3 * x0, b + 3 * x0, 3) == 0) ++x0;
  int x1 = width;
  while (x1 > x0 && std::memcmp(a + 3 * (x1 - 1), b + 3 * (x1 - 1), 3) == 0) --x1;
  *first = x0;
  *last = x1;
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
    // Whole rows first: most rows of a frame are untouched, and memcmp of a row is cheap.
    if (!resized && std::memcmp(now, was, row) == 0) continue;
    int x0 = 0, x1 = width;
    if (!resized) ChangedColumns(now, was, width, &x0, &x1);
    if (x0 < left) left = x0;
    if (x1 > right) right = x1;
    if (y < top) top = y;
    bottom = y + 1;
  }
  if (top >= bottom) {
    p->dirty = Rect{0, 0, 0, 0};
    return 0;
  }
  for (int y = top; y < bottom; ++y) {
    const uint8_t* from = rgb + row * y + 3 * left;
    uint8_t* to = p->rgba.data() + (static_cast<size_t>(width) * y + left) * 4;
    for (int x = left; x < right; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
    std::memcpy(p->shown.data() + row * y + 3 * left, rgb + row * y + 3 * left, static_cast<size_t>(right - left) * 3);
  }
  p->dirty = Rect{left, top, right, bottom};
  return 1;
}
