// Steady frames of a real movie allocate nothing: 50 movers of every motion style (growing and
// shrinking ones too), turned every frame or pre-turned, at 32 and 8 bits, played headless in
// this process; every allocation between frames 100 and 1100 is counted. A movie with sound
// effects and short scenes is played longer: its effect plays allocate nothing either.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "project/movie_format.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"
#include "support/counting_new.h"
#include "support/stored_movie.h"

namespace {

using stored_movie::SetSetting;

// A movie of 50 movers of one style: a 640 x 480 backdrop, one actor of four discs on white.
// With effects: bounce, appear and restart sounds, and scenes of 1,000 frames.
std::string WriteMovie(const std::string& folder, int32_t style, int32_t rotate, int effects = 0) {
  const std::string path =
      folder + "/style" + std::to_string(style) + "r" + std::to_string(rotate) + (effects ? "fx" : "") + ".vev";
  StoredProject p;
  p.Settings.Embedded = 1;
  p.TracksFlag = effects ? 1 : 0;
  for (int t = 1; effects && t < 4; ++t) {
    p.SoundName[t] = "effect" + std::to_string(t) + ".wav";
    p.Tracks[t].Absent = 0;
    p.Tracks[t].Data.assign(64, uint8_t(t));
  }
  stored_movie::SetGradientBackdrop(p);
  p.Preview.Absent = 1;
  p.Actors.push_back(stored_movie::DiscActor("discs", 40, 12, true));
  const struct {
    const char* name;
    int32_t value;
  } settings[] = {{"MoverCount", 50},     {"SizePercent", 100},      {"Heading", 30},
                  {"Lifetime", 60},       {"SceneLifetime", 100},    {"EntryDelay", 2},
                  {"SizeVariation", 40},  {"HeadingVariation", 180}, {"Speed", 5},
                  {"SpeedVariation", 20}, {"TurnRate", 10},          {"SpinRate", 7},
                  {"PauseChance", 1},     {"ReverseChance", 10},     {"MotionStyle", style},
                  {"BackgroundMode", 3},  {"RotateActors", rotate}};
  for (const auto& s : settings) SetSetting(p, s.name, s.value);
  if (effects) SetSetting(p, "SceneLifetime", 10);
  return stored_movie::WriteMovieFile(p, path) ? path : "";
}

TEST(MovieAllocations, SteadyFramesOfEveryStyleAllocateNothing) {
  const auto folder = std::filesystem::temp_directory_path() / ("vev-movie-alloc-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const char* const names[] = {"bounce", "fall", "whirlpool", "drift", "wander", "burst", "sparkle"};
  for (int32_t style = 0; style < 7; ++style) {
    for (int32_t rotate : {0, 1}) {
      const std::string path = WriteMovie(folder.string(), style, rotate);
      ASSERT_FALSE(path.empty());
      for (int32_t depth : {32, 8}) {
        HeadlessMovieOptions options;
        options.width = 640;
        options.height = 480;
        options.depth = depth;
        options.clock = 1000;
        Viewer* v = HeadlessOpenMovie(path.c_str(), options);
        ASSERT_NE(v, nullptr) << names[style];
        ASSERT_EQ(v->MoversCount, 50) << names[style];
        HeadlessPlayFrames(100);  // every mover on stage, every buffer at its size
        const long long before = AllocationCount();
        HeadlessPlayFrames(1000);
        const long long made = AllocationCount() - before;
        HeadlessCloseMovie();
        EXPECT_EQ(made, 0) << names[style] << (rotate ? " pre-turned" : " turning") << " at " << depth
                           << " bits: allocations in frames 100 to 1100";
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// Effect plays go through the headless wave player, which keeps a record of them: a record that
// grows by reallocation, or a line made on the heap, shows up here.
TEST(MovieAllocations, EffectPlaysOverLongRunsAllocateNothing) {
  const auto folder = std::filesystem::temp_directory_path() / ("vev-movie-alloc-fx-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (int32_t rotate : {0, 1}) {
    const std::string path = WriteMovie(folder.string(), 0, rotate, 1);
    ASSERT_FALSE(path.empty());
    HeadlessMovieOptions options;
    options.width = 640;
    options.height = 480;
    options.clock = 1000;
    Viewer* v = HeadlessOpenMovie(path.c_str(), options);
    ASSERT_NE(v, nullptr);
    HeadlessPlayFrames(100);
    const long long before = AllocationCount();
    HeadlessPlayFrames(5000);
    const long long made = AllocationCount() - before;
    const std::string record = HeadlessSoundRecord();
    HeadlessCloseMovie();
    EXPECT_GT(std::count(record.begin(), record.end(), '\n'), 1000) << "too few effects to show anything";
    EXPECT_NE(record.find("wave temp2.wav"), std::string::npos);
    EXPECT_NE(record.find("wave temp3.wav"), std::string::npos);
    EXPECT_EQ(made, 0) << (rotate ? "pre-turned" : "turning") << ": allocations in frames 100 to 5100";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
