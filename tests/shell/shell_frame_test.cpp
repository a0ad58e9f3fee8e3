// The shell: one frame, the run loop, the input watch and whole runs through the host.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {
// ---------------------------------------------------------------- the frame
class FakeMover : public Mover {
 public:
  void Setup(Stage*) override {}
  void Update() override { ++updates; }
  void PlayEffects() override { ++effects; }
  int updates = 0;
  int effects = 0;
};

TEST_F(ShellTest, FrameDrawsMovingMoversOnlyAndPlaysEffectsOnTheLast) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 2;
  ASSERT_TRUE(v->Start(window_));
  Image* frame = Picture(16, 16, 200, 0, 0);
  FakeMover* movers[3];
  for (int i = 0; i < 3; ++i) {
    movers[i] = new FakeMover();
    movers[i]->motion = std::make_unique<Motion>();
    movers[i]->frame = frame;
    movers[i]->width = movers[i]->height = 16;
    movers[i]->baseWidth = movers[i]->baseHeight = 16;
    movers[i]->motion->x = 1000.0 * (i + 1);
    movers[i]->motion->y = 3000.0;
    v->Movers[i] = movers[i];
  }
  v->MoversCount = 3;
  movers[0]->state = Moving;
  movers[1]->state = Waiting;
  movers[2]->state = Paused;
  v->FirstPlacement = 1;
  v->Tick();
  EXPECT_NE(movers[0]->item, 0);
  EXPECT_EQ(movers[1]->item, 0);  // waiting: updated but not drawn
  EXPECT_NE(movers[2]->item, 0);
  EXPECT_NE(movers[0]->item, movers[2]->item);
  for (FakeMover* m : movers) EXPECT_EQ(m->updates, 1);
  EXPECT_EQ(movers[0]->effects + movers[1]->effects, 0);
  EXPECT_EQ(movers[2]->effects, 1);
  EXPECT_EQ(v->FirstPlacement, 0);
  // The drawn ones show on the screen at their mapped places (8000 world units = 640 pixels).
  EXPECT_EQ(HeadlessScreenPixel(80 + 2, 240 + 2), Rgb(200, 0, 0));
  EXPECT_NE(HeadlessScreenPixel(160 + 2, 240 + 2), Rgb(200, 0, 0));
  // A new item keeps its id from frame to frame.
  const int32_t id = movers[0]->item;
  v->Tick();
  EXPECT_EQ(movers[0]->item, id);
  DestroyTheViewer();
  frame->Free();
  delete frame;
}

TEST_F(ShellTest, FirstFrameRedrawsTheWholeScreenLaterOnlyDirtyAreas) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 2;
  v->Settings.BackgroundColour = Rgb(1, 2, 3);
  HeadlessResetScreenCounters();
  ASSERT_TRUE(v->Start(window_));
  EXPECT_GE(HeadlessScreenPixelsWritten(), uint64_t(640 * 480));
  // The second frame still restores what the first one marked; after that nothing moves and
  // nothing is copied.
  HeadlessPlayFrames(1);
  HeadlessResetScreenCounters();
  HeadlessPlayFrames(3);
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 0u);
  EXPECT_EQ(HeadlessFrameNumber(), 5);
}

TEST_F(ShellTest, FrameWithoutMoversStillDrawsTheStarfield) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 0;
  ASSERT_TRUE(v->Start(window_));
  ASSERT_NE(v->Starfield, nullptr);
  HeadlessResetScreenCounters();
  HeadlessPlayFrames(2);
  EXPECT_GT(HeadlessScreenPixelsWritten(), 0u);
}

TEST_F(ShellTest, NoFrameBeforeRunning) {
  Viewer* v = MakeViewer();
  v->Display.DXInit(window_, 640, 480, 32);
  HeadlessResetScreenCounters();
  v->Frame();
  EXPECT_EQ(HeadlessScreenPixelsWritten(), 0u);
}

// ---------------------------------------------------------------- the run loop
TEST_F(ShellTest, RunLoopTicksUntilCloseIsDispatched) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 2;
  ASSERT_TRUE(v->Start(window_));  // frame 1
  HeadlessScheduleKeyPress(4);     // after frame 3 the user presses a key
  EXPECT_EQ(RunLoop(window_), 0);
  EXPECT_EQ(HeadlessFrameNumber(), 3);
  // A quit request made meanwhile is left for the library's own loop.
  RequestExit(5);
  HeadlessScheduleKeyPress(6);
  EXPECT_EQ(RunLoop(window_), 0);
  EXPECT_EQ(HeadlessFrameNumber(), 5);
  EXPECT_TRUE(HeadlessQuitPosted(nullptr));
}

TEST_F(ShellTest, RunLoopInAPreviewOnlyPumpsMessages) {
  Viewer* v = MakeViewer(1);
  ASSERT_TRUE(v->Start(window_));
  int painted = 0;
  HeadlessSetPreviewHook([](WindowHandle, void* user) { ++*static_cast<int*>(user); }, &painted);
  EXPECT_EQ(RunLoop(window_), 0);  // the display settings close the idle preview
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(HeadlessFrameNumber(), 0);
}

// ---------------------------------------------------------------- the input watch
TEST_F(ShellTest, InputChangedRules) {
  const int a = 0x1E, space = 0x39;
  struct Case {
    const char* what;
    void (*before)();  // the state at the snapshot
    void (*after)();   // the state at the check
    int changed;
  } cases[] = {
      {"nothing", [] {}, [] {}, 0},
      {"a key goes down", [] {}, [] { HeadlessSetKeyState(0x1E, INT16_MIN); }, 1},
      {"a held key is let go", [] { HeadlessSetKeyState(0x1E, INT16_MIN); }, [] { HeadlessSetKeyState(0x1E, 0); }, 0},
      {"a held key stays", [] { HeadlessSetKeyState(0x1E, INT16_MIN); }, [] {}, 0},
      {"another state while held", [] { HeadlessSetKeyState(0x39, INT16_MIN); }, [] { HeadlessSetKeyState(0x39, 1); },
       1},
      {"cursor one pixel right", [] {}, [] { HeadlessSetCursorPosition(1, 0); }, 1},
      {"cursor one pixel down", [] {}, [] { HeadlessSetCursorPosition(0, 1); }, 1},
  };
  (void)a;
  (void)space;
  for (const Case& c : cases) {
    HeadlessResetHost();
    ForgetExitRequest();
    c.before();
    InputSnapshot snapshot;
    SnapshotInput(&snapshot);
    c.after();
    EXPECT_EQ(InputChanged(snapshot), c.changed) << c.what;
    EXPECT_EQ(LastExitRequest(), c.changed ? 0 : -1) << c.what;
    // The snapshot is not renewed by the check.
    EXPECT_EQ(InputChanged(snapshot), c.changed) << c.what;
  }
}

TEST_F(ShellTest, InputDuringStartUpEndsItWithoutAMessage) {
  const std::string dir = TempDir();
  Movie m;
  m.actors = 3;
  m.settings[SMoverCount] = 5;
  m.settings[SSpeed] = 50;
  m.settings[SBackgroundMode] = 2;
  WriteFile(dir + "/I.vev", ProjectBytes(m));
  HeadlessMovieOptions o;
  o.width = 640;
  o.height = 480;
  ResetHeadlessProcess();
  HeadlessScheduleKeyPress(0);
  // HeadlessOpenMovie resets the host, so drive the window by hand.
  const std::string module = dir + "/I.SCR";
  const char* argv[] = {module.c_str(), "/s"};
  HeadlessSetCommandLine(2, argv);
  HeadlessSetScreen(640, 480, 32);
  HeadlessCreateWindow(&ScreenSaverProc, 0);
  ASSERT_TRUE(TheViewer);
  EXPECT_EQ(TheViewer->Running, 0);
  EXPECT_EQ(LastExitRequest(), ExitInputSeen);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  int code = -1;
  EXPECT_TRUE(HeadlessQuitPosted(&code));
  EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------- exit codes
TEST_F(ShellTest, MotionStyleOutsideRangeRequests99) {
  Viewer* v = MakeViewer();
  Image* frame = Picture(16, 16, 200, 0, 0);
  v->Actors = frame;
  v->Settings.MoverCount = 3;
  v->Settings.MotionStyle = 8;
  v->Settings.Speed = 10;
  v->Settings.BackgroundMode = 2;
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(LastExitRequest(), ExitBadMotionStyle);
  EXPECT_EQ(v->MoversCount, 0);
  EXPECT_EQ(v->Running, 1);
}

void RunToTheEnd(const std::string& module) {
  ResetHeadlessProcess();
  HeadlessSetScreen(640, 480, 32);
  HeadlessScheduleKeyPress(6);
  HeadlessSetExitHook([](int code) {
    // Torn down before the exit: the Viewer is gone, and five frames were drawn.
    std::exit(TheViewer == nullptr && HeadlessFrameNumber() == 5 ? code + 20 : 1);
  });
  const char* argv[] = {module.c_str(), "/s"};
  HeadlessRunSaver(2, argv, &ScreenSaverProc);
  std::exit(2);  // not reached: WM_DESTROY ends the process
}

TEST_F(ShellTest, MoreMoversThanTheTablesHoldStayInside) {
  // Every style, far more movers than the tables hold: the frames run, nothing is written past
  // a table (the sanitizer build checks), and the mover table is full at most.
  for (int style = 0; style <= 6; ++style) {
    SCOPED_TRACE(style);
    ResetHeadlessProcess();
    HeadlessSetScreen(640, 480, 32);
    Viewer* v = MakeViewer();
    Image* frame = Picture(8, 8, 200, 0, 0);
    frame->First = frame;
    frame->FrameCount = 1;
    v->Actors = frame;
    v->Settings.MoverCount = 100000;
    v->Settings.MotionStyle = style;
    v->Settings.Speed = 200;
    v->Settings.SizePercent = 100;
    v->Settings.Lifetime = 100;
    v->Settings.SceneLifetime = 100;
    v->Settings.BackgroundMode = 2;
    ASSERT_TRUE(v->Start(window_));
    EXPECT_LE(v->MoversCount, MoverCapacity);
    EXPECT_GT(v->MoversCount, 0);
    HeadlessPlayFrames(8);
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, FullRunThroughTheHostEndsWithExitZeroAndCleansUp) {
  const std::string dir = TempDir();
  Movie m;
  m.actors = 2;
  m.settings[SMoverCount] = 4;
  m.settings[SSpeed] = 100;
  m.settings[SBackgroundMode] = 2;
  m.sound[0] = "music.wav";
  m.track[0] = TinyWave();
  WriteFile(dir + "/F.vev", ProjectBytes(m));
  const std::string module = dir + "/F.SCR";
  EXPECT_EXIT(RunToTheEnd(module), ::testing::ExitedWithCode(20), "");
  EXPECT_FALSE(Exists(dir + "/temp1.wav"));
}
}  // namespace
