// Time per frame of a real movie with 100 movers of each motion style on the headless back
// end (1024 x 768 x 32, a 640 x 480 backdrop picture, one animated 48 x 48 actor), and the
// movers' own share: the updates of one tick without the compositing around them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actors/mover.h"
#include "project/movie_format.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"
#include "support/stored_movie.h"

namespace {

using stored_movie::SetSetting;

std::string Folder() {
  static std::string folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("vev-actors-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return folder;
}

// Writes the movie of one style once and gives its path.
std::string MoviePath(int32_t style) {
  std::string path = Folder() + "/style" + std::to_string(style) + ".vev";
  if (std::filesystem::exists(path)) return path;
  StoredProject p;
  p.Settings.Embedded = 1;
  p.TracksFlag = 0;
  stored_movie::SetGradientBackdrop(p);
  p.Preview.Absent = 1;
  p.Actors.push_back(stored_movie::DiscActor("bench", 48, 16, false));
  const struct {
    const char* name;
    int32_t value;
  } settings[] = {{"MoverCount", 100},    {"SizePercent", 100},   {"Heading", 30},        {"Lifetime", 60},
                  {"SceneLifetime", 100}, {"EntryDelay", 5},      {"SizeVariation", 20},  {"HeadingVariation", 180},
                  {"Speed", 5},           {"SpeedVariation", 20}, {"TurnRate", 10},       {"SpinRate", 5},
                  {"PauseChance", 1},     {"ReverseChance", 10},  {"MotionStyle", style}, {"BackgroundMode", 3}};
  for (const auto& s : settings) SetSetting(p, s.name, s.value);
  return stored_movie::WriteMovieFile(p, path) ? path : "";
}

const char* const StyleNames[] = {"bounce", "fall", "whirlpool", "drift", "wander", "burst", "sparkle"};

Viewer* Open(benchmark::State& state) {
  HeadlessMovieOptions options;
  options.clock = 1000;
  Viewer* v = HeadlessOpenMovie(MoviePath(int32_t(state.range(0))).c_str(), options);
  if (!v || v->MoversCount != 100) {
    state.SkipWithError("the movie did not start with 100 movers");
    if (v) HeadlessCloseMovie();
    return nullptr;
  }
  HeadlessPlayFrames(200);  // past the entry delays
  state.SetLabel(StyleNames[state.range(0)]);
  return v;
}

void BM_MovieFrame(benchmark::State& state) {
  if (!Open(state)) return;
  for (auto _ : state) HeadlessPlayFrames(1);
  HeadlessCloseMovie();
}

void BM_MoverUpdates(benchmark::State& state) {
  Viewer* v = Open(state);
  if (!v) return;
  for (auto _ : state) {
    for (int32_t i = 0; i < v->MoversCount; ++i) v->Movers[i]->Update();
    v->Movers[v->MoversCount - 1]->PlayEffects();
  }
  HeadlessCloseMovie();
}

// One full-screen copy of a 1024 x 768 x 32 picture, the yardstick the figures are quoted against.
void BM_ScreenCopy(benchmark::State& state) {
  std::vector<uint8_t> a(1024 * 768 * 4, 1), b(a.size());
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), b.begin());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_MovieFrame)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoverUpdates)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenCopy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
