// Byte-run equality for the per-frame checks (palettes, colour tables) that are usually equal.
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
