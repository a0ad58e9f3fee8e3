// Feeds arbitrary bytes to our ZIP reader: reads the directory, extracts everything into an
// empty folder under a small byte limit, and checks that nothing appeared outside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fuzz/project_seeds.h"
#include "platform/platform.h"
#include "project/zip_reader.h"

namespace fs = std::filesystem;

// A private folder for the archive and what it unpacks; the current folder is changed only
// around the extraction, since libFuzzer keeps its corpus relative to it.
static fs::path Work;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("VEV_FUZZ_WRITE_SEEDS")) {
    WriteProjectSeeds(seeds, SeedKindZip);
    std::exit(0);
  }
  char dir[512];
  if (!PlatformMakePrivateTempDir(dir, sizeof dir)) std::abort();
  Work = dir;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Work, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = (Work / "archive.zip").string();
  FILE* f = std::fopen(archive.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZipDirectory* dir = ZipReadDirectory(archive.c_str());
  if (!dir) return 0;
  std::vector<uint8_t> entry;
  for (size_t i = 0; i < dir->Entries.size() && i < 8; ++i) {
    if (ZipReadEntry(dir, i, 1u << 20, &entry) && entry.size() != dir->Entries[i].UncompressedSize) std::abort();
  }
  std::error_code ec;
  fs::create_directory(Work / "out", ec);
  fs::path here = fs::current_path();
  fs::current_path(Work / "out");
  ZipExtractReport report;
  ZipExtractAll(dir, 4u << 20, &report);
  ZipFreeDirectory(dir);
  fs::current_path(here);
  if (report.BytesWritten > (4u << 20) + 0) std::abort();
  // Only the archive, the extraction folder and the private folder's pid file may be there.
  for (const auto& entry : fs::directory_iterator(Work)) {
    std::string name = entry.path().filename().string();
    if (name != "archive.zip" && name != "out" && name != "vev.pid") std::abort();
  }
  fs::remove_all(Work / "out", ec);
  return 0;
}
