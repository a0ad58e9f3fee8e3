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
  RandomGenerator random;
  for (int i = 0; i < p.ByteSize(); ++i) p.Pixels[i] = static_cast<uint8_t>(random.Draw());
}

// A photo-like picture: smooth gradients with a little noise, so the dither cache behaves
// as it does on real backdrops.
void Gradient(Image& p) {
  RandomGenerator random;
  const int w = p.Width(), h = p.Height(), stride = p.RowStride(-1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.Pixels + static_cast<size_t>(y) * stride + 3 * x;
      q[0] = static_cast<uint8_t>(x * 255 / w);
      q[1] = static_cast<uint8_t>(y * 255 / h);
      q[2] = static_cast<uint8_t>((x + y) * 127 / (w + h) + (random.Draw() & 15));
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

// The keyed copy through a picture's opaque runs, on data that stays in the cache: a disc of
// 64 pixels across in a 90 x 90 picture (a turned sprite's box), drawn at 50 places of a
// 1024 x 768 back buffer, at 8 and at 24 bits. Per row it is what the frame's blits cost
// without waiting for memory.
void BM_KeyRunsBlitDisc(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  Image sprite;
  sprite.Create(depth, 90, 90);
  const int B = depth / 8, stride = sprite.RowStride(-1);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 90; ++x) {
      const int dx = x - 45, dy = y - 45;
      const bool inside = dx * dx + dy * dy < 32 * 32;
      for (int k = 0; k < B; ++k)
        sprite.Pixels[static_cast<size_t>(y) * stride + B * x + k] = inside ? static_cast<uint8_t>(x + k) : 255;
    }
  KeyRuns runs;
  runs.Build(sprite, 0, 0, 90, 90);
  Image back;
  back.Create(depth, 1024, 768);
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      const int x = state.range(1) ? (i * 97) % 900 : 100 + i % 4, y = state.range(1) ? (i * 61) % 650 : 100;
      runs.Blit(&back, &sprite, x, y, x + 90, y + 90, 0, 0);
    }
    benchmark::DoNotOptimize(back.Pixels);
  }
  state.counters["rows"] = benchmark::Counter(50.0 * 90 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyRunsBlitDisc)->ArgsProduct({{8, 24}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
