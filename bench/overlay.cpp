// What the --watch banner adds to a frame of the SDL back end: two moving 64 x 64 items, one
// crossing the banner every frame, flushed into a 1024 x 768 window with and without a
// three-line banner over it. Uses SDL's offscreen driver, so the display server is left out.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"

namespace {

void Frames(benchmark::State& state, bool banner) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no SDL offscreen video");
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/overlay_bench_" + std::to_string(getpid());
  if (banner) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fputs(
          "vevsaver: /home/someone/movies/mine/movie.json: actors[2].frames[0]: "
          "/home/someone/movies/mine/sprites/a rather long name for a sprite.bmp: picture cut short "
          "(200 of its 12288 pixel bytes) (the last good movie plays on)",
          f);
      std::fclose(f);
    }
  }
  sdlb::WindowRec* w = sdlb::NewWindow(sdlb::WindowKind::Saver, nullptr);
  w->sdl = SDL_CreateWindow("bench", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN);
  w->canvas.Resize(1024, 768);
  sdlb::FlushWindow(w);
  std::vector<uint32_t> sprite(64 * 64, 0x336699);
  auto draw = [&](int x, int y) {
    for (int j = 0; j < 64; ++j)
      std::copy(sprite.begin() + j * 64, sprite.begin() + (j + 1) * 64, &w->canvas.pixels[size_t(y + j) * 1024 + x]);
    w->canvas.MarkDirty(x, y, 64, 64);
  };
  int i = 0;
  for (auto _ : state) {
    const int x = (i * 13) % 900;
    draw(x, 10);                   // through the banner
    draw(900 - x, 300 + i % 300);  // below it
    const bool drawn = banner && sdlb::OverlayBeforeFlush(w, path);
    sdlb::FlushWindow(w);
    if (drawn) sdlb::OverlayAfterFlush(w);
    ++i;
  }
  sdlb::ShutdownOverlay();
  std::remove(path.c_str());
  SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->destroyed = true;
  SDL_Quit();
}

void BM_TwoItems_NoBanner(benchmark::State& s) { Frames(s, false); }
void BM_TwoItems_Banner(benchmark::State& s) { Frames(s, true); }

}  // namespace

BENCHMARK(BM_TwoItems_NoBanner);
BENCHMARK(BM_TwoItems_Banner);
BENCHMARK_MAIN();
