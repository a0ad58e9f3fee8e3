// Presents into the SDL back end allocate nothing once the window is up: contexts taken and
// given back for every rectangle, 24-bit and 8-bit pictures, 1:1 and scaled windows, and the
// copy into the window surface (SDL's offscreen driver).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "support/counting_new.h"

namespace {

struct Picture {
  struct {
    BitmapInfoHeader info;
    uint8_t table[256][4];
  } header{};
  std::vector<uint8_t> bits;
  Picture(int depth, int w, int h) {
    header.info.biSize = 40;
    header.info.biWidth = w;
    header.info.biHeight = h;
    header.info.biPlanes = 1;
    header.info.biBitCount = static_cast<uint16_t>(depth);
    for (int i = 0; i < 256; ++i) header.table[i][0] = header.table[i][1] = header.table[i][2] = uint8_t(i);
    const int stride = (w * depth / 8 + 3) / 4 * 4;
    bits.resize(size_t(stride) * h);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 7);
  }
};

TEST(SdlPresent, SteadyPresentsAllocateNothing) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  const Picture pictures[] = {Picture(24, 1024, 768), Picture(8, 1024, 768)};
  for (const int realW : {1024, 1280}) {
    const int realH = realW == 1024 ? 768 : 800;
    sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
    w->sdl = SDL_CreateWindow("t", 0, 0, realW, realH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w->sdl, nullptr) << SDL_GetError();
    w->canvas.Resize(1024, 768);
    auto frame = [&](int i) {
      for (const Picture& p : pictures) {
        for (int k = 0; k < 20; ++k) {
          const int x = (i * 13 + k * 47) % 960, y = (i * 7 + k * 31) % 700;
          DeviceContext* dc = PlatformGetDC(w);
          ASSERT_NE(dc, nullptr);
          dc->StretchDIBits(x, y, 64, 64, x, 768 - (y + 64), 64, 64, p.bits.data(), &p.header.info);
          PlatformReleaseDC(w, dc);
        }
      }
      sdlb::FlushWindow(w);
    };
    for (int i = 0; i < 5; ++i) frame(i);
    const long long before = AllocationCount();
    for (int i = 5; i < 105; ++i) frame(i);
    const long long made = AllocationCount() - before;
    std::printf("window %dx%d: %lld allocations in 100 frames of 40 presents\n", realW, realH, made);
    EXPECT_EQ(made, 0) << realW;
    sdlb::DestroyWindowRec(w);  // the window with it, once the canvas has its pixels back
  }
  SDL_Quit();
}

}  // namespace
