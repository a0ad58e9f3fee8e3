#include "platform/web/present.h"

#include <cstring>

#include "common/bytes.h"
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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
#if defined(__wasm_simd128__)
  for (; i + 16 <= n; i += 16)
    if (!wasm_i8x16_all_true(wasm_i8x16_eq(wasm_v128_load(a + i), wasm_v128_load(b + i)))) break;
#endif
  for (; i + 8 <= n; i += 8)
    if (Load64(a + i) != Load64(b + i)) break;
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// One past the last byte at which they differ (0: none).
size_t LastDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = n;
#if defined(__wasm_simd128__)
  for (; i >= 16; i -= 16)
    if (!wasm_i8x16_all_true(wasm_i8x16_eq(wasm_v128_load(a + i - 16), wasm_v128_load(b + i - 16)))) break;
#endif
  for (; i >= 8; i -= 8)
    if (Load64(a + i - 8) != Load64(b + i - 8)) break;
  for (; i > 0; --i)
    if (a[i - 1] != b[i - 1]) return i;
  return 0;
}

// The first and one past the last column in which two rows of `bytes` a pixel differ (first ==
// last: none).
void ChangedColumns(const uint8_t* a, const uint8_t* b, int width, int bytes, int* first, int* last) {
  const size_t n = static_cast<size_t>(width) * bytes;
  const size_t f = FirstDifference(a, b, n);
  if (f == n) {
    *first = *last = 0;
    return;
  }
  *first = static_cast<int>(f / bytes);
  *last = static_cast<int>((LastDifference(a, b, n) + bytes - 1) / bytes);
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

// The same for indices, looked up in the palette.
void ShowIndexedSpan(WebPresenter* p, const uint8_t* indices, int y, int x0, int x1) {
  const size_t row = static_cast<size_t>(p->width);
  const uint8_t* from = indices + row * y + x0;
  uint8_t* to = p->rgba.data() + (row * y + x0) * 4;
  for (int x = x0; x < x1; ++x, ++from, to += 4) {
    const uint8_t* c = p->palette[*from];
    to[0] = c[0];
    to[1] = c[1];
    to[2] = c[2];
  }
  std::memcpy(p->shown.data() + row * y + x0, indices + row * y + x0, static_cast<size_t>(x1 - x0));
}

// Starts again on a frame of a new size or kind: the whole of it is shown next.
bool Restart(WebPresenter* p, int width, int height, bool indexed) {
  if (p->width == width && p->height == height && p->indexed == indexed) return false;
  p->width = width;
  p->height = height;
  p->indexed = indexed;
  p->shown.assign(static_cast<size_t>(width) * height * (indexed ? 1 : 3), 0);
  p->rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  return true;
}

// Compares each row of `frame` with what was shown and shows the changed span of it.
template <typename ShowFn>
int PresentRows(WebPresenter* p, const uint8_t* frame, int bytes, bool whole, ShowFn show) {
  const int width = p->width, height = p->height;
  const size_t row = static_cast<size_t>(width) * bytes;
  int left = width, right = 0, top = height, bottom = 0;
  for (int y = 0; y < height; ++y) {
    // Most rows of a frame are untouched. Only the changed span of a row is converted: the
    // canvas's copy keeps the rest.
    int x0 = 0, x1 = width;
    if (!whole) ChangedColumns(frame + row * y, p->shown.data() + row * y, width, bytes, &x0, &x1);
    if (x0 >= x1) continue;
    show(y, x0, x1);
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
}  // namespace

int WebPresent(WebPresenter* p, const uint8_t* rgb, int width, int height) {
  if (!p || !rgb || width <= 0 || height <= 0) return 0;
  const bool whole = Restart(p, width, height, false);
  return PresentRows(p, rgb, 3, whole, [&](int y, int x0, int x1) { ShowSpan(p, rgb, y, x0, x1); });
}

int WebPresentIndexed(WebPresenter* p, const uint8_t* indices, const uint8_t (*palette)[3], int width, int height) {
  if (!p || !indices || !palette || width <= 0 || height <= 0) return 0;
  bool whole = Restart(p, width, height, true);
  // The same indices through another palette are other colours: everything is shown again.
  if (!SameBytes(p->palette, palette, sizeof p->palette)) {
    std::memcpy(p->palette, palette, sizeof p->palette);
    whole = true;
  }
  return PresentRows(p, indices, 1, whole, [&](int y, int x0, int x1) { ShowIndexedSpan(p, indices, y, x0, x1); });
}
