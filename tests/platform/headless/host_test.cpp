// The headless saver host: the command line it runs, the message queue and the quit, windows,
// frame counting and the scripted input that stands in for the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {
std::vector<uint32_t> Seen;

intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Seen.push_back(message);
  return DefScreenSaverProc(window, message, wParam, lParam);
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetHost();
    HeadlessSetScreen(640, 480, 32);
    Seen.clear();
  }
  void TearDown() override { HeadlessResetHost(); }
};

// The host runs what the shared parser (platform/portable/saver_args.h) makes of its command
// line: a full-screen run, a preview of a given window, or nothing at all.
TEST_F(HostTest, RunSaverFollowsTheSharedCommandLine) {
  struct Case {
    std::vector<const char*> args;
    int window;  // 0: none made, 1: the saver window, 2: a preview
  } cases[] = {
      {{"X.SCR"}, 0},
      {{"X.SCR", "/s"}, 1},
      {{"X.SCR", "-S"}, 1},
      {{"X.SCR", " s"}, 1},
      {{"X.SCR", "/p", "1234"}, 2},
      {{"X.SCR", "/P:1234"}, 2},
      {{"X.SCR", "/l", "9"}, 2},
      {{"X.SCR", "/p"}, 0},  // a preview needs its window number
      {{"X.SCR", "/c"}, 0},
      {{"X.SCR", "/c:77"}, 0},
      {{"X.SCR", "/a", "5"}, 0},
      {{"X.SCR", "/x"}, 0},
  };
  static int made;
  auto proc = [](WindowHandle w, uint32_t message, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (message == VWM_CREATE) {
      made = HeadlessWindowIsPreview(w) ? 2 : 1;
      PlatformPostQuit(0);
    }
    return DefScreenSaverProc(w, message, wp, lp);
  };
  for (const Case& c : cases) {
    HeadlessResetHost();
    made = 0;
    HeadlessRunSaver(static_cast<int>(c.args.size()), c.args.data(), proc);
    EXPECT_EQ(made, c.window) << c.args.back();
  }
}

TEST_F(HostTest, CommandLineIsCopied) {
  std::string module = "/tmp/A.SCR";
  const char* argv[] = {module.c_str(), "/s"};
  HeadlessSetCommandLine(2, argv);
  module = "changed";
  EXPECT_EQ(PlatformArgCount(), 2);
  EXPECT_STREQ(PlatformArg(0), "/tmp/A.SCR");
  EXPECT_STREQ(PlatformArg(1), "/s");
  EXPECT_EQ(PlatformArg(2), nullptr);
  EXPECT_EQ(PlatformArg(-1), nullptr);
}

TEST_F(HostTest, QueueOrderFilterAndQuit) {
  WindowHandle a = HeadlessCreateWindow(&RecordingProc, 0);
  WindowHandle b = HeadlessCreateWindow(&RecordingProc, 0);
  ASSERT_TRUE(a && b);
  PlatformPostMessage(a, VWM_USER + 1, 1, 0);
  PlatformPostMessage(b, VWM_USER + 2, 2, 0);
  PlatformPostQuit(7);
  PlatformPostMessage(a, VWM_USER + 3, 3, 0);

  PlatformMessage m;
  // A filtered peek takes only that window's messages and never the quit.
  ASSERT_TRUE(PlatformPeekMessage(a, &m));
  EXPECT_EQ(m.message, VWM_USER + 1);
  ASSERT_TRUE(PlatformPeekMessage(a, &m));
  EXPECT_EQ(m.message, VWM_USER + 3);
  EXPECT_FALSE(PlatformPeekMessage(a, &m));
  // An unfiltered peek sees the rest of the queue first, then the quit with its code.
  ASSERT_TRUE(PlatformPeekMessage(nullptr, &m));
  EXPECT_EQ(m.window, b);
  ASSERT_TRUE(PlatformPeekMessage(nullptr, &m));
  EXPECT_EQ(m.message, VWM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PlatformPeekMessage(nullptr, &m));
}

TEST_F(HostTest, CloseDestroysAndDropsQueuedMessages) {
  WindowHandle w = HeadlessCreateWindow(&RecordingProc, 0);
  ASSERT_TRUE(w);
  EXPECT_EQ(Seen, std::vector<uint32_t>{VWM_CREATE});
  PlatformPostMessage(w, VWM_USER, 0, 0);
  PlatformDispatchMessage(PlatformMessage{w, VWM_CLOSE, 0, 0});
  EXPECT_EQ(Seen, (std::vector<uint32_t>{VWM_CREATE, VWM_CLOSE, VWM_DESTROY}));
  EXPECT_FALSE(HeadlessWindowExists(w));
  EXPECT_EQ(HeadlessQueuedMessageCount(), 0);
  EXPECT_EQ(PlatformPostMessage(w, VWM_USER, 0, 0), 0);
  int code = -1;
  EXPECT_TRUE(HeadlessQuitPosted(&code));  // the default handling of WM_DESTROY
  EXPECT_EQ(code, 0);
  // A dispatch to a destroyed window reaches nobody.
  Seen.clear();
  PlatformDispatchMessage(PlatformMessage{w, VWM_USER, 0, 0});
  EXPECT_TRUE(Seen.empty());
}

TEST_F(HostTest, WindowRectangles) {
  HeadlessSetPreviewSize(200, 150);
  WindowHandle saver = HeadlessCreateWindow(&RecordingProc, 0);
  WindowHandle preview = HeadlessCreateWindow(&RecordingProc, 1);
  Rect r{};
  ASSERT_TRUE(PlatformGetWindowRect(saver, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  ASSERT_TRUE(PlatformGetWindowRect(preview, &r));
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);
  EXPECT_FALSE(PlatformGetWindowRect(nullptr, &r));
  // Showing a preview window erases its background once after creation.
  EXPECT_EQ(std::count(Seen.begin(), Seen.end(), VWM_ERASEBKGND), 1);
}

TEST_F(HostTest, KeyPressClosesOnlyFullScreenWindows) {
  WindowHandle saver = HeadlessCreateWindow(&RecordingProc, 0);
  WindowHandle preview = HeadlessCreateWindow(&RecordingProc, 1);
  const int vk = PlatformMapScanCodeToVirtualKey(HeadlessScriptedScanCode);
  EXPECT_EQ(vk, 'A');
  EXPECT_EQ(PlatformGetAsyncKeyState(vk), 0);
  HeadlessPressKey();
  EXPECT_NE(PlatformGetAsyncKeyState(vk), 0);
  PlatformMessage m;
  ASSERT_TRUE(PlatformPeekMessage(saver, &m));
  EXPECT_EQ(m.message, VWM_CLOSE);
  EXPECT_EQ(HeadlessQueuedMessageCount(), 0);
  (void)preview;
}

TEST_F(HostTest, ScanCodeMapping) {
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(0x01), 0x1B);  // Esc
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(0x39), 0x20);  // space
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(0x2A), 0x10);  // both shifts give VK_SHIFT
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(0x36), 0x10);
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(0), 0);
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(254), 0);
  EXPECT_EQ(PlatformMapScanCodeToVirtualKey(-5), 0);
  EXPECT_EQ(PlatformGetAsyncKeyState(0), 0);
  EXPECT_EQ(PlatformGetAsyncKeyState(300), 0);
}

TEST_F(HostTest, ScheduledPressDuringLoadFollowsFirstSnapshot) {
  WindowHandle saver = HeadlessCreateWindow(&RecordingProc, 0);
  HeadlessScheduleKeyPress(0);
  const int vk = PlatformMapScanCodeToVirtualKey(HeadlessScriptedScanCode);
  int32_t x, y;
  EXPECT_EQ(PlatformGetAsyncKeyState(vk), 0);
  PlatformGetCursorPos(&x, &y);  // the end of the first snapshot
  EXPECT_NE(PlatformGetAsyncKeyState(vk), 0);
  PlatformMessage m;
  ASSERT_TRUE(PlatformPeekMessage(saver, &m));
  EXPECT_EQ(m.message, VWM_CLOSE);
}

TEST_F(HostTest, FramesAndScheduledPressBeforeFrame) {
  WindowHandle saver = HeadlessCreateWindow(&RecordingProc, 0);
  std::vector<int> frames;
  HeadlessSetFrameHook([](int frame, void* user) { static_cast<std::vector<int>*>(user)->push_back(frame); }, &frames);
  HeadlessScheduleKeyPress(3);
  EXPECT_EQ(HeadlessFrameNumber(), 0);
  PlatformMessage m;
  for (int i = 1; i <= 3; ++i) {
    HeadlessBeginFrame();
    EXPECT_EQ(HeadlessFrameNumber(), i);  // during the frame
    PlatformEndOfFrame();
    EXPECT_EQ(HeadlessFrameNumber(), i);  // and after it
    // The press comes after frame 2, before frame 3.
    EXPECT_EQ(PlatformPeekMessage(saver, &m) == 1, i == 2) << i;
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
  // A frame nobody announced still counts.
  PlatformEndOfFrame();
  EXPECT_EQ(HeadlessFrameNumber(), 4);
}

TEST_F(HostTest, IdlePreviewRunsHookThenCloses) {
  HeadlessSetPreviewSize(100, 80);
  WindowHandle preview = HeadlessCreateWindow(&RecordingProc, 1);
  int calls = 0;
  HeadlessSetPreviewHook([](WindowHandle, void* user) { ++*static_cast<int*>(user); }, &calls);
  PlatformMessage m;
  ASSERT_TRUE(PlatformPeekMessage(preview, &m));
  EXPECT_EQ(m.message, VWM_CLOSE);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(PlatformPeekMessage(preview, &m));  // once only
  EXPECT_EQ(calls, 1);
}

TEST_F(HostTest, RunSaverEndsWithQuitCode) {
  // A procedure that gives up at creation: the library's loop ends with the quit code.
  auto proc = [](WindowHandle w, uint32_t message, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (message == VWM_CREATE) PlatformPostQuit(5);
    return DefScreenSaverProc(w, message, wp, lp);
  };
  const char* argv[] = {"X.SCR", "/s"};
  EXPECT_EQ(HeadlessRunSaver(2, argv, proc), 5);
  // The settings dialog is not offered headless.
  const char* settings[] = {"X.SCR", "/c"};
  EXPECT_EQ(HeadlessRunSaver(2, settings, proc), 0);
}

TEST_F(HostTest, RunSaverWithoutQuitEndsOnInput) {
  // Nothing ever posts a quit: the host's user presses a key, the window closes and its
  // destruction's default handling quits with 0. No hang.
  const char* argv[] = {"X.SCR", "/s"};
  EXPECT_EQ(HeadlessRunSaver(2, argv, &RecordingProc), 0);
  EXPECT_EQ(Seen, (std::vector<uint32_t>{VWM_CREATE, VWM_CLOSE, VWM_DESTROY}));
}

TEST_F(HostTest, ExitProcessRunsHook) {
  EXPECT_EXIT(
      {
        HeadlessSetExitHook([](int code) { std::exit(code + 40); });
        PlatformExitProcess(2);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(PlatformExitProcess(3), ::testing::ExitedWithCode(3), "");
}
}  // namespace
