// The rebuild vevsaver --watch makes each time a watched file changes, fed arbitrary targets:
// a manifest (against the folder of real pictures and tracks) or a movie file, then an edit of
// the fuzzer's own file that the manifest may name. Input: the target's bytes, a zero byte,
// the first version of blob.png and blob.bin, a zero byte, the edited version. Each rebuild
// answers a movie the player reads or a reason, and writes nothing but its own movie.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "apps/vev/vev_tool.h"
#include "apps/vevsaver/watch.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/manifest_fixture.h"
#include "project/movie_format.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// What may be in the folder: the fixture, the target, the rebuilt movie in out/, and the mark
// of the private folder's owner.
void CheckFolder(const std::string& folder) {
  std::set<std::string> allowed = {"movie.json", "movie.vev", "out", "vev.pid"};
  for (const char* f : FixtureFiles) allowed.insert(f);
  for (const char* f : FixtureBlobs) allowed.insert(f);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) Check(allowed.count(e.path().filename()) == 1);
  for (const auto& e : std::filesystem::directory_iterator(folder + "/out", ec))
    Check(e.path().filename() == "movie.vev");
}

void Rebuild(const std::string& target, const std::string& tempMovie) {
  std::string movie, error;
  std::vector<std::string> files;
  if (PrepareWatched(target, tempMovie, &movie, &files, &error)) {
    Check(error.empty());
    Check(movie == tempMovie || movie == target);
    std::vector<uint8_t> bytes;
    Check(ReadWholeFile(movie, &bytes, &error) == 1);
    // What the player is started on is a movie: a project that reads, or a packed one (whose
    // unpacking has a harness of its own).
    const std::string kind = SniffKind(bytes);
    StoredProject p;
    Check(kind == "packed" || (kind == "project" && ParseProject(bytes, &p, &error) == 1));
  } else {
    Check(!error.empty());
  }
  // Something is always watched, so that mending the target is seen.
  Check(!files.empty());
  for (const std::string& f : files) Check(!f.empty());
  CheckFolder(FixtureFolder());
}

void WriteSeeds(const char* folder) {
  int n = 0;
  for (const std::string& m : FixtureManifests()) {
    std::vector<uint8_t> bytes(m.begin(), m.end());
    std::vector<uint8_t> png = SeedPng(3, 3, PNG_FORMAT_RGBA), jpg = SeedJpeg(4, 4, false, false);
    bytes.push_back(0);
    bytes.insert(bytes.end(), png.begin(), png.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), jpg.begin(), jpg.end());
    WritePictureSeed(folder, "watch" + std::to_string(++n), bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return WriteSeedsIfAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = FixtureFolder();
  const std::string outFolder = folder + "/out", tempMovie = outFolder + "/movie.vev";
  mkdir(outFolder.c_str(), 0700);
  const uint8_t* end = data + size;
  const uint8_t* first = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const uint8_t* blob = first ? first + 1 : end;
  const uint8_t* second = first ? static_cast<const uint8_t*>(std::memchr(blob, 0, end - blob)) : nullptr;
  const uint8_t* edit = second ? second + 1 : end;
  // Named as a manifest or as a movie by the target's last byte; the watcher sniffs either way.
  const size_t targetSize = (first ? first : end) - data;
  const bool json = targetSize && (data[targetSize - 1] & 1);
  const std::string target = folder + (json ? "/movie.json" : "/movie.vev");
  FixtureWrite(target, data, targetSize);
  FixtureSetBlob(blob, (second ? second : end) - blob);
  Rebuild(target, tempMovie);
  if (second) {
    FixtureSetBlob(edit, end - edit);
    Rebuild(target, tempMovie);
  }
  std::remove(target.c_str());
  std::remove(tempMovie.c_str());
  return 0;
}
