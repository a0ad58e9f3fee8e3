// The web back end's presenter: what of the screen changed since it was last shown, as RGBA for
// a canvas. The page puts only that rectangle (putImageData with a dirty rectangle).
#pragma once
#include <cstdint>
#include <vector>

#include "common/rect.h"

struct WebPresenter {
  int width = 0;
  int height = 0;
  bool indexed = false;        // what shown holds: palette indices, else RGB
  std::vector<uint8_t> shown;  // the frame last presented, as given
  uint8_t palette[256][3]{};   // the palette it was shown through (indexed)
  std::vector<uint8_t> rgba;   // the canvas's copy, width x height x 4
  Rect dirty{0, 0, 0, 0};      // left, top, right, bottom of what the last present changed
};

// Compares rgb (top-down rows of red, green, blue, width x height) with what was shown, copies
// the changed rectangle into rgba and returns 1, or returns 0 when nothing changed. A new size
// presents the whole frame.
int WebPresent(WebPresenter* presenter, const uint8_t* rgb, int width, int height);
// The same for a palette screen: indices (top-down rows, width x height bytes) shown through
// palette (256 entries of red, green, blue). Only the changed rows' spans are looked up; a new
// palette presents the whole frame.
int WebPresentIndexed(WebPresenter* presenter, const uint8_t* indices, const uint8_t (*palette)[3], int width,
                      int height);
