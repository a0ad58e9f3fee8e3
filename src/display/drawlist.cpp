#include "display/drawlist.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEV_DRAWLIST_SSE2 1
#else
#define VEV_DRAWLIST_SSE2 0
#endif

#include <cstring>

#include "common/convert.h"

namespace {
// Rectangles are kept within +-2^24 pixels, far beyond any screen, so that areas and their sums
// fit in 64 bits; what lies on the screen is unchanged by the limit.
constexpr int32_t CoordinateLimit = 1 << 24;
int32_t Limit(int32_t v) {
  return v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v);
}
Rect Limited(const Rect& r) { return MakeRect(Limit(r.left), Limit(r.top), Limit(r.right), Limit(r.bottom)); }

int64_t Area(const Rect& r) {
  return (static_cast<int64_t>(r.right) - r.left) * (static_cast<int64_t>(r.bottom) - r.top);
}

// The merge's rectangles side by side, one array a side.
struct MergeSides {
  int32_t l[OutputCapacity], t[OutputCapacity], r[OutputCapacity], b[OutputCapacity];
  void Set(int32_t i, const Rect& x) {
    l[i] = x.left;
    t[i] = x.top;
    r[i] = x.right;
    b[i] = x.bottom;
  }
};

#if VEV_DRAWLIST_SSE2
inline int32_t LowestLane(int mask) {
  int32_t k = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++k;
  }
  return k;
}
#endif

// The first j in [j, n) whose rectangle is empty or inverted, or meets a inside: the others
// cannot merge with a (of positive size).
int32_t NextMeeting(const MergeSides& s, const Rect& a, int32_t j, int32_t n, bool portable) {
  (void)portable;  // only the grouped scan has a portable twin
#if VEV_DRAWLIST_SSE2
  if (!portable) {
    const __m128i al = _mm_set1_epi32(a.left), at = _mm_set1_epi32(a.top);
    const __m128i ar = _mm_set1_epi32(a.right), ab = _mm_set1_epi32(a.bottom);
    const __m128i ones = _mm_set1_epi32(-1);
    for (; j + 4 <= n; j += 4) {
      const __m128i bl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.l + j));
      const __m128i bt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.t + j));
      const __m128i br = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.r + j));
      const __m128i bb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.b + j));
      const __m128i positive = _mm_and_si128(_mm_cmpgt_epi32(br, bl), _mm_cmpgt_epi32(bb, bt));
      const __m128i meet = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(br, al), _mm_cmpgt_epi32(ar, bl)),
                                         _mm_and_si128(_mm_cmpgt_epi32(bb, at), _mm_cmpgt_epi32(ab, bt)));
      const int look = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_andnot_si128(positive, ones), meet)));
      if (look) return j + LowestLane(look);
    }
  }
#endif
  for (; j < n; ++j) {
    const bool positive = s.r[j] > s.l[j] && s.b[j] > s.t[j];
    const bool apart = a.left >= s.r[j] || s.l[j] >= a.right || a.top >= s.b[j] || s.t[j] >= a.bottom;
    if (!positive || !apart) return j;
  }
  return n;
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
  // The areas are kept beside the rectangles so that each pair costs one product, and the
  // sides in arrays of their own, so that the rectangles apart from a are passed over in groups.
  int64_t area[OutputCapacity];
  MergeSides sides;
  for (int32_t i = 0; i < n; ++i) {
    area[i] = Area(Output[i]);
    sides.Set(i, Output[i]);
  }
  for (int32_t i = 0; i < n; ++i) {
    Rect a = Output[i];
    int64_t areaA = area[i];
    bool positive = a.right > a.left && a.bottom > a.top;
    for (int32_t j = 1; j < n; ++j) {
      // Two rectangles of positive size whose insides do not meet lie both inside their union,
      // so its area is at least the sum of theirs: no merge, without the products.
      if (positive) {
        j = NextMeeting(sides, a, j, n, PortableScan);
        if (j >= n) break;
      }
      const Rect& b = Output[j];
      const int32_t l = a.left < b.left ? a.left : b.left, t = a.top < b.top ? a.top : b.top;
      const int32_t r = a.right > b.right ? a.right : b.right, btm = a.bottom > b.bottom ? a.bottom : b.bottom;
      const int64_t areaU = (static_cast<int64_t>(r) - l) * (static_cast<int64_t>(btm) - t);
      if (areaU < areaA + area[j]) {
        a = MakeRect(l, t, r, btm);
        areaA = areaU;
        Output[j] = a;
        area[j] = areaU;
        sides.Set(j, a);
        positive = a.right > a.left && a.bottom > a.top;
      }
    }
    Output[i] = a;
    area[i] = areaA;
    sides.Set(i, a);
  }
  // A record equal to an earlier one is emptied: looked up among the earlier ones by its value
  // instead of against each of them.
  constexpr uint32_t Slots = 4096;  // a power of two above twice OutputCapacity
  static_assert(Slots >= 2 * OutputCapacity, "the table of earlier records keeps free slots");
  int16_t slot[Slots];
  std::memset(slot, 0xFF, sizeof slot);
  for (int32_t j = 0; j < n; ++j) {
    const Rect& r = Output[j];
    uint32_t h = (uint32_t(r.left) * 0x9E3779B1u) ^ (uint32_t(r.top) * 0x85EBCA77u) ^
                 (uint32_t(r.right) * 0xC2B2AE3Du) ^ (uint32_t(r.bottom) * 0x27D4EB2Fu);
    h = (h ^ (h >> 15)) & (Slots - 1);
    bool seen = false;
    for (; slot[h] >= 0; h = (h + 1) & (Slots - 1)) {
      if (Output[slot[h]] == r) {
        seen = true;
        break;
      }
    }
    if (seen) {
      Output[j] = Rect();
    } else {
      slot[h] = static_cast<int16_t>(j);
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
