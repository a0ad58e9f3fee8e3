// The movers in real movies: the sample movies played headless in this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/mover.h"
#include "common/runtime.h"
#include "display/display.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {

// An empty result means the movie cannot be opened for reading or no samples folder was compiled
// in. The tests take it as a reason to skip, so a build without samples does not fail.
std::string Sample(const char* name) {
#ifdef VEV_SAMPLES_DIR
  std::string path = std::string(VEV_SAMPLES_DIR) + "/" + name + ".vev";
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
#endif
  (void)name;
  return std::string();
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on with an empty path. It expands
// to several statements, so it cannot be the body of an unbraced if.
#define REQUIRE_SAMPLE(var, name)       \
  const std::string var = Sample(name); \
  if (var.empty()) GTEST_SKIP() << "sample " << name << " is not built"

struct Options : HeadlessMovieOptions {
  Options(int64_t fixedClock = 1000, int32_t w = 640, int32_t h = 480) {
    width = w;
    height = h;
    clock = fixedClock;
  }
};

// What one run leaves behind: the chosen style, the mover states and the screen.
struct MovieRun {
  int32_t style = -1;
  int32_t movers = 0;
  std::vector<double> places;
  std::vector<uint8_t> screen;
  // Differs from the -1 that the tests expect of an undisturbed run, so a run that never opened
  // cannot pass for one. Such a run also keeps movers at 0, which the callers assert against.
  int32_t exitRequest = -2;
};

// Copies everything it reports before HeadlessCloseMovie, so that two runs can be compared after
// both have been closed.
MovieRun Play(const std::string& path, int frames, const HeadlessMovieOptions& options) {
  MovieRun run;
  Viewer* v = HeadlessOpenMovie(path.c_str(), options);
  if (!v) return run;
  HeadlessPlayFrames(frames);
  run.style = v->Settings.MotionStyle;
  run.movers = v->MoversCount;
  for (int i = 0; i < v->MoversCount; ++i) {
    const Mover* m = v->Movers[i];
    // Four numbers per mover, with the state last: the on-stage count below relies on this and
    // reads indexes 3, 7, 11 and so on.
    run.places.insert(run.places.end(), {m->motion->x, m->motion->y, m->motion->heading, double(m->state)});
  }
  const uint8_t* rgb = HeadlessScreenPixelsRGB();
  run.screen.assign(rgb, rgb + size_t(options.width) * size_t(options.height) * 3);
  run.exitRequest = LastExitRequest();
  HeadlessCloseMovie();
  return run;
}

TEST(Movies, EverySamplePlaysItsStyleForHundredsOfFrames) {
  struct Case {
    const char* name;
    int32_t style;
  } cases[] = {{"demo", 0},   {"separate", 1}, {"packed", 2},  {"drift", 3},
               {"wander", 4}, {"burst", 5},    {"sparkle", 6}, {"random", -1}};
  // Absent samples are passed over one by one; the test is skipped only when not a single one was
  // found.
  int played = 0;
  for (const Case& c : cases) {
    const std::string path = Sample(c.name);
    if (path.empty()) continue;
    MovieRun run = Play(path, 300, Options());
    ASSERT_GT(run.movers, 0) << c.name;
    if (c.style >= 0) {
      EXPECT_EQ(run.style, c.style) << c.name;
    }
    EXPECT_GE(run.style, 0);
    EXPECT_LE(run.style, 6);
    EXPECT_EQ(run.exitRequest, -1) << c.name << ": nothing asked to end the run";
    int onStage = 0;
    for (size_t i = 3; i < run.places.size(); i += 4) onStage += run.places[i] != double(Waiting);
    EXPECT_GT(onStage, 0) << c.name << ": some movers are on stage after 300 frames";
    ++played;
  }
  if (played == 0) GTEST_SKIP() << "no sample movies built";
}

TEST(Movies, AFixedStylePlaysTheSameFramesOnEveryRun) {
  REQUIRE_SAMPLE(path, "demo");
  // The clocks differ on purpose: equal places and screens show that the clock has no influence on
  // a movie whose style is fixed.
  MovieRun a = Play(path, 250, Options(1000));
  MovieRun b = Play(path, 250, Options(987654));
  ASSERT_GT(a.movers, 0);
  EXPECT_EQ(a.places, b.places);
  EXPECT_TRUE(a.screen == b.screen) << "identical screens";
}

TEST(Movies, TheRandomStyleDiffersOnlyThroughItsClock) {
  REQUIRE_SAMPLE(path, "random");
  MovieRun a = Play(path, 120, Options(1000));
  MovieRun again = Play(path, 120, Options(1000));
  ASSERT_GT(a.movers, 0);
  EXPECT_EQ(a.style, again.style);
  EXPECT_EQ(a.places, again.places);
  EXPECT_TRUE(a.screen == again.screen);
  bool otherStyle = false;
  // Another clock may well pick the same style again, so up to 29 are tried. Five frames are
  // enough, as only the style is compared.
  for (int64_t clock = 1001; clock < 1030 && !otherStyle; ++clock) {
    MovieRun b = Play(path, 5, Options(clock));
    otherStyle = b.style != a.style;
  }
  EXPECT_TRUE(otherStyle) << "another clock picks another style";
}

// The screen after a frame is the backdrop surface with every visible item drawn on it in
// table order, one pixel short of the last column and row, however the movers move.
std::string CompositingDifference(const Viewer* v) {
  const Display& d = v->Display;
  const int W = d.ModeWidth(), H = d.ModeHeight();
  const Image* back = const_cast<Surface*>(d.BackdropSurface)->GetPicture();
  if (!back) return "no backdrop picture";
  // Reads one pixel as red, green, blue and tells whether it is transparent: index 255 at 8 bits,
  // pure white otherwise. Rows are stored bottom-up, so in a picture 480 high y = 0 is read from
  // stored row 479. Colours are stored blue first, hence the swapped order.
  auto pixel = [](const Image* p, int x, int y, uint8_t* rgb) {
    const uint8_t* at = p->Pixels + size_t(p->Height() - 1 - y) * size_t(p->RowStride(-1));
    const uint8_t* c = p->BitsPerPixel() == 8 ? p->Colours + 4 * at[x] : at + 3 * x;
    rgb[0] = c[2];
    rgb[1] = c[1];
    rgb[2] = c[0];
    return p->BitsPerPixel() == 8 ? at[x] == 255 : (c[0] == 255 && c[1] == 255 && c[2] == 255);
  };
  std::vector<uint8_t> want(size_t(W) * H * 3);
  // The transparency result is ignored here: a white backdrop pixel is still part of the expected
  // screen.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) pixel(back, x, y, &want[(size_t(y) * W + x) * 3]);
  // Later items overwrite earlier ones, so walking the table in order settles which one shows
  // where they overlap.
  for (int i = 0; i < d.ItemCount; ++i) {
    const DrawItem* item = d.Items[i];
    if (item->Visible != 1 || !item->Shown.get()) continue;
    int32_t px = item->PosX, py = item->PosY;
    if (item->HasMapping) item->Mapping.MapPoint(px, py, &px, &py);
    const int w = item->Shown->Width(), h = item->Shown->Height();
    for (int j = 0; j < h; ++j)
      for (int k = 0; k < w; ++k) {
        // The picture is centred on its position with the half rounded down: a width of 40 covers
        // px - 20 to px + 19, a width of 41 px - 20 to px + 20.
        const int X = px - w / 2 + k, Y = py - h / 2 + j;
        if (X < 0 || Y < 0 || X >= W - 1 || Y >= H - 1) continue;
        uint8_t rgb[3];
        if (pixel(item->Shown.get(), k, j, rgb)) continue;
        std::memcpy(&want[(size_t(Y) * W + X) * 3], rgb, 3);
      }
  }
  const uint8_t* screen = HeadlessScreenPixelsRGB();
  for (size_t p = 0; p < want.size(); p += 3)
    if (std::memcmp(screen + p, &want[p], 3) != 0) {
      char text[120];
      // p counts bytes, three to a pixel: at a width of 640, p = 3846 is pixel 1282, reported as
      // (2, 2).
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) differs", (p / 3) % W, (p / 3) / W);
      return text;
    }
  return std::string();
}

TEST(Movies, CompositingHoldsWithRealMovers) {
  // Movies without a starfield or reveal, whose screen is the backdrop and the items alone.
  const char* names[] = {"demo", "separate", "wander", "burst", "random"};
  int checked = 0;
  for (const char* name : names) {
    const std::string path = Sample(name);
    if (path.empty()) continue;
    for (int32_t depth : {32, 8}) {
      Options options;
      options.depth = depth;
      Viewer* v = HeadlessOpenMovie(path.c_str(), options);
      ASSERT_NE(v, nullptr) << name;
      // The same run goes on between checks, at frames 15, 30 and so on to 180, so anything an
      // earlier frame failed to erase shows up as a difference.
      for (int f = 0; f < 12; ++f) {
        HeadlessPlayFrames(15);
        std::string diff = CompositingDifference(v);
        ASSERT_EQ(diff, "") << name << " at " << depth << " bits, frame " << 15 * (f + 1);
      }
      HeadlessCloseMovie();
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no sample movies built";
}

}  // namespace
