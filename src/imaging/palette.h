// The Omnipalette: the fixed 256-colour palette of every picture on 8-bit displays (entry
// 255 is white, the transparent index), the GDI palette made from it, and the dithering of
// 24-bit pictures onto it.
#pragma once
#include <cstdint>

#include "imaging/image.h"
#include "platform/message.h"
#include "platform/platform.h"

// The built-in table, 256 entries of blue, green, red, 0.
extern const uint8_t Omnipalette[1024];

// 1 when the table may be used (always, but for the test hook below).
int LoadOmnipalette();
// A new palette object of the 256 colours for the caller to select, realise and delete
// (PlatformDeletePalette); null when the run's working depth is above 8 or the table is
// unavailable (*why, when given, then says OmnipaletteMissing).
// If the platform cannot make the palette the process ends with exit code 1.
PaletteObject* MakeOmnipalette(int32_t workingDepth, Reason* why = nullptr);

// One mapping run of a 24-bit picture onto an 8-bit picture's colour table by error
// diffusion with a nearest-colour cache. Large (about 66 KiB): allocate it, don't put it on
// a small stack.
struct DitherState {
  static constexpr uint16_t Empty = 0x8000;
  uint8_t Colours[256][3];  // blue, green, red of the target's table
  uint16_t Cache[32768];    // cell (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)
  int8_t SplitA[511];       // indexed by error + 255
  int8_t SplitB[511];
  int8_t SplitC[511];
  int8_t SplitD[511];
  // The same colours channel by channel, so that the full search runs as vector code.
  int32_t Red[256], Green[256], Blue[256];

  // source 24-bit, target 8-bit of the same size. Returns 1, or 0 (target untouched) when
  // the pictures do not fit that description or memory for the error rows cannot be had.
  int Run(const Image* source, Image* target);
  // Nearest of the 256 colours (smallest distance, the highest index among equals), cached.
  int Nearest(int red, int green, int blue);
  // Prepares colours, cache and split tables from a colour table of 256 entries.
  void Prepare(const uint8_t* bgrxTable);
};
