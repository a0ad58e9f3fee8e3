// Feeds arbitrary bytes to the picture readers of vev make and vev new (PNG with alpha, JPEG, the
// BMP a backdrop is fitted from) and takes whatever they decode through what a frame and a
// backdrop become: the keyed actor frame and the backdrop fitted to a display mode. Whatever is
// made must pass the checks the player makes of a picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/vev/pictures.h"
#include "apps/vev/png.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/picture_seeds.h"
#include "project/movie_format.h"

namespace {

// Conversions of the larger pictures only measure memory bandwidth: the readers bound the size.
constexpr size_t MaxConvertedPixels = 1u << 18;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A decoded picture is whole: its size is inside the bounds and its pixels are all there.
void CheckPicture(const RgbaPicture& p) {
  Check(p.Width > 0 && p.Height > 0);
  Check(p.Pixels.size() == static_cast<size_t>(p.Width) * p.Height * 4);
}

// What the tool makes of a picture must be a BMP the player takes.
void CheckMade(std::vector<uint8_t>* bmp) {
  StoredBmp stored;
  stored.Bytes = std::move(*bmp);
  std::string error;
  Check(CheckBmpFile(&stored, &error) == 1);
}

void Convert(const RgbaPicture& picture, uint8_t control) {
  CheckPicture(picture);
  if (static_cast<size_t>(picture.Width) * picture.Height > MaxConvertedPixels) return;
  KeyRule rule;
  rule.Key[0] = control;
  rule.Key[1] = 255 - control;
  rule.Key[2] = control & 0xF0;
  rule.Tolerance = (control >> 2) & 15;
  std::vector<uint8_t> bmp;
  std::string error;
  long nudged = 0;
  if (FrameToBmp(picture, rule, control % 101, &bmp, &nudged, &error))
    CheckMade(&bmp);
  else
    Check(!error.empty());
  // One fit an input, by its last byte: each fit costs the mode's size in pixels.
  static const BackdropFit fits[] = {BackdropFit::Keep, BackdropFit::Scale, BackdropFit::Letterbox};
  int w = 0, h = 0;
  Check(ParseModeSize((control & 0xF0) == 0xF0 ? "800x600" : "640x480", &w, &h));
  bmp.clear();
  Check(BackdropToBmp(picture, fits[control % 3], w, h, &bmp, &error) == 1);
  CheckMade(&bmp);
}

void WriteSeeds(const char* folder) {
  WritePictureSeed(folder, "rgba.png", SeedPng(7, 5, PNG_FORMAT_RGBA));
  WritePictureSeed(folder, "rgb.png", SeedPng(6, 4, PNG_FORMAT_RGB));
  WritePictureSeed(folder, "grey-alpha.png", SeedPng(5, 5, PNG_FORMAT_GA));
  WritePictureSeed(folder, "grey.png", SeedPng(9, 2, PNG_FORMAT_GRAY));
  WritePictureSeed(folder, "palette-trns.png", SeedPng(8, 3, PNG_FORMAT_RGBA_COLORMAP));
  WritePictureSeed(folder, "palette.png", SeedPng(4, 6, PNG_FORMAT_RGB_COLORMAP));
  WritePictureSeed(folder, "baseline.jpg", SeedJpeg(17, 9, false, false));
  WritePictureSeed(folder, "progressive.jpg", SeedJpeg(16, 16, true, false));
  WritePictureSeed(folder, "grey.jpg", SeedJpeg(9, 7, false, true));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return WriteSeedsIfAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t control = size ? data[size - 1] : 0;
  const std::vector<uint8_t> bytes(data, data + size);
  const std::string kind = SniffPicture(bytes);
  std::string error;
  RgbaPicture picture;
  if (kind == "png" && ReadPngRgba(bytes, &picture.Pixels, &picture.Width, &picture.Height, &picture.HasAlpha, &error))
    Convert(picture, control);
  if (kind == "png") {
    // The desktop reader of vev render: transparent parts over a background colour.
    const uint8_t background[3] = {control, uint8_t(control * 3), uint8_t(~control)};
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (ReadPng(bytes, background, &rgb, &w, &h, &error))
      Check(w > 0 && h > 0 && rgb.size() == static_cast<size_t>(w) * h * 3);
  }
  if (kind == "jpeg" && ReadJpeg(bytes, &picture, &error)) Convert(picture, control);
  if (kind == "bmp" && ReadBmpPicture(bytes, &picture, &error)) Convert(picture, control);
  return 0;
}
