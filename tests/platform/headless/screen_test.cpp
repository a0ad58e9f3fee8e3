// The headless in-memory screen: depths, the palette shown through, presents and captures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/portable/dib_cases.h"

namespace {
struct RGB {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RGB& o) const { return r == o.r && g == o.g && b == o.b; }
};

RGB MakeRGB(int r, int g, int b) {
  RGB c;
  c.r = static_cast<uint8_t>(r);
  c.g = static_cast<uint8_t>(g);
  c.b = static_cast<uint8_t>(b);
  return c;
}

RGB ScreenAt(int x, int y) {
  uint32_t v = HeadlessScreenPixel(x, y);
  return MakeRGB(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

class HeadlessScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetHost();
    HeadlessSetRawScreen(640, 480, 24);
  }
  void TearDown() override { HeadlessResetHost(); }
};

// A bottom-up 24-bit DIB of w x h, pixel (x, y top-down) = colour(x, y).
struct Dib {
  BitmapInfoHeader info{};
  std::vector<uint8_t> bits;
  uint8_t table[1024] = {};
};

Dib Make24(int w, int h, RGB (*colour)(int, int)) {
  Dib d;
  d.info.biSize = 40;
  d.info.biWidth = w;
  d.info.biHeight = h;
  d.info.biPlanes = 1;
  d.info.biBitCount = 24;
  const int stride = (3 * w + 3) / 4 * 4;
  d.bits.assign(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      RGB c = colour(x, y);
      uint8_t* p = &d.bits[static_cast<size_t>(h - 1 - y) * stride + 3 * x];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return d;
}

RGB Diagonal(int x, int y) { return MakeRGB(x * 10, y * 10, 130); }
}  // namespace

TEST_F(HeadlessScreenTest, ScreenStoresWhatItsDepthHolds) {
  Dib d = Make24(1, 1, [](int, int) { return MakeRGB(130, 45, 67); });
  struct {
    int depth;
    RGB want;
  } cases[] = {{32, MakeRGB(130, 45, 67)}, {24, MakeRGB(130, 45, 67)}, {16, MakeRGB(132, 44, 66)}};
  for (const auto& c : cases) {
    HeadlessSetRawScreen(64, 48, c.depth);
    EXPECT_EQ(PlatformScreenBitsPerPixel(), c.depth);
    EXPECT_EQ(PlatformScreenIsPaletteDevice(), 0);
    DeviceContext* dc = PlatformGetDC(nullptr);
    dc->StretchDIBits(5, 6, 1, 1, 0, 0, 1, 1, d.bits.data(), &d.info);
    EXPECT_EQ(ScreenAt(5, 6), c.want) << c.depth;
    uint32_t v = dc->GetPixel(5, 6);
    EXPECT_EQ(v, static_cast<uint32_t>(c.want.r | (c.want.g << 8) | (c.want.b << 16)));
    PlatformReleaseDC(nullptr, dc);
  }
  EXPECT_EQ(HeadlessScreenOpenContexts(), 0);
}

TEST_F(HeadlessScreenTest, PaletteScreenShowsIndicesThroughTheRealisedPalette) {
  HeadlessSetRawScreen(16, 16, 8);
  EXPECT_EQ(PlatformScreenIsPaletteDevice(), 1);
  uint8_t table[1024] = {};
  for (int i = 0; i < 256; ++i) {
    table[4 * i + 0] = static_cast<uint8_t>(i);        // blue
    table[4 * i + 1] = static_cast<uint8_t>(255 - i);  // green
    table[4 * i + 2] = 7;                              // red
  }
  PaletteObject* first = PlatformCreatePalette(table, 256);
  DeviceContext* dc = PlatformGetDC(nullptr);
  dc->SelectPalette(first, 0);
  EXPECT_EQ(dc->RealizePalette() > 0, true);
  // An 8-bit DIB with the same table: indices land unchanged.
  struct {
    BitmapInfoHeader h;
    uint8_t t[1024];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = 2;
  info.h.biHeight = 1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 8;
  std::memcpy(info.t, table, 1024);
  uint8_t pixels[4] = {10, 200, 0, 0};
  dc->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, pixels, &info.h);
  EXPECT_EQ(ScreenAt(0, 0), MakeRGB(7, 245, 10));
  EXPECT_EQ(ScreenAt(1, 0), MakeRGB(7, 55, 200));
  // Realising another palette changes what the same indices show.
  for (int i = 0; i < 256; ++i) table[4 * i + 2] = 99;
  PaletteObject* second = PlatformCreatePalette(table, 256);
  dc->SelectPalette(second, 0);
  dc->RealizePalette();
  EXPECT_EQ(ScreenAt(0, 0), MakeRGB(99, 245, 10));
  PlatformReleaseDC(nullptr, dc);
  PlatformDeletePalette(first);
  PlatformDeletePalette(second);
}

TEST_F(HeadlessScreenTest, StretchDIBitsCountsSourceRowsFromTheBottomAndStaysInside) {
  HeadlessSetRawScreen(64, 48, 24);
  Dib d = Make24(4, 4, Diagonal);
  DeviceContext* dc = PlatformGetDC(nullptr);
  // Source (1, 1, 2, 2) from the bottom: top-down rows 1..2, columns 1..2.
  dc->StretchDIBits(10, 10, 2, 2, 1, 1, 2, 2, d.bits.data(), &d.info);
  EXPECT_EQ(ScreenAt(10, 10), Diagonal(1, 1));
  EXPECT_EQ(ScreenAt(11, 11), Diagonal(2, 2));
  // Doubled: each source pixel covers two by two.
  dc->StretchDIBits(20, 20, 8, 8, 0, 0, 4, 4, d.bits.data(), &d.info);
  EXPECT_EQ(ScreenAt(21, 21), Diagonal(0, 0));
  EXPECT_EQ(ScreenAt(27, 26), Diagonal(3, 3));
  // Source rows and columns outside the picture and a destination off the screen are skipped.
  EXPECT_LE(dc->StretchDIBits(60, 45, 10, 10, -3, -5, 10, 10, d.bits.data(), &d.info), 10);
  dc->StretchDIBits(-100, -100, 4, 4, 0, 0, 4, 4, d.bits.data(), &d.info);
  EXPECT_EQ(dc->StretchDIBits(0, 0, 0, 4, 0, 0, 4, 4, d.bits.data(), &d.info), 0);
  PlatformReleaseDC(nullptr, dc);
}

TEST_F(HeadlessScreenTest, DesktopIsWhatTheCaptureReads) {
  HeadlessSetRawScreen(8, 4, 24);
  std::vector<uint8_t> rgb(8 * 4 * 3);
  for (int i = 0; i < 32; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(i);
    rgb[3 * i + 1] = 100;
    rgb[3 * i + 2] = 200;
  }
  HeadlessSetDesktop(rgb.data(), 8, 4, 24);
  EXPECT_EQ(std::memcmp(HeadlessScreenPixelsRGB(), rgb.data(), rgb.size()), 0);
  DeviceContext* dc = PlatformGetDC(nullptr);
  std::vector<uint8_t> out(12 * 4, 0xAA);  // 4 x 4 bottom-up, stride 12
  ASSERT_EQ(dc->CaptureTo24(2, 0, 4, 4, out.data(), 12), 1);
  PlatformReleaseDC(nullptr, dc);
  // The first buffer row is the lowest screen line (y = 3); bytes are blue, green, red.
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 100);
  EXPECT_EQ(out[2], 3 * 8 + 2);
  EXPECT_EQ(out[3 * 12 + 2], 0 * 8 + 2);
}

TEST_F(HeadlessScreenTest, ScreenSizeAndDepthAreChecked) {
  EXPECT_EQ(HeadlessSetRawScreen(0, 100, 24), 0);
  EXPECT_EQ(PlatformScreenWidth(), 1);
  EXPECT_EQ(HeadlessSetRawScreen(100000, 100, 24), 0);
  EXPECT_EQ(PlatformScreenWidth(), 8192);
  EXPECT_EQ(HeadlessSetRawScreen(64, 64, 12), 0);
  EXPECT_EQ(PlatformScreenBitsPerPixel(), 32);
  EXPECT_EQ(HeadlessSetRawScreen(64, 64, 8), 1);
  EXPECT_EQ(ScreenAt(3, 3), MakeRGB(0, 0, 0));
}

// Every case of the shared stretch table on the screen at each depth, over the whole screen and
// through a smaller window, hashed: the pixels must stay what they were.
TEST(HeadlessStretchTable, PixelsOfEveryCaseStayTheSame) {
  struct Config {
    int depth;
    bool window;
    uint64_t pixels;
  } configs[] = {{32, false, 0x5876cf98b16c01a9ull}, {24, false, 0x5876cf98b16c01a9ull},
                 {16, false, 0x7f9e0623e6f001faull}, {8, false, 0xac9a27b4ad9bf288ull},
                 {32, true, 0xec3e12aec5406babull},  {8, true, 0x4eba3785b25dcaa2ull}};
  const std::vector<dibcases::Case> cases = dibcases::Cases({8, 24, 32}, 600, 37, 23);
  const char* dump = std::getenv("VEV_DIB_DUMP");
  for (const Config& cf : configs) {
    FILE* out = dump ? std::fopen(dump, "a") : nullptr;
    HeadlessResetHost();
    HeadlessSetPreviewSize(20, 15);
    uint64_t pixels = 1469598103934665603ull, lines = pixels;
    for (size_t n = 0; n < cases.size(); ++n) {
      const dibcases::Case& c = cases[n];
      const dibcases::Picture pic = dibcases::MakePicture(c);
      HeadlessSetRawScreen(37, 23, cf.depth);
      std::vector<uint8_t> desktop(37 * 23 * 3);
      for (size_t i = 0; i < desktop.size(); ++i) desktop[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
      HeadlessSetDesktop(desktop.data(), 37, 23, 37 * 3);
      HeadlessResetScreenCounters();
      WindowHandle window = cf.window ? HeadlessCreateWindow(nullptr, 1) : nullptr;
      DeviceContext* dc = PlatformGetDC(window);
      const int got = dc->StretchDIBits(c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, pic.bits.data(), pic.Info());
      PlatformReleaseDC(window, dc);
      if (window) HeadlessDestroyWindow(window);
      uint64_t h = dibcases::Hash(HeadlessScreenPixelsRGB(), 37 * 23 * 3);
      h = dibcases::HashInt(static_cast<int64_t>(HeadlessScreenPixelsWritten()), h);
      pixels = dibcases::HashInt(static_cast<int64_t>(h), pixels);
      lines = dibcases::HashInt(got, lines);
      if (out)
        std::fprintf(out, "headless %d %d %zu %016llx %d\n", cf.depth, cf.window ? 1 : 0, n,
                     static_cast<unsigned long long>(h), got);
    }
    if (out) std::fclose(out);
    std::printf("headless depth %d window %d pixels %016llx lines %016llx\n", cf.depth, cf.window ? 1 : 0,
                static_cast<unsigned long long>(pixels), static_cast<unsigned long long>(lines));
    EXPECT_EQ(pixels, cf.pixels) << cf.depth << " " << cf.window;
  }
  HeadlessResetHost();
}

// A real screen of no mode size: the core sees the largest mode that fits, and what it draws is
// shown scaled into the middle of the real screen, black bars round it. A screen of a mode size
// is the core's as it is.
TEST_F(HeadlessScreenTest, ScreenOfNoModeSizeShowsTheFittingModeScaled) {
  HeadlessSetScreen(1024, 768, 24);
  EXPECT_EQ(PlatformScreenWidth(), 1024);
  EXPECT_EQ(PlatformScreenHeight(), 768);

  HeadlessSetScreen(1280, 960, 24);
  EXPECT_EQ(HeadlessScreenWidth(), 1280);
  EXPECT_EQ(PlatformScreenWidth(), 1152);
  EXPECT_EQ(PlatformScreenHeight(), 882);
  // The desktop before the saver starts fills the real screen; the core's capture sees it at
  // its own size, as the viewport shows it.
  std::vector<uint8_t> desktop(1280 * 960 * 3, 0);
  for (size_t i = 0; i < desktop.size(); i += 3) desktop[i] = 200;
  HeadlessSetDesktop(desktop.data(), 1280, 960, 1280 * 3);
  DeviceContext* dc = PlatformGetDC(nullptr);
  uint8_t captured[3 * 4] = {};
  ASSERT_EQ(dc->CaptureTo24(1150, 880, 2, 2, captured, 6), 1);
  EXPECT_EQ(captured[2], 200);  // red, bottom-up blue-green-red
  PlatformReleaseDC(nullptr, dc);

  WindowHandle saver = HeadlessCreateWindow(nullptr, 0);
  ASSERT_NE(saver, nullptr);
  EXPECT_EQ(ScreenAt(5, 480), MakeRGB(0, 0, 0));  // the bars turn black when the saver shows
  EXPECT_EQ(ScreenAt(640, 480), MakeRGB(200, 0, 0));
  dc = PlatformGetDC(saver);
  Dib d = Make24(4, 4, Diagonal);
  dc->StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, d.bits.data(), &d.info);  // the core's top-left corner
  dc->SetPixel(1151, 881, 0x00123456);                                // and its last pixel
  PlatformReleaseDC(saver, dc);
  // 1152 x 882 lands at x = 13, 1253 x 960: real (13 + X, Y) shows core (X * 1152 / 1253, Y * 882 / 960).
  EXPECT_EQ(ScreenAt(12, 0), MakeRGB(0, 0, 0));
  EXPECT_EQ(ScreenAt(13, 0), Diagonal(0, 0));
  EXPECT_EQ(ScreenAt(13 + 4, 4), Diagonal(3, 3));
  EXPECT_EQ(ScreenAt(13 + 1252, 959), MakeRGB(0x56, 0x34, 0x12));
  EXPECT_EQ(ScreenAt(1266, 959), MakeRGB(0, 0, 0));
  EXPECT_EQ(ScreenAt(13 + 5, 5), MakeRGB(200, 0, 0));  // the rest is still the captured desktop
  HeadlessDestroyWindow(saver);

  // A preview window is a window of the real screen: drawn as it is, not scaled.
  HeadlessSetPreviewSize(20, 10);
  WindowHandle preview = HeadlessCreateWindow(nullptr, 1);
  dc = PlatformGetDC(preview);
  dc->StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, d.bits.data(), &d.info);
  PlatformReleaseDC(preview, dc);
  EXPECT_EQ(ScreenAt(3, 3), Diagonal(3, 3));
}
