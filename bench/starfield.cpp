// The starfield's cost per frame: 100 stars painted out and painted through a device context,
// next to one copy of a whole 640 x 480 screen (the cheapest full present there is).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/random.h"
#include "common/runtime.h"
#include "effects/starfield.h"
#include "imaging/image.h"
#include "imaging/image_dc.h"
#include "imaging/palette.h"

namespace {

void StarfieldFrame(benchmark::State& state, int depth) {
  RandomGenerator random;
  Image screen;
  screen.Create(depth, 640, 480);
  if (depth == 8 && LoadOmnipalette() && screen.Colours) std::memcpy(screen.Colours, Omnipalette, 1024);
  ImageDC dc(&screen);
  Starfield field(random);
  field.Create(640, 480, StarCount);
  for (auto _ : state) {
    field.DrawOn(&dc, depth);
    benchmark::DoNotOptimize(screen.Pixels);
  }
  state.SetItemsProcessed(state.iterations() * StarCount);
}

void BM_StarfieldFrame24(benchmark::State& state) { StarfieldFrame(state, 24); }
void BM_StarfieldFrame8(benchmark::State& state) { StarfieldFrame(state, 8); }

void BM_ScreenCopy640x480x24(benchmark::State& state) {
  std::vector<uint8_t> from(640 * 480 * 3, 1), to(640 * 480 * 3);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_StarfieldFrame24);
BENCHMARK(BM_StarfieldFrame8);
BENCHMARK(BM_ScreenCopy640x480x24);
BENCHMARK_MAIN();
