// The SDL back end without a display: option values, key tables, the profile file, drawing through a window's
// context and the copy of its canvas into a scaled window (SDL's offscreen driver).
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/dib_cases.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

namespace {

// The pixel at (x, y) of a window surface, as 0xRRGGBB.
uint32_t SurfaceRgb(const SDL_Surface* s, int x, int y) {
  uint32_t p = 0;
  std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
              s->format->BytesPerPixel);
  Uint8 r, g, b;
  SDL_GetRGB(p, s->format, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST(SdlOptions, SizesAndWindowIds) {
  int w = 0, h = 0;
  EXPECT_TRUE(SdlParseSize("1024x768", &w, &h));
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_TRUE(SdlParseSize("7X5", &w, &h));
  for (const char* bad : {"", "x", "1024", "1024x", "x768", "0x10", "10x0", "-5x5", "99999x5", "5x5y", "5x-5"})
    EXPECT_FALSE(SdlParseSize(bad, &w, &h)) << bad;
  uint64_t id = 0;
  EXPECT_TRUE(SdlParseWindowId("0x1a00003", &id));
  EXPECT_EQ(id, 0x1a00003u);
  EXPECT_TRUE(SdlParseWindowId("4194307", &id));
  EXPECT_EQ(id, 4194307u);
  for (const char* bad : {"", "0", "-1", "+5", "12ab", "0xZZ", "99999999999999999999999"})
    EXPECT_FALSE(SdlParseWindowId(bad, &id)) << bad;
}

// The dialog's font: fontconfig's answer or the fixed path, always a file that exists; a font
// named by the user comes first, one that does not exist is passed over.
TEST(SdlFont, LookupGivesExistingFilesUserChoiceFirst) {
  auto exists = [](const std::string& path) { return access(path.c_str(), R_OK) == 0; };
  const char* saved = std::getenv("VEVSAVER_FONT");
  const std::string keep = saved ? saved : "";
  unsetenv("VEVSAVER_FONT");
  const std::vector<std::string> found = SdlDialogFontCandidates();
  ASSERT_FALSE(found.empty()) << "no font at all: install fonts-dejavu-core";
  for (const std::string& f : found) EXPECT_TRUE(exists(f)) << f;

  setenv("VEVSAVER_FONT", "/nonexistent/font.ttf", 1);
  EXPECT_EQ(SdlDialogFontCandidates(), found);
  char own[] = "/tmp/vev-font-XXXXXX";
  const int fd = mkstemp(own);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("VEVSAVER_FONT", own, 1);
  const std::vector<std::string> chosen = SdlDialogFontCandidates();
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.front(), own);
  unlink(own);
  if (saved)
    setenv("VEVSAVER_FONT", keep.c_str(), 1);
  else
    unsetenv("VEVSAVER_FONT");
}

TEST(SdlKeys, ScanCodesReachSdlKeys) {
  EXPECT_EQ(SdlScanCodeToVirtualKey(0x1E), 'A');
  EXPECT_EQ(SdlVirtualKeyToSdlScancode('A'), SDL_SCANCODE_A);
  EXPECT_EQ(SdlScanCodeToVirtualKey(0x01), 0x1B);
  EXPECT_EQ(SdlVirtualKeyToSdlScancode(0x1B), SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(SdlScanCodeToVirtualKey(0x39), 0x20);
  EXPECT_EQ(SdlVirtualKeyToSdlScancode(0x20), SDL_SCANCODE_SPACE);
  EXPECT_EQ(SdlScanCodeToVirtualKey(0x0B), '0');
  EXPECT_EQ(SdlVirtualKeyToSdlScancode('0'), SDL_SCANCODE_0);
  // Every scan code the start-up watch asks for is answered, without running off a table.
  int mapped = 0;
  for (int sc = -1; sc <= 255; ++sc) {
    int vk = SdlScanCodeToVirtualKey(sc);
    if (vk) {
      ++mapped;
      EXPECT_NE(SdlVirtualKeyToSdlScancode(vk), 0) << "scan code " << sc;
    }
  }
  EXPECT_GT(mapped, 80);
}

class SdlProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vev-sdl-profile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/sub/vevsaver.ini";
    SdlSetProfilePath(path_.c_str());
  }
  void TearDown() override {
    SdlSetProfilePath(nullptr);
    std::remove(path_.c_str());
    rmdir((dir_ + "/sub").c_str());
    rmdir(dir_.c_str());
  }
  std::string Read() {
    std::string s;
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
      char b[512];
      size_t n;
      while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
      std::fclose(f);
    }
    return s;
  }
  std::string dir_, path_;
};

TEST_F(SdlProfile, DefaultThenWrittenValueCaseInsensitiveKeys) {
  char v[256];
  EXPECT_EQ(PlatformGetProfileString("EnableSound", "SoundsOn", "Y", v, sizeof v), 1);
  EXPECT_STREQ(v, "Y");
  ASSERT_EQ(PlatformWriteProfileString("EnableSound", "SoundsOn", "N"), 1);
  EXPECT_EQ(Read(), "[EnableSound]\nSoundsOn=N\n");
  PlatformGetProfileString("enablesound", "SOUNDSON", "Y", v, sizeof v);
  EXPECT_STREQ(v, "N");
  ASSERT_EQ(PlatformWriteProfileString("Other", "Key", "1"), 1);
  ASSERT_EQ(PlatformWriteProfileString("EnableSound", "SoundsOn", "Y"), 1);
  EXPECT_EQ(Read(), "[EnableSound]\nSoundsOn=Y\n[Other]\nKey=1\n");
  // A short buffer gets a terminated prefix.
  char small[3];
  PlatformGetProfileString("Other", "Missing", "long default", small, sizeof small);
  EXPECT_STREQ(small, "lo");
}

TEST_F(SdlProfile, ValuesThatWouldForgeLinesAreRefused) {
  EXPECT_EQ(PlatformWriteProfileString("EnableSound", "SoundsOn", "N\n[Evil]\nx=1"), 0);
  EXPECT_EQ(PlatformWriteProfileString("Enable]Sound", "SoundsOn", "N"), 0);
  EXPECT_EQ(PlatformWriteProfileString("EnableSound", "Sounds=On", "N"), 0);
  EXPECT_EQ(Read(), "");
}

// ---------------------------------------------------------------- drawing and presenting
// A 24-bit bottom-up DIB of w x h whose pixel (x, y from the top) has red x, green y, blue 7.
struct Dib {
  BitmapInfoHeader info{};
  std::vector<uint8_t> bits;
  int stride = 0;
  Dib(int w, int h) {
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    stride = (w * 3 + 3) / 4 * 4;
    bits.assign(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &bits[size_t(h - 1 - y) * stride + x * 3];
        p[0] = 7;
        p[1] = uint8_t(y);
        p[2] = uint8_t(x);
      }
  }
};

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

TEST(SdlCanvas, PresentCopiesTheSameRectangleAndStretches) {
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
  w->canvas.Resize(640, 480);
  Dib back(640, 480);
  DeviceContext* dc = sdlb::CanvasDC(w);
  // The present of (10, 20)-(30, 40): source y counts from the bottom of a screen-tall picture.
  EXPECT_EQ(dc->StretchDIBits(10, 20, 20, 20, 10, 480 - 40, 20, 20, back.bits.data(), &back.info), 20);
  EXPECT_EQ(dc->GetPixel(10, 20), Rgb(10, 20, 7));
  EXPECT_EQ(dc->GetPixel(29, 39), Rgb(29, 39, 7));
  EXPECT_EQ(dc->GetPixel(30, 39), 0u);  // right and bottom are exclusive
  EXPECT_EQ(dc->GetPixel(29, 40), 0u);
  // Stretching 4 x 4 source pixels over 8 x 8: each shows twice in either direction.
  dc->StretchDIBits(100, 100, 8, 8, 0, 480 - 4, 4, 4, back.bits.data(), &back.info);
  EXPECT_EQ(dc->GetPixel(100, 100), Rgb(0, 0, 7));
  EXPECT_EQ(dc->GetPixel(101, 101), Rgb(0, 0, 7));
  EXPECT_EQ(dc->GetPixel(107, 107), Rgb(3, 3, 7));
  EXPECT_EQ(dc->GetPixel(-1, 0), 0xFFFFFFFFu);
  sdlb::ReleaseCanvasDC(dc);
}

// Unscaled 24-bit rows of every width from 1 to 40, random bytes, at random places: each canvas
// pixel is its source pixel's colour, and nothing beside the rectangle changes.
TEST(SdlCanvas, UnscaledRowsOfEveryWidthKeepTheirColours) {
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
  w->canvas.Resize(64, 48);
  uint32_t seed = 5;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % n);
  };
  for (int width = 1; width <= 40; ++width) {
    const int height = 1 + next(6), x = next(64 - width + 1), y = next(48 - height + 1);
    Dib pic(width, height);
    for (uint8_t& b : pic.bits) b = uint8_t(next(256));
    std::fill(w->canvas.pixels.begin(), w->canvas.pixels.end(), 0x00ABCDEFu);
    DeviceContext* dc = sdlb::CanvasDC(w);
    dc->StretchDIBits(x, y, width, height, 0, 0, width, height, pic.bits.data(), &pic.info);
    sdlb::ReleaseCanvasDC(dc);
    for (int cy = 0; cy < 48; ++cy)
      for (int cx = 0; cx < 64; ++cx) {
        uint32_t want = 0x00ABCDEFu;
        if (cx >= x && cx < x + width && cy >= y && cy < y + height) {
          const uint8_t* p = &pic.bits[size_t(height - 1 - (cy - y)) * pic.stride + size_t(cx - x) * 3];
          want = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
        ASSERT_EQ(w->canvas.pixels[size_t(cy) * 64 + cx], want) << width << " at " << cx << "," << cy;
      }
  }
}

TEST(SdlCanvas, RectanglesOutsideThePictureOrTheWindowAreCut) {
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
  w->canvas.Resize(50, 40);
  Dib pic(16, 16);
  DeviceContext* dc = sdlb::CanvasDC(w);
  // Source rectangles past the picture's edges and destinations past the window's read and
  // write nothing outside either (the sanitizer run checks the reads).
  dc->StretchDIBits(-10, -10, 100, 100, -8, -8, 40, 40, pic.bits.data(), &pic.info);
  dc->StretchDIBits(45, 35, 30, 30, 10, 0, 30, 30, pic.bits.data(), &pic.info);
  dc->StretchDIBits(0, 0, 5, 5, 1000000, 1000000, 5, 5, pic.bits.data(), &pic.info);
  EXPECT_EQ(dc->StretchDIBits(0, 0, 0, 5, 0, 0, 5, 5, pic.bits.data(), &pic.info), 0);
  BitmapInfoHeader bad = pic.info;
  bad.biBitCount = 13;
  EXPECT_EQ(dc->StretchDIBits(0, 0, 5, 5, 0, 0, 5, 5, pic.bits.data(), &bad), 0);
  bad = pic.info;
  bad.biCompression = 1;
  EXPECT_EQ(dc->StretchDIBits(0, 0, 5, 5, 0, 0, 5, 5, pic.bits.data(), &bad), 0);
  dc->SetPixel(49, 39, Rgb(1, 2, 3));
  dc->SetPixel(50, 39, Rgb(1, 2, 3));
  dc->SetPixel(-1, -1, Rgb(1, 2, 3));
  EXPECT_EQ(dc->GetPixel(49, 39), Rgb(1, 2, 3));
  sdlb::ReleaseCanvasDC(dc);
}

TEST(SdlCanvas, EightBitPicturesShowTheirColourTable) {
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
  w->canvas.Resize(8, 8);
  struct {
    BitmapInfoHeader info;
    uint8_t table[2][4];
  } header{};
  header.info.biSize = 40;
  header.info.biWidth = 2;
  header.info.biHeight = 1;
  header.info.biBitCount = 8;
  header.info.biClrUsed = 2;
  const uint8_t table[2][4] = {{255, 0, 0, 0}, {0, 128, 64, 0}};  // blue, green, red, 0
  std::memcpy(header.table, table, sizeof table);
  const uint8_t bits[4] = {1, 0, 200, 0};  // index 200 lies past the table: black
  DeviceContext* dc = sdlb::CanvasDC(w);
  dc->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, bits, &header.info);
  EXPECT_EQ(dc->GetPixel(0, 0), Rgb(64, 128, 0));
  EXPECT_EQ(dc->GetPixel(1, 0), Rgb(0, 0, 255));
  sdlb::ReleaseCanvasDC(dc);
}

// The canvas reaches a window larger than itself scaled with the aspect kept, the bars black,
// and a later dirty tile alone updates exactly the real pixels it covers.
TEST(SdlCanvas, FlushScalesIntoTheWindowWithBlackBars) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  w->sdl = SDL_CreateWindow("t", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN);
  if (!w->sdl) {
    SDL_Quit();
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  w->canvas.Resize(1024, 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) w->canvas.pixels[size_t(y) * 1024 + x] = 0x00FFFFFF;
  sdlb::FlushWindow(w);
  SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
  ASSERT_NE(s, nullptr);
  auto at = [&](int x, int y) { return SurfaceRgb(s, x, y); };
  EXPECT_EQ(at(106, 400), 0u);         // left bar
  EXPECT_EQ(at(107, 400), 0xFFFFFFu);  // picture
  EXPECT_EQ(at(107 + 1065, 799), 0xFFFFFFu);
  EXPECT_EQ(at(107 + 1066, 0), 0u);  // right bar
  // One canvas pixel at (1023, 767): the bottom-right corner of the picture shows it.
  w->canvas.pixels[size_t(767) * 1024 + 1023] = 0x00123456;
  w->canvas.MarkDirty(1023, 767, 1, 1);
  sdlb::FlushWindow(w);
  EXPECT_EQ(at(107 + 1065, 799), 0x123456u);
  EXPECT_EQ(at(107 + 1063, 797), 0xFFFFFFu);
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->destroyed = true;
  SDL_Quit();
}

// Random dirty areas on a window of the canvas's own size: the updates of a flush cover the
// changed tiles exactly once each (runs of tiles stacked in columns become one rectangle), and
// the window shows the canvas.
TEST(SdlCanvas, FlushUpdatesCoverTheChangedTilesOnce) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  const int W = 333, H = 250;  // edges that cut tiles
  w->sdl = SDL_CreateWindow("t", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  if (!w->sdl) {
    SDL_Quit();
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  sdlb::Canvas& c = w->canvas;
  c.Resize(W, H);
  sdlb::FlushWindow(w);
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const int T = sdlb::Canvas::Tile;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> want(size_t(c.tilesX) * c.tilesY, 0);
    const int marks = 1 + int(next(12));
    for (int k = 0; k < marks; ++k) {
      const int x = int(next(W + 40)) - 20, y = int(next(H + 40)) - 20;
      const int mw = 1 + int(next(120)), mh = 1 + int(next(120));
      for (int yy = std::max(y, 0); yy < std::min(y + mh, H); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + mw, W); ++xx) {
          c.pixels[size_t(yy) * W + xx] = next(0x1000000);
          want[size_t(yy / T) * c.tilesX + xx / T] = 1;
        }
      c.MarkDirty(x, y, mw, mh);
    }
    sdlb::FlushWindow(w);
    std::vector<uint8_t> seen(want.size(), 0);
    size_t rowRuns = 0;  // what one update per run of tiles in each row would send
    for (int ty = 0; ty < c.tilesY; ++ty)
      for (int tx = 0; tx < c.tilesX; ++tx)
        if (want[size_t(ty) * c.tilesX + tx] && (tx == 0 || !want[size_t(ty) * c.tilesX + tx - 1])) ++rowRuns;
    for (const SDL_Rect& r : c.runs) {
      ASSERT_EQ(r.x % T, 0);
      ASSERT_EQ(r.y % T, 0);
      ASSERT_TRUE(r.x + r.w == W || r.w % T == 0);
      ASSERT_TRUE(r.y + r.h == H || r.h % T == 0);
      for (int ty = r.y / T; ty * T < r.y + r.h; ++ty)
        for (int tx = r.x / T; tx * T < r.x + r.w; ++tx) ++seen[size_t(ty) * c.tilesX + tx];
    }
    ASSERT_EQ(seen, want) << "round " << round;
    ASSERT_LE(c.runs.size(), rowRuns);
    // A window of the canvas's size and layout holds the canvas itself.
    if (SDL_Surface* s = SDL_GetWindowSurface(w->sdl)) {
      const uint32_t f = s->format->format;
      if (s->pitch == W * 4 && (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888)) {
        ASSERT_EQ(static_cast<const void*>(c.pixels.data()), s->pixels);
      }
    }
    SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(SurfaceRgb(s, x, y), c.pixels[size_t(y) * W + x]) << x << "," << y;
  }
  // Given back, the canvas keeps its picture in its own memory.
  std::vector<uint32_t> shown(c.pixels.begin(), c.pixels.end());
  sdlb::ReleaseWindowSurface(w);
  EXPECT_EQ(c.pixels.Borrowed(), nullptr);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), c.pixels.begin()));
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->destroyed = true;
  SDL_Quit();
}

// A flush with nothing changed sends nothing, yet a window that has not shown the canvas yet
// (here the record's window made again) still gets all of it.
TEST(SdlCanvas, ANewWindowGetsTheCanvasWithNothingChanged) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  const int W = 70, H = 45;
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  w->sdl = SDL_CreateWindow("t", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  if (!w->sdl) {
    SDL_Quit();
    GTEST_SKIP() << "no window: " << SDL_GetError();
  }
  w->sdlId = SDL_GetWindowID(w->sdl);
  sdlb::Canvas& c = w->canvas;
  c.Resize(W, H);
  for (int i = 0; i < W * H; ++i) c.pixels[size_t(i)] = uint32_t(i) * 2654435761u >> 8;
  c.MarkDirty(0, 0, W, H);
  auto shows = [&]() {
    SDL_Surface* s = SDL_GetWindowSurface(w->sdl);
    if (!s) return false;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (SurfaceRgb(s, x, y) != c.pixels[size_t(y) * W + x]) return false;
    return true;
  };
  sdlb::FlushWindow(w);
  EXPECT_TRUE(shows());
  sdlb::FlushWindow(w);
  EXPECT_TRUE(c.runs.empty());
  EXPECT_TRUE(shows());

  SDL_Window* old = w->sdl;
  sdlb::ReleaseWindowSurface(w);
  w->sdl = SDL_CreateWindow("t", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w->sdl, nullptr);
  w->sdlId = SDL_GetWindowID(w->sdl);
  SDL_DestroyWindow(old);
  sdlb::FlushWindow(w);
  EXPECT_TRUE(shows());

  sdlb::ReleaseWindowSurface(w);
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->destroyed = true;
  SDL_Quit();
}

// Where the window surface is refused, the renderer puts the very pixels the surface would
// show in the window: scaled with black bars, after a full repaint and after a single tile.
TEST(SdlCanvas, ARefusedWindowSurfaceDrawsTheSamePixelsThroughARenderer) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The software renderer: a GL driver loaded here keeps memory of its own to the end.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  const int W = 1280, H = 800, CW = 1024, CH = 768;
  sdlb::WindowRec* a = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  sdlb::WindowRec* b = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  a->sdl = SDL_CreateWindow("a", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  b->sdl = SDL_CreateWindow("b", 0, 0, W, H, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(a->sdl && b->sdl) << SDL_GetError();
  a->sdlId = SDL_GetWindowID(a->sdl);
  b->sdlId = SDL_GetWindowID(b->sdl);
  for (sdlb::WindowRec* w : {a, b}) {
    w->canvas.Resize(CW, CH);
    for (int i = 0; i < CW * CH; ++i) w->canvas.pixels[size_t(i)] = uint32_t(i) * 2654435761u >> 8;
    w->canvas.MarkDirty(0, 0, CW, CH);
  }
  auto flushBoth = [&]() {
    sdlb::FlushWindow(a);
    setenv("VEVSAVER_PRESENT", "renderer", 1);
    sdlb::FlushWindow(b);
    unsetenv("VEVSAVER_PRESENT");
  };
  // The pixels where the two windows differ (-1: the renderer's cannot be read).
  auto differing = [&]() {
    SDL_Renderer* r = SDL_GetRenderer(b->sdl);
    SDL_Surface* s = SDL_GetWindowSurface(a->sdl);
    if (!r || !s) return -1L;
    std::vector<uint32_t> shown(size_t(W) * H);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, shown.data(), W * 4) != 0) return -1L;
    long d = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) d += SurfaceRgb(s, x, y) != (shown[size_t(y) * W + x] & 0xFFFFFF);
    return d;
  };
  flushBoth();
  EXPECT_FALSE(sdlb::DrawingFailed());
  EXPECT_EQ(differing(), 0L);
  for (sdlb::WindowRec* w : {a, b}) {
    w->canvas.pixels[size_t(767) * CW + 1023] = 0x00123456;
    w->canvas.pixels[size_t(5) * CW + 700] = 0x00ABCDEF;
    w->canvas.MarkDirty(1023, 767, 1, 1);
    w->canvas.MarkDirty(700, 5, 1, 1);
  }
  flushBoth();
  EXPECT_EQ(differing(), 0L);
  EXPECT_EQ(SurfaceRgb(SDL_GetWindowSurface(a->sdl), 107 + 1065, 799), 0x123456u);
  for (sdlb::WindowRec* w : {a, b}) {
    sdlb::ReleaseWindowSurface(w);
    EXPECT_EQ(SDL_GetRenderer(w->sdl), nullptr);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->destroyed = true;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
  SDL_Quit();
}

// Every case of the shared stretch table into a window's canvas and into a dialog control (an
// origin and a clip inside its dialog's canvas), hashed: the pixels must stay what they were.
TEST(SdlStretchTable, PixelsOfEveryCaseStayTheSame) {
  struct Config {
    bool control;
    uint64_t pixels;
  } configs[] = {{false, 0x12666b6710f1f528ull}, {true, 0x9abc107654545c7eull}};
  const std::vector<dibcases::Case> cases = dibcases::Cases({1, 4, 8, 24, 32}, 600, 37, 23);
  const char* dump = std::getenv("VEV_DIB_DUMP");
  for (const Config& cf : configs) {
    FILE* out = dump ? std::fopen(dump, "a") : nullptr;
    sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
    sdlb::WindowRec* control = sdlb::NewWindow(sdlb::WindowKind::Control, nullptr);
    control->parent = w;
    control->controlRect = MakeRect(5, 4, 25, 19);
    uint64_t pixels = 1469598103934665603ull, lines = pixels;
    for (size_t n = 0; n < cases.size(); ++n) {
      const dibcases::Case& c = cases[n];
      const dibcases::Picture pic = dibcases::MakePicture(c);
      w->canvas.Resize(37, 23);
      for (size_t i = 0; i < w->canvas.pixels.size(); ++i) w->canvas.pixels[i] = uint32_t(0xA5A5A5u ^ (i * 7919u));
      std::fill(w->canvas.tiles.begin(), w->canvas.tiles.end(), 0);
      DeviceContext* dc = sdlb::CanvasDC(cf.control ? control : w);
      const int got = dc->StretchDIBits(c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, pic.bits.data(), pic.Info());
      sdlb::ReleaseCanvasDC(dc);
      uint64_t h = dibcases::Hash(w->canvas.pixels.data(), w->canvas.pixels.size() * 4);
      h = dibcases::Hash(w->canvas.tiles.data(), w->canvas.tiles.size(), h);
      pixels = dibcases::HashInt(static_cast<int64_t>(h), pixels);
      lines = dibcases::HashInt(got, lines);
      if (out)
        std::fprintf(out, "sdl %d %zu %016llx %d\n", cf.control ? 1 : 0, n, static_cast<unsigned long long>(h), got);
    }
    if (out) std::fclose(out);
    std::printf("sdl control %d pixels %016llx lines %016llx\n", cf.control ? 1 : 0,
                static_cast<unsigned long long>(pixels), static_cast<unsigned long long>(lines));
    EXPECT_EQ(pixels, cf.pixels) << cf.control;
  }
}

TEST(SdlBoxes, MessageBoxesReachStandardError) {
  sdlb::SetMessageBoxesToStandardError(true);
  testing::internal::CaptureStderr();
  PlatformMessageBox(nullptr, "Errors occurred while loading the screensaver file: program will terminate\n", "Error",
                     BoxIconStop);
  PlatformMessageBox(nullptr, "Note\n", "Information", BoxIconInformation);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[Error] Errors occurred while loading the screensaver file: program will terminate\n"
            "[Information] Note\n");
}

// A valid 8-bit mono wave of 100 samples.
void WriteWave(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  const uint32_t dataSize = 100, riffSize = 36 + dataSize;
  std::fwrite("RIFF", 1, 4, f);
  std::fwrite(&riffSize, 4, 1, f);
  std::fwrite("WAVEfmt ", 1, 8, f);
  const uint32_t fmtSize = 16, rate = 11025, bytesPerSecond = 11025;
  const uint16_t pcm = 1, channels = 1, align = 1, bits = 8;
  std::fwrite(&fmtSize, 4, 1, f);
  std::fwrite(&pcm, 2, 1, f);
  std::fwrite(&channels, 2, 1, f);
  std::fwrite(&rate, 4, 1, f);
  std::fwrite(&bytesPerSecond, 4, 1, f);
  std::fwrite(&align, 2, 1, f);
  std::fwrite(&bits, 2, 1, f);
  std::fwrite("data", 1, 4, f);
  std::fwrite(&dataSize, 4, 1, f);
  for (uint32_t i = 0; i < dataSize; ++i) std::fputc(int(128 + (i % 2 ? 40 : -40)), f);
  std::fclose(f);
}

TEST(SdlSound, WavePlayerRefusesWhatIsNoWave) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char tmpl[] = "/tmp/vev-sdl-sound-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, junk = dir + "/junk.wav", wave = dir + "/ok.wav";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a wave at all", f);
  std::fclose(f);
  WriteWave(wave);

  EXPECT_EQ(PlatformPlaySound(junk.c_str(), VSND_ASYNC), 0);
  EXPECT_EQ(PlatformPlaySound((dir + "/missing.wav").c_str(), VSND_ASYNC), 0);
  EXPECT_EQ(PlatformPlaySound(wave.c_str(), VSND_ASYNC | VSND_LOOP), 1);
  EXPECT_EQ(PlatformPlaySound(wave.c_str(), VSND_ASYNC), 1);  // cuts the looping one off
  EXPECT_EQ(PlatformPlaySound(nullptr, 0), 1);
  uint32_t id = 0;
  EXPECT_EQ(PlatformMidiOpen(wave.c_str(), &id), 0);  // a wave is no MIDI file
  EXPECT_EQ(PlatformMidiStop(12345), 0);
  EXPECT_EQ(PlatformMidiClose(12345, 1), 0);
  sdlb::ShutdownSound();
  std::remove(junk.c_str());
  std::remove(wave.c_str());
  rmdir(dir.c_str());
}

// An open device keeps SDL's audio thread waking every buffer: asking whether there is sound
// (the MIDI player does at every start) leaves it closed; the first sound opens it.
TEST(SdlSound, TheDeviceOpensOnlyForASound) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char tmpl[] = "/tmp/vev-sdl-sound-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, wave = dir + "/ok.wav";
  WriteWave(wave);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  const int devices = PlatformMidiOutputCount();
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
  EXPECT_EQ(PlatformMidiOutputCount(), devices);  // the same answer, still without a device
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
  uint32_t id = 0;
  EXPECT_EQ(PlatformMidiOpen(wave.c_str(), &id), 0);  // refused before anything is opened
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
  EXPECT_EQ(PlatformPlaySound(wave.c_str(), VSND_ASYNC | VSND_LOOP), 1);
  EXPECT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
  EXPECT_EQ(Mix_Playing(0), 1);
  EXPECT_EQ(PlatformMidiOutputCount(), devices);
  sdlb::ShutdownSound();
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
  // Shut down before anything sounded, and asked again.
  EXPECT_EQ(PlatformMidiOutputCount(), devices);
  sdlb::ShutdownSound();
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
  EXPECT_EQ(PlatformMidiOutputCount(), devices);
  sdlb::ShutdownSound();
  std::remove(wave.c_str());
  rmdir(dir.c_str());
}

}  // namespace
