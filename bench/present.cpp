// The web player's frame as the page pays for it: the core's frame and the present that finds
// the changed rectangle and converts it to RGBA for the canvas. At 8 bits the indices are
// compared and looked up (Indexed) or the screen is first expanded to RGB (ViaRgb), as before.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "samples_main.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/web/present.h"
#include "shell/headless_run.h"

namespace {

const char* const Samples[] = {"demo", "sparkle"};

int Present(WebPresenter* presenter, bool viaRgb) {
  const uint8_t* indices = viaRgb ? nullptr : HeadlessScreenIndices();
  const int w = HeadlessScreenWidth(), h = HeadlessScreenHeight();
  return indices ? WebPresentIndexed(presenter, indices, HeadlessScreenPalette()->rgb, w, h)
                 : WebPresent(presenter, HeadlessScreenPixelsRGB(), w, h);
}

void Frames(benchmark::State& state, bool viaRgb) {
  const char* name = Samples[state.range(0)];
  HeadlessMovieOptions options;
  options.depth = int32_t(state.range(1));
  options.clock = 1234567;
  const std::string path = SamplesDir + "/" + name + ".vev";
  if (!HeadlessOpenMovie(path.c_str(), options)) {
    state.SkipWithError(("cannot open " + path).c_str());
    return;
  }
  WebPresenter presenter;
  for (int i = 0; i < 60; ++i) {
    HeadlessPlayFrames(1);
    Present(&presenter, viaRgb);
  }
  for (auto _ : state) {
    HeadlessPlayFrames(1);
    benchmark::DoNotOptimize(Present(&presenter, viaRgb));
  }
  HeadlessCloseMovie();
  state.SetLabel(std::string(name) + " " + std::to_string(state.range(1)));
}

void BM_FramePresent(benchmark::State& state) { Frames(state, false); }
void BM_FramePresentViaRgb(benchmark::State& state) { Frames(state, true); }

}  // namespace

BENCHMARK(BM_FramePresent)->ArgsProduct({{0, 1}, {32, 8}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FramePresentViaRgb)->ArgsProduct({{0, 1}, {8}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunSampleBenchmarks(argc, argv); }
