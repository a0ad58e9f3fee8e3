// Several headless hosts in one process: each keeps its own screen, queue, windows, sound
// record, boxes, frames and settings, and selecting one never disturbs another.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

intptr_t QuietProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefScreenSaverProc(window, message, wParam, lParam);
}

// Makes a host, selects it and gives it what the test reads back later.
struct Scene {
  int width, height, depth;
  uint32_t colour;
  const char* box;
  int64_t clock;
  int frames;
};

void Fill(const Scene& scene) {
  HeadlessSetScreen(scene.width, scene.height, scene.depth);
  DeviceContext* dc = PlatformGetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  dc->SetPixel(3, 4, scene.colour);
  PlatformReleaseDC(nullptr, dc);
  HeadlessCreateWindow(&QuietProc, 0);
  PlatformPostMessage(HeadlessSaverWindow(), VWM_USER + 7, scene.frames, 0);
  PlatformMessageBox(nullptr, scene.box, "Error", BoxIconStop);
  HeadlessSetClock(scene.clock);
  for (int i = 0; i < scene.frames; ++i) {
    HeadlessBeginFrame();
    PlatformEndOfFrame();
  }
  PlatformPlaySound(nullptr, VSND_ASYNC);
}

void Check(const Scene& scene) {
  EXPECT_EQ(HeadlessScreenWidth(), scene.width);
  EXPECT_EQ(HeadlessScreenHeight(), scene.height);
  EXPECT_EQ(PlatformScreenBitsPerPixel(), scene.depth);
  EXPECT_EQ(HeadlessScreenPixel(3, 4), scene.colour);
  EXPECT_EQ(HeadlessMessageBoxCount(), 1);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), std::string("[Error] ") + scene.box);
  EXPECT_EQ(PlatformTimeSeconds(), scene.clock);
  EXPECT_EQ(HeadlessFrameNumber(), scene.frames);
  EXPECT_EQ(std::string(HeadlessSoundRecord()), std::to_string(scene.frames) + " wave - 1\n");
  ASSERT_EQ(HeadlessQueuedMessageCount(), 1);
  PlatformMessage m;
  ASSERT_EQ(PlatformPeekMessage(nullptr, &m), 1);
  EXPECT_EQ(m.window, HeadlessSaverWindow());
  EXPECT_EQ(m.wParam, static_cast<uintptr_t>(scene.frames));
}

TEST(HostsTest, TwoHostsKeepSeparateScreensQueuesAndLogs) {
  HeadlessHost* original = HeadlessSelectHost(nullptr);
  HeadlessHost* a = HeadlessCreateHost();
  HeadlessHost* b = HeadlessCreateHost();
  ASSERT_TRUE(a && b && a != b && a != original);
  const Scene sa{640, 480, 32, 0x00332211, "first", 1000, 3};
  const Scene sb{800, 600, 16, 0x00FFFFFF, "second", 2000, 5};

  EXPECT_EQ(HeadlessSelectHost(a), original);
  Fill(sa);
  EXPECT_EQ(HeadlessSelectHost(b), a);
  Fill(sb);
  // Interleaved, as two movies played frame by frame would be.
  HeadlessSelectHost(a);
  Check(sa);
  HeadlessSelectHost(b);
  Check(sb);

  // The reset functions reset the selected host only.
  HeadlessSelectHost(a);
  HeadlessResetHost();
  HeadlessResetMessageBoxes();
  EXPECT_EQ(HeadlessSaverWindow(), nullptr);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  HeadlessSelectHost(b);
  EXPECT_NE(HeadlessSaverWindow(), nullptr);
  EXPECT_EQ(HeadlessMessageBoxCount(), 1);

  HeadlessSelectHost(original);
  HeadlessDestroyHost(a);
  HeadlessDestroyHost(b);
  EXPECT_EQ(HeadlessSelectHost(nullptr), original);
}

TEST(HostsTest, AFreshHostStartsAsTheProcessDoes) {
  HeadlessHost* original = HeadlessSelectHost(nullptr);
  HeadlessSetScreen(320, 200, 8);
  HeadlessScheduleKeyPress(4);
  HeadlessHost* fresh = HeadlessCreateHost();
  HeadlessSelectHost(fresh);
  EXPECT_EQ(HeadlessScreenWidth(), 1024);
  EXPECT_EQ(HeadlessScreenHeight(), 768);
  EXPECT_EQ(PlatformScreenBitsPerPixel(), 32);
  EXPECT_EQ(HeadlessFrameNumber(), 0);
  EXPECT_EQ(HeadlessQueuedMessageCount(), 0);
  EXPECT_EQ(PlatformMidiOutputCount(), 1);
  EXPECT_EQ(PlatformArgCount(), 0);
  HeadlessSelectHost(original);
  EXPECT_EQ(HeadlessScreenWidth(), 320);
  HeadlessDestroyHost(fresh);
  HeadlessSetScreen(1024, 768, 32);
  HeadlessResetHost();
}

// Destroying the selected host leaves the process's own host selected, never a dangling one;
// the process's own host outlives every attempt to destroy it.
TEST(HostsTest, DestroyingTheSelectedHostSelectsTheProcessHost) {
  HeadlessHost* original = HeadlessSelectHost(nullptr);
  ASSERT_EQ(original, HeadlessProcessHost());
  HeadlessSetScreen(640, 480, 24);
  HeadlessHost* doomed = HeadlessCreateHost();
  HeadlessSelectHost(doomed);
  HeadlessSetScreen(100, 100, 24);
  HeadlessDestroyHost(doomed);
  EXPECT_EQ(HeadlessSelectHost(nullptr), original);
  EXPECT_EQ(HeadlessScreenWidth(), 640);
  HeadlessDestroyHost(original);
  EXPECT_EQ(HeadlessSelectHost(nullptr), original);
  EXPECT_EQ(HeadlessScreenWidth(), 640);
  HeadlessResetHost();
}

}  // namespace
