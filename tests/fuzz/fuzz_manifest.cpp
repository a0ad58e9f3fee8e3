// Feeds arbitrary manifests to the reader of vev make and vev new, against a folder of real
// pictures and tracks and one file holding the fuzzer's own bytes. Input: the options before
// the first '{' (p: packed, s: scale, l: letterbox backdrops, a digit: the alpha threshold in
// tens of percent), the JSON, and after a zero byte the bytes of blob.png and blob.bin. A
// manifest that builds must give a file the player reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/vev/manifest.h"
#include "apps/vev/vev_tool.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/manifest_fixture.h"
#include "project/movie_format.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckBuilt(const Json& j, bool packed, const std::vector<uint8_t>& bytes) {
  std::string error;
  const std::string kind = SniffKind(bytes);
  if (packed) {
    Check(kind == "packed");
  } else if (j.contains("format") && j["format"] == "actor") {
    StoredActor a;
    Check(ParseActor(bytes, &a, &error) == 1);
    Check(WriteActor(a) == bytes);
  } else {
    StoredProject p;
    Check(ParseProject(bytes, &p, &error) == 1);
    Check(WriteProject(p) == bytes);
  }
}

void WriteSeeds(const char* folder) {
  int n = 0;
  for (const std::string& m : FixtureManifests()) {
    std::vector<uint8_t> bytes(m.begin(), m.end());
    WritePictureSeed(folder, "manifest" + std::to_string(++n), bytes);
    // The same with options and the fuzzer's file as a PNG with alpha.
    std::vector<uint8_t> png = SeedPng(4, 3, PNG_FORMAT_RGBA);
    std::vector<uint8_t> more(bytes);
    more.insert(more.begin(), {'p', 'l', '7'});
    more.push_back(0);
    more.insert(more.end(), png.begin(), png.end());
    WritePictureSeed(folder, "manifest" + std::to_string(n) + "-options", more);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return WriteSeedsIfAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero ? static_cast<size_t>(zero - data) : size;
  if (zero)
    FixtureSetBlob(zero + 1, size - textSize - 1);
  else
    FixtureSetBlob(nullptr, 0);
  Manifest m;
  m.Folder = FixtureFolder();
  bool packed = false;
  size_t start = 0;
  for (; start < textSize && data[start] != '{'; ++start) {
    const char c = static_cast<char>(data[start]);
    if (c == 'p') packed = true;
    if (c == 's') m.BackdropFit = "scale";
    if (c == 'l') m.BackdropFit = "letterbox";
    if (c >= '0' && c <= '9') m.AlphaThreshold = (c - '0') * 10 + 5;
  }
  Json j = Json::parse(data + start, data + textSize, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return 0;
  std::vector<uint8_t> bytes;
  if (BuildFromManifest(j, &m, packed, &bytes)) {
    Check(m.Error.empty());
    CheckBuilt(j, packed, bytes);
  } else {
    Check(!m.Error.empty());
  }
  return 0;
}
