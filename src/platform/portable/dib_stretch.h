// The one software StretchDIBits: which pixel of a bottom-up DIB lands on which target pixel,
// for every context that copies DIBs itself (off-screen pictures, the headless screen, the SDL
// canvas). The target only stores the pixels it is handed, a row at a time.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// A DIB that can be read: 1, 4 or 8 bits through a colour table, or 24 or 32 bits of blue,
// green, red (and one unused byte). Uncompressed, header of at least 40 bytes.
struct DibSource {
  const uint8_t* bits = nullptr;
  int depth = 0;
  int64_t width = 0, height = 0;  // height in rows, whichever way they are stored
  bool topDown = false;
  int64_t stride = 0;
  // The colour table as it is (count entries of blue, green, red, 0), and the same padded to
  // 256 entries with black: an index past the table shows black on every target.
  const uint8_t* table = nullptr;
  int tableCount = 0;
  uint8_t table256[1024] = {};
};
// 1 when info describes a DIB that DibStretch reads (see above); out is then filled.
int DibOpen(const BitmapInfoHeader* info, const void* bits, DibSource* out);

// Which source pixel a stretched target pixel shows. Both give the same pixels for copies of
// the same size; they differ only when stretching.
enum class DibSampling {
  Corners,  // target pixel i shows source pixel i * sw / dw (the screens)
  Centres,  // the source pixel under the target pixel's centre, (2i + 1) * sw / (2 dw) (pictures)
};

struct DibStretchArgs {
  int dx = 0, dy = 0, dw = 0, dh = 0;  // target rectangle, relative to origin
  int sx = 0, sy = 0, sw = 0, sh = 0;  // source rectangle; sy counts from the DIB's bottom row
  int originX = 0, originY = 0;        // added to dx, dy: target coordinates of the context's (0, 0)
  // Target pixels that may be written, in target coordinates: [left, right) x [top, bottom).
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  DibSampling sampling = DibSampling::Corners;
};

// One target row's run of pixels, columns [x0, x1) of row y (target coordinates). For sources
// of up to 8 bits, indices holds x1 - x0 colour-table indices (look them up in table256);
// otherwise colours holds x1 - x0 pixels of blue, green, red, step bytes apart.
struct DibSpan {
  int y = 0, x0 = 0, x1 = 0;
  const uint8_t* indices = nullptr;
  const uint8_t* colours = nullptr;
  int step = 0;
};

class DibTarget {
 public:
  virtual ~DibTarget() = default;
  // Called once before the rows of a stretch, with how every span of it comes: indices, or
  // colours step bytes apart. A target picks its row copy here rather than per row or pixel.
  virtual void Begin(bool /*indexed*/, int /*step*/) {}
  virtual void Span(const DibSpan& span) = 0;
};

// Copies the source rectangle onto the target rectangle, stretching by nearest pixel when the
// sizes differ. Source rows and columns outside the DIB and target pixels outside the clip are
// skipped. Returns the number of target rows that received pixels; 0 for empty sizes.
int DibStretch(const DibSource& source, const DibStretchArgs& args, DibTarget* target);

// Gives back the scratch rows and column table kept between calls.
void DibStretchRelease();
