// The shell: the saver's entry (module and command line), Initialise, the layer table of Start,
// the preview painting, the frame with its movers, the input watch, exit codes, teardown.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "actors/mover.h"
#include "common/exit_codes.h"
#include "common/runtime.h"
#include "effects/starfield.h"
#include "imaging/bmp.h"
#include "imaging/image.h"
#include "platform/exit_request.h"
#include "platform/headless/headless.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {
// ---------------------------------------------------------------- project file fixtures
struct Bytes {
  std::vector<uint8_t> b;
  void U16(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void Raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  void Name(const std::string& s, bool zero = false) {
    U32(uint32_t(s.size() + (zero ? 1 : 0)));
    b.insert(b.end(), s.begin(), s.end());
    if (zero) b.push_back(0);
  }
};

std::vector<uint8_t> MakeBmp(int w, int h, uint8_t r, uint8_t g, uint8_t bl) {
  const int stride = (3 * w + 3) / 4 * 4;
  Bytes f;
  f.U16(0x4D42);
  f.U32(uint32_t(54 + stride * h));
  f.U32(0);
  f.U32(54);
  f.U32(40);
  f.U32(uint32_t(w));
  f.U32(uint32_t(h));
  f.U16(1);
  f.U16(24);
  f.U32(0);
  f.U32(uint32_t(stride * h));
  f.U32(0);
  f.U32(0);
  f.U32(0);
  f.U32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      f.b.push_back(bl);
      f.b.push_back(g);
      f.b.push_back(r);
    }
    for (int p = 3 * w; p < stride; ++p) f.b.push_back(0);
  }
  return f.b;
}

struct Movie {
  uint32_t overDesktop = 0;
  std::string sound[4];
  std::vector<uint8_t> track[4];  // empty: absent
  uint32_t loop = 0;
  bool backdrop = false;
  bool preview = false;
  int32_t settings[22] = {};
  int actors = 0;  // inline actors of one red 16 x 16 frame each
};
enum { SMoverCount = 0, SSpeed = 9, SMotionStyle = 15, SBackgroundMode = 16, SBackgroundColour = 18 };

std::vector<uint8_t> ProjectBytes(const Movie& m) {
  Bytes f;
  f.U16(0x1234);
  f.U16(1);
  f.U16(1);
  f.U32(1);  // embedded
  f.U32(m.overDesktop);
  for (const std::string& s : m.sound) f.Name(s);
  f.U32(m.loop);
  f.U32(1);
  for (const auto& t : m.track) {
    f.U32(t.empty() ? 1 : 0);
    if (!t.empty()) {
      f.U32(uint32_t(t.size()));
      f.Raw(t);
    }
  }
  f.Name("backdrop.bmp");
  f.U32(m.backdrop ? 1 : 0);
  if (m.backdrop) {
    f.U32(0);
    f.U32(0);
    f.Raw(MakeBmp(32, 24, 0, 0, 200));
  }
  f.Name("preview.bmp");
  f.U32(m.preview ? 0 : 1);
  if (m.preview) {
    f.U32(0);
    f.Raw(MakeBmp(20, 10, 0, 200, 0));
  }
  for (int32_t s : m.settings) f.U32(uint32_t(s));
  f.U32(uint32_t(m.actors));
  for (int a = 0; a < m.actors; ++a) {
    f.U16(0x1234);
    f.U16(1);
    f.U16(2);
    f.U32(1);  // one frame
    f.U32(0);
    f.U32(0);
    f.U32(255);
    f.U32(255);
    f.U32(255);
    f.U32(0);
    f.Name("actor" + std::to_string(a));
    f.Name("frame" + std::to_string(a), true);
    f.Raw(MakeBmp(16, 16, 220, 10, 10));
  }
  return f.b;
}

std::vector<uint8_t> TinyWave() {
  Bytes f;
  const char* riff = "RIFF";
  f.b.insert(f.b.end(), riff, riff + 4);
  f.U32(36 + 4);
  const char* rest = "WAVEfmt ";
  f.b.insert(f.b.end(), rest, rest + 8);
  f.U32(16);
  f.U16(1);
  f.U16(1);
  f.U32(8000);
  f.U32(8000);
  f.U16(1);
  f.U16(8);
  const char* data = "data";
  f.b.insert(f.b.end(), data, data + 4);
  f.U32(4);
  f.U32(0x80808080u);
  return f.b;
}

std::string TempDir() {
  static int counter = 0;
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string dir = ::testing::TempDir() + "shell-" + name + "-" + std::to_string(++counter);
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir, error);
  return dir;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// ---------------------------------------------------------------- fixture
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessProcess();
    profile_ = TempDir() + "/profile.ini";
    HeadlessSetProfilePath(profile_.c_str());
    HeadlessSetScreen(640, 480, 32);
  }
  void TearDown() override {
    HeadlessCloseMovie();
    ResetHeadlessProcess();
  }

  // A Viewer as Initialise leaves it for this screen, without any project.
  Viewer* MakeViewer(int preview = 0) {
    TheViewer = new Viewer();
    Viewer* v = TheViewer;
    v->Run.Preview = preview != 0;
    v->ScreenWidth = PlatformScreenWidth();
    v->ScreenHeight = PlatformScreenHeight();
    v->ColourDepth = PlatformScreenIsPaletteDevice() ? 8 : PlatformScreenBitsPerPixel();
    v->Run.WorkingDepth = v->ColourDepth <= 8 ? 8 : 24;
    v->ScreenRect = Rect{0, 0, v->ScreenWidth, v->ScreenHeight};
    v->FirstPlacement = 1;
    window_ = HeadlessCreateWindow(nullptr, preview);
    return v;
  }

  static Image* Picture(int w, int h, int r, int g, int b) {
    Image* p = new Image();
    p->Create(24, w, h);
    p->Fill(r, g, b);
    return p;
  }

  std::string profile_;
  WindowHandle window_ = nullptr;
};

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// ---------------------------------------------------------------- module and command line
TEST(ShellPaths, ProjectPathFromModule) {
  char out[256];
  ASSERT_TRUE(ProjectPathFromModule("C:\\SAVERS\\DANCE.SCR", out, sizeof out));
  EXPECT_STREQ(out, "C:\\SAVERS\\DANCE.vev");
  ASSERT_TRUE(ProjectPathFromModule("/x/dance.scr", out, sizeof out));
  EXPECT_STREQ(out, "/x/dance.vev");
  ASSERT_TRUE(ProjectPathFromModule("abc", out, sizeof out));
  EXPECT_STREQ(out, "vev");
  EXPECT_FALSE(ProjectPathFromModule("ab", out, sizeof out));
  EXPECT_FALSE(ProjectPathFromModule(nullptr, out, sizeof out));
  const std::string longPath(300, 'a');
  EXPECT_FALSE(ProjectPathFromModule(longPath.c_str(), out, sizeof out));
}

TEST(ShellPaths, SaverModulePath) {
  char out[512];
  ASSERT_TRUE(SaverModulePath("/movies/demo.vev", out, sizeof out));
  EXPECT_STREQ(out, "/movies/demo.SCR");
  ASSERT_TRUE(SaverModulePath("/movies.d/demo", out, sizeof out));
  EXPECT_STREQ(out, "/movies.d/demo.SCR");
  ASSERT_TRUE(SaverModulePath("/m/.hidden", out, sizeof out));
  EXPECT_STREQ(out, "/m/.hidden.SCR");
  EXPECT_FALSE(SaverModulePath("/movies/demo.vev", out, 8));
}

TEST_F(ShellTest, ModuleNamePlaysProjectBesideIt) {
  const std::string dir = TempDir();
  Movie m;
  m.settings[SBackgroundMode] = 2;
  WriteFile(dir + "/X.vev", ProjectBytes(m));
  for (const char* module : {"/X.SCR", "/X.scr"}) {
    ResetHeadlessProcess();
    HeadlessSetProfilePath(profile_.c_str());
    const std::string path = dir + module;
    const char* argv[] = {path.c_str(), "/s"};
    HeadlessSetCommandLine(2, argv);
    WindowHandle w = HeadlessCreateWindow(&ScreenSaverProc, 0);
    ASSERT_TRUE(w);
    ASSERT_TRUE(TheViewer);
    EXPECT_EQ(std::string(TheViewer->ProjectPath), dir + "/X.vev") << module;
    EXPECT_EQ(TheViewer->Running, 1) << module;
    PlatformMessage msg;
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
    HeadlessCreateWindow(&ScreenSaverProc, 1);
    ASSERT_TRUE(TheViewer);
    EXPECT_EQ(TheViewer->Run.Preview, c.preview != 0) << c.args[0];
    // A preview starts nothing: no display, no movers.
    EXPECT_EQ(TheViewer->Running, c.preview ? 0 : 1) << c.args[0];
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, ShortCommandLineQuitsWithoutLoading) {
  for (std::vector<const char*> argv : {std::vector<const char*>{"/x/X.SCR"}, {"/x/X.SCR", "/"}}) {
    ResetHeadlessProcess();
    HeadlessSetCommandLine(int(argv.size()), argv.data());
    HeadlessCreateWindow(&ScreenSaverProc, 0);
    ASSERT_TRUE(TheViewer);  // the Viewer is made before the command line is looked at
    EXPECT_EQ(TheViewer->ProjectPath[0], 0);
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
  WriteFile(dir + "/bad.vev", std::vector<uint8_t>{'n', 'o', 'p', 'e', 0, 0, 0, 0});
  // A module path too long for the run is refused like an unreadable project.
  for (std::string module : {dir + "/bad.SCR", dir + "/missing.SCR", dir + "/" + std::string(300, 'x') + ".SCR",
                             dir + "/" + std::string(PathCapacity, 'x') + ".SCR"}) {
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
  struct Case {
    const char* value;  // null: no profile entry
    int soundsOn;
  } cases[] = {{nullptr, 1}, {"N", 0}, {"No", 0}, {"n", 1}, {"", 1}, {"Y", 1}};
  for (const Case& c : cases) {
    std::remove(profile_.c_str());
    HeadlessSetProfilePath(profile_.c_str());
    if (c.value) PlatformWriteProfileString("EnableSound", "SoundsOn", c.value);
    HeadlessMovieOptions o;
    o.width = 640;
    o.height = 480;
    o.profile = profile_.c_str();
    Viewer* v = HeadlessOpenMovie((dir + "/S.vev").c_str(), o);
    ASSERT_TRUE(v) << (c.value ? c.value : "none");
    EXPECT_EQ(v->SoundsOn, c.soundsOn) << (c.value ? c.value : "none");
    const std::string record = HeadlessSoundRecord();
    // Silenced: no track is played and no temporary file is made.
    EXPECT_EQ(record.find("wave temp1.wav") != std::string::npos, c.soundsOn == 1) << record;
    EXPECT_EQ(v->Tracks.TempFolder[0] != 0, c.soundsOn == 1);
    HeadlessCloseMovie();
  }
}

TEST_F(ShellTest, TemporarySoundFilesGoneAfterTheRun) {
  const std::string dir = TempDir();
  Movie m;
  m.sound[0] = "music.mid";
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
  const std::string folder = v->Tracks.TempFolder;
  ASSERT_FALSE(folder.empty());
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
    int modeAfter;
    bool starfield;
    uint32_t screen;  // what the screen shows away from the centre
    int xor_;         // 0 none, 1 the colour, 2 the backdrop picture
  } cases[] = {
      {0, 0, false, 0, true, Rgb(0, 0, 0), 0},
      {0, 1, false, 1, false, Rgb(90, 90, 90), 0},
      {0, 2, false, 2, false, colour, 0},
      {0, 3, true, 3, false, Rgb(0, 0, 200), 0},
      {0, 3, false, 2, false, colour, 0},  // mode 3 without a backdrop shows the colour
      {1, 0, false, 2, false, Rgb(90, 90, 90), 1},
      {1, 1, false, 1, false, Rgb(90, 90, 90), 1},
      {1, 2, true, 2, false, Rgb(90, 90, 90), 1},
      {1, 3, true, 3, false, Rgb(90, 90, 90), 2},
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
    v->DesktopPicture = Picture(640, 480, 90, 90, 90);
    if (c.backdrop) v->BackdropPicture = Picture(1024, 768, 0, 0, 200);
    ASSERT_TRUE(v->Start(window_));
    EXPECT_EQ(v->Settings.BackgroundMode, c.modeAfter);
    EXPECT_EQ(v->Starfield != nullptr, c.starfield);
    EXPECT_EQ(v->DesktopPicture, nullptr);  // freed once the layers are set up
    EXPECT_EQ(v->Running, 1);
    EXPECT_EQ(HeadlessScreenPixel(5, 5), c.screen);
    EXPECT_EQ(HeadlessScreenPixel(600, 400), c.screen);
    if (c.xor_ == 0) {
      EXPECT_EQ(v->Display.XorBuffer, nullptr);
    } else {
      ASSERT_NE(v->Display.XorBuffer, nullptr);
      const uint8_t* p = v->Display.XorBuffer->Pixels;
      if (c.xor_ == 1)
        EXPECT_EQ(Rgb(p[2], p[1], p[0]), colour);
      else
        EXPECT_EQ(Rgb(p[2], p[1], p[0]), Rgb(0, 0, 200));
    }
    // The backdrop picture is kept only where it is shown.
    if (c.backdrop) {
      EXPECT_EQ(v->BackdropPicture->Info != nullptr, c.mode == 3);
    }
    EXPECT_EQ(LastExitRequest(), -1);
    DestroyTheViewer();
  }
}

TEST_F(ShellTest, DesktopModeWithoutDesktopRequests1313) {
  Viewer* v = MakeViewer();
  v->Settings.BackgroundMode = 1;
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(LastExitRequest(), ExitNoDesktopPicture);
  EXPECT_EQ(v->Running, 1);  // the start goes on
}

TEST_F(ShellTest, VisibleWorldFollowsTheMode) {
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
  v->Settings.BackgroundMode = 0;
  v->DesktopPicture = Picture(640, 480, 1, 2, 3);
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(v->Starfield, nullptr);
}

// ---------------------------------------------------------------- the desktop capture
TEST_F(ShellTest, DesktopCaptureCopiesTheScreenAndReservesWhite) {
  std::vector<uint8_t> desktop(640 * 480 * 3, 0);
  for (size_t i = 0; i < desktop.size(); i += 3) {
    desktop[i] = 255;  // white everywhere but the top row
    desktop[i + 1] = 255;
    desktop[i + 2] = 255;
  }
  for (int x = 0; x < 640; ++x) desktop[3 * x] = 200, desktop[3 * x + 1] = 0, desktop[3 * x + 2] = 0;
  HeadlessSetDesktop(desktop.data(), 640, 480, 640 * 3);
  Viewer* v = MakeViewer();
  Image* p = CaptureDesktop(v, 640, 480);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 640);
  EXPECT_EQ(p->Height(), 480);
  const uint8_t* top = p->Pixels + size_t(479) * p->RowStride(-1);  // bottom-up: the top row is last
  EXPECT_EQ(Rgb(top[2], top[1], top[0]), Rgb(200, 0, 0));
  const uint8_t* bottom = p->Pixels;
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
    HeadlessResetMessageBoxes();
    EXPECT_EQ(CaptureDesktop(v, c.w, c.h), nullptr);
    EXPECT_EQ(LastExitRequest(), c.code);
    EXPECT_STREQ(HeadlessLastMessageBox(), "[Error] False rect passed: exiting");
  }
  EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
}

// ---------------------------------------------------------------- the preview
TEST_F(ShellTest, PreviewPaintsItsPictureAndAgainOnErase) {
  HeadlessSetPreviewSize(100, 60);
  Viewer* v = MakeViewer(1);
  v->PreviewPicture = Picture(20, 10, 0, 200, 0);
  ASSERT_TRUE(v->Start(window_));
  EXPECT_EQ(HeadlessScreenPixel(0, 0), Rgb(0, 200, 0));
  EXPECT_EQ(HeadlessScreenPixel(99, 59), Rgb(0, 200, 0));
  EXPECT_EQ(HeadlessScreenPixel(100, 0), Rgb(0, 0, 0));  // nothing outside the window
  EXPECT_EQ(HeadlessScreenPixel(0, 60), Rgb(0, 0, 0));
  EXPECT_EQ(v->Running, 0);  // nothing else starts
  // The screen is wiped; erasing the window's background paints the picture again.
  HeadlessSetScreen(640, 480, 32);
  EXPECT_EQ(HeadlessScreenPixel(50, 30), Rgb(0, 0, 0));
  EXPECT_EQ(ScreenSaverProc(window_, VWM_ERASEBKGND, 0, 0), 0);
  EXPECT_EQ(HeadlessScreenPixel(50, 30), Rgb(0, 200, 0));
}

TEST_F(ShellTest, PreviewWithoutPictureShowsTheBuiltInPicture) {
  HeadlessSetPreviewSize(152, 112);
  Viewer* v = MakeViewer(1);
  ASSERT_TRUE(v->Start(window_));
  size_t size = 0;
  const uint8_t* bytes = PlatformBuiltinPicture(&size);
  Image builtin;
  ASSERT_TRUE(ReadBmpFromMemory(bytes, size, "builtin", &builtin));
  builtin.ConvertTo24();
  ASSERT_EQ(builtin.Width(), 152);
  ASSERT_EQ(builtin.Height(), 112);
  int differences = 0;
  for (int y = 0; y < 112; ++y) {
    const uint8_t* row = builtin.Pixels + size_t(111 - y) * builtin.RowStride(-1);
    for (int x = 0; x < 152; ++x)
      differences += HeadlessScreenPixel(x, y) != Rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  EXPECT_EQ(differences, 0);
  // Stretched over a bigger window it still fills all of it.
  ResetHeadlessProcess();
  HeadlessSetScreen(640, 480, 32);
  HeadlessSetPreviewSize(304, 224);
  v = MakeViewer(1);
  ASSERT_TRUE(v->Start(window_));
  const uint8_t* row = builtin.Pixels + size_t(111) * builtin.RowStride(-1);
  EXPECT_EQ(HeadlessScreenPixel(303, 0), Rgb(row[3 * 151 + 2], row[3 * 151 + 1], row[3 * 151]));
}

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
  HeadlessScheduleKeyPress(4);      // after frame 3 the user presses a key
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
      {"another state while held", [] { HeadlessSetKeyState(0x39, INT16_MIN); },
       [] { HeadlessSetKeyState(0x39, 1); }, 1},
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
