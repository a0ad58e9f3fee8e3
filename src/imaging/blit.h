// Software blits between Images (Image::Blit) and painting an Image on a device context
// (Image::DrawToDC). Blit coordinates are top-down: row 0 is the top line on screen.
#pragma once
#include <cstdint>

#include "imaging/image.h"

constexpr int32_t BlitCopy = -1;            // both depths
constexpr int32_t BlitTransparent = -2;     // white (or index 255) in the source is skipped
constexpr int32_t BlitSmoothKeyed = -3;     // 24 bits: pairwise average, near-white skipped
constexpr int32_t BlitSmooth = -4;          // 24 bits: pairwise average
constexpr int32_t BlitCaptureUnder = -5;    // the source becomes what lies under its visible pixels
// Any other code at 24 bits stamps the colour 0x00BBGGRR through the source as a mask; at
// 8 bits it is refused with this message (no detail), drawing nothing.
extern const char* const Blit8BitRefusal;  // "Unsupported Blt code passed to SPDrawingSurface8Bit"

// Test hook: 1 makes keyed blits use the portable rows where vector rows exist, so that both
// can be compared with a reference on one machine. Reset by ResetImagingGlobals.
extern int32_t BlitPortableRows;

constexpr uint32_t RopSourceCopy = 0x00CC0020;  // SRCCOPY
