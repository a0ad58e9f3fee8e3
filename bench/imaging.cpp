// Costs of the picture operations the movie runs at load time and when items change, next
// to a plain copy of a 1024 x 768 x 3 frame as the reference line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/random.h"
#include "imaging/blit.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/transform.h"

namespace {

void Noise(Image& p) {
  ResetRandom();
  for (int i = 0; i < p.ByteSize(); ++i) p.Pixels[i] = static_cast<uint8_t>(RandomDraw());
}

// A photo-like picture: smooth gradients with a little noise, so the dither cache behaves
// as it does on real backdrops.
void Gradient(Image& p) {
  ResetRandom();
  const int w = p.Width(), h = p.Height(), stride = p.RowStride(-1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.Pixels + static_cast<size_t>(y) * stride + 3 * x;
      q[0] = static_cast<uint8_t>(x * 255 / w);
      q[1] = static_cast<uint8_t>(y * 255 / h);
      q[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + (RandomDraw() & 15));
    }
}

void BM_Memcpy1024x768x3(benchmark::State& state) {
  std::vector<uint8_t> a(1024 * 768 * 3, 1), b(1024 * 768 * 3);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_Memcpy1024x768x3);

void BM_ScaleTo640x480To1024x768(benchmark::State& state) {
  Image source;
  source.Create(24, 640, 480);
  Noise(source);
  Image work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Free();
    source.CopyTo(&work);
    state.ResumeTiming();
    work.ScaleTo(1024, 768);
    benchmark::DoNotOptimize(work.Pixels);
  }
}
BENCHMARK(BM_ScaleTo640x480To1024x768);

void BM_Rotate128x128(benchmark::State& state) {
  Image source;
  source.Create(24, 128, 128);
  Noise(source);
  source.KeepWidth = 1;
  Image work;
  MakeTurningTables();
  int angle = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work.Free();
    source.CopyTo(&work);
    angle = (angle + 22) % 360;
    state.ResumeTiming();
    work.Rotate(angle);
    benchmark::DoNotOptimize(work.Pixels);
  }
}
BENCHMARK(BM_Rotate128x128);

void BM_MapToOmnipalette1024x768(benchmark::State& state) {
  Image source;
  source.Create(24, 1024, 768);
  Gradient(source);
  LoadOmnipalette();
  Image work;
  for (auto _ : state) {
    state.PauseTiming();
    work.Free();
    source.CopyTo(&work);
    state.ResumeTiming();
    work.MapToOmnipalette();
    benchmark::DoNotOptimize(work.Pixels);
  }
}
BENCHMARK(BM_MapToOmnipalette1024x768);

void BM_BlitTransparent64x64(benchmark::State& state) {
  Image sprite, back;
  sprite.Create(24, 64, 64);
  Noise(sprite);
  for (int i = 0; i < sprite.ByteSize(); i += 7) sprite.Pixels[i] = 255;  // some white
  for (int y = 16; y < 48; ++y) std::memset(sprite.Pixels + y * sprite.RowStride(-1), 255, 3 * 20);
  back.Create(24, 1024, 768);
  int x = 0;
  for (auto _ : state) {
    back.Blit(&sprite, x, 100, x + 64, 164, 0, 0, BlitTransparent);
    x = (x + 13) % 900;
    benchmark::DoNotOptimize(back.Pixels);
  }
}
BENCHMARK(BM_BlitTransparent64x64);

}  // namespace

BENCHMARK_MAIN();
