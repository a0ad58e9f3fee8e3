// Time per frame of the standard scene on the headless screen: 1024 x 768 at 32 and at 8 bits,
// 50 items of 64 x 64 moving every frame (optionally turning every frame too), with and without
// pre-turned pictures, with and without the present; next to the same scene written on SDL2
// software surfaces (colour key, RLE on and off, pre-turned sprites), and one full-screen
// memcpy, the yardstick for bandwidth; and two parts of the frame alone, the merge of the
// dirty rectangles and the restore pass. Every frame counts the bytes it touches and the
// allocations it makes; a summary after the run gives the ratios to the SDL2 scene and to memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "common/runtime.h"
#include "support/counting_new.h"
#include "display/display.h"
#include "display/gdi.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "platform/headless/headless.h"

#if VEV_BENCH_SDL_PEER
#include <SDL.h>
#endif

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
    f->Turns[k] = std::make_unique<Image>();
    f->CopyTo(f->Turns[k].get());
    f->Turns[k]->Rotate(22 * k);
  }
  if (depth == 8) {
    f->MapToOmnipaletteKeyed();
    for (const std::unique_ptr<Image>& t : f->Turns) t->MapToOmnipaletteKeyed();
  }
  return f;
}

void FillBackdrop(Image* backdrop) {
  backdrop->Create(24, 640, 480);
  for (int i = 0; i < backdrop->ByteSize(); ++i) backdrop->Pixels[i] = static_cast<uint8_t>(i * 7);
}

// The movers of both scenes: the same start, the same bounces.
struct Movers {
  int32_t x[Items], y[Items], vx[Items], vy[Items], angle[Items];
  Movers() {
    for (int i = 0; i < Items; ++i) {
      x[i] = 40 + (i * 97) % (Width - 80);
      y[i] = 40 + (i * 61) % (Height - 80);
      vx[i] = 1 + i % 5;
      vy[i] = 1 + (i * 3) % 4;
      angle[i] = (i * 37) % 360;
    }
  }
  void Step(int i, bool turning) {
    x[i] += vx[i];
    y[i] += vy[i];
    if (x[i] < 32 || x[i] > Width - 32) vx[i] = -vx[i];
    if (y[i] < 32 || y[i] > Height - 32) vy[i] = -vy[i];
    if (turning) angle[i] = (angle[i] + 7) % 360;
  }
};

// Both scenes of ours start from a fresh run on a headless screen of the scene's size, and
// show the scaled backdrop.
void ResetForScene(int depth) {
  ForgetExitRequest();
  HeadlessSetScreen(Width, Height, depth);
}

void StartScene(Display* d, int depth, Image* backdrop) {
  d->DXInit(nullptr, Width, Height, depth);
  d->SetBackdrop(backdrop, 0);
}

int64_t Area(const Rect& r) { return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top); }

// Bytes a frame reads and writes: every restored, blitted and presented pixel is read once
// and written once.
void ReportFrame(benchmark::State& state, double bytesPerFrame, long long allocations) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["bytes/frame"] = bytesPerFrame;
  state.counters["touched"] = benchmark::Counter(bytesPerFrame * frames, benchmark::Counter::kIsRate);
  state.counters["allocs/frame"] = static_cast<double>(allocations) / frames;
}

// args: screen depth, RotateActors, turning every frame, present.
void BM_StandardSceneFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  ResetForScene(depth);
  RunState run;
  run.RotateActors = state.range(1) != 0;
  const bool turning = state.range(2) != 0;
  const bool present = state.range(3) != 0;
  Image* frame = Frame(depth);
  Image* backdrop = new Image();
  FillBackdrop(backdrop);
  {
    Display d(run);
    DrawList list;
    StartScene(&d, depth, backdrop);
    list.AddDirtyRect(0, 0, Width, Height);
    Movers m;
    int32_t id[Items];
    for (int i = 0; i < Items; ++i) {
      ItemPlacement placement;
      placement.Source = frame;
      placement.Width = placement.LargestWidth = Side;
      placement.Height = placement.LargestHeight = Side;
      placement.Angle = m.angle[i];
      id[i] = d.AddObject(placement);
    }
    const int B = depth == 8 ? 1 : 3;
    const Rect screen = MakeRect(0, 0, Width, Height);
    int64_t pixels = 0;
    // Two frames settle the scratch buffers; the rest are steady.
    auto one = [&](bool count) {
      d.DrawList(list, RestorePass);
      if (count)
        for (int32_t k = 0; k < list.OutputCount; ++k) pixels += Area(IntersectRect(list.Output[k], screen));
      for (int i = 0; i < Items; ++i) {
        m.Step(i, turning);
        d.UpdateObject(id[i], Side, Side, m.angle[i], 0, 0, 0, 0);
        d.PlaceObject(id[i], m.x[i], m.y[i]);
      }
      d.UpdateDrawList(list);
      d.BlitItems(0);
      if (count)
        for (int i = 0; i < Items; ++i) {
          const Image* shown = d.Items[i]->Shown.get();
          const int w = shown->Width(), h = shown->Height();
          const Rect r = MakeRect(m.x[i] - w / 2, m.y[i] - h / 2, m.x[i] - w / 2 + w, m.y[i] - h / 2 + h);
          pixels += Area(IntersectRect(r, MakeRect(0, 0, Width - 1, Height - 1)));
        }
      if (present) d.DrawList(list, PresentPass);
    };
    one(false);
    one(false);
    HeadlessResetScreenCounters();
    const long long before = AllocationCount();
    const uint64_t hits = d.ShownPictures.Hits, misses = d.ShownPictures.Misses;
    for (auto _ : state) one(true);
    const long long made = AllocationCount() - before;
    // How often a repaint found its picture kept, over the timed frames.
    const double found = static_cast<double>(d.ShownPictures.Hits - hits);
    const double looked = found + static_cast<double>(d.ShownPictures.Misses - misses);
    if (looked > 0) state.counters["kept hits"] = found / looked;
    if (present) pixels += HeadlessScreenPixelsWritten();
    ReportFrame(state, 2.0 * B * static_cast<double>(pixels) / static_cast<double>(state.iterations()), made);
  }
  delete backdrop;
  delete frame;
}
BENCHMARK(BM_StandardSceneFrame)
    ->ArgNames({"depth", "rotate", "turning", "present"})
    ->ArgsProduct({{32, 8}, {0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// The parts of the standard scene's frame on their own: the merge of its dirty rectangles
// (the movers' last and current places), and the restore pass over the merged rectangles.
void BM_StandardSceneMerge(benchmark::State& state) {
  DrawList list;
  Movers m;
  auto rects = [&]() {
    for (int i = 0; i < Items; ++i) {
      m.Step(i, false);
      list.AddDirtyRect(m.x[i] - Side / 2, m.y[i] - Side / 2, m.x[i] + Side / 2, m.y[i] + Side / 2);
    }
  };
  rects();
  list.MergeDirtyRects();
  for (auto _ : state) {
    state.PauseTiming();
    rects();
    state.ResumeTiming();
    list.MergeDirtyRects();
    benchmark::DoNotOptimize(list.Output);
  }
}
BENCHMARK(BM_StandardSceneMerge)->Unit(benchmark::kMicrosecond);

// args: screen depth.
void BM_StandardSceneRestore(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  ResetForScene(depth);
  RunState run;
  Image* backdrop = new Image();
  FillBackdrop(backdrop);
  {
    Display d(run);
    DrawList list;
    StartScene(&d, depth, backdrop);
    Movers m;
    for (int frame = 0; frame < 2; ++frame) {
      for (int i = 0; i < Items; ++i) {
        m.Step(i, false);
        list.AddDirtyRect(m.x[i] - Side / 2, m.y[i] - Side / 2, m.x[i] + Side / 2, m.y[i] + Side / 2);
      }
      list.MergeDirtyRects();
    }
    const long long before = AllocationCount();
    for (auto _ : state) d.DrawList(list, RestorePass);
    state.counters["allocs/frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
  }
  delete backdrop;
}
BENCHMARK(BM_StandardSceneRestore)->ArgNames({"depth"})->Arg(32)->Arg(8)->Unit(benchmark::kMicrosecond);

#if VEV_BENCH_SDL_PEER
// The SDL2 software-surface scene: a backdrop surface, a back buffer and a "screen" surface
// of the screen's size, one keyed sprite surface per pre-turned picture. Each frame restores
// the backdrop under every sprite's old place, blits the sprites at their new places and copies
// each sprite's old-and-new rectangle to the screen.
SDL_Surface* SpriteSurface(const Image* p, SDL_Surface* like, SDL_Palette* palette, bool rle) {
  const int w = p->Width(), h = p->Height();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, like->format->BitsPerPixel, like->format->format);
  if (!s) return nullptr;
  if (palette) SDL_SetSurfacePalette(s, palette);
  const int stride = p->RowStride(-1);
  for (int y = 0; y < h; ++y) {
    const uint8_t* from = p->Pixels + static_cast<size_t>(h - 1 - y) * stride;  // bottom-up rows
    uint8_t* to = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    if (palette) {
      std::memcpy(to, from, static_cast<size_t>(w));
    } else {
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint32_t*>(to)[x] = SDL_MapRGB(s->format, from[3 * x + 2], from[3 * x + 1], from[3 * x]);
    }
  }
  SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  SDL_SetColorKey(s, SDL_TRUE, palette ? 255u : SDL_MapRGB(s->format, 255, 255, 255));
  SDL_SetSurfaceRLE(s, rle ? 1 : 0);
  return s;
}

// args: screen depth, RLE, turning every frame (pre-turned sprites), present.
void BM_SdlSceneFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const bool rle = state.range(1) != 0, turning = state.range(2) != 0, present = state.range(3) != 0;
  const uint32_t format = depth == 8 ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_XRGB8888;
  SDL_Surface* backdrop = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, depth, format);
  SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, depth, format);
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, depth, format);
  SDL_Palette* palette = nullptr;
  ResetImagingGlobals();
  if (depth == 8) {
    palette = SDL_AllocPalette(256);
    SDL_Color colours[256];
    const uint8_t* table = LoadOmnipalette() ? Omnipalette : nullptr;
    for (int i = 0; i < 256; ++i)
      colours[i] = table ? SDL_Color{table[4 * i + 2], table[4 * i + 1], table[4 * i], 255}
                         : SDL_Color{uint8_t(i), uint8_t(i), uint8_t(i), 255};
    SDL_SetPaletteColors(palette, colours, 0, 256);
    for (SDL_Surface* s : {backdrop, back, screen}) SDL_SetSurfacePalette(s, palette);
  }
  for (SDL_Surface* s : {backdrop, back, screen}) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
  // The backdrop: the same 640 x 480 picture, scaled up once.
  Image picture;
  FillBackdrop(&picture);
  if (depth == 8) picture.MapToOmnipalette();
  picture.ScaleTo(Width, Height);
  {
    SDL_Surface* big = SpriteSurface(&picture, backdrop, palette, false);
    SDL_SetColorKey(big, SDL_FALSE, 0);
    SDL_BlitSurface(big, nullptr, backdrop, nullptr);
    SDL_FreeSurface(big);
  }
  Image* frame = Frame(depth);
  SDL_Surface* turns[16];
  for (int k = 0; k < 16; ++k) turns[k] = SpriteSurface(frame->Turns[k].get(), back, palette, rle);
  SDL_BlitSurface(backdrop, nullptr, back, nullptr);
  SDL_BlitSurface(back, nullptr, screen, nullptr);
  Movers m;
  SDL_Rect old[Items];
  for (int i = 0; i < Items; ++i) old[i] = SDL_Rect{m.x[i] - Side / 2, m.y[i] - Side / 2, Side, Side};
  const int B = depth == 8 ? 1 : 4;
  int64_t pixels = 0;
  auto one = [&](bool count) {
    for (int i = 0; i < Items; ++i) {
      SDL_Rect r = old[i];
      SDL_BlitSurface(backdrop, &r, back, &r);
      if (count) pixels += static_cast<int64_t>(r.w) * r.h;
    }
    SDL_Rect now[Items];
    for (int i = 0; i < Items; ++i) {
      m.Step(i, turning);
      SDL_Surface* sprite = turns[TurnSlot(m.angle[i])];
      now[i] = SDL_Rect{m.x[i] - sprite->w / 2, m.y[i] - sprite->h / 2, sprite->w, sprite->h};
      SDL_Rect at = now[i];
      SDL_BlitSurface(sprite, nullptr, back, &at);
      if (count) pixels += static_cast<int64_t>(at.w) * at.h;
    }
    if (present) {
      for (int i = 0; i < Items; ++i) {
        SDL_Rect u;
        SDL_UnionRect(&old[i], &now[i], &u);
        SDL_Rect at = u;
        SDL_BlitSurface(back, &u, screen, &at);
        if (count) pixels += static_cast<int64_t>(at.w) * at.h;
      }
    }
    for (int i = 0; i < Items; ++i) old[i] = now[i];
  };
  one(false);
  one(false);
  const long long before = AllocationCount();
  for (auto _ : state) {
    one(true);
    benchmark::DoNotOptimize(screen->pixels);
  }
  ReportFrame(state, 2.0 * B * static_cast<double>(pixels) / static_cast<double>(state.iterations()),
              AllocationCount() - before);
  for (SDL_Surface* s : turns) SDL_FreeSurface(s);
  for (SDL_Surface* s : {backdrop, back, screen}) SDL_FreeSurface(s);
  if (palette) SDL_FreePalette(palette);
  delete frame;
}
BENCHMARK(BM_SdlSceneFrame)
    ->ArgNames({"depth", "rle", "turning", "present"})
    ->ArgsProduct({{32, 8}, {1, 0}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
#endif

void BM_FullScreenMemcpy(benchmark::State& state) {
  std::vector<uint8_t> a(static_cast<size_t>(Width) * Height * 3, 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  // Read once and written once, as the frames count their bytes.
  state.counters["touched"] = benchmark::Counter(
      2.0 * static_cast<double>(a.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenMemcpy)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- summary
// Keeps the medians (or, without repetitions, the single runs) for the table after the run.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double time = 0;  // real time per iteration, microseconds
    double touched = 0;
    double allocs = 0;
  };
  std::map<std::string, Result> results;

  // Colours only on a terminal, so that saved runs stay plain text.
  SummaryReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type == Run::RT_Aggregate) continue;
      std::string name = run.run_name.str();
      if (!median && results.count(name)) continue;  // the first repetition stands in for a median
      Result r;
      r.time = run.GetAdjustedRealTime();
      auto t = run.counters.find("touched");
      if (t != run.counters.end()) r.touched = t->second.value;
      auto a = run.counters.find("allocs/frame");
      if (a != run.counters.end()) r.allocs = a->second.value;
      results[name] = r;
    }
  }

  const Result* Find(const std::string& name) const {
    auto it = results.find(name);
    return it == results.end() ? nullptr : &it->second;
  }

  void PrintSummary() const {
    const Result* copy = Find("BM_FullScreenMemcpy");
    std::printf("\nSummary (medians; ours / SDL2 software surfaces, bandwidth against memcpy)\n");
    std::printf("%-44s %10s %10s %7s %9s %9s %8s\n", "case", "ours us", "SDL2 us", "ratio", "ours bw", "SDL2 bw",
                "allocs");
    struct Pair {
      std::string label, ours, peer;
    };
    std::vector<Pair> pairs;
    for (int depth : {32, 8}) {
      const std::string d = std::to_string(depth);
      for (int present : {1, 0}) {
        const std::string p = std::to_string(present);
        const std::string what = d + (present ? " frame" : " compose");
        for (int rle : {1, 0}) {
          const std::string peer = "BM_SdlSceneFrame/depth:" + d + "/rle:" + std::to_string(rle);
          const std::string k = rle ? ", rle" : ", no rle";
          const std::string ours = "BM_StandardSceneFrame/depth:" + d;
          pairs.push_back(
              {what + ", moving" + k, ours + "/rotate:0/turning:0/present:" + p, peer + "/turning:0/present:" + p});
          pairs.push_back({what + ", turning vs pre-turned" + k, ours + "/rotate:0/turning:1/present:" + p,
                           peer + "/turning:1/present:" + p});
          pairs.push_back({what + ", both pre-turned" + k, ours + "/rotate:1/turning:1/present:" + p,
                           peer + "/turning:1/present:" + p});
        }
      }
    }
    for (const Pair& pair : pairs) {
      const Result* a = Find(pair.ours);
      const Result* b = Find(pair.peer);
      if (!a) continue;
      const double bwA = copy && copy->touched > 0 ? 100.0 * a->touched / copy->touched : 0;
      if (!b) {
        std::printf("%-44s %10.1f %10s %7s %8.1f%% %9s %8.2f\n", pair.label.c_str(), a->time, "-", "-", bwA, "-",
                    a->allocs);
        continue;
      }
      const double bwB = copy && copy->touched > 0 ? 100.0 * b->touched / copy->touched : 0;
      std::printf("%-44s %10.1f %10.1f %6.2fx %8.1f%% %8.1f%% %8.2f\n", pair.label.c_str(), a->time, b->time,
                  a->time / b->time, bwA, bwB, a->allocs);
    }
    if (copy) std::printf("memcpy of a 1024 x 768 x 3 screen: %.1f us, %.2f GB/s\n", copy->time, copy->touched / 1e9);
  }
};

}  // namespace

int main(int argc, char** argv) {
#if VEV_BENCH_SDL_PEER
  SDL_SetMainReady();
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
