// Time per frame of the sample movies as vev render plays them (1024 x 768 x 32 and x 8,
// headless, a fixed clock), the figure the native and WebAssembly builds are compared on.
// The samples folder is the first argument (--samples=DIR), or the build's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "samples_main.h"
#include "shell/headless_run.h"

namespace {

// The packed sample unpacks beside itself, so it is left out: the samples folder stays as it is.
const char* const Samples[] = {"demo", "sparkle", "separate", "drift", "wander", "burst", "random"};

void BM_SampleFrame(benchmark::State& state) {
  const char* name = Samples[state.range(0)];
  HeadlessMovieOptions options;
  options.depth = int32_t(state.range(1));
  options.clock = 1234567;
  const std::string path = SamplesDir + "/" + name + ".vev";
  if (!HeadlessOpenMovie(path.c_str(), options)) {
    state.SkipWithError(("cannot open " + path).c_str());
    return;
  }
  HeadlessPlayFrames(60);  // past the first scene's start
  for (auto _ : state) HeadlessPlayFrames(1);
  HeadlessCloseMovie();
  state.SetLabel(std::string(name) + " " + std::to_string(state.range(1)));
}

}  // namespace

BENCHMARK(BM_SampleFrame)->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {32, 8}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunSampleBenchmarks(argc, argv); }
