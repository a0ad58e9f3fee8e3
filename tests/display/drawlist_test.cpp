#include <gtest/gtest.h>

#include <climits>

#include "display/drawlist.h"

namespace {
struct MergeCase {
  const char* name;
  Rect a, b;
  Rect wantA, wantB;
};

// Output after merging one previous rectangle with one pending rectangle.
void MergeTwo(DrawList* list, const Rect& previous, const Rect& pending) {
  list->AddDirtyRect(previous.left, previous.top, previous.right, previous.bottom);
  list->MergeDirtyRects();
  list->AddDirtyRect(pending.left, pending.top, pending.right, pending.bottom);
  list->MergeDirtyRects();
}
}  // namespace

TEST(DrawList, MergeRules) {
  const MergeCase cases[] = {
      {"overlapping merge, duplicate emptied", MakeRect(0, 0, 10, 10), MakeRect(5, 0, 15, 10), MakeRect(0, 0, 15, 10),
       Rect()},
      {"touching with equal total area stay", MakeRect(0, 0, 10, 10), MakeRect(10, 0, 20, 10), MakeRect(0, 0, 10, 10),
       MakeRect(10, 0, 20, 10)},
      {"far apart stay", MakeRect(0, 0, 10, 10), MakeRect(100, 100, 110, 110), MakeRect(0, 0, 10, 10),
       MakeRect(100, 100, 110, 110)},
      {"20x20 item moving right by 5", MakeRect(100, 50, 120, 70), MakeRect(105, 50, 125, 70),
       MakeRect(100, 50, 125, 70), Rect()},
  };
  for (const MergeCase& c : cases) {
    DrawList list;
    MergeTwo(&list, c.a, c.b);
    ASSERT_EQ(list.OutputCount, 2) << c.name;
    EXPECT_EQ(list.Output[0], c.wantA) << c.name;
    EXPECT_EQ(list.Output[1], c.wantB) << c.name;
    EXPECT_EQ(list.PreviousCount, 1) << c.name;
    EXPECT_EQ(list.Previous[0], c.b) << c.name;
    EXPECT_EQ(list.PendingCount, 0) << c.name;
  }
}

TEST(DrawList, OutputIsPreviousThenPendingAndAppendedRecordsLastUntilMerge) {
  DrawList list;
  list.AddDirtyRect(0, 0, 640, 480);
  list.AppendOutput(MakeRect(0, 0, 640, 480));
  EXPECT_EQ(list.OutputCount, 1);
  list.MergeDirtyRects();
  ASSERT_EQ(list.OutputCount, 1);
  EXPECT_EQ(list.Output[0], MakeRect(0, 0, 640, 480));
  // Next frame: the screen rectangle is the previous one; a small item rect merges into it.
  list.AddDirtyRect(10, 10, 20, 20);
  list.MergeDirtyRects();
  ASSERT_EQ(list.OutputCount, 2);
  EXPECT_EQ(list.Output[0], MakeRect(0, 0, 640, 480));
  EXPECT_EQ(list.Output[1], Rect());
}

TEST(DrawList, SingleGreedySweepInOrder) {
  // a and c are far apart, b bridges them: i = 0 merges a with b, then the union grows over c.
  DrawList list;
  list.AddDirtyRect(0, 0, 10, 10);
  list.AddDirtyRect(8, 0, 18, 10);
  list.AddDirtyRect(16, 0, 26, 10);
  list.MergeDirtyRects();
  ASSERT_EQ(list.OutputCount, 3);
  EXPECT_EQ(list.Output[0], MakeRect(0, 0, 26, 10));
  EXPECT_EQ(list.Output[1], Rect());
  EXPECT_EQ(list.Output[2], Rect());
}

TEST(DrawList, HugeRectanglesDoNotOverflowTheAreaTest) {
  // 32-bit (and even 64-bit) products of such sides would wrap.
  DrawList list;
  list.AddDirtyRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  list.AddDirtyRect(0, 0, 10, 10);
  list.MergeDirtyRects();
  ASSERT_EQ(list.OutputCount, 2);
  EXPECT_EQ(list.Output[0], MakeRect(-(1 << 24), -(1 << 24), 1 << 24, 1 << 24));
  EXPECT_EQ(list.Output[1], Rect());
}

TEST(DrawList, BeyondCapacityFoldsInsteadOfWritingPastTheTables) {
  DrawList list;
  const int n = DirtyRectCapacity + 100;
  // Two frames of far-apart rectangles: Previous + Pending exceed 255 items many times over.
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < n; ++i) list.AddDirtyRect(i * 20, frame * 20, i * 20 + 10, frame * 20 + 10);
    EXPECT_EQ(list.PendingCount, DirtyRectCapacity);
    list.MergeDirtyRects();
    EXPECT_LE(list.OutputCount, OutputCapacity);
  }
  for (int i = 0; i < OutputCapacity + 10; ++i) list.AppendOutput(MakeRect(0, 0, 1, 1));
  EXPECT_EQ(list.OutputCount, OutputCapacity);
  // Every rectangle added in the last frame is still covered by some output record.
  list.Reset();
  for (int i = 0; i < n; ++i) list.AddDirtyRect(i * 20, 0, i * 20 + 10, 10);
  list.MergeDirtyRects();
  for (int i = 0; i < n; ++i) {
    Rect want = MakeRect(i * 20, 0, i * 20 + 10, 10);
    bool covered = false;
    for (int k = 0; k < list.OutputCount && !covered; ++k) {
      const Rect& o = list.Output[k];
      covered = o.left <= want.left && o.top <= want.top && o.right >= want.right && o.bottom >= want.bottom;
    }
    EXPECT_TRUE(covered) << i;
  }
}

TEST(RectMapping, MapPointRoundsHalfUpAndMapRectBackTruncates) {
  RectMapping m;
  m.SetFrom(0, 0, 8000, 6000);
  m.SetTo(0, 0, 640, 480);
  struct {
    int32_t x, y, wx, wy;
  } points[] = {{4000, 3000, 320, 240}, {12, 12, 1, 1}, {6, 6, 0, 0}, {7, 7, 1, 1}, {8000, 6000, 640, 480}};
  for (const auto& p : points) {
    int32_t x = -1, y = -1;
    m.MapPoint(p.x, p.y, &x, &y);
    EXPECT_EQ(x, p.wx) << p.x;
    EXPECT_EQ(y, p.wy) << p.y;
  }
  EXPECT_EQ(m.MapRectBack(MakeRect(0, 0, 640, 480)), MakeRect(0, 0, 8000, 6000));
  EXPECT_EQ(m.MapRectBack(MakeRect(1, 1, 2, 2)), MakeRect(12, 12, 25, 25));

  RectMapping empty;  // an empty From must not be undefined behaviour
  int32_t x = 5, y = 5;
  empty.MapPoint(100, 100, &x, &y);
  SUCCEED();
}

namespace {
// The sweep as plain pairs, every pair looked at: what the merge must give.
void ReferenceSweep(Rect* out, int32_t n) {
  auto area = [](const Rect& r) { return (int64_t(r.right) - r.left) * (int64_t(r.bottom) - r.top); };
  for (int32_t i = 0; i < n; ++i) {
    Rect a = out[i];
    for (int32_t j = 1; j < n; ++j) {
      const Rect& b = out[j];
      const Rect u = UnionRect(a, b);
      if (area(u) < area(a) + area(b)) {
        a = u;
        out[j] = a;
      }
    }
    out[i] = a;
  }
  for (int32_t i = 0; i + 1 < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (out[j] == out[i]) out[j] = Rect();
}
}  // namespace

// Random frames of moving sprites, with empty, inverted, touching, duplicate and far-reaching
// rectangles among them, through both the grouped and the one-at-a-time pass: the output is
// the reference's.
TEST(DrawList, MergeMatchesThePairwiseSweepOnRandomFrames) {
  uint32_t seed = 2024;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % n);
  };
  for (int portable = 0; portable < 2; ++portable) {
    DrawList list;
    list.PortableScan = portable != 0;
    Rect previous[DirtyRectCapacity];
    int32_t previousCount = 0;
    for (int frame = 0; frame < 300; ++frame) {
      const int32_t count = next(frame % 10 == 0 ? DirtyRectCapacity + 20 : 80);
      Rect pending[DirtyRectCapacity + 20];
      for (int32_t k = 0; k < count; ++k) {
        const int32_t kind = next(20);
        const int32_t x = next(1100) - 40, y = next(800) - 40;
        Rect r = MakeRect(x, y, x + 1 + next(96), y + 1 + next(96));
        if (kind == 0) r = MakeRect(x, y, x, y + 10);                                                      // empty
        if (kind == 1) r = MakeRect(x + 20, y, x, y + 10);                                                 // inverted
        if (kind == 2 && k > 0) r = pending[k - 1];                                                        // duplicate
        if (kind == 3 && k > 0) r = MakeRect(pending[k - 1].right, y, pending[k - 1].right + 30, y + 30);  // touching
        if (kind == 4) r = MakeRect(x - (1 << 23), y, x + 20, y + (1 << 22));  // reaching far off the screen
        pending[k] = r;
        list.AddDirtyRect(r.left, r.top, r.right, r.bottom);
      }
      Rect want[OutputCapacity];
      int32_t n = 0;
      for (int32_t k = 0; k < previousCount; ++k) want[n++] = previous[k];
      const int32_t kept = count < DirtyRectCapacity ? count : DirtyRectCapacity;
      for (int32_t k = 0; k < kept; ++k) want[n++] = list.Pending[k];
      previousCount = kept;
      for (int32_t k = 0; k < kept; ++k) previous[k] = list.Pending[k];
      ReferenceSweep(want, n);
      list.MergeDirtyRects();
      ASSERT_EQ(list.OutputCount, n) << frame;
      for (int32_t k = 0; k < n; ++k) ASSERT_EQ(list.Output[k], want[k]) << "frame " << frame << " record " << k;
    }
  }
}
