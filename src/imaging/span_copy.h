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
  CopyShortRun(d, s, n);  // under 16 bytes: the same overlapping moves
}
