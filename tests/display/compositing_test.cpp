/*
 * Runs moving items through the display's dirty-rectangle path and compares the whole screen,
 * frame by frame, with a picture computed pixel by pixel. RunScene drives a scene, Expected builds
 * the wanted picture from the backdrop and the item table, and Compare names the first difference.
 * A frame has a fixed order: restore pass, placing the items, UpdateDrawList, BlitItems, present
 * pass. Movement comes from a generator with a fixed seed, so a failing frame can be repeated.
 */
#include <memory>
// The compositing invariant: after every frame the screen equals the backdrop surface with every
// visible item drawn on it in table order, clipped one pixel short of the last column and row.
// The dirty-rectangle path must give exactly what a full redraw gives.
#include <cstring>
#include <vector>

#include "fixture.h"

namespace {

// The test's own record of one moving item. An id of 0 means that it has not been added to the
// display yet; x, y and the speeds are in world units when mapped is set, otherwise in pixels.
struct Walker {
  int32_t id = 0;
  int32_t x = 0, y = 0, vx = 0, vy = 0;
  int32_t w = 0, h = 0, angle = 0, frame = 0;
  int mapped = 0;
};

// Returns 0 to 32767 and advances the caller's state. It takes the upper bits because the low bits
// of such a generator repeat after short periods.
uint32_t Lcg(uint32_t* state) {
  *state = *state * 1103515245u + 12345u;
  return (*state >> 16) & 0x7FFF;
}

// Draws the expected screen independently of the display's own passes.
std::vector<RGB> Expected(const Display& d) {
  const int W = d.ModeWidth(), H = d.ModeHeight();
  const Image* back = const_cast<Surface*>(d.BackdropSurface)->GetPicture();
  std::vector<RGB> out(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = PixelOf(back, x, y);
  // Later items overwrite earlier ones, so walking the table upwards gives the stacking order.
  for (int i = 0; i < d.ItemCount; ++i) {
    const DrawItem* item = d.Items[i];
    const bool keyed = (item->ItemFlags & ItemKeyed) != 0;
    // Only keyed items can be hidden; an unkeyed one is expected on the screen whatever Visible
    // says.
    if (keyed && item->Visible != 1) continue;
    // The item's finished picture is taken as given, so this checks placing, clipping and
    // stacking, not the turning or scaling that made the picture.
    const Image* shown = item->Shown.get();
    int32_t px = item->PosX, py = item->PosY;
    if (item->HasMapping) item->Mapping.MapPoint(px, py, &px, &py);
    const int w = shown->Width(), h = shown->Height();
    // The position is the picture's centre, with the half rounded down: a width of 5 at px 100
    // covers columns 98 to 102.
    const int left = px - w / 2, top = py - h / 2;
    for (int j = 0; j < h; ++j)
      for (int i2 = 0; i2 < w; ++i2) {
        const int X = left + i2, Y = top + j;
        // At 640x480 the last column drawn is 638 and the last row 478; column 639 and row 479
        // keep the backdrop.
        if (X < 0 || Y < 0 || X >= W - 1 || Y >= H - 1) continue;
        if (keyed && IsTransparent(shown, i2, j)) continue;
        out[static_cast<size_t>(Y) * W + X] = PixelOf(shown, i2, j);
      }
  }
  return out;
}

// First differing pixel as text, or empty.
std::string Compare(const Display& d, const std::vector<RGB>& want) {
  const int W = d.ModeWidth(), H = d.ModeHeight();
  const uint8_t* screen = HeadlessScreenPixelsRGB();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Three bytes a pixel, with no padding between rows.
      const uint8_t* s = screen + (static_cast<size_t>(y) * W + x) * 3;
      const RGB& e = want[static_cast<size_t>(y) * W + x];
      if (s[0] != e.r || s[1] != e.g || s[2] != e.b) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d, %d): screen %d,%d,%d expected %d,%d,%d", x, y, s[0], s[1], s[2],
                      e.r, e.g, e.b);
        return text;
      }
    }
  return std::string();
}

struct Scene {
  int depth;
  int rotate;
  int items;
  int frames;
  int size;  // largest item side
};

void RunScene(const Scene& sc) {
  RunState run;
  run.RotateActors = sc.rotate;
  HeadlessSetScreen(640, 480, sc.depth);
  Display d(run);
  ASSERT_EQ(d.DXInit(nullptr, 640, 480, sc.depth), 1);
  // A backdrop in which every pixel differs, so that a wrong restore shows.
  Image* backdrop = GradientPicture(640, 480);
  ASSERT_EQ(d.SetBackdrop(backdrop, 0), 1);

  Actor actor;
  MakeActor(&actor, 3, sc.size, sc.size * 3 / 4, sc.rotate != 0);
  if (sc.depth == 8) {
    for (Image* f : actor.frames) {
      // At 8 bits the turned copies need the same mapping as the upright picture; slots without a
      // copy are skipped.
      f->MapToOmnipaletteKeyed();
      for (const std::unique_ptr<Image>& t : f->Turns)
        if (t) t->MapToOmnipaletteKeyed();
    }
  }
  RectMapping world;
  world.SetFrom(0, 0, 8000, 6000);
  world.SetTo(0, 0, 640, 480);

  uint32_t seed = 12345;
  std::vector<Walker> walkers(static_cast<size_t>(sc.items));
  for (Walker& m : walkers) {
    m.mapped = Lcg(&seed) % 2;
    // Gives -30 to 669, so some items start partly or wholly off the screen and clipping is
    // exercised from the first frame.
    m.x = static_cast<int32_t>(Lcg(&seed) % 700) - 30;
    m.y = static_cast<int32_t>(Lcg(&seed) % 540) - 30;
    if (m.mapped) {
      m.x = m.x * 8000 / 640;
      m.y = m.y * 6000 / 480;
    }
    m.vx = static_cast<int32_t>(Lcg(&seed) % 15) - 7;
    m.vy = static_cast<int32_t>(Lcg(&seed) % 15) - 7;
    if (m.mapped) {
      // The world is 12.5 times the screen each way, so 13 keeps the speed on screen about the
      // same: 7 becomes 91 world units, or 7.28 pixels.
      m.vx *= 13;
      m.vy *= 13;
    }
    // For a size of 32 this gives 16 to 31, below the largest size declared to AddObject.
    m.w = sc.size / 2 + static_cast<int32_t>(Lcg(&seed) % (sc.size / 2));
    m.h = m.w * 3 / 4;
    m.angle = static_cast<int32_t>(Lcg(&seed) % 360);
  }

  DrawList list;
  list.AddDirtyRect(0, 0, 640, 480);
  int fullRedraw = 1, firstPlacement = 1;
  for (int frame = 1; frame <= sc.frames; ++frame) {
    // Only the first frame sends out the whole screen. Later frames rely on the dirty rectangles,
    // and since Compare looks at every pixel, an area left out shows up.
    if (fullRedraw) list.AppendOutput(MakeRect(0, 0, 640, 480));
    ASSERT_EQ(d.DrawList(list, RestorePass), 1);
    for (Walker& m : walkers) {
      if (m.id == 0) {
        m.id = d.AddObject(Place(actor[m.frame], m.w, m.h)
                               .Largest(sc.size, sc.size)
                               .On(m.mapped ? &world : nullptr)
                               .Turned(m.angle)
                               .AtFrame(m.frame));
        d.PlaceObject(m.id, m.x, m.y);
      }
      d.UpdateObject(m.id, m.w, m.h, m.angle, m.frame, firstPlacement, 0, 0);
      d.PlaceObject(m.id, m.x, m.y);
      firstPlacement = 0;
      // The movers' update: move, now and then turn, resize, change frame or hide.
      m.x += m.vx;
      m.y += m.vy;
      // One draw picks at most one change: below 20 turn, 20 to 24 resize, 25 to 31 next picture,
      // 32 to 35 show or hide, the rest only move. Showing or hiding acts on this frame; the
      // others reach the display with the next frame's UpdateObject.
      uint32_t r = Lcg(&seed) % 100;
      if (r < 20) m.angle += 17;
      if (r >= 20 && r < 25) m.w = sc.size / 2 + static_cast<int32_t>(Lcg(&seed) % (sc.size / 2)), m.h = m.w * 3 / 4;
      if (r >= 25 && r < 32) m.frame = (m.frame + 1) % 3;
      if (r >= 32 && r < 36) d.ShowObject(m.id, d.FindItem(m.id) && d.FindItem(m.id)->Visible ? 0 : 1);
    }
    ASSERT_EQ(d.UpdateDrawList(list), 1);
    ASSERT_EQ(d.BlitItems(0), 1);
    ASSERT_EQ(d.DrawList(list, PresentPass), 1);
    fullRedraw = 0;
    std::string diff = Compare(d, Expected(d));
    ASSERT_TRUE(diff.empty()) << "frame " << frame << ": " << diff;
  }
  EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
  EXPECT_EQ(LastExitRequest(), -1);
  d.DXUninit();
  // The test owns the backdrop and deletes it only after the display has shut down.
  delete backdrop;
}
}  // namespace

TEST_F(DisplayTest, CompositingInvariantAt24BitsTurnedOnTheFly) { RunScene({24, 0, 40, 60, 32}); }
TEST_F(DisplayTest, CompositingInvariantAt24BitsPreTurned) { RunScene({24, 1, 40, 60, 32}); }
TEST_F(DisplayTest, CompositingInvariantAt8BitsTurnedOnTheFly) { RunScene({8, 0, 40, 40, 32}); }
TEST_F(DisplayTest, CompositingInvariantAt8BitsPreTurned) { RunScene({8, 1, 40, 40, 32}); }
// More items than half the rectangle tables: nothing is written past them and nothing is lost.
TEST_F(DisplayTest, CompositingInvariantWithAFullItemTable) { RunScene({24, 0, DisplayItemCapacity, 6, 12}); }

TEST_F(DisplayTest, FirstFrameRedrawsAllLaterFramesOnlyTheDirtyAreas) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 10, 10, false);
  DrawList list;
  list.AddDirtyRect(0, 0, 640, 480);
  list.AppendOutput(MakeRect(0, 0, 640, 480));
  int32_t id = d.AddObject(Place(a[0], 10, 10));
  d.PlaceObject(id, 100, 100);
  HeadlessResetScreenCounters();
  d.DrawList(list, RestorePass);
  d.UpdateDrawList(list);
  d.BlitItems(0);
  d.DrawList(list, PresentPass);
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 640u * 480u);
  // Frame 2 (the screen rectangle is still the previous one), then frame 3 moves by 5 pixels.
  for (int frame = 2; frame <= 3; ++frame) {
    d.PlaceObject(id, 100 + 5 * (frame - 2), 100);
    // Reset in each round, so the count checked after the loop is that of frame 3 alone.
    HeadlessResetScreenCounters();
    d.DrawList(list, RestorePass);
    d.UpdateDrawList(list);
    d.BlitItems(0);
    d.DrawList(list, PresentPass);
  }
  // The old place (100) and the new one (105) go out as one merged rectangle, 15 by 10 = 150
  // pixels; sent separately they would make 200.
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 15u * 10u);
}
