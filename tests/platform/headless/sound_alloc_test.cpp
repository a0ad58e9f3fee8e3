// The end of a headless frame allocates nothing once the run is under way: with devices open,
// playing and ending their plays, as in a long `vev render` of a movie with music.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <stdlib.h>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/counting_new.h"

namespace {

TEST(HeadlessSoundFrames, SteadyFramesAllocateNothing) {
  ResetHeadlessSound();
  HeadlessKeepSoundRecord(false);
  char name[] = "/tmp/vev-sound-alloc-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  HeadlessSetMidiPlayFrames(7);  // plays end every few frames
  uint32_t ids[3] = {};
  for (uint32_t& id : ids) {
    ASSERT_EQ(PlatformMidiOpen(name, &id), 1);
    ASSERT_EQ(PlatformMidiPlay(id, 0, -1, nullptr), 1);
  }
  for (int i = 0; i < 10; ++i) HeadlessSoundEndOfFrame();
  const long long before = AllocationCount();
  for (int i = 0; i < 2000; ++i) HeadlessSoundEndOfFrame();
  const long long steady = AllocationCount() - before;
  EXPECT_EQ(HeadlessMidiOpenDevices(), 3);
  for (uint32_t id : ids) PlatformMidiClose(id, 0);
  std::remove(name);
  EXPECT_EQ(steady, 0) << "allocations over 2000 frames";
}

}  // namespace
