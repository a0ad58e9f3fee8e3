#include <memory>
// Frames of moving items whose pictures do not change allocate nothing: the per-frame path
// (restore, place, merge, draw, reveal, trails, present) works in memory it already has.
#include "fixture.h"
#include "support/counting_new.h"

TEST_F(DisplayTest, SteadyFramesAllocateNothing) {
  for (int depth : {24, 8}) {
    for (int rotate : {0, 1}) {
      ResetAll();
      run.RotateActors = rotate;
      Display d(run);
      Start(&d, 640, 480, depth);
      d.AddXorBuffer(nullptr, 0x0000C000);
      Actor a;
      MakeActor(&a, 1, 16, 12, rotate != 0);
      if (depth == 8) {
        for (Image* f : a.frames) {
          f->MapToOmnipaletteKeyed();
          for (const std::unique_ptr<Image>& t : f->Turns)
            if (t) t->MapToOmnipaletteKeyed();
        }
      }
      const int flags[] = {ItemKeyed, ItemKeyed | ItemReveal, 0};
      int32_t ids[9];
      for (int i = 0; i < 9; ++i)
        ids[i] = d.AddObject(Place(a[0], 16, 12).Largest(16, 16).Turned(30).Flagged(flags[i % 3]));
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

// Items turning to a new angle every frame, through a cache too small for the scene: making
// pictures, keeping them and dropping old ones all work in memory reserved before.
TEST_F(DisplayTest, TurningFramesAllocateNothingWhileKeptPicturesComeAndGo) {
  for (int depth : {24, 8}) {
    ResetAll();
    run.RotateActors = 0;
    Display d(run);
    d.ShownPicturesCap = 128 << 10;
    Start(&d, 640, 480, depth);
    Image* frame = GradientPicture(24, 18);
    if (depth == 8) frame->MapToOmnipaletteKeyed();
    int32_t ids[8];
    for (int i = 0; i < 8; ++i) ids[i] = d.AddObject(Place(frame, 24, 18).Largest(24, 24).Turned(30 * i));
    DrawList list;
    list.AddDirtyRect(0, 0, 640, 480);
    long long from = 0, during = 0;
    for (int f = 1; f <= 60; ++f) {
      if (f == 3) from = AllocationCount();
      d.DrawList(list, RestorePass);
      for (int i = 0; i < 8; ++i) {
        // Half the items come back to pictures they showed, half turn to new angles.
        const int32_t angle = i < 4 ? 30 * i : (30 * i + 7 * f) % 360;
        d.UpdateObject(ids[i], 24 - f % 3, 18, angle, 0, 0, 0, 0);
        d.PlaceObject(ids[i], 40 + 70 * i, 100 + f);
      }
      d.UpdateDrawList(list);
      d.BlitItems(0);
      d.DrawList(list, PresentPass);
      if (f >= 3) during = AllocationCount() - from;
    }
    EXPECT_EQ(during, 0) << "depth " << depth;
    EXPECT_GT(d.ShownPictures.Hits, 100u);
    EXPECT_GT(d.ShownPictures.Misses, 200u);  // far more than it holds: old pictures were dropped
    delete frame;
  }
}
