#include "display/drawlist.h"

#include "common/convert.h"

namespace {
// Rectangles are kept within +-2^24 pixels, far beyond any screen, so that areas and their sums
// fit in 64 bits; what lies on the screen is unchanged by the limit.
constexpr int32_t CoordinateLimit = 1 << 24;
int32_t Limit(int32_t v) { return v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v); }
Rect Limited(const Rect& r) { return MakeRect(Limit(r.left), Limit(r.top), Limit(r.right), Limit(r.bottom)); }

int64_t Area(const Rect& r) {
  return (static_cast<int64_t>(r.right) - r.left) * (static_cast<int64_t>(r.bottom) - r.top);
}
}  // namespace

Rect UnionRect(const Rect& a, const Rect& b) {
  return MakeRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                  a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

Rect IntersectRect(const Rect& a, const Rect& b) {
  Rect r = MakeRect(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                    a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return Rect();
  return r;
}

DrawList::DrawList() = default;
DrawList::~DrawList() = default;

void DrawList::Reset() {
  OutputCount = 0;
  PreviousCount = 0;
  PendingCount = 0;
}

void DrawList::AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r = Limited(MakeRect(left, top, right, bottom));
  if (PendingCount < DirtyRectCapacity) {
    Pending[PendingCount++] = r;
  } else {
    Pending[DirtyRectCapacity - 1] = UnionRect(Pending[DirtyRectCapacity - 1], r);
  }
}

void DrawList::AppendOutput(const Rect& rect) {
  const Rect r = Limited(rect);
  if (OutputCount < OutputCapacity) {
    Output[OutputCount++] = r;
  } else {
    Output[OutputCapacity - 1] = UnionRect(Output[OutputCapacity - 1], r);
  }
}

void DrawList::MergeDirtyRects() {
  OutputCount = 0;
  for (int32_t i = 0; i < PreviousCount; ++i) Output[OutputCount++] = Previous[i];
  for (int32_t i = 0; i < PendingCount; ++i) Output[OutputCount++] = Pending[i];
  for (int32_t i = 0; i < PendingCount; ++i) Previous[i] = Pending[i];
  PreviousCount = PendingCount;
  PendingCount = 0;

  const int32_t n = OutputCount;
  // One greedy sweep; j starts at 1 for every i (and meets j == i, which changes nothing).
  // The areas are kept beside the rectangles so that each pair costs one product.
  int64_t area[OutputCapacity];
  for (int32_t i = 0; i < n; ++i) area[i] = Area(Output[i]);
  for (int32_t i = 0; i < n; ++i) {
    Rect a = Output[i];
    int64_t areaA = area[i];
    for (int32_t j = 1; j < n; ++j) {
      const Rect& b = Output[j];
      // Two rectangles of positive size whose insides do not meet lie both inside their union,
      // so its area is at least the sum of theirs: no merge, without the products.
      if (a.right > a.left && a.bottom > a.top && b.right > b.left && b.bottom > b.top &&
          (a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom))
        continue;
      const int32_t l = a.left < b.left ? a.left : b.left, t = a.top < b.top ? a.top : b.top;
      const int32_t r = a.right > b.right ? a.right : b.right, btm = a.bottom > b.bottom ? a.bottom : b.bottom;
      const int64_t areaU = (static_cast<int64_t>(r) - l) * (static_cast<int64_t>(btm) - t);
      if (areaU < areaA + area[j]) {
        a = MakeRect(l, t, r, btm);
        areaA = areaU;
        Output[j] = a;
        area[j] = areaU;
      }
    }
    Output[i] = a;
    area[i] = areaA;
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      if (Output[j] == Output[i]) Output[j] = Rect();
    }
  }
}

void RectMapping::SetFrom(int32_t l, int32_t t, int32_t r, int32_t b) { From = MakeRect(l, t, r, b); }
void RectMapping::SetTo(int32_t l, int32_t t, int32_t r, int32_t b) { To = MakeRect(l, t, r, b); }

void RectMapping::MapPoint(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const {
  double sx = static_cast<double>(To.Width()) / static_cast<double>(From.Width());
  double sy = static_cast<double>(To.Height()) / static_cast<double>(From.Height());
  double X = (static_cast<double>(x) - From.left) * sx + To.left;
  double Y = (static_cast<double>(y) - From.top) * sy + To.top;
  // An empty From gives infinities or NaN; the saturating conversion keeps that defined.
  if (outX) *outX = TruncToInt32(X + 0.5);
  if (outY) *outY = TruncToInt32(Y + 0.5);
}

Rect RectMapping::MapRectBack(const Rect& r) const {
  double sx = static_cast<double>(From.Width()) / static_cast<double>(To.Width());
  double sy = static_cast<double>(From.Height()) / static_cast<double>(To.Height());
  double L = From.left + (static_cast<double>(r.left) - To.left) * sx;
  double T = From.top + (static_cast<double>(r.top) - To.top) * sy;
  double R = L + static_cast<double>(r.Width()) * sx;
  double B = T + static_cast<double>(r.Height()) * sy;
  return MakeRect(TruncToInt32(L), TruncToInt32(T), TruncToInt32(R), TruncToInt32(B));
}
