// Frames of moving items whose pictures do not change allocate nothing: the per-frame path
// (restore, place, merge, draw, reveal, trails, present) works in memory it already has.
#include <atomic>
#include <cstdlib>
#include <new>

#include "fixture.h"

namespace {
std::atomic<long> Allocations{0};
}

void* operator new(std::size_t n) {
  ++Allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++Allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST_F(DisplayTest, SteadyFramesAllocateNothing) {
  for (int depth : {24, 8}) {
    for (int rotate : {0, 1}) {
      ResetAll();
      RotateActors = rotate;
      Display d;
      Start(&d, 640, 480, depth);
      d.AddXorBuffer(nullptr, 0x0000C000);
      Actor a;
      MakeActor(&a, 1, 16, 12, rotate != 0);
      if (depth == 8) {
        for (Image* f : a.frames) {
          f->MapToOmnipaletteKeyed();
          for (Image* t : f->Turns)
            if (t) t->MapToOmnipaletteKeyed();
        }
      }
      const int flags[] = {ItemKeyed, ItemKeyed | ItemReveal, 0};
      int32_t ids[9];
      for (int i = 0; i < 9; ++i) ids[i] = d.AddObject(a[0], nullptr, 16, 12, 16, 16, 30, 0, flags[i % 3], 0xFFFFFF, 0, 0);
      DrawList list;
      list.AddDirtyRect(0, 0, 640, 480);
      long during = 0;
      for (int frame = 1; frame <= 20; ++frame) {
        if (frame == 3) Allocations = 0;  // the first frames may make their scratch pictures
        d.DrawList(list, RestorePass);
        for (int i = 0; i < 9; ++i) {
          d.UpdateObject(ids[i], 16, 12, 30, 0, 0, 0, 0);
          d.PlaceObject(ids[i], 40 + 60 * i + frame * 3, 100 + frame * 2);
        }
        d.UpdateDrawList(list);
        d.BlitItems(frame % 2 ? BlitTrails : 0);
        d.DrawList(list, PresentPass);
        if (frame >= 3) during = Allocations;
      }
      EXPECT_EQ(during, 0) << "depth " << depth << " rotate " << rotate;
    }
  }
}
