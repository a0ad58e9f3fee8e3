// Time per frame of the standard scene on the headless screen: 1024 x 768 at 32 and at 8 bits,
// 50 items of 64 x 64 moving every frame (optionally turning every frame too), with and without
// pre-turned pictures; next to one full-screen memcpy, the yardstick to quote ratios against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/runtime.h"
#include "display/display.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "platform/headless/headless.h"

namespace {

constexpr int Width = 1024, Height = 768, Items = 50, Side = 64;

Image* Frame(int depth) {
  Image* f = new Image();
  f->Create(24, Side, Side);
  // A disc on white: a sprite with a transparent surround.
  for (int y = 0; y < Side; ++y) {
    uint8_t* row = f->Pixels + static_cast<size_t>(y) * f->RowStride(-1);
    for (int x = 0; x < Side; ++x) {
      int dx = x - Side / 2, dy = y - Side / 2;
      bool inside = dx * dx + dy * dy < (Side / 2 - 1) * (Side / 2 - 1);
      row[3 * x + 0] = inside ? static_cast<uint8_t>(x * 4) : 255;
      row[3 * x + 1] = inside ? static_cast<uint8_t>(y * 4) : 255;
      row[3 * x + 2] = inside ? 128 : 255;
    }
  }
  f->KeepWidth = 1;
  for (int k = 0; k < 16; ++k) {
    f->Turns[k] = new Image();
    f->CopyTo(f->Turns[k]);
    f->Turns[k]->Rotate(22 * k);
  }
  if (depth == 8) {
    f->MapToOmnipaletteKeyed();
    for (Image* t : f->Turns) t->MapToOmnipaletteKeyed();
  }
  return f;
}

// args: screen depth, RotateActors, turning every frame.
void BM_StandardSceneFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  ResetDisplayGlobals();
  ResetRuntimeGlobals();
  RotateActors = static_cast<int32_t>(state.range(1));
  const bool turning = state.range(2) != 0;
  HeadlessSetScreen(Width, Height, depth);
  Image* frame = Frame(depth);
  Image* backdrop = new Image();
  backdrop->Create(24, 640, 480);
  for (int i = 0; i < backdrop->ByteSize(); ++i) backdrop->Pixels[i] = static_cast<uint8_t>(i * 7);
  {
    Display d;
    DrawList list;
    d.DXInit(nullptr, Width, Height, depth);
    d.SetBackdrop(backdrop, 0);
    list.AddDirtyRect(0, 0, Width, Height);
    int32_t id[Items], x[Items], y[Items], vx[Items], vy[Items], angle[Items];
    for (int i = 0; i < Items; ++i) {
      x[i] = 40 + (i * 97) % (Width - 80);
      y[i] = 40 + (i * 61) % (Height - 80);
      vx[i] = 1 + i % 5;
      vy[i] = 1 + (i * 3) % 4;
      angle[i] = (i * 37) % 360;
      id[i] = d.AddObject(frame, nullptr, Side, Side, Side, Side, angle[i], 0, ItemKeyed, 0xFFFFFF, 0, 0);
    }
    HeadlessResetScreenCounters();
    for (auto _ : state) {
      d.DrawList(list, RestorePass);
      for (int i = 0; i < Items; ++i) {
        x[i] += vx[i];
        y[i] += vy[i];
        if (x[i] < 32 || x[i] > Width - 32) vx[i] = -vx[i];
        if (y[i] < 32 || y[i] > Height - 32) vy[i] = -vy[i];
        if (turning) angle[i] = (angle[i] + 7) % 360;
        d.UpdateObject(id[i], Side, Side, angle[i], 0, 0, 0, 0);
        d.PlaceObject(id[i], x[i], y[i]);
      }
      d.UpdateDrawList(list);
      d.BlitItems(0);
      d.DrawList(list, PresentPass);
    }
    // Pixels presented per frame: how much of the screen the merged dirty areas cover.
    state.counters["presented"] =
        static_cast<double>(HeadlessScreenPixelsWritten()) / static_cast<double>(state.iterations());
  }
  delete backdrop;
  delete frame;
}
BENCHMARK(BM_StandardSceneFrame)
    ->ArgNames({"depth", "rotate", "turning"})
    ->Args({32, 0, 0})
    ->Args({32, 1, 0})
    ->Args({32, 0, 1})
    ->Args({32, 1, 1})
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({8, 0, 1})
    ->Args({8, 1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_FullScreenMemcpy(benchmark::State& state) {
  std::vector<uint8_t> a(static_cast<size_t>(Width) * Height * 3, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullScreenMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
