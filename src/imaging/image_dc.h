// Our software device context over an Image: off-screen drawing targets write the picture's
// pixels directly, with no copy in and out, identically on every platform. Coordinates are
// top-down (row 0 is the picture's last memory row). Colours are 0x00BBGGRR.
#pragma once
#include <cstdint>

#include "imaging/image.h"
#include "platform/platform.h"

class ImageDC : public DeviceContext {
 public:
  explicit ImageDC(Image* target) : Target(target) {}
  Image* Picture() const { return Target; }

  // A DIB (DibStretch, platform/portable/dib_stretch.h) into this 8- or 24-bit picture, each
  // stretched pixel taken from under its centre. 8-bit sources on an 8-bit target with the
  // same colour table copy indices; otherwise colours are matched to the target's table.
  // Gives the number of lines written; 0 for empty or negative sizes.
  int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfoHeader* info) override;
  // Out of range: nothing / CLR_INVALID (0xFFFFFFFF). At 8 bits SetPixel writes the nearest
  // entry of the whole table (exact colours first) and GetPixel gives the entry's colour.
  void SetPixel(int x, int y, uint32_t colour) override;
  uint32_t GetPixel(int x, int y) override;
  // Parts of the rectangle outside the picture come out black.
  int CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) override;
  // Palettes are remembered only: the picture's own colour table decides its colours.
  PaletteObject* SelectPalette(PaletteObject* palette, int forceBackground) override;
  int RealizePalette() override { return 0; }
  void TextOut(int, int, const char*) override {}

  // Copies (sx, sy, w, h) of another context's picture to (dx, dy), both top-down, clipped
  // to both pictures (a plain SRCCOPY BitBlt). Same depth required; gives 1 when drawn.
  int BitBlt(int dx, int dy, int w, int h, const ImageDC* source, int sx, int sy);

 private:
  Image* Target;
  PaletteObject* Selected = nullptr;
};
