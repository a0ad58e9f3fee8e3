// One short run of bytes copied between different buffers without a library call: keyed runs
// and restored rows are mostly a few dozen bytes, where the call costs as much as the copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bytes.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEV_SPAN_COPY_SSE2 1
#else
#define VEV_SPAN_COPY_SSE2 0
#endif

// The ends may overlap the middle, so source and destination must not overlap.
inline void CopySpan(uint8_t* d, const uint8_t* s, size_t n) {
#if defined(__EMSCRIPTEN__)
  // There even the loop below costs more than CopyShortRun's fixed moves.
  if (n <= 64) {
    CopyShortRun(d, s, n);
    return;
  }
#endif
  if (n > 256) {
    std::memcpy(d, s, n);
    return;
  }
#if VEV_SPAN_COPY_SSE2
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < n)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
    return;
  }
#else
  if (n >= 16) {
    std::memcpy(d, s, n);
    return;
  }
#endif
  if (n >= 8) {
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
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}
