#include <cstring>
#include <memory>

#include "fixture.h"

namespace {
const RGB Backdrop = BackdropRGB();

// Composes one frame the way the shell does: restore, items placed, merge, draw, present.
void Frame(Display* d, DrawList* list, int trails = 0) {
  d->DrawList(*list, RestorePass);
  d->UpdateDrawList(*list);
  d->BlitItems(trails);
  d->DrawList(*list, PresentPass);
}
}  // namespace

TEST_F(DisplayTest, IdsGrowAndAFailedAddStillUsesOne) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 8, 8, false);
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8)), 1);
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8)), 2);
  // No source: exit 104, nothing made.
  EXPECT_EQ(d.AddObject(Place(nullptr, 8, 8)), 0);
  EXPECT_EQ(LastExitRequest(), 104);
  // Beyond the run's memory budget: refused before anything is made, without taking an id
  // (a refused mover retries every frame).
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8).Largest(60000, 60000)), 0);
  EXPECT_EQ(run.NextItemId, 2);
  // A surface that cannot be made (far beyond any picture size) fails after taking its id.
  d.ItemBudget = UINT64_MAX;
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8).Largest(60000, 60000)), 0);
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8)), 4);
  EXPECT_EQ(d.ItemCount, 3);
  EXPECT_EQ(d.FindItem(3), nullptr);
  EXPECT_NE(d.FindItem(4), nullptr);
}

TEST_F(DisplayTest, ItemsDrawOnTheRunsBudget) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 8, 8, false);
  // Room for one item whose largest size is 100 x 100 (a 140-pixel square), not for two.
  d.ItemBudget = 7 * 140 * 140 + 3 * 100 * 100 + 4096 + 6 * 140 * 140 + 1000;
  EXPECT_NE(d.AddObject(Place(a[0], 8, 8).Largest(100, 100)), 0);
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8).Largest(100, 100)), 0);
  EXPECT_EQ(d.ItemCount, 1);
  // A small one still fits in what is left.
  EXPECT_NE(d.AddObject(Place(a[0], 8, 8)), 0);
}

TEST_F(DisplayTest, SurfaceSideIsTheDiagonalOfTheLargestSize) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 30, 40, true);
  struct {
    int lw, lh, side;
  } cases[] = {{30, 40, 50}, {31, 41, 50}, {100, 100, 140}, {10, 0, 10}};
  for (const auto& c : cases) {
    run.RotateActors = 1;  // Shown stays at the asked 10 x 10, so no 1113 for the small cases
    int32_t id = d.AddObject(Place(a[0], 10, 10).Largest(c.lw, c.lh));
    ASSERT_GT(id, 0);
    DrawItem* item = d.FindItem(id);
    EXPECT_EQ(item->SurfaceWidth, c.side);
    EXPECT_EQ(item->SurfaceHeight, c.side);
    int32_t w = 0, h = 0;
    item->ItemSurface->GetSurfaceDesc(&w, &h);
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
  }
  // Largest size smaller than the first picture: exit 1113, and the item is still made.
  run.RotateActors = 0;
  EXPECT_GT(d.AddObject(Place(a[0], 30, 40).Largest(5, 5)), 0);
  EXPECT_EQ(LastExitRequest(), 1113);
}

TEST_F(DisplayTest, ShownSizeAndDirtyRectangleWithAndWithoutPreTurnedPictures) {
  for (int rotate : {0, 1}) {
    ResetAll();
    run.RotateActors = rotate;
    Display d(run);
    Start(&d, 640, 480, 24);
    Actor a;
    MakeActor(&a, 1, 40, 20, rotate != 0);
    int32_t id = d.AddObject(Place(a[0], 20, 10));
    ASSERT_GT(id, 0);
    d.PlaceObject(id, 100, 100);
    Image* shown = d.GetObjectImage(id);
    EXPECT_EQ(shown->Width(), 20);
    EXPECT_EQ(shown->Height(), rotate ? 10 : 20);
    DrawList list;
    d.UpdateDrawList(list);
    ASSERT_EQ(list.OutputCount, 1);
    EXPECT_EQ(list.Output[0], rotate ? MakeRect(90, 95, 110, 105) : MakeRect(90, 90, 110, 110));
  }
}

TEST_F(DisplayTest, ClippedOnePixelShortAndCutAtTheLeft) {
  Display d(run);
  Start(&d, 640, 480, 24);
  // A 20-wide picture whose column i has red = i * 10 + 5: the screen shows which columns land.
  Image* strip = new Image();
  strip->Create(24, 20, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) SetPixelOf(strip, x, y, MakeRGB(x * 10 + 5, 1, 2));
  strip->First = strip;
  run.RotateActors = 1;  // shown as it is, not turned onto a square
  for (int k = 0; k < 16; ++k) {
    strip->Turns[k] = std::make_unique<Image>();
    strip->CopyTo(strip->Turns[k].get());
  }
  DrawList list;
  list.AddDirtyRect(0, 0, 640, 480);
  int32_t left = d.AddObject(Place(strip, 20, 4));
  int32_t right = d.AddObject(Place(strip, 20, 4));
  int32_t bottom = d.AddObject(Place(strip, 20, 4));
  d.PlaceObject(left, 5, 100);     // destination starts at x = -5
  d.PlaceObject(right, 635, 200);  // reaches to x = 645
  d.PlaceObject(bottom, 300, 479);
  Frame(&d, &list);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(ScreenAt(x, 100).r, (x + 5) * 10 + 5) << x;
  EXPECT_EQ(ScreenAt(15, 100), Backdrop);
  for (int x = 625; x < 639; ++x) EXPECT_EQ(ScreenAt(x, 200).r, (x - 625) * 10 + 5) << x;
  EXPECT_EQ(ScreenAt(639, 200), Backdrop);
  // Rows 477 and 478 show the item, the last row never does.
  EXPECT_EQ(ScreenAt(300, 478).r, 10 * 10 + 5);
  EXPECT_EQ(ScreenAt(300, 479), Backdrop);
  // Wholly off the stage: nothing drawn, no crash.
  d.PlaceObject(left, -1000, -1000);
  d.PlaceObject(right, 100000, 100000);
  Frame(&d, &list);
  EXPECT_EQ(ScreenAt(3, 100), Backdrop);
  EXPECT_EQ(ScreenAt(630, 200), Backdrop);
  d.DXUninit();
  delete strip;
}

TEST_F(DisplayTest, AngleCorrectionWithoutPreTurnedPictures) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 10, 10, false);
  int32_t id = d.AddObject(Place(a[0], 10, 10));
  ASSERT_GT(id, 0);
  struct {
    int angle, stored;
  } cases[] = {{370, 10}, {-10, 350}, {360, 360}, {725, 365}, {45, 45}};
  for (const auto& c : cases) {
    EXPECT_EQ(d.UpdateObject(id, 10, 10, c.angle, 0, 0, 0, 0), 1);
    EXPECT_EQ(d.FindItem(id)->ItemAngle, c.stored) << c.angle;
  }
}

TEST_F(DisplayTest, PreTurnedSlotTable) {
  struct {
    int angle, slot;
  } cases[] = {{0, 0},    {22, 0},   {23, 1},   {44, 1},    {45, 2}, {315, 14}, {337, 14},
               {338, 15}, {359, 15}, {360, 15}, {1000, 15}, {-1, 0}, {-30, 0}};
  for (const auto& c : cases) EXPECT_EQ(TurnSlot(c.angle), c.slot) << c.angle;

  run.RotateActors = 1;
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 2, 12, 12, true);
  int32_t id = d.AddObject(Place(a[0], 12, 12).Turned(10));
  ASSERT_GT(id, 0);
  DrawItem* item = d.FindItem(id);
  Image* surface = item->ItemSurface->GetPicture();
  const int centre = item->SurfaceWidth / 2;
  EXPECT_EQ(PixelOf(surface, centre, centre), TurnColour(0, 0));
  // Within the same step: no repaint, the angle is recorded.
  SetPixelOf(surface, centre, centre, MakeRGB(1, 1, 1));
  EXPECT_EQ(d.UpdateObject(id, 12, 12, 20, 0, 0, 0, 0), 1);
  EXPECT_EQ(item->ItemAngle, 20);
  EXPECT_EQ(PixelOf(surface, centre, centre), MakeRGB(1, 1, 1));
  // Next step: the slot's picture is painted.
  EXPECT_EQ(d.UpdateObject(id, 12, 12, 100, 0, 0, 0, 0), 1);
  EXPECT_EQ(PixelOf(surface, centre, centre), TurnColour(0, 4));
  // A frame change takes the new frame's turned picture.
  EXPECT_EQ(d.UpdateObject(id, 12, 12, 100, 1, 0, 0, 0), 1);
  EXPECT_EQ(PixelOf(surface, centre, centre), TurnColour(1, 4));
  // A missing turned copy on a frame change: exit 977 and the old picture stays.
  a[0]->Turns[4].reset();
  EXPECT_EQ(d.UpdateObject(id, 12, 12, 100, 0, 0, 0, 0), 1);
  EXPECT_EQ(LastExitRequest(), 977);
  EXPECT_EQ(PixelOf(surface, centre, centre), TurnColour(1, 4));
}

TEST_F(DisplayTest, FrameWalkPastTheActorsFramesFails) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 3, 10, 10, false);
  int32_t id = d.AddObject(Place(a[0], 10, 10));
  EXPECT_EQ(d.UpdateObject(id, 10, 10, 0, 2, 0, 0, 0), 1);
  EXPECT_EQ(d.FindItem(id)->Source, a[2]);
  EXPECT_EQ(PixelOf(d.GetObjectImage(id), 5, 5), FrameColour(2));
  EXPECT_EQ(d.UpdateObject(id, 10, 10, 0, 5, 0, 0, 0), 0);
  EXPECT_EQ(LastExitRequest(), 84);
  EXPECT_EQ(PixelOf(d.GetObjectImage(id), 5, 5), FrameColour(2));
  EXPECT_EQ(d.UpdateObject(id, 10, 10, 0, 0x7FFFFFFF, 0, 0, 0), 0);  // bounded by the chain
  EXPECT_EQ(d.UpdateObject(999, 10, 10, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(d.PlaceObject(999, 1, 1), 0);
  d.ShowObject(999, 0);
  EXPECT_EQ(d.GetObjectImage(999), nullptr);
  ForgetExitRequest();
  EXPECT_EQ(d.BlitOneItem(999, 0), 1);
  EXPECT_EQ(LastExitRequest(), 88);
}

TEST_F(DisplayTest, MirrorAndFlipTurnThePicture) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Image* p = SolidPicture(4, 4, MakeRGB(50, 50, 50));
  SetPixelOf(p, 0, 0, MakeRGB(200, 0, 0));  // top-left marker
  p->First = p;
  p->KeepWidth = 1;
  int32_t id = d.AddObject(Place(p, 4, 4).Mirrored(1, 0));
  EXPECT_EQ(PixelOf(d.GetObjectImage(id), 3, 0), MakeRGB(200, 0, 0));
  d.UpdateObject(id, 4, 4, 0, 0, 1, 0, 1);  // forced repaint, flipped only
  EXPECT_EQ(PixelOf(d.GetObjectImage(id), 0, 3), MakeRGB(200, 0, 0));
  delete p;
}

TEST_F(DisplayTest, HiddenKeyedItemIsNotDrawnButStampsWithTrails) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 10, 10, false);
  int32_t id = d.AddObject(Place(a[0], 10, 10));
  d.PlaceObject(id, 50, 50);
  d.ShowObject(id, 0);
  DrawList list;
  Frame(&d, &list);
  EXPECT_EQ(ScreenAt(50, 50), Backdrop);
  EXPECT_EQ(PixelOf(d.BackdropSurface->GetPicture(), 50, 50), Backdrop);
  Frame(&d, &list, BlitTrails);
  EXPECT_EQ(PixelOf(d.BackdropSurface->GetPicture(), 50, 50), FrameColour(0));
  EXPECT_EQ(PixelOf(d.BackdropSurface->GetPicture(), 50, 45), Backdrop);  // the white border is keyed out
  // The stamp reaches the screen once the area is restored again.
  Frame(&d, &list);
  Frame(&d, &list);
  EXPECT_EQ(ScreenAt(50, 50), FrameColour(0));
  // Unkeyed items are drawn whatever Visible says, border and all.
  int32_t plain = d.AddObject(Place(a[0], 10, 10).Flagged(0));
  d.PlaceObject(plain, 200, 200);
  d.ShowObject(plain, 0);
  Frame(&d, &list);
  EXPECT_EQ(ScreenAt(200, 200), FrameColour(0));
  EXPECT_EQ(ScreenAt(200, 195), MakeRGB(255, 255, 255));
}

TEST_F(DisplayTest, RevealLeavesATrackOfTheHiddenPictureUntilSetBackdrop) {
  for (int depth : {24, 8}) {
    ResetAll();
    Display d(run);
    Start(&d, 640, 480, depth);
    const RGB hidden = MakeRGB(0, 192, 0);  // an Omnipalette colour, exact at 8 bits too
    d.AddXorBuffer(nullptr, 0x0000C000);
    Actor a;
    MakeActor(&a, 1, 10, 10, false);
    if (depth == 8) a[0]->MapToOmnipaletteKeyed();
    int32_t id = d.AddObject(Place(a[0], 10, 10).Flagged(ItemKeyed | ItemReveal));
    ASSERT_GT(id, 0);
    DrawList list;
    for (int x = 100; x <= 200; x += 5) {
      d.PlaceObject(id, x, 100);
      Frame(&d, &list);
    }
    Frame(&d, &list);
    // Behind the item the track shows the hidden colour, in the item's shape (no white border).
    Image* back = d.BackdropSurface->GetPicture();
    EXPECT_EQ(PixelOf(back, 150, 100), hidden) << depth;
    EXPECT_EQ(PixelOf(back, 150, 95), PixelOf(back, 5, 5)) << depth;
    EXPECT_EQ(ScreenAt(150, 100), hidden) << depth;
    EXPECT_EQ(ScreenAt(200, 100), PixelOf(d.GetObjectImage(id), 5, 5)) << depth;  // the item on top
    // The item keeps its own picture in its surface.
    DrawItem* item = d.FindItem(id);
    const int c = item->SurfaceWidth / 2;
    EXPECT_EQ(PixelOf(item->ItemSurface->GetPicture(), c, c), PixelOf(d.GetObjectImage(id), 5, 5));
    d.SetBackdrop(nullptr, 0);
    EXPECT_EQ(PixelOf(back, 150, 100), PixelOf(back, 5, 5)) << depth;
    EXPECT_EQ(ScreenAt(150, 100), ScreenAt(5, 5)) << depth;
  }
}

TEST_F(DisplayTest, RevealWithoutXorBufferRequestsExit14AndDrawsTheItem) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 10, 10, false);
  int32_t id = d.AddObject(Place(a[0], 10, 10).Flagged(ItemKeyed | ItemReveal));
  d.PlaceObject(id, 60, 60);
  DrawList list;
  Frame(&d, &list);
  EXPECT_EQ(LastExitRequest(), 14);
  EXPECT_EQ(ScreenAt(60, 60), FrameColour(0));
}

TEST_F(DisplayTest, FullTableRefusesWithoutUsingAnId) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 4, 4, false);
  for (int i = 0; i < DisplayItemCapacity; ++i) {
    ASSERT_EQ(d.AddObject(Place(a[0], 4, 4)), i + 1);
  }
  EXPECT_EQ(d.AddObject(Place(a[0], 4, 4)), 0);
  EXPECT_EQ(run.NextItemId, DisplayItemCapacity);
  EXPECT_EQ(d.ItemCount, DisplayItemCapacity);
}

TEST_F(DisplayTest, ExtremeSizesAnglesAndPositionsNeverCrash) {
  for (int rotate : {0, 1}) {
    ResetAll();
    run.RotateActors = rotate;
    Display d(run);
    Start(&d, 640, 480, 24);
    Actor a;
    MakeActor(&a, 2, 8, 6, rotate != 0);
    RectMapping world;
    world.SetFrom(0, 0, 8000, 6000);
    world.SetTo(0, 0, 640, 480);
    struct {
      int32_t w, h, lw, lh, angle;
    } cases[] = {{0, 0, 0, 0, 0},           {-5, -7, -10, -10, -720},       {1, 1, 1, 1, INT32_MAX},
                 {8, 6, 8, 6, INT32_MIN},   {100000, 3, 8, 6, 45},          {3, 100000, 100000, 100000, 90},
                 {640, 480, 800, 600, 359}, {2, 2, INT32_MAX, INT32_MAX, 1}};
    DrawList list;
    list.AddDirtyRect(0, 0, 640, 480);
    const int32_t positions[][2] = {{0, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {320, 240}, {-1, 479}};
    for (const auto& c : cases) {
      int32_t id = d.AddObject(Place(a[0], c.w, c.h)
                                   .Largest(c.lw, c.lh)
                                   .On(&world)
                                   .Turned(c.angle)
                                   .Flagged(ItemKeyed | ItemReveal)
                                   .Mirrored(1, 1));
      for (const auto& p : positions) {
        d.UpdateObject(id, c.h, c.w, c.angle / 2, 1, 0, 0, 1);
        d.PlaceObject(id, p[0], p[1]);
        d.DrawList(list, RestorePass);
        d.UpdateDrawList(list);
        d.BlitItems(BlitTrails);
        d.DrawList(list, PresentPass);
      }
    }
    EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
  }
}
