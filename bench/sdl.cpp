// What a frame costs the SDL back end beyond the core: the present of dirty rectangles from
// the back buffer into the canvas and their copy into the window surface, at 1024 x 768 on a
// window of the same size and on a 1280 x 800 one (scaled, black bars). Uses SDL's offscreen
// driver, so the numbers leave out the display server.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/internal.h"

namespace {

struct Scene {
  sdlb::WindowRec* window = nullptr;
  BitmapInfoHeader info{};
  std::vector<uint8_t> bits;
  bool ok = false;

  Scene(int realW, int realH) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window = sdlb::NewWindow(sdlb::WindowKind::Preview, nullptr);
    window->sdl = SDL_CreateWindow("bench", 0, 0, realW, realH, SDL_WINDOW_HIDDEN);
    if (!window->sdl) return;
    window->canvas.Resize(1024, 768);
    info.biSize = 40;
    info.biWidth = 1024;
    info.biHeight = 768;
    info.biPlanes = 1;
    info.biBitCount = 24;
    bits.resize(size_t(1024) * 3 * 768);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 7);
    sdlb::FlushWindow(window);
    ok = true;
  }
  ~Scene() {
    if (window && window->sdl) SDL_DestroyWindow(window->sdl);
    if (window) {
      window->sdl = nullptr;
      window->destroyed = true;
    }
    SDL_Quit();
  }
  // The present of one rectangle, as the display's present pass makes it.
  void Present(int x, int y, int w, int h) {
    DeviceContext* dc = sdlb::CanvasDC(window);
    dc->StretchDIBits(x, y, w, h, x, 768 - (y + h), w, h, bits.data(), &info);
    sdlb::ReleaseCanvasDC(dc);
  }
};

void Frame(benchmark::State& state, int realW, int realH, bool full) {
  Scene scene(realW, realH);
  if (!scene.ok) {
    state.SkipWithError("no SDL offscreen video");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    if (full) {
      scene.Present(0, 0, 1024, 768);
    } else {
      // Two moving 64 x 64 items: their old and new places.
      int x = (i * 13) % 900, y = (i * 7) % 650;
      scene.Present(x, y, 64, 64);
      scene.Present(900 - x, 650 - y, 64, 64);
    }
    sdlb::FlushWindow(scene.window);
    ++i;
  }
}

// The flushes of a frame in which nothing was drawn (the run loop flushes before every peek
// at the queue as well as at the end of the frame).
void BM_Flush_NothingChanged(benchmark::State& state) {
  Scene scene(1024, 768);
  if (!scene.ok) {
    state.SkipWithError("no SDL offscreen video");
    return;
  }
  for (auto _ : state) sdlb::FlushWindow(scene.window);
}

void BM_TwoItems_SameSize(benchmark::State& s) { Frame(s, 1024, 768, false); }
void BM_TwoItems_Scaled1280x800(benchmark::State& s) { Frame(s, 1280, 800, false); }
void BM_FullScreen_SameSize(benchmark::State& s) { Frame(s, 1024, 768, true); }
void BM_FullScreen_Scaled1280x800(benchmark::State& s) { Frame(s, 1280, 800, true); }

BENCHMARK(BM_Flush_NothingChanged);
BENCHMARK(BM_TwoItems_SameSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoItems_Scaled1280x800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreen_SameSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreen_Scaled1280x800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
