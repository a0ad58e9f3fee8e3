// Feeds arbitrary bytes to the animated GIF reader of vev make and vev new: every frame as a
// viewer shows it after the disposals of the ones before. Each frame is a whole canvas, all
// agree on transparency, and each made into an actor frame passes the player's checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/vev/pictures.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/picture_seeds.h"
#include "project/movie_format.h"

namespace {

constexpr size_t MaxConvertedPixels = 1u << 16;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteSeeds(const char* folder) {
  WritePictureSeed(folder, "disposals.gif", SeedAnimatedGif());
  WritePictureSeed(folder, "one.gif", SeedGif(5, 4, {{0, 0, 5, 4, DISPOSAL_UNSPECIFIED, false, false, false}}, true));
  // Local colour tables only, a transparent first frame, a frame partly off the canvas.
  WritePictureSeed(
      folder, "local.gif",
      SeedGif(6, 6,
              {{1, 1, 3, 3, DISPOSE_BACKGROUND, true, true, false}, {3, 3, 6, 6, DISPOSE_PREVIOUS, false, true, true}},
              false));
  WritePictureSeed(folder, "previous-first.gif",
                   SeedGif(4, 4,
                           {{0, 0, 4, 4, DISPOSE_PREVIOUS, true, false, false},
                            {0, 0, 2, 2, DISPOSE_PREVIOUS, true, false, false},
                            {2, 2, 2, 2, DISPOSE_DO_NOT, false, false, true}},
                           true));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return WriteSeedsIfAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t control = size ? data[size - 1] : 0;
  std::vector<RgbaPicture> frames;
  std::string error;
  if (!ReadGifFrames(std::vector<uint8_t>(data, data + size), &frames, &error)) {
    Check(!error.empty() && frames.empty());
    return 0;
  }
  Check(!frames.empty());
  const RgbaPicture& first = frames[0];
  Check(first.Width > 0 && first.Height > 0);
  for (const RgbaPicture& f : frames) {
    Check(f.Width == first.Width && f.Height == first.Height && f.HasAlpha == first.HasAlpha);
    Check(f.Pixels.size() == static_cast<size_t>(f.Width) * f.Height * 4);
  }
  if (static_cast<size_t>(first.Width) * first.Height * frames.size() > MaxConvertedPixels) return 0;
  KeyRule rule;
  rule.Tolerance = control & 31;
  for (const RgbaPicture& f : frames) {
    std::vector<uint8_t> bmp;
    long nudged = 0;
    if (!FrameToBmp(f, rule, control % 101, &bmp, &nudged, &error)) {
      Check(!error.empty());
      continue;
    }
    StoredBmp stored;
    stored.Bytes = std::move(bmp);
    Check(CheckBmpFile(&stored, &error) == 1);
  }
  return 0;
}
