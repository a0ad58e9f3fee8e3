/*
 * Reads PNG bytes into packed RGB or RGBA rows and writes RGB rows to a file, all through libpng's
 * simplified png_image interface. Both readers start with BeginPng, which checks the size before
 * any pixel memory is set aside, then choose an output format and finish the read. Without
 * VEV_HAVE_PNG the same functions exist but refuse, while LooksLikePng works in either build.
 */
#include "apps/vev/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/vev/vev_tool.h"
#include "imaging/image.h"
#include "platform/portable/run_files.h"

#if defined(VEV_HAVE_PNG)
#include <png.h>

int PngAvailable() { return 1; }

namespace {
// Reads a PNG's header from memory and checks its size against the limits every picture has.
int BeginPng(const std::vector<uint8_t>& bytes, png_image* image, std::string* error) {
  // libpng expects the struct to be zeroed, with the version set, before the first call.
  std::memset(image, 0, sizeof *image);
  image->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(image, bytes.data(), bytes.size())) {
    *error = image->message;
    return 0;
  }
  if (image->width == 0 || image->height == 0 || image->width > uint32_t(ImageMaxSide) ||
      image->height > uint32_t(ImageMaxSide) || uint64_t(image->width) * image->height * 3 > ImageMaxPixelBytes) {
    // A successful begin leaves libpng holding memory, so it is released before refusing.
    png_image_free(image);
    *error = "picture too large";
    return 0;
  }
  return 1;
}
}  // namespace

int ReadPng(const std::vector<uint8_t>& bytes, const uint8_t background[3], std::vector<uint8_t>* rgb, int* width,
            int* height, std::string* error) {
  png_image image;
  if (!BeginPng(bytes, &image, error)) return 0;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  // The output has no alpha, so libpng is given a colour to blend transparent parts over.
  png_color colour = {background[0], background[1], background[2]};
  if (!png_image_finish_read(&image, &colour, rgb->data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return 0;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return 1;
}

int ReadPngRgba(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* rgba, int* width, int* height, bool* hasAlpha,
                std::string* error) {
  png_image image;
  if (!BeginPng(bytes, &image, error)) return 0;
  *hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Replaces the file's own format, so the alpha flag has to be read before this. The size macro
  // below goes by the new format, four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return 0;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return 1;
}

int WritePng(const std::string& path, const uint8_t* rgb, int width, int height, int stride, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Written beside and renamed: a full disc or a signal never leaves half a picture.
  PartialFile out;
  if (!PartialFileOpen(&out, path.c_str())) {
    *error = std::strerror(errno);
    return 0;
  }
  // The reason depends on the cause: a stream error is reported through errno, anything else in
  // libpng's words. The partial file is then dropped.
  if (!png_image_write_to_stdio(&image, out.file, 0, rgb, stride, nullptr)) {
    *error = std::ferror(out.file) ? std::strerror(errno) : image.message;
    PartialFileDrop(&out);
    return 0;
  }
  if (!PartialFileCommit(&out)) {
    *error = std::strerror(errno);
    return 0;
  }
  return 1;
}
#else
int PngAvailable() { return 0; }

int ReadPng(const std::vector<uint8_t>&, const uint8_t*, std::vector<uint8_t>*, int*, int*, std::string* error) {
  *error = "PNG is not in this build";
  return 0;
}

int ReadPngRgba(const std::vector<uint8_t>&, std::vector<uint8_t>*, int*, int*, bool*, std::string* error) {
  *error = "PNG is not in this build";
  return 0;
}

int WritePng(const std::string&, const uint8_t*, int, int, int, std::string* error) {
  *error = "PNG is not in this build";
  return 0;
}
#endif

// Sits outside the build switch so that a PNG is still recognised, and refused as one, in a build
// that cannot read it.
int LooksLikePng(const std::vector<uint8_t>& bytes) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}
