#include <memory>
// The cache of shown pictures: what it gives back is what was made, the oldest goes first, it
// lives on the item budget, and frames are the same with it, without it and when it is too
// small to hold a scene.
#include <cstring>
#include <string>
#include <vector>

#include "display/shown_cache.h"
#include "fixture.h"
#include "imaging/transform.h"

namespace {

ShownKey KeyOf(uint64_t source, int32_t width, int32_t angle = 0) {
  ShownKey k;
  k.Source = source;
  k.Width = width;
  k.Height = 7;
  k.Angle = angle;
  k.Mode = ShownTurned;
  return k;
}

bool SamePicture(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel() ||
      a.ByteSize() != b.ByteSize() || a.ColourCount() != b.ColourCount())
    return false;
  if (std::memcmp(a.Info, b.Info, 40 + 4 * static_cast<size_t>(a.ColourCount())) != 0) return false;
  if ((a.FileHeader == nullptr) != (b.FileHeader == nullptr)) return false;
  if (a.FileHeader && std::memcmp(a.FileHeader, b.FileHeader, sizeof(BitmapFileHeader)) != 0) return false;
  return std::memcmp(a.Pixels, b.Pixels, static_cast<size_t>(a.ByteSize())) == 0;
}

}  // namespace

TEST(ShownCache, GivesBackWhatWasKeptWithTheFieldsOfItsSource) {
  for (int depth : {24, 8}) {
    ResetImagingGlobals();
    ShownCache cache;
    ASSERT_GT(cache.Reserve(1 << 20), 0u);
    Image* source = GradientPicture(9, 5);
    if (depth == 8) source->MapToOmnipaletteKeyed();
    source->Name = new char[8];
    std::strcpy(source->Name, "frame 3");
    source->FrameIndex = 3;
    Image turned;
    PixelReserve reserve;
    ASSERT_EQ(TurnCopyInto(source, &turned, 1, 0, 33, &reserve), 1);
    ASSERT_NE(cache.Keep(KeyOf(source->Id, 9), &turned, 0), nullptr);

    Image back;
    PixelReserve backReserve;
    EXPECT_LT(cache.Fetch(KeyOf(source->Id, 9, 1), source, &back, &backReserve), 0);  // another angle
    ASSERT_GE(cache.Fetch(KeyOf(source->Id, 9), source, &back, &backReserve), 0);
    EXPECT_TRUE(SamePicture(back, turned)) << depth;
    ASSERT_NE(back.Name, nullptr);
    EXPECT_STREQ(back.Name, "frame 3");
    EXPECT_EQ(back.FrameIndex, 3);
    EXPECT_EQ(cache.Hits, 1u);
    EXPECT_EQ(cache.Misses, 1u);
    delete source;
  }
}

TEST(ShownCache, DropsTheLeastRecentlyUsedAndKeepsNothingLargerThanItself) {
  ShownCache cache;
  EXPECT_EQ(cache.Reserve(1000), 0u);  // too small to be worth it: off, and nothing is kept
  ASSERT_GT(cache.Reserve(80 << 10), 0u);
  Image* picture = SolidPicture(40, 40, MakeRGB(1, 2, 3));  // about 5 KiB: some 15 fit
  for (int i = 0; i < 15; ++i) cache.Keep(KeyOf(1, i), picture, 0);
  Image back;
  PixelReserve reserve;
  ASSERT_GE(cache.Fetch(KeyOf(1, 0), picture, &back, &reserve), 0);  // now the newest
  for (int i = 15; i < 25; ++i) cache.Keep(KeyOf(1, i), picture, 0);
  EXPECT_GE(cache.Fetch(KeyOf(1, 0), picture, &back, &reserve), 0);
  EXPECT_LT(cache.Fetch(KeyOf(1, 1), picture, &back, &reserve), 0);
  EXPECT_GE(cache.Fetch(KeyOf(1, 24), picture, &back, &reserve), 0);
  EXPECT_LE(cache.Count(), 16);

  Image* large = SolidPicture(200, 200, MakeRGB(1, 2, 3));
  cache.Keep(KeyOf(2, 200), large, 0);
  EXPECT_LT(cache.Fetch(KeyOf(2, 200), large, &back, &reserve), 0);
  EXPECT_GE(cache.Fetch(KeyOf(1, 24), picture, &back, &reserve), 0);  // nothing dropped for it

  // Bytes alone share the store, and go with a picture too; a key is kept once.
  uint8_t* to = cache.Keep(KeyOf(3, 1), nullptr, 5);
  ASSERT_NE(to, nullptr);
  std::memcpy(to, "runs", 5);
  EXPECT_EQ(cache.Keep(KeyOf(3, 1), nullptr, 5), nullptr);
  uint64_t bytes = 0;
  const int32_t alone = cache.Lookup(KeyOf(3, 1));
  ASSERT_GE(alone, 0);
  const uint8_t* kept = cache.Extra(alone, &bytes);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(bytes, 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(kept), "runs");
  EXPECT_LT(cache.Fetch(KeyOf(3, 1), picture, &back, &reserve), 0);  // bytes are not a picture
  to = cache.Keep(KeyOf(3, 2), picture, 3);
  ASSERT_NE(to, nullptr);
  std::memcpy(to, "ab", 3);
  const int32_t both = cache.Fetch(KeyOf(3, 2), picture, &back, &reserve);
  ASSERT_GE(both, 0);
  EXPECT_TRUE(SamePicture(back, *picture));
  EXPECT_STREQ(reinterpret_cast<const char*>(cache.Extra(both, &bytes)), "ab");
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(cache.Extra(cache.Lookup(KeyOf(1, 24)), &bytes), nullptr);  // a picture alone

  cache.Release();
  EXPECT_EQ(cache.Held(), 0u);
  EXPECT_LT(cache.Fetch(KeyOf(1, 24), picture, &back, &reserve), 0);
  delete picture;
  delete large;
}

TEST_F(DisplayTest, APictureMadeAgainAtTheSameAddressIsNotTakenForTheOldOne) {
  Display d(run);
  Start(&d, 320, 240, 24);
  Image* frame = GradientPicture(16, 12);
  frame->KeepWidth = 1;
  const int32_t id = d.AddObject(Place(frame, 16, 12).Largest(20, 20).Turned(30));
  ASSERT_GT(id, 0);
  ASSERT_EQ(d.UpdateObject(id, 16, 12, 40, 0, 0, 0, 0), 1);
  ASSERT_EQ(d.UpdateObject(id, 16, 12, 30, 0, 0, 0, 0), 1);
  ASSERT_EQ(d.UpdateObject(id, 16, 12, 40, 0, 0, 0, 0), 1);
  EXPECT_EQ(d.ShownPictures.Hits, 1u);  // back at 40 degrees: kept
  // The same Image, new contents: shown anew, not from what was kept of the old ones.
  frame->Create(24, 16, 12);
  frame->Fill(10, 200, 30);
  frame->KeepWidth = 1;
  ASSERT_EQ(d.UpdateObject(id, 16, 12, 40, 0, 1, 0, 0), 1);
  const Image* shown = d.GetObjectImage(id);
  EXPECT_EQ(PixelOf(shown, shown->Width() / 2, shown->Height() / 2), MakeRGB(10, 200, 30));
  delete frame;
}

TEST_F(DisplayTest, KeptPicturesLiveOnTheItemBudgetAndGiveWayToMovers) {
  Display d(run);
  Start(&d, 640, 480, 24);
  Actor a;
  MakeActor(&a, 1, 8, 8, false);
  // A 300 x 300 item: a 424-pixel square.
  const uint64_t square = 424 * 424;
  const uint64_t cost = 7 * square + 3 * 300 * 300 + 4096, turning = 6 * square;
  // Room for two such items, not a byte more than before there was a cache.
  const uint64_t budget = 2 * cost + turning + 1000;
  d.ItemBudget = budget;
  ASSERT_NE(d.AddObject(Place(a[0], 8, 8).Largest(300, 300)), 0);
  const uint64_t held = d.ShownPictures.Held();
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, (budget - cost) / 8);
  EXPECT_EQ(d.ItemBudget + held, budget - cost);
  ASSERT_NE(d.AddObject(Place(a[0], 8, 8).Largest(300, 300)), 0);
  EXPECT_EQ(d.ItemBudget + d.ShownPictures.Held(), budget - 2 * cost);
  EXPECT_EQ(d.AddObject(Place(a[0], 8, 8).Largest(300, 300)), 0);

  // However large the budget, the cache holds at most its cap.
  Display big(run);
  big.ItemBudget = UINT64_MAX;
  ASSERT_EQ(big.DXInit(nullptr, 640, 480, 24), 1);
  ASSERT_NE(big.AddObject(Place(a[0], 8, 8)), 0);
  EXPECT_GT(big.ShownPictures.Held(), 0u);
  EXPECT_LE(big.ShownPictures.Held(), big.ShownPicturesCap);
}

namespace {

// What a frame shows: the screen, and every item's picture as the movers read it.
struct Shot {
  std::vector<uint8_t> screen;
  std::vector<uint8_t> shown;
};

void Append(std::vector<uint8_t>* to, const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  to->insert(to->end(), p, p + n);
}

// Frames with gradient pictures (a white surround, so that keys and runs matter) turning to
// angles below 0 and past 360, growing and shrinking, mirrored and flipped, changing frame.
Image* TurningFrame(int seed, bool mapped, bool turns) {
  Image* f = GradientPicture(20, 14);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 20; ++x)
      if ((x + seed) % 7 == 0 || y == 0) SetPixelOf(f, x, y, MakeRGB(255, 255, 255));
  f->KeepWidth = seed % 2;
  if (turns) {
    for (int k = 0; k < 16; ++k) {
      f->Turns[k] = std::make_unique<Image>();
      f->CopyTo(f->Turns[k].get());
      f->Turns[k]->Rotate(22 * k + seed);
    }
  }
  if (mapped) {
    f->MapToOmnipaletteKeyed();
    for (const std::unique_ptr<Image>& t : f->Turns)
      if (t) t->MapToOmnipaletteKeyed();
  }
  return f;
}

// At 8 bits the frames are mapped to the Omnipalette, or left at 24 bits (painting them then
// converts them rather than copying their rows).
std::vector<Shot> PlayTurning(int depth, bool mapped, int rotate, uint64_t cap, uint64_t* hits) {
  ForgetExitRequest();
  ResetImagingGlobals();
  RunState run;
  run.RotateActors = rotate;
  HeadlessSetScreen(320, 240, depth);
  std::vector<Shot> shots;
  std::vector<Image*> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(TurningFrame(i, mapped, rotate != 0));
  for (int i = 0; i < 3; ++i) {
    frames[i]->First = frames[0];
    frames[i]->Next = i + 1 < 3 ? frames[i + 1] : nullptr;
  }
  {
    Display d(run);
    d.ShownPicturesCap = cap;
    EXPECT_EQ(d.DXInit(nullptr, 320, 240, depth), 1);
    EXPECT_EQ(d.SetBackdrop(nullptr, BackdropColour), 1);
    EXPECT_EQ(d.AddXorBuffer(nullptr, 0x0000C000), 1);
    DrawList list;
    list.AddDirtyRect(0, 0, 320, 240);
    // One item unkeyed and one revealing: both read the item's surface rather than its runs.
    constexpr int Items = 7;
    const int32_t flags[Items] = {ItemKeyed, ItemKeyed, ItemKeyed, ItemKeyed, ItemKeyed, 0, ItemKeyed | ItemReveal};
    int32_t ids[Items];
    for (int i = 0; i < Items; ++i)
      ids[i] = d.AddObject(
          Place(frames[0], 20, 14).Largest(30, 24).Turned(10 * i).Flagged(flags[i]).Mirrored(i % 2, (i / 2) % 2));
    for (int f = 0; f < 60; ++f) {
      d.DrawList(list, RestorePass);
      for (int i = 0; i < Items; ++i) {
        // A few angles again and again (reuse), some sizes, a frame change now and then.
        const int32_t angle = ((f * (i + 1)) % 4) * 100 - 20 + (f > 40 ? 380 : 0);
        const int32_t w = 14 + (f / 4 + i) % 3 * 3, h = 10 + (f / 6 + i) % 3 * 5;  // 20 x 20 too: a turn's own size
        d.UpdateObject(ids[i], w, h, angle, (f / 10 + i) % 3, f % 13 == 0 ? 1 : 0, i % 2, (i / 2) % 2);
        d.PlaceObject(ids[i], (30 + 45 * i) % 280 + f, (40 + 25 * i) % 200 + f % 17);
      }
      d.UpdateDrawList(list);
      // Now and then with trails, which are drawn from the items' surfaces onto the backdrop.
      d.BlitItems(f % 9 == 4 ? BlitTrails : 0);
      d.DrawList(list, PresentPass);
      Shot s;
      Append(&s.screen, HeadlessScreenPixelsRGB(), 320 * 240 * 3);
      for (int i = 0; i < Items; ++i) {
        const Image* p = d.GetObjectImage(ids[i]);
        const int32_t size[3] = {p->Width(), p->Height(), p->BitsPerPixel()};
        Append(&s.shown, size, sizeof size);
        Append(&s.shown, p->Pixels, static_cast<size_t>(p->ByteSize()));
        if (p->Colours) Append(&s.shown, p->Colours, 4 * static_cast<size_t>(p->ColourCount()));
        OpaqueBox box;
        p->OpaqueExtent(&box);  // as the movers ask for it: known from the kept entry, or scanned
        Append(&s.shown, &box, sizeof box);
        // A box remembered for the picture is the one a scan of its present pixels finds.
        Image fresh;
        p->CopyTo(&fresh);
        OpaqueBox scanned;
        fresh.OpaqueExtent(&scanned);
        EXPECT_TRUE(std::memcmp(&box, &scanned, sizeof box) == 0) << "frame " << f << " item " << i;
      }
      shots.push_back(s);
    }
    *hits = d.ShownPictures.Hits;
  }
  for (Image* f : frames) delete f;
  return shots;
}

}  // namespace

TEST_F(DisplayTest, FramesAreTheSameWithKeptPicturesWithoutThemAndWithTooFewKept) {
  const struct {
    int depth;
    bool mapped;
  } screens[] = {{24, false}, {8, true}, {8, false}};
  for (const auto& screen : screens) {
    for (int rotate : {0, 1}) {
      const int depth = screen.depth;
      uint64_t hitsOff = 0, hitsOn = 0, hitsFew = 0;
      const std::vector<Shot> off = PlayTurning(depth, screen.mapped, rotate, 0, &hitsOff);
      const std::vector<Shot> on = PlayTurning(depth, screen.mapped, rotate, 32u << 20, &hitsOn);
      const std::vector<Shot> few = PlayTurning(depth, screen.mapped, rotate, 80u << 10, &hitsFew);
      const std::string what = "depth " + std::to_string(depth) + (screen.mapped ? " mapped" : "") + " rotate " +
                               std::to_string(rotate) + " frame ";
      EXPECT_EQ(hitsOff, 0u);
      EXPECT_GT(hitsOn, 60u) << what;  // reuse really happened
      EXPECT_GT(hitsFew, 0u) << what;
      EXPECT_LT(hitsFew, hitsOn) << what;  // and the small cache had to drop pictures
      ASSERT_EQ(on.size(), off.size());
      ASSERT_EQ(few.size(), off.size());
      for (size_t f = 0; f < off.size(); ++f) {
        ASSERT_TRUE(on[f].screen == off[f].screen) << what << f;
        ASSERT_TRUE(on[f].shown == off[f].shown) << what << f;
        ASSERT_TRUE(few[f].screen == off[f].screen) << what << f;
        ASSERT_TRUE(few[f].shown == off[f].shown) << what << f;
      }
    }
  }
}

TEST_F(DisplayTest, AKeptPictureShownInPlaceOutlivesItsEntry) {
  // Two items, room for two turned pictures: the third drops the entry the first item shows.
  const int32_t angles[][2] = {{10, 20}, {20, 10}, {20, 30}, {40, 30}};
  std::vector<uint8_t> screens[2];
  std::vector<uint8_t> shown[2];
  uint64_t hits = 0;
  for (int on = 0; on < 2; ++on) {
    Display d(run);
    d.ShownPicturesCap = on ? 150u << 10 : 0;
    Start(&d, 320, 240, 24);
    Image* frame = GradientPicture(100, 100);
    for (int y = 0; y < 100; y += 9) SetPixelOf(frame, 50, y, MakeRGB(255, 255, 255));
    int32_t ids[2];
    for (int i = 0; i < 2; ++i) ids[i] = d.AddObject(Place(frame, 100, 100));
    ASSERT_GT(ids[0], 0);
    ASSERT_GT(ids[1], 0);
    DrawList list;
    list.AddDirtyRect(0, 0, 320, 240);
    for (const auto& step : angles) {
      d.DrawList(list, RestorePass);
      for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(d.UpdateObject(ids[i], 100, 100, step[i], 0, 0, 0, 0), 1);
        d.PlaceObject(ids[i], 80 + 150 * i, 120);
      }
      d.UpdateDrawList(list);
      d.BlitItems(0);
      d.DrawList(list, PresentPass);
      const uint8_t* screen = HeadlessScreenPixelsRGB();
      screens[on].insert(screens[on].end(), screen, screen + 320 * 240 * 3);
      for (int32_t id : ids) {
        const Image* p = d.GetObjectImage(id);
        shown[on].insert(shown[on].end(), p->Pixels, p->Pixels + p->ByteSize());
      }
    }
    if (on) hits = d.ShownPictures.Hits;
    d.DXUninit();
    delete frame;
  }
  EXPECT_GE(hits, 2u);
  EXPECT_TRUE(screens[0] == screens[1]);
  EXPECT_TRUE(shown[0] == shown[1]);
}
