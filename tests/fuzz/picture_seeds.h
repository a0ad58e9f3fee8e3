// Small pictures in the forms vev make and vev new import (PNG with alpha, animated GIF with each
// disposal, JPEG), made with the same libraries the readers use, so that no binary files live in
// the source tree. Seeds for the picture harnesses and the fixture files of the manifest ones.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

// w x h RGBA pixels: a colour ramp whose alpha runs from clear (left) to opaque (right), with a
// pure white pixel (the key colour) in the middle.
inline std::vector<uint8_t> SeedRgba(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = uint8_t(x * 40 + y * 3);
      q[1] = uint8_t(y * 50);
      q[2] = uint8_t(x * y * 7);
      q[3] = uint8_t(w > 1 ? x * 255 / (w - 1) : 255);
    }
  if (w > 2 && h > 2) {
    uint8_t* c = &p[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
    c[0] = c[1] = c[2] = c[3] = 255;
  }
  return p;
}

inline std::vector<uint8_t> SeedPngOf(png_image image, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  png_alloc_size_t size = 0;
  image.opaque = nullptr;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return out;
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) out.clear();
  out.resize(size);
  return out;
}

// format: PNG_FORMAT_RGBA, PNG_FORMAT_RGB, PNG_FORMAT_GA, PNG_FORMAT_GRAY, with
// PNG_FORMAT_FLAG_COLORMAP for a palette (with tRNS where there is alpha).
inline std::vector<uint8_t> SeedPng(int w, int h, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba = SeedPngOf(image, SeedRgba(w, h));
  if (format == PNG_FORMAT_RGBA || rgba.empty()) return rgba;
  // Other layouts: the RGBA file read back in that layout and written again.
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&read, rgba.data(), rgba.size())) return rgba;
  read.format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read)), colours(PNG_IMAGE_COLORMAP_SIZE(read));
  if (!png_image_finish_read(&read, nullptr, pixels.data(), 0, colours.data())) return rgba;
  if (!(format & PNG_FORMAT_FLAG_COLORMAP)) return SeedPngOf(read, pixels);
  std::vector<uint8_t> out;
  png_alloc_size_t size = 0;
  read.opaque = nullptr;
  if (!png_image_write_to_memory(&read, nullptr, &size, 0, pixels.data(), 0, colours.data())) return rgba;
  out.resize(size);
  png_image_write_to_memory(&read, out.data(), &size, 0, pixels.data(), 0, colours.data());
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> SeedJpeg(int w, int h, bool progressive, bool grey) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 60, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> rgba = SeedRgba(w, h), row(static_cast<size_t>(w) * 3);
  while (info.next_scanline < info.image_height) {
    const uint8_t* src = &rgba[static_cast<size_t>(info.next_scanline) * w * 4];
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < info.input_components; ++k)
        row[static_cast<size_t>(x) * info.input_components + k] = src[4 * x + k];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// One frame of a seed GIF: where it sits on the canvas, its disposal, whether colour 0 is
// transparent, whether it brings its own colour table and is interlaced.
struct SeedGifFrame {
  int Left, Top, Width, Height, Disposal;
  bool Transparent, LocalMap, Interlaced;
};

inline int SeedGifWrite(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

inline std::vector<uint8_t> SeedGif(int w, int h, const std::vector<SeedGifFrame>& frames, bool globalMap) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, SeedGifWrite, &err);
  if (!gif) return out;
  GifColorType colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = {uint8_t(i * 36), uint8_t(255 - i * 30), uint8_t(i & 1 ? 255 : 0)};
  ColorMapObject* global = globalMap ? GifMakeMapObject(8, colours) : nullptr;
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 3, 0, global);
  // The looping block a viewer reads, as animated GIFs carry it.
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  int n = 0;
  for (const SeedGifFrame& f : frames) {
    GraphicsControlBlock gcb;
    gcb.DisposalMode = f.Disposal;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 5;
    gcb.TransparentColor = f.Transparent ? 0 : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    ColorMapObject* local = f.LocalMap ? GifMakeMapObject(4, colours + 2) : nullptr;
    // The writer forgets, without freeing, the copy of a frame's own colours when the next
    // frame has none.
    if (!local && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlaced, local);
    std::vector<GifPixelType> line(static_cast<size_t>(f.Width));
    const int count = f.LocalMap ? 4 : 8;
    for (int y = 0; y < f.Height; ++y) {
      for (int x = 0; x < f.Width; ++x) line[static_cast<size_t>(x)] = GifPixelType((x + y + n) % count);
      EGifPutLine(gif, line.data(), f.Width);
    }
    GifFreeMapObject(local);
    ++n;
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(global);
  return out;
}

// An animation that goes through every disposal: none, background, previous, unspecified, with
// frames that overlap, stick out of the canvas's corner and carry their own colours.
inline std::vector<uint8_t> SeedAnimatedGif() {
  return SeedGif(12, 9,
                 {{0, 0, 12, 9, DISPOSE_DO_NOT, false, false, false},
                  {2, 1, 6, 5, DISPOSE_BACKGROUND, true, false, false},
                  {4, 3, 5, 5, DISPOSE_PREVIOUS, true, true, true},
                  {8, 6, 4, 3, DISPOSAL_UNSPECIFIED, false, false, false}},
                 true);
}

inline void WritePictureSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
