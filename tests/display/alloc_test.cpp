// Frames of moving items whose pictures do not change allocate nothing: the per-frame path
// (restore, place, merge, draw, reveal, trails, present) works in memory it already has.
#include "fixture.h"
#include "support/counting_new.h"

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
      long long from = 0, during = 0;
      for (int frame = 1; frame <= 20; ++frame) {
        if (frame == 3) from = AllocationCount();  // the first frames may make their scratch pictures
        d.DrawList(list, RestorePass);
        for (int i = 0; i < 9; ++i) {
          d.UpdateObject(ids[i], 16, 12, 30, 0, 0, 0, 0);
          d.PlaceObject(ids[i], 40 + 60 * i + frame * 3, 100 + frame * 2);
        }
        d.UpdateDrawList(list);
        d.BlitItems(frame % 2 ? BlitTrails : 0);
        d.DrawList(list, PresentPass);
        if (frame >= 3) during = AllocationCount() - from;
      }
      EXPECT_EQ(during, 0) << "depth " << depth << " rotate " << rotate;
    }
  }
}
