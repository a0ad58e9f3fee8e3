// Time per frame of the sample movies as vev render plays them (1024 x 768 x 32 and x 8,
// headless, a fixed clock), the figure the native and WebAssembly builds are compared on.
// The samples folder is the first argument (--samples=DIR), or the build's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "shell/headless_run.h"

namespace {

#if defined(VEV_BENCH_SAMPLES_DIR)
std::string SamplesDir = VEV_BENCH_SAMPLES_DIR;  // process-wide: set once from the command line
#else
std::string SamplesDir = ".";  // process-wide: set once from the command line
#endif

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

BENCHMARK(BM_SampleFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {32, 8}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--samples=", 10) == 0) {
    SamplesDir = argv[1] + 10;
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
