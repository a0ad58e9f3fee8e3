// The shell tests' fixtures: small project files written by hand, and a Viewer made as
// Initialise leaves it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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

// ---------------------------------------------------------------- project file fixtures
struct Bytes {
  std::vector<uint8_t> b;
  // Numbers go out low byte first on every machine: 0x4D42 becomes 0x42, 0x4D, the letters BM that
  // open a bitmap.
  void U16(uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void Raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
  // The length comes before the characters, and with zero set it counts the closing zero byte too:
  // "ab" is then written as 3, a, b, 0 instead of 2, a, b.
  void Name(const std::string& s, bool zero = false) {
    U32(uint32_t(s.size() + (zero ? 1 : 0)));
    b.insert(b.end(), s.begin(), s.end());
    if (zero) b.push_back(0);
  }
};

inline std::vector<uint8_t> MakeBmp(int w, int h, uint8_t r, uint8_t g, uint8_t bl) {
  // Bitmap rows are padded to a multiple of four bytes: w = 10 gives 30 bytes of pixels and a
  // stride of 32, w = 16 gives 48 and no padding. The size fields and the padding loop below both
  // depend on this value.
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
// Positions in Movie::settings. The enum is unscoped, so they index the array without a cast.
enum { SMoverCount = 0, SSpeed = 9, SMotionStyle = 15, SBackgroundMode = 16, SBackgroundColour = 18 };

// The format has no tags, so the order and width of the writes are the format: a field added,
// dropped or resized here shifts everything behind it.
inline std::vector<uint8_t> ProjectBytes(const Movie& m) {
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
    // One means absent here and in the preview's flag, while the backdrop's flag is one when the
    // picture is present.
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
  // Independent of settings[SMoverCount]: a project can carry 2 actors and ask for 4 movers.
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

inline std::vector<uint8_t> TinyWave() {
  Bytes f;
  const char* riff = "RIFF";
  f.b.insert(f.b.end(), riff, riff + 4);
  // The RIFF size leaves out its own first 8 bytes: the file is 48 bytes long, so 40. The four
  // samples at the end are 0x80, the silent midpoint of 8-bit sound.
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

// The counter gives each call its own folder, which matters because SetUp has already taken one
// before a test asks for another. Leftovers of an earlier run are removed first.
inline std::string TempDir() {
  static int counter = 0;
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string dir = ::testing::TempDir() + "shell-" + name + "-" + std::to_string(++counter);
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir, error);
  return dir;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT returns from this function only; the calling test goes on without the file.
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline bool Exists(const std::string& path) {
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
  // Also runs after a failed ASSERT has cut a test short, so the next test does not inherit its
  // movie or host state.
  void TearDown() override {
    HeadlessCloseMovie();
    ResetHeadlessProcess();
  }

  // A Viewer as Initialise leaves it for this screen, without any project.
  Viewer* MakeViewer(int preview = 0) {
    // The global pointer is overwritten without a delete, so an earlier Viewer has to be gone
    // before a second call.
    TheViewer = new Viewer();
    Viewer* v = TheViewer;
    v->Run.Preview = preview != 0;
    v->ScreenWidth = PlatformScreenWidth();
    v->ScreenHeight = PlatformScreenHeight();
    v->ColourDepth = PlatformScreenIsPaletteDevice() ? 8 : PlatformScreenBitsPerPixel();
    v->Run.WorkingDepth = v->ColourDepth <= 8 ? 8 : 24;
    v->ScreenRect = Rect{0, 0, v->ScreenWidth, v->ScreenHeight};
    v->FirstPlacement = 1;
    // The window gets no saver procedure, so nothing is loaded or started here; the test changes
    // the Viewer's settings first and then calls Start itself.
    window_ = HeadlessCreateWindow(nullptr, preview);
    return v;
  }

  // The caller owns the picture until it is handed to a Viewer; otherwise it takes both Free and
  // delete.
  static Image* Picture(int w, int h, int r, int g, int b) {
    Image* p = new Image();
    p->Create(24, w, h);
    p->Fill(r, g, b);
    return p;
  }

  std::string profile_;
  WindowHandle window_ = nullptr;
};

// Red is the low byte: Rgb(1, 2, 3) is 0x030201. Parts outside 0 to 255 would spill into their
// neighbours.
inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
