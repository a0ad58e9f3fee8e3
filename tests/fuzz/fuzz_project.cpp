// Feeds arbitrary bytes to the project loader as a project file (frames prepared at both
// depths), so that nothing a file says can crash it, hang it or make it allocate without bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz_reporter.h"
#include "common/runtime.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/project_seeds.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "project/project_loader.h"

namespace {
// The input goes to a private folder; the current folder stays where libFuzzer keeps its corpus.
const std::string& InputPath() {
  static std::string path;
  if (path.empty()) {
    char dir[512];
    if (!PlatformMakePrivateTempDir(dir, sizeof dir)) std::abort();
    path = std::string(dir) + "/input.vev";
    static std::string folder = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return WriteSeedsIfAsked([](const char* folder) { WriteProjectSeeds(folder, SeedKindProject); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Packed projects unpack through the ZIP reader, which has its own harness.
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') return 0;
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ProjectLoad load;
  load.Report = FuzzReporter();
  load.ColourDepth = (size & 1) ? 8 : 24;
  load.Preview = (size % 7) == 3;
  std::snprintf(load.ProjectPath, sizeof load.ProjectPath, "%s", InputPath().c_str());
  LoadProject(&load);
  ReleaseProjectLoad(&load);
  ForgetExitRequest();
  HeadlessResetMessageBoxes();
  return 0;
}
