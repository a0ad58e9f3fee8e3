// What the benchmarks over the sample movies share: the folder they read the samples from (the
// build's, or `--samples=DIR` given first) and a main that takes that option before the
// benchmark library reads the rest.
#pragma once
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#if defined(VEV_BENCH_SAMPLES_DIR)
inline std::string SamplesDir = VEV_BENCH_SAMPLES_DIR;  // process-wide: set once from the command line
#else
inline std::string SamplesDir = ".";  // process-wide: set once from the command line
#endif

inline int RunSampleBenchmarks(int argc, char** argv) {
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
