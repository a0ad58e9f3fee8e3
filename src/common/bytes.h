// Byte runs of the per-frame work: equality for the checks (palettes, colour tables) that are
// usually equal, and the red-blue swap of the screen's rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Whether n bytes at a and b are the same. Under WebAssembly the C library's memcmp walks a
// byte at a time through a call; sixteen (or eight) bytes a step is several times faster there. Elsewhere
// memcmp is the faster one.
inline bool SameBytes(const void* a, const void* b, size_t n) {
#if defined(__EMSCRIPTEN__)
  const uint8_t* p = static_cast<const uint8_t*>(a);
  const uint8_t* q = static_cast<const uint8_t*>(b);
  size_t i = 0;
#if defined(__wasm_simd128__)
  // Colour tables are a kilobyte: the differences of four steps gathered, then one test.
  for (; i + 64 <= n; i += 64) {
    v128_t d = wasm_v128_xor(wasm_v128_load(p + i), wasm_v128_load(q + i));
    d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(p + i + 16), wasm_v128_load(q + i + 16)));
    d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(p + i + 32), wasm_v128_load(q + i + 32)));
    d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(p + i + 48), wasm_v128_load(q + i + 48)));
    if (wasm_v128_any_true(d)) return false;
  }
  for (; i + 16 <= n; i += 16)
    if (!wasm_i8x16_all_true(wasm_i8x16_eq(wasm_v128_load(p + i), wasm_v128_load(q + i)))) return false;
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
#else
  return std::memcmp(a, b, n) == 0;
#endif
}

// Sixteen pixels of blue, green, red (48 bytes) as red, green, blue: each sixteen bytes out are
// one fixed pick from a 32-byte window of the input, a single shuffle under wasm SIMD. The
// screen's rows at 24 and 32 bits go through this on every present.
namespace bytes_detail {
constexpr int SwapWindow[3] = {0, 8, 16};
#define VEV_SWAP_PICK0 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17
#define VEV_SWAP_PICK1 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16, 21, 20, 19, 24, 23
#define VEV_SWAP_PICK2 14, 19, 18, 17, 22, 21, 20, 25, 24, 23, 28, 27, 26, 31, 30, 29
constexpr uint8_t SwapPick[3][16] = {{VEV_SWAP_PICK0}, {VEV_SWAP_PICK1}, {VEV_SWAP_PICK2}};
}  // namespace bytes_detail

inline void SwapRedBlue16(const uint8_t* in, uint8_t* out) {
#if defined(__wasm_simd128__)
// The picks are expanded before the intrinsic counts its arguments.
#define VEV_SWAP_SHUFFLE(x, y, ...) wasm_i8x16_shuffle(x, y, __VA_ARGS__)
  const v128_t a = wasm_v128_load(in), b = wasm_v128_load(in + 16), c = wasm_v128_load(in + 32);
  const v128_t m = wasm_v128_load(in + 8), n = wasm_v128_load(in + 24);
  wasm_v128_store(out, VEV_SWAP_SHUFFLE(a, b, VEV_SWAP_PICK0));
  wasm_v128_store(out + 16, VEV_SWAP_SHUFFLE(m, n, VEV_SWAP_PICK1));
  wasm_v128_store(out + 32, VEV_SWAP_SHUFFLE(b, c, VEV_SWAP_PICK2));
#undef VEV_SWAP_SHUFFLE
#else
  // The same picks one byte at a time: what the tests check the shuffles' tables by.
  for (int v = 0; v < 3; ++v)
    for (int t = 0; t < 16; ++t) out[16 * v + t] = in[bytes_detail::SwapWindow[v] + bytes_detail::SwapPick[v][t]];
#endif
}
#undef VEV_SWAP_PICK0
#undef VEV_SWAP_PICK1
#undef VEV_SWAP_PICK2

// n pixels of blue, green, red from in to out as red, green, blue; in and out must not overlap.
// A row's last sixteen are done again over the group before them, which writes the same bytes.
inline void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int n) {
  if (n < 16) {
    for (int i = 0; i < n; ++i, in += 3, out += 3) {
      const uint8_t b = in[0];
      out[0] = in[2];
      out[1] = in[1];
      out[2] = b;
    }
    return;
  }
  int i = 0;
  for (; i + 16 <= n; i += 16) SwapRedBlue16(in + 3 * i, out + 3 * i);
  if (i < n) SwapRedBlue16(in + 3 * (n - 16), out + 3 * (n - 16));
}

// Sixteen bytes from s to d, one load and one store where the target has them.
inline void Copy16(uint8_t* d, const uint8_t* s) {
#if defined(__wasm_simd128__)
  wasm_v128_store(d, wasm_v128_load(s));
#else
  std::memcpy(d, s, 16);
#endif
}

// n bytes from s to d, which must not overlap. Up to 64 bytes (a moved sprite's or a star's
// row) without a loop or a call: wasm's memory.copy costs a call into the engine, and even a
// short copy loop there costs several times the loop-free moves, whose ends overlap instead.
inline void CopyShortRun(uint8_t* d, const uint8_t* s, size_t n) {
  if (n > 64) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    Copy16(d, s);
    if (n > 32) {
      Copy16(d + 16, s + 16);
      Copy16(d + n - 32, s + n - 32);
    }
    Copy16(d + n - 16, s + n - 16);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}
