// Two movies playing in one process, interleaved frame by frame: each must play exactly as it
// does alone, since everything a run changes lives in its own run state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/mover.h"
#include "platform/headless/headless.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {

constexpr int Frames = 300;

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

HeadlessMovieOptions Options(int32_t depth) {
  HeadlessMovieOptions o;
  o.width = 640;
  o.height = 480;
  o.depth = depth;
  o.clock = 1000;
  return o;
}

// What a frame leaves of the run itself: its random state and every mover's state and place.
std::vector<double> RunTrace(const Viewer* v) {
  std::vector<double> t{double(v->Run.Random.State()), double(v->Run.Movers.SceneCountdown)};
  for (int32_t i = 0; i < v->MoversCount; ++i) {
    const Mover* m = v->Movers[i];
    t.push_back(m->state);
    t.push_back(m->item);
    t.push_back(m->motion ? m->motion->x : 0.0);
    t.push_back(m->motion ? m->motion->y : 0.0);
    t.push_back(m->rotation);
  }
  return t;
}

uint64_t ScreenHash() {
  const uint8_t* p = HeadlessScreenPixelsRGB();
  const size_t n = size_t(HeadlessScreenWidth()) * size_t(HeadlessScreenHeight()) * 3;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; p && i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A host of its own for a movie: two movies on one host would draw on one screen.
void* NewHost() { return HeadlessCreateHost(); }
void DeleteHost(void* host) { HeadlessDestroyHost(static_cast<HeadlessHost*>(host)); }

struct Played {
  std::vector<std::vector<double>> runs;  // RunTrace after every frame
  std::vector<uint64_t> screens;          // ScreenHash after every frame
};

void Record(HeadlessMovie* movie, Played* out) {
  out->runs.push_back(RunTrace(movie->viewer));
  out->screens.push_back(ScreenHash());
}

Played PlayAlone(const std::string& path, int32_t depth) {
  Played p;
  ResetHeadlessProcess();
  void* host = NewHost();
  HeadlessMovie* movie = HeadlessOpenRun(path.c_str(), Options(depth), host);
  EXPECT_NE(movie, nullptr) << path;
  if (!movie) return p;
  Record(movie, &p);
  for (int f = 0; f < Frames && movie->viewer; ++f) {
    HeadlessPlayRun(movie, 1);
    if (movie->viewer) Record(movie, &p);
  }
  HeadlessCloseRun(movie);
  DeleteHost(host);
  return p;
}

class TwoRunsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    demo_ = Sample("demo");
    sparkle_ = Sample("sparkle");
    if (demo_.empty() || sparkle_.empty()) {
      GTEST_SKIP() << "the demo and sparkle samples are not built";
    }
  }
  void TearDown() override { ResetHeadlessProcess(); }

  // Plays both movies interleaved, each compared frame by frame with the same movie alone; the
  // screens too when each movie has a host of its own.
  void Interleave(bool screens) {
    const int32_t depth = GetParam();
    const Played alone[2] = {PlayAlone(demo_, depth), PlayAlone(sparkle_, depth)};
    ASSERT_EQ(alone[0].runs.size(), size_t(Frames + 1));
    ASSERT_EQ(alone[1].runs.size(), size_t(Frames + 1));
    ASSERT_NE(alone[0].runs, alone[1].runs) << "two different movies";

    ResetHeadlessProcess();
    void* hosts[2] = {NewHost(), NewHost()};
    HeadlessMovie* movies[2] = {HeadlessOpenRun(demo_.c_str(), Options(depth), hosts[0]), nullptr};
    ASSERT_NE(movies[0], nullptr);
    movies[1] = HeadlessOpenRun(sparkle_.c_str(), Options(depth), hosts[1]);
    ASSERT_NE(movies[1], nullptr);
    EXPECT_NE(movies[0]->viewer, movies[1]->viewer);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(RunTrace(movies[k]->viewer), alone[k].runs[0]) << "start of movie " << k;
    for (int f = 1; f <= Frames && !HasFailure(); ++f) {
      for (int k = 0; k < 2; ++k) {
        HeadlessPlayRun(movies[k], 1);
        ASSERT_NE(movies[k]->viewer, nullptr) << "movie " << k << " frame " << f;
        EXPECT_EQ(RunTrace(movies[k]->viewer), alone[k].runs[size_t(f)]) << "movie " << k << " frame " << f;
        if (screens) {
          EXPECT_EQ(ScreenHash(), alone[k].screens[size_t(f)]) << "movie " << k << " frame " << f;
        }
      }
    }
    for (int k = 0; k < 2; ++k) {
      HeadlessCloseRun(movies[k]);
      DeleteHost(hosts[k]);
    }
    EXPECT_EQ(TheViewer, nullptr);
  }

  std::string demo_, sparkle_;
};

TEST_P(TwoRunsTest, EachRunPlaysAsItDoesAlone) { Interleave(false); }

TEST_P(TwoRunsTest, EachScreenShowsItsOwnMovieFrames) { Interleave(true); }

INSTANTIATE_TEST_SUITE_P(Depths, TwoRunsTest, ::testing::Values(32, 8),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "Depth" + std::to_string(i.param); });

// Selecting a run is what the window procedure and the next frame follow; closing one run
// leaves the other playing.
TEST(HeadlessRuns, SelectingAndClosingOneRunLeavesTheOther) {
  const std::string demo = Sample("demo");
  if (demo.empty()) {
    GTEST_SKIP() << "the demo sample is not built";
  }
  ResetHeadlessProcess();
  HeadlessMovie* a = HeadlessOpenRun(demo.c_str(), Options(32), nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TheViewer, a->viewer);
  HeadlessMovie* b = HeadlessOpenRun(demo.c_str(), Options(32), nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(TheViewer, b->viewer) << "a new run is selected";
  HeadlessSelectRun(a);
  EXPECT_EQ(TheViewer, a->viewer);
  HeadlessPlayRun(b, 5);
  EXPECT_EQ(TheViewer, b->viewer);
  EXPECT_NE(RunTrace(a->viewer), RunTrace(b->viewer)) << "only b moved on";
  HeadlessCloseRun(b);
  EXPECT_EQ(TheViewer, nullptr);
  HeadlessPlayRun(a, 5);
  EXPECT_NE(a->viewer, nullptr);
  HeadlessCloseRun(a);
  // A movie that cannot start leaves the open ones as they were.
  HeadlessMovie* c = HeadlessOpenRun(demo.c_str(), Options(32), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(HeadlessOpenRun("no-such-movie.vev", Options(32), nullptr), nullptr);
  EXPECT_EQ(TheViewer, c->viewer);
  HeadlessCloseRun(c);
  ResetHeadlessProcess();
}

}  // namespace
