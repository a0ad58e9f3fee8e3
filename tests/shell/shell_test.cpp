// The shell: the saver's entry (module and command line), Initialise, the layer table of Start,
// the preview painting, the frame with its movers, the input watch, exit codes, teardown.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

// ---------------------------------------------------------------- module and command line
TEST(ShellPaths, ProjectPathFromModule) {
  char out[256];
  // The last three characters are replaced whatever they are, with no search for a dot. That is
  // why "abc" turns into just "vev", and why "ab" is refused as too short.
  ASSERT_TRUE(ProjectPathFromModule("C:\\SAVERS\\DANCE.SCR", out, sizeof out));
  EXPECT_STREQ(out, "C:\\SAVERS\\DANCE.vev");
  ASSERT_TRUE(ProjectPathFromModule("/x/dance.scr", out, sizeof out));
  EXPECT_STREQ(out, "/x/dance.vev");
  ASSERT_TRUE(ProjectPathFromModule("abc", out, sizeof out));
  EXPECT_STREQ(out, "vev");
  EXPECT_FALSE(ProjectPathFromModule("ab", out, sizeof out));
  EXPECT_FALSE(ProjectPathFromModule(nullptr, out, sizeof out));
  // 300 characters do not fit the 256-byte buffer; the call has to fail rather than return a
  // shortened path.
  const std::string longPath(300, 'a');
  EXPECT_FALSE(ProjectPathFromModule(longPath.c_str(), out, sizeof out));
}

TEST(ShellPaths, SaverModulePath) {
  char out[512];
  ASSERT_TRUE(SaverModulePath("/movies/demo.vev", out, sizeof out));
  EXPECT_STREQ(out, "/movies/demo.SCR");
  // Only a dot inside the file name starts an extension. The dot in the folder "movies.d" does not
  // count, nor does the leading dot of ".hidden", so in both cases .SCR is appended instead of
  // replacing something.
  ASSERT_TRUE(SaverModulePath("/movies.d/demo", out, sizeof out));
  EXPECT_STREQ(out, "/movies.d/demo.SCR");
  ASSERT_TRUE(SaverModulePath("/m/.hidden", out, sizeof out));
  EXPECT_STREQ(out, "/m/.hidden.SCR");
  // The result would need 17 bytes, 16 characters and the terminator, so a size of 8 must be
  // refused.
  EXPECT_FALSE(SaverModulePath("/movies/demo.vev", out, 8));
}

TEST_F(ShellTest, ModuleNamePlaysProjectBesideIt) {
  const std::string dir = TempDir();
  Movie m;
  m.settings[SBackgroundMode] = 2;
  WriteFile(dir + "/X.vev", ProjectBytes(m));
  for (const char* module : {"/X.SCR", "/X.scr"}) {
    ResetHeadlessProcess();
    // Given again after the reset, so that the run reads this test's profile and not one left at a
    // default.
    HeadlessSetProfilePath(profile_.c_str());
    const std::string path = dir + module;
    const char* argv[] = {path.c_str(), "/s"};
    HeadlessSetCommandLine(2, argv);
    // Creating the window runs the procedure, which makes the Viewer, finds the project and starts
    // it before this call returns.
    WindowHandle w = HeadlessCreateWindow(&ScreenSaverProc, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(TheViewer);
    EXPECT_EQ(std::string(TheViewer->ProjectPath), dir + "/X.vev") << module;
    EXPECT_EQ(TheViewer->Running, 1) << module;
    PlatformMessage msg;
    // Start-up does not enter the run loop itself but leaves a message for it in the queue; that
    // is what lets the test look at the running Viewer here.
    ASSERT_TRUE(PlatformPeekMessage(w, &msg));
    EXPECT_EQ(msg.message, RunLoopMessage);
    EXPECT_EQ(HeadlessMessageBoxCount(), 0);
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, CommandLineChoosesPreview) {
  const std::string dir = TempDir();
  WriteFile(dir + "/X.vev", ProjectBytes(Movie{}));
  const std::string module = dir + "/X.SCR";
  struct Case {
    std::vector<const char*> args;
    int preview;
  } cases[] = {
      {{"/p", "1234"}, 1},
      {{"/s"}, 0},
      {{"/P", "1234"}, 0},  // the library's switch, but not this procedure's preview
      {{"-p"}, 1},
  };
  for (const Case& c : cases) {
    ResetHeadlessProcess();
    std::vector<const char*> argv{module.c_str()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    HeadlessSetCommandLine(int(argv.size()), argv.data());
    // The window is created as a preview in every case, also for "/s" and "/P", so the expected
    // values show that the command line alone decides Run.Preview. The comparison is
    // case-sensitive: "/p" and "-p" count, "/P" does not.
    HeadlessCreateWindow(&ScreenSaverProc, 1);
    ASSERT_TRUE(TheViewer);
    EXPECT_EQ(TheViewer->Run.Preview, c.preview != 0) << c.args[0];
    // A preview starts nothing: no display, no movers.
    EXPECT_EQ(TheViewer->Running, c.preview ? 0 : 1) << c.args[0];
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, ShortCommandLineQuitsWithoutLoading) {
  // Two ways to be too short: no switch at all, and a switch without a letter after the slash.
  for (std::vector<const char*> argv : {std::vector<const char*>{"/x/X.SCR"}, {"/x/X.SCR", "/"}}) {
    ResetHeadlessProcess();
    HeadlessSetCommandLine(int(argv.size()), argv.data());
    HeadlessCreateWindow(&ScreenSaverProc, 0);
    ASSERT_TRUE(TheViewer);  // the Viewer is made before the command line is looked at
    EXPECT_EQ(TheViewer->ProjectPath[0], 0);
    // Starts at -1 so that the 0 checked below must have come from the posted quit.
    int code = -1;
    EXPECT_TRUE(HeadlessQuitPosted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(HeadlessMessageBoxCount(), 0);
    EXPECT_EQ(HeadlessQueuedMessageCount(), 0);  // no run loop
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, LoadFailureShowsMessageAndQuits) {
  const std::string dir = TempDir();
  // A project made by ProjectBytes starts with 0x1234; these bytes start with "no", which reads as
  // 0x6F6E.
  WriteFile(dir + "/bad.vev", std::vector<uint8_t>{'n', 'o', 'p', 'e', 0, 0, 0, 0});
  // A module path too long for the run is refused like an unreadable project.
  for (std::string module : {dir + "/bad.SCR", dir + "/missing.SCR", dir + "/" + std::string(300, 'x') + ".SCR",
                             dir + "/" + std::string(PathCapacity, 'x') + ".SCR"}) {
    // The four modules stand for a file with the wrong content, a file that is not there, a
    // 300-character name, and a name that fills PathCapacity by itself. All must end in the same
    // message, a posted quit and no queued run loop.
    ResetHeadlessProcess();
    const char* argv[] = {module.c_str(), "/s"};
    HeadlessSetCommandLine(2, argv);
    HeadlessCreateWindow(&ScreenSaverProc, 0);
    // The message names the project that failed to load, whole, whatever its length.
    const std::string project = module.substr(0, module.size() - 3) + "vev";
    EXPECT_EQ(std::string(HeadlessLastMessageBox()),
              "[Error] Errors occurred while loading the screensaver file: program will terminate (" + project + ")")
        << module.size();
    EXPECT_TRUE(HeadlessQuitPosted(nullptr));
    EXPECT_EQ(HeadlessQueuedMessageCount(), 0);
    DestroyTheViewer();
  }
}

// ---------------------------------------------------------------- the sound setting
TEST_F(ShellTest, SoundsOnReadsOnlyUpperCaseN) {
  const std::string dir = TempDir();
  Movie m;
  m.sound[0] = "music.wav";
  m.track[0] = TinyWave();
  m.settings[SBackgroundMode] = 2;
  WriteFile(dir + "/S.vev", ProjectBytes(m));
  // Only the first character counts, and only as a capital: "No" silences like "N", while "n", an
  // empty value and a missing entry leave the sounds on.
  struct Case {
    const char* value;  // null: no profile entry
    int soundsOn;
  } cases[] = {{nullptr, 1}, {"N", 0}, {"No", 0}, {"n", 1}, {"", 1}, {"Y", 1}};
  for (const Case& c : cases) {
    // Without this the value of the previous case would still be stored, and a case with a null
    // value would not test a missing entry.
    std::remove(profile_.c_str());
    HeadlessSetProfilePath(profile_.c_str());
    if (c.value) PlatformWriteProfileString("EnableSound", "SoundsOn", c.value);
    HeadlessMovieOptions o;
    o.width = 640;
    o.height = 480;
    // The path also goes into the options because opening a movie resets the host, which was given
    // the path above.
    o.profile = profile_.c_str();
    Viewer* v = HeadlessOpenMovie((dir + "/S.vev").c_str(), o);
    ASSERT_TRUE(v) << (c.value ? c.value : "none");
    EXPECT_EQ(v->SoundsOn, c.soundsOn) << (c.value ? c.value : "none");
    const std::string record = HeadlessSoundRecord();
    // Silenced: no track is played and no temporary file is made.
    EXPECT_EQ(record.find("wave temp1.wav") != std::string::npos, c.soundsOn == 1) << record;
    // The folder name stays empty when the sounds are off, so it doubles as the sign that no
    // temporary folder was made.
    EXPECT_EQ(v->Tracks.TempFolder[0] != 0, c.soundsOn == 1);
    HeadlessCloseMovie();
  }
}

TEST_F(ShellTest, TemporarySoundFilesGoneAfterTheRun) {
  const std::string dir = TempDir();
  Movie m;
  m.sound[0] = "music.mid";
  // Just a MIDI file header: a length of 6, format 0, one track, 96 ticks per quarter note. No
  // track data follows; the test is about the file being written and removed, not about its music.
  m.track[0] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  m.sound[1] = "bounce.wav";
  m.track[1] = TinyWave();
  m.settings[SBackgroundMode] = 2;
  WriteFile(dir + "/T.vev", ProjectBytes(m));
  HeadlessMovieOptions o;
  o.width = 640;
  o.height = 480;
  o.profile = profile_.c_str();
  Viewer* v = HeadlessOpenMovie((dir + "/T.vev").c_str(), o);
  ASSERT_TRUE(v);
  // A copy, because the Viewer that holds the name is gone after HeadlessCloseMovie while the
  // folder is still checked below.
  const std::string folder = v->Tracks.TempFolder;
  // With an empty name the checks below would look in the root folder, and those for missing files
  // would pass for the wrong reason.
  ASSERT_FALSE(folder.empty());
  // The number is the sound's position plus one and the extension comes from its name: sound[0]
  // "music.mid" becomes temp1.mid, sound[1] "bounce.wav" becomes temp2.wav.
  EXPECT_TRUE(Exists(folder + "/temp1.mid"));
  EXPECT_TRUE(Exists(folder + "/temp2.wav"));
  HeadlessPlayFrames(3);
  HeadlessCloseMovie();
  EXPECT_FALSE(Exists(folder + "/temp1.mid"));
  EXPECT_FALSE(Exists(folder + "/temp2.wav"));
  EXPECT_FALSE(Exists(folder));
  // Nothing was written beside the project.
  EXPECT_FALSE(Exists(dir + "/temp1.mid"));
}

// ---------------------------------------------------------------- the layer table of Start
TEST_F(ShellTest, LayerTableOfStart) {
  const uint32_t colour = Rgb(10, 120, 30);
  struct Case {
    int overDesktop, mode;
    bool backdrop;
    // Start rewrites the setting when a mode cannot be shown as asked: mode 3 without a backdrop,
    // mode 0 over the desktop and the unknown mode 9 all end as 2.
    int modeAfter;
    bool starfield;
    uint32_t screen;  // what the screen shows away from the centre
    int xor_;         // 0 none, 1 the colour, 2 the backdrop picture
  } cases[] = {
      {0, 0, false, 0, true, Rgb(0, 0, 0), 0},     {0, 1, false, 1, false, Rgb(90, 90, 90), 0},
      {0, 2, false, 2, false, colour, 0},          {0, 3, true, 3, false, Rgb(0, 0, 200), 0},
      {0, 3, false, 2, false, colour, 0},  // mode 3 without a backdrop shows the colour
      {1, 0, false, 2, false, Rgb(90, 90, 90), 1}, {1, 1, false, 1, false, Rgb(90, 90, 90), 1},
      {1, 2, true, 2, false, Rgb(90, 90, 90), 1},  {1, 3, true, 3, false, Rgb(90, 90, 90), 2},
      {0, 9, false, 2, false, colour, 0},  // unknown modes show the colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "over desktop " << c.overDesktop << ", mode " << c.mode);
    ResetHeadlessProcess();
    HeadlessSetScreen(640, 480, 32);
    Viewer* v = MakeViewer();
    v->Settings.OverDesktop = c.overDesktop;
    v->Settings.BackgroundMode = c.mode;
    v->Settings.BackgroundColour = colour;
    // Present in every row, needed or not: mode 1 would otherwise request an exit, and the check
    // that Start frees the picture would prove nothing.
    v->DesktopPicture.reset(Picture(640, 480, 90, 90, 90));
    // Larger than the 640 x 480 screen, so it covers both sampled points whether or not it is
    // scaled.
    if (c.backdrop) v->BackdropPicture = Picture(1024, 768, 0, 0, 200);
    ASSERT_TRUE(v->Start(window_));
    EXPECT_EQ(v->Settings.BackgroundMode, c.modeAfter);
    EXPECT_EQ(v->Starfield != nullptr, c.starfield);
    EXPECT_EQ(v->DesktopPicture, nullptr);  // freed once the layers are set up
    EXPECT_EQ(v->Running, 1);
    // Two points near opposite corners, so a layer that fills only part of the screen is noticed.
    EXPECT_EQ(HeadlessScreenPixel(5, 5), c.screen);
    EXPECT_EQ(HeadlessScreenPixel(600, 400), c.screen);
    // The extra buffer exists only over the desktop. There the screen keeps showing the grey
    // desktop, and the buffer holds the backdrop in mode 3 or the colour in the other modes.
    if (c.xor_ == 0) {
      EXPECT_EQ(v->Display.XorBuffer, nullptr);
    } else {
      ASSERT_NE(v->Display.XorBuffer, nullptr);
      // Pixels are stored blue, green, red, hence the reversed indices. Only the first pixel is
      // looked at.
      const uint8_t* p = v->Display.XorBuffer->Pixels;
      if (c.xor_ == 1)
        EXPECT_EQ(Rgb(p[2], p[1], p[0]), colour);
      else
        EXPECT_EQ(Rgb(p[2], p[1], p[0]), Rgb(0, 0, 200));
    }
    // The backdrop picture is kept only where it is shown.
    if (c.backdrop) {
      // The Image object itself stays; a null Info shows that its pixels were freed. In the row
      // with mode 2 and a backdrop the picture is loaded but not shown, so it must be freed.
      EXPECT_EQ(v->BackdropPicture->Info != nullptr, c.mode == 3);
    }
    EXPECT_EQ(LastExitRequest(), -1);
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, DesktopModeWithoutDesktopRequests1313) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 1;
  // MakeViewer sets no desktop picture, so mode 1 has nothing to show. The request is only
  // recorded and Start still returns true, so a caller cannot learn of the problem from the
  // result.
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(LastExitRequest(), ExitNoDesktopPicture);
  EXPECT_EQ(v->Running, 1);  // the start goes on
}

TEST_F(ShellTest, VisibleWorldFollowsTheMode) {
  // The world is 8000 units wide in each mode, but its height does not follow from the screen's
  // shape alone: 1152 x 864 is 4:3 like the other two and still ends at 6125, not 6000.
  struct Case {
    int w, h;
    Rect world;
  } cases[] = {{640, 480, {0, 0, 8000, 6000}}, {1024, 768, {0, 0, 8000, 6000}}, {1152, 864, {0, 0, 8000, 6125}}};
  for (const Case& c : cases) {
    ResetHeadlessProcess();
    HeadlessSetRawScreen(c.w, c.h, 32);
    Viewer* v = MakeViewer();
    v->Settings.BackgroundMode = 2;
    ASSERT_TRUE(v->Start(window_));
    EXPECT_EQ(v->VisibleWorld.right, c.world.right) << c.w;
    EXPECT_EQ(v->VisibleWorld.bottom, c.world.bottom) << c.w;
    // The mapping must use the same world rectangle, or movers would be drawn off their places. At
    // 1024 pixels for 8000 units, x = 1000 lands on pixel 128.
    EXPECT_EQ(v->Mapping.From.right, v->VisibleWorld.right);
    EXPECT_EQ(v->Mapping.To.right, c.w);
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, UnknownScreenWidthRequestsExitAndGoesOn) {
  ResetHeadlessProcess();
  HeadlessSetRawScreen(1366, 768, 32);  // no mode of that width
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 2;
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(LastExitRequest(), ExitUnknownScreenWidth);
  EXPECT_EQ(v->Running, 1);
  HeadlessPlayFrames(2);  // frames without a display do no harm
}

TEST_F(ShellTest, OverDesktopNeverMakesAStarfield) {
  Viewer* v = MakeViewer();
  v->Settings.OverDesktop = 1;
  // Mode 0 alone makes a starfield, as the layer table shows; over the desktop Start turns it into
  // mode 2 first.
  v->Settings.BackgroundMode = 0;
  v->DesktopPicture.reset(Picture(640, 480, 1, 2, 3));
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(v->Starfield, nullptr);
}

// ---------------------------------------------------------------- the desktop capture
TEST_F(ShellTest, DesktopCaptureCopiesTheScreenAndReservesWhite) {
  // The desktop is handed over top row first and red first, three bytes a pixel, so a row takes
  // 1920 bytes. The captured Image is the other way round in both respects.
  std::vector<uint8_t> desktop(640 * 480 * 3, 0);
  for (size_t i = 0; i < desktop.size(); i += 3) {
    desktop[i] = 255;  // white everywhere but the top row
    desktop[i + 1] = 255;
    desktop[i + 2] = 255;
  }
  for (int x = 0; x < 640; ++x) desktop[3 * x] = 200, desktop[3 * x + 1] = 0, desktop[3 * x + 2] = 0;
  HeadlessSetDesktop(desktop.data(), 640, 480, 640 * 3);
  Viewer* v = MakeViewer();
  // The caller owns the result, which is why it is freed and deleted at the end.
  Image* p = CaptureDesktop(v, 640, 480);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 640);
  EXPECT_EQ(p->Height(), 480);
  const uint8_t* top = p->Pixels + size_t(479) * p->RowStride(-1);  // bottom-up: the top row is last
  EXPECT_EQ(Rgb(top[2], top[1], top[0]), Rgb(200, 0, 0));
  const uint8_t* bottom = p->Pixels;
  // White is the transparent colour, so the capture turns 255, 255, 255 into 253, 253, 253.
  // Otherwise white parts of the desktop would become holes when the picture is drawn.
  EXPECT_EQ(Rgb(bottom[2], bottom[1], bottom[0]), Rgb(253, 253, 253));  // never the transparent white
  p->Free();
  delete p;
}

TEST_F(ShellTest, DesktopCaptureOfAFalseRect) {
  Viewer* v = MakeViewer();
  struct Case {
    int w, h, code;
  } cases[] = {{0, 480, ExitZeroScreenWidth}, {640, 0, ExitZeroScreenHeight}};
  for (const Case& c : cases) {
    // Both cases give the same text, so without the reset the second could pass on the first one's
    // message.
    HeadlessResetMessageBoxes();
    EXPECT_EQ(CaptureDesktop(v, c.w, c.h), nullptr);
    EXPECT_EQ(LastExitRequest(), c.code);
    EXPECT_STREQ(HeadlessLastMessageBox(), "[Error] False rect passed: exiting");
  }
  // The refused captures must not leave a screen context open.
  EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
}

// ---------------------------------------------------------------- the preview
TEST_F(ShellTest, PreviewPaintsItsPictureAndAgainOnErase) {
  // Set before MakeViewer, because that creates the preview window.
  HeadlessSetPreviewSize(100, 60);
  Viewer* v = MakeViewer(1);
  v->PreviewPicture.reset(Picture(20, 10, 0, 200, 0));
  ASSERT_TRUE(v->Start(window_));
  // The 20 x 10 picture is stretched over the 100 x 60 window: 0,0 and 99,59 are its outermost
  // pixels, while x = 100 and y = 60 are the first ones beyond it.
  EXPECT_EQ(HeadlessScreenPixel(0, 0), Rgb(0, 200, 0));
  EXPECT_EQ(HeadlessScreenPixel(99, 59), Rgb(0, 200, 0));
  EXPECT_EQ(HeadlessScreenPixel(100, 0), Rgb(0, 0, 0));  // nothing outside the window
  EXPECT_EQ(HeadlessScreenPixel(0, 60), Rgb(0, 0, 0));
  EXPECT_EQ(v->Running, 0);  // nothing else starts
  // The screen is wiped; erasing the window's background paints the picture again.
  HeadlessSetScreen(640, 480, 32);
  // Makes sure the wipe worked, so that the green seen after the erase message must be new paint.
  EXPECT_EQ(HeadlessScreenPixel(50, 30), Rgb(0, 0, 0));
  // Called directly because the window was made without a procedure; it finds the Viewer through
  // TheViewer.
  EXPECT_EQ(ScreenSaverProc(window_, VWM_ERASEBKGND, 0, 0), 0);
  EXPECT_EQ(HeadlessScreenPixel(50, 30), Rgb(0, 200, 0));
}

TEST_F(ShellTest, PreviewWithoutPictureShowsTheBuiltInPicture) {
  // Exactly the size of the built-in picture, so nothing is scaled and the screen can be compared
  // pixel by pixel.
  HeadlessSetPreviewSize(152, 112);
  Viewer* v = MakeViewer(1);
  ASSERT_TRUE(v->Start(window_));
  size_t size = 0;
  const uint8_t* bytes = PlatformBuiltinPicture(&size);
  Image builtin;
  ASSERT_TRUE(ReadBmpFromMemory(bytes, size, "builtin", &builtin, BoxReporter()));
  // The loops below read three bytes a pixel, which holds only after this conversion.
  builtin.ConvertTo24();
  ASSERT_EQ(builtin.Width(), 152);
  ASSERT_EQ(builtin.Height(), 112);
  int differences = 0;
  for (int y = 0; y < 112; ++y) {
    // Rows are stored bottom-up: screen row 0 is stored row 111, and screen row 111 is stored row
    // 0.
    const uint8_t* row = builtin.Pixels + size_t(111 - y) * builtin.RowStride(-1);
    for (int x = 0; x < 152; ++x)
      differences += HeadlessScreenPixel(x, y) != Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  // The mismatches are counted and checked once, so a wrong picture gives one failure and not up
  // to 152 * 112 = 17024.
  EXPECT_EQ(differences, 0);
  // Stretched over a bigger window it still fills all of it.
  ResetHeadlessProcess();
  HeadlessSetScreen(640, 480, 32);
  // Twice the picture's size each way, so every source pixel covers a 2 x 2 block.
  HeadlessSetPreviewSize(304, 224);
  v = MakeViewer(1);
  ASSERT_TRUE(v->Start(window_));
  // The stored last row is the top one. Screen column 303 falls on source column 303 / 2 = 151,
  // the last, so the top right corner must show that pixel.
  const uint8_t* row = builtin.Pixels + size_t(111) * builtin.RowStride(-1);
  EXPECT_EQ(HeadlessScreenPixel(303, 0), Rgb(row[3 * 151 + 2], row[3 * 151 + 1], row[3 * 151]));
}

}  // namespace
