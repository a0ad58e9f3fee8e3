// Dirty rectangles of the previous and the current frame, and the merge that the display's
// restore and present passes copy.
#pragma once
#include <cstdint>

#include "common/rect.h"

constexpr int DrawListCapacity = 512;

class DrawList {
 public:
  DrawList();
  ~DrawList();

  void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);  // to Pending
  void AppendOutput(const Rect& r);  // the full redraw's record, seen by the next restore pass
  void MergeDirtyRects();

  // Output holds owned records; an emptied record stays in place as (0, 0, 0, 0).
  Rect* Output[DrawListCapacity];
  int32_t OutputCount = 0;
  Rect Previous[DrawListCapacity];
  int32_t PreviousCount = 0;
  Rect Pending[DrawListCapacity];
  int32_t PendingCount = 0;
};

// World units to screen pixels.
struct RectMapping {
  Rect From;
  Rect To;
  void SetFrom(int32_t l, int32_t t, int32_t r, int32_t b);
  void SetTo(int32_t l, int32_t t, int32_t r, int32_t b);
  void MapPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;
  Rect MapRectBack(const Rect& r) const;
};
