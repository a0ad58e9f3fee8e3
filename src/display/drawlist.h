// Dirty rectangles of the previous and the current frame, and the merge that the display's
// restore and present passes copy.
#pragma once
#include <cstdint>

#include "common/rect.h"

// Nominal capacity: one rectangle per draw item.
constexpr int DrawListCapacity = 512;
// Pending and Previous hold every item's rectangle plus the screen rectangle of the first frame.
constexpr int DirtyRectCapacity = DrawListCapacity + 2;
// Output holds Previous and Pending together plus the full-redraw records appended between merges.
constexpr int OutputCapacity = 2 * DirtyRectCapacity + 4;

class DrawList {
 public:
  DrawList();
  ~DrawList();

  // Appends to Pending, each value limited to +-2^24. When Pending is full the rectangle is folded into the last entry
  // (their union), so no dirty area is ever lost and nothing is written past the table.
  void AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The full redraw's record, seen by the next restore pass; folded into the last record when full.
  void AppendOutput(const Rect& r);
  void MergeDirtyRects();
  void Reset();  // all counts 0

  // Output records live in place (no per-frame allocation); an emptied record stays as (0, 0, 0, 0)
  // and the passes skip it.
  Rect Output[OutputCapacity];
  int32_t OutputCount = 0;
  Rect Previous[DirtyRectCapacity];
  int32_t PreviousCount = 0;
  Rect Pending[DirtyRectCapacity];
  int32_t PendingCount = 0;
  // Set (tests): the merge passes over rectangles one at a time where it would take them in
  // groups, so that both can be compared with a reference on one machine.
  bool PortableScan = false;
};

// The union of two rectangles (min of lefts and tops, max of rights and bottoms).
Rect UnionRect(const Rect& a, const Rect& b);
// The intersection, or (0, 0, 0, 0) when it is empty.
Rect IntersectRect(const Rect& a, const Rect& b);

// World units to screen pixels.
struct RectMapping {
  Rect From;
  Rect To;
  void SetFrom(int32_t l, int32_t t, int32_t r, int32_t b);
  void SetTo(int32_t l, int32_t t, int32_t r, int32_t b);
  // Scales, then rounds by adding 0.5 and truncating toward zero.
  void MapPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;
  // Scales back without rounding.
  Rect MapRectBack(const Rect& r) const;
};
