/*
 * Pins the shared helpers to fixed expected values: random draws, number conversion, rectangles,
 * message text, exit numbers, tracing and exit requests. The message, trace and exit tests work
 * through process-wide state, so they reset it before checking, and the two that attach a trace
 * sink detach it again. Both of those sinks append to the one string Traced, which has to be
 * cleared first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/convert.h"
#include "common/exit_codes.h"
#include "common/random.h"
#include "common/rect.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "platform/exit_request.h"
#include "platform/headless/headless.h"
#include "platform/headless/host.h"
#include "platform/message.h"
#include "platform/platform.h"

TEST(Random, ClassicSequenceFromSeedOne) {
  // A new generator starts as if seeded with 1: 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16
  // is 41.
  RandomGenerator random;
  // state = state * 214013 + 2531011; draw = (state >> 16) & 0x7FFF
  EXPECT_EQ(random.Draw(), 41);
  EXPECT_EQ(random.Draw(), 18467);
  EXPECT_EQ(random.Draw(), 6334);
  EXPECT_EQ(random.Draw(), 26500);
  random.Seed(1);
  EXPECT_EQ(random.Draw(), 41);
}

TEST(Random, DrawsStayInRange) {
  RandomGenerator random;
  random.Seed(123456789u);
  for (int i = 0; i < 100000; ++i) {
    int32_t d = random.Draw();
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 32767);
  }
}

TEST(Convert, TruncationSaturatesAndNeverFaults) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483646.5, 2147483646},
      {1e300, INT32_MAX},
      {-1e300, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MAX},
      {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::nan(""), 0},
  };
  // A plain cast of NaN or of a double beyond the int32_t range is undefined in C++, so the helper
  // must settle these itself: the nearer limit for values too large either way, 0 for NaN.
  for (const Case& c : cases) EXPECT_EQ(TruncToInt32(c.in), c.out) << c.in;
  EXPECT_EQ(ClampToInt32(int64_t(1) << 40), INT32_MAX);
  EXPECT_EQ(ClampToInt32(-(int64_t(1) << 40)), INT32_MIN);
  EXPECT_EQ(ClampToInt32(-5), -5);
}

TEST(Rect, ExclusiveEdgesAndWorld) {
  Rect r = MakeRect(10, 20, 30, 45);
  // The arguments are left, top, right, bottom, and the right and bottom edges lie outside: 30 -
  // 10 = 20 wide, 45 - 20 = 25 high.
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Height(), 25);
  EXPECT_EQ(WorldRect, MakeRect(0, 0, 8000, 6000));
  // One side of length zero is enough to be empty; the height here is still 4.
  EXPECT_TRUE(MakeRect(5, 5, 5, 9).IsEmpty());
}

TEST(Message, BoxesFormatAndRespectTheFlag) {
  char buf[256];
  FormatMessageText(buf, sizeof buf, "File is not valid Tessarin file", "C:\\A.vev");
  EXPECT_STREQ(buf, "File is not valid Tessarin file (C:\\A.vev)\n");
  FormatMessageText(buf, sizeof buf, "False rect passed: exiting", nullptr);
  EXPECT_STREQ(buf, "False rect passed: exiting\n");

  HeadlessResetMessageBoxes();
  testing::internal::CaptureStderr();
  // With the flag 0 the box is neither printed nor counted, which is why the count below is 2
  // after three calls.
  EXPECT_EQ(ShowError(0, "hidden", nullptr), 0);
  EXPECT_EQ(ShowError(1, "Bad", "x"), 1);
  EXPECT_EQ(ShowNotice(1, "Actor has already been loaded", "dog"), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[Error] Bad (x)\n[Information] Actor has already been loaded (dog)\n");
  EXPECT_EQ(HeadlessMessageBoxCount(), 2);
}

// The numbers are what users and scripts see: a name may never change its number.
TEST(ExitCodes, EveryNameKeepsItsNumber) {
  const std::pair<int32_t, int32_t> table[] = {
      {ExitInputSeen, 0},           {ExitStartFailed, 1},
      {ExitBadMotionStyle, 99},     {ExitZeroScreenWidth, 145},
      {ExitZeroScreenHeight, 146},  {ExitNoDesktopPicture, 1313},
      {ExitUnknownScreenWidth, 8},  {ExitNoPalette, 33},
      {ExitNoDirectDraw, 95},       {ExitSurfacesLost, 995},
      {ExitLostSpritePicture, 12},  {ExitLostSpriteSurface, 13},
      {ExitItemWithoutSource, 104}, {ExitItemSurfaceTooSmall, 1113},
      {ExitNoTurnedCopy, 977},      {ExitFrameMissing, 84},
      {ExitItemNotSquare, 11},      {ExitItemOutgrown, 876},
      {ExitUnknownItem, 88},        {ExitBlitItemFault, 14},
      {ExitNoNotifyClass, 400},     {ExitNoNotifyWindow, 401},
      {ExitStarfieldNoDC, 1311},
  };
  // EXPECT goes on after a mismatch, so one run lists all the numbers that changed.
  for (const auto& entry : table) EXPECT_EQ(entry.first, entry.second);
}

// At file scope so that the sinks, lambdas without a capture, can reach it.
static std::string Traced;
TEST(Trace, SilentUntilASinkIsAttached) {
  Traced.clear();
  // Lines traced without a sink are dropped, not kept for a later one: this text must not turn up
  // in Traced.
  Trace("before %d", 1);
  SetTraceSink([](const char* line) { Traced += line; });
  Trace("Exiting with code %ld\n", 8L);
  SetTraceSink(nullptr);
  Trace("after");
  EXPECT_EQ(Traced, "Exiting with code 8\n");
}

TEST(ExitRequest, TracesRecordsAndPostsTheQuit) {
  ForgetExitRequest();
  HeadlessResetHost();
  EXPECT_EQ(LastExitRequest(), -1);
  Traced.clear();
  SetTraceSink([](const char* line) { Traced += line; });
  RequestExit(ExitUnknownScreenWidth);
  SetTraceSink(nullptr);
  EXPECT_EQ(Traced, "Exiting with code 8\n");
  EXPECT_EQ(LastExitRequest(), 8);
  // Starts at a value other than 8, so the check below shows that the call filled it in.
  int code = -1;
  EXPECT_EQ(HeadlessQuitPosted(&code), 1);
  EXPECT_EQ(code, 8);
  ForgetExitRequest();
  EXPECT_EQ(LastExitRequest(), -1) << "forgetting the request clears the record";
  HeadlessResetHost();
}
