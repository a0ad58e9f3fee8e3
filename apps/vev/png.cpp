// PNG frames for vev make, stored as 24-bit BMP pictures.
#include <cstring>
#include <string>
#include <vector>

#include "apps/vev/vev_tool.h"
#include "imaging/image.h"

#if defined(VEV_HAVE_PNG)
#include <png.h>

int PngToBmp(const std::string& path, std::vector<uint8_t>* bmp, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = path + ": " + image.message;
    return 0;
  }
  if (image.width > uint32_t(ImageMaxSide) || image.height > uint32_t(ImageMaxSide)) {
    png_image_free(&image);
    if (error) *error = path + ": picture too large";
    return 0;
  }
  image.format = PNG_FORMAT_BGR;
  int32_t w = static_cast<int32_t>(image.width), h = static_cast<int32_t>(image.height);
  int64_t stride = StrideFor(24, w);
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * h));
  // Transparent parts become white, the transparent colour of every frame.
  png_color white = {255, 255, 255};
  // A negative stride writes the rows bottom-up, as a BMP stores them (libpng finds the last
  // row itself: the buffer is given by its start).
  if (!png_image_finish_read(&image, &white, pixels.data(), -static_cast<png_int_32>(stride), nullptr)) {
    if (error) *error = path + ": " + image.message;
    png_image_free(&image);
    return 0;
  }
  uint32_t size = static_cast<uint32_t>(54 + pixels.size());
  bmp->assign(54, 0);
  uint8_t* b = bmp->data();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<uint32_t>(pixels.size()));
  bmp->insert(bmp->end(), pixels.begin(), pixels.end());
  return 1;
}
#else
int PngToBmp(const std::string& path, std::vector<uint8_t>*, std::string* error) {
  if (error) *error = path + ": PNG frames are not supported in this build; use BMP";
  return 0;
}
#endif
