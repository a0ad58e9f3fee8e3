// Picture import for vev make and vev new: PNG alpha and the key, GIF frames as a viewer shows
// them, JPEG, backdrop fitting, and the refusals, on pictures made here with the libraries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "apps/vev/vev_tool.h"
#include "project/movie_format.h"

#if defined(VEV_HAVE_PNG)
#include <png.h>
#endif
#if defined(VEV_HAVE_GIF)
#include <gif_lib.h>
#endif
#if defined(VEV_HAVE_JPEG)
#include <jpeglib.h>
#endif

namespace {

// An unset or empty TMPDIR falls back to /tmp. The names are fixed, so files that must exist
// together need different names, and each test removes what it wrote.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vev_pictures_test_" + name;
}

// ASSERT macros return from the function they stand in, which must therefore be void. A failed
// open is recorded here, but the calling test still runs on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The pixel (x, y from the top) of a 24-bit bottom-up BMP, as red, green, blue.
std::vector<int> BmpPixel(const std::vector<uint8_t>& bmp, int x, int y) {
  // Only the low two bytes of width and height are read, which is enough for the pictures here, at
  // most 800 wide. The height is taken as positive, so this does not suit a top-down BMP.
  int w = bmp[18] | bmp[19] << 8, h = bmp[22] | bmp[23] << 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
  size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  // The pixels start after 14 + 40 bytes of headers, with the bottom row first. In a picture 480
  // high, y = 80 is stored row 399.
  const uint8_t* p = bmp.data() + 54 + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
  return {p[2], p[1], p[0]};
}

#if defined(VEV_HAVE_PNG)
std::vector<uint8_t> RgbaPng(int w, int h, const std::vector<uint8_t>& rgba) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second call writes the PNG. The row
  // stride of 0 means rows packed without gaps.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(PngFrame, AlphaBelowTheThresholdIsTheKeyAndOpaqueWhitesAreNudged) {
  // alpha 0, 127 (just under half), 128 (just over), then opaque white, near white and red.
  std::vector<uint8_t> rgba = {10,  20,  30,  0,   10,  20,  30,  127, 10,  20, 30, 128,
                               255, 255, 255, 255, 250, 249, 252, 255, 200, 0,  0,  255};
  std::vector<uint8_t> png = RgbaPng(6, 1, rgba);
  std::string path = TempPath("alpha.png");
  WriteBytes(path, png);
  std::vector<RgbaPicture> frames;
  std::string error;
  ASSERT_TRUE(ReadPictureFile(path, &frames, &error)) << error;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].HasAlpha);
  std::vector<uint8_t> bmp;
  long nudged = 0;
  ASSERT_TRUE(FrameToBmp(frames[0], KeyRule(), 50, &bmp, &nudged, &error)) << error;
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(BmpPixel(bmp, 1, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(BmpPixel(bmp, 2, 0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(BmpPixel(bmp, 3, 0), (std::vector<int>{255, 255, 247}));  // one channel, the least move
  EXPECT_EQ(BmpPixel(bmp, 4, 0), (std::vector<int>{250, 247, 252}));  // its lowest channel goes
  EXPECT_EQ(BmpPixel(bmp, 5, 0), (std::vector<int>{200, 0, 0}));
  EXPECT_EQ(nudged, 2);

  // Threshold 0 keeps every pixel; 100 keys all but the fully opaque.
  nudged = 0;
  ASSERT_TRUE(FrameToBmp(frames[0], KeyRule(), 0, &bmp, &nudged, &error));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{10, 20, 30}));
  ASSERT_TRUE(FrameToBmp(frames[0], KeyRule(), 100, &bmp, &nudged, &error));
  EXPECT_EQ(BmpPixel(bmp, 2, 0), (std::vector<int>{255, 255, 255}));
  std::remove(path.c_str());
}

// HasAlpha is not set here, so white in the picture is itself the key: it must stay 255 and count
// no nudge, unlike the opaque whites of a picture with alpha.
TEST(PngFrame, WithoutAlphaItsWhiteSurroundStays) {
  RgbaPicture p;
  p.Width = 2;
  p.Height = 1;
  p.Pixels = {255, 255, 255, 255, 1, 2, 3, 255};
  std::vector<uint8_t> bmp;
  long nudged = 0;
  std::string error;
  ASSERT_TRUE(FrameToBmp(p, KeyRule(), 50, &bmp, &nudged, &error));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(nudged, 0);
}
#endif

TEST(KeyColour, NudgesLeaveEveryKeyRule) {
  struct Case {
    uint32_t key[3];  // blue, green, red
    uint32_t tolerance;
    int rgb[3];
    int want[3];
  } cases[] = {
      {{255, 255, 255}, 0, {255, 255, 255}, {255, 255, 247}},
      {{255, 255, 255}, 0, {248, 255, 251}, {247, 255, 251}},
      {{255, 255, 255}, 0, {247, 255, 255}, {247, 255, 255}},   // drawn already
      {{255, 255, 255}, 12, {250, 250, 250}, {250, 250, 242}},  // the tolerance box reaches 243
      {{0, 255, 0}, 10, {5, 250, 3}, {11, 250, 3}},             // a green key: red leaves the box
  };
  for (const Case& c : cases) {
    KeyRule rule;
    for (int k = 0; k < 3; ++k) rule.Key[k] = c.key[k];
    rule.Tolerance = c.tolerance;
    uint8_t r = static_cast<uint8_t>(c.rgb[0]), g = static_cast<uint8_t>(c.rgb[1]), b = static_cast<uint8_t>(c.rgb[2]);
    ASSERT_TRUE(NudgeOffKey(rule, &r, &g, &b));
    EXPECT_FALSE(IsKeyColour(rule, r, g, b));
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.want[0], c.want[1], c.want[2]}))
        << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
  }
  KeyRule everything;
  everything.Tolerance = 300;
  uint8_t r = 1, g = 2, b = 3;
  EXPECT_FALSE(NudgeOffKey(everything, &r, &g, &b));
}

#if defined(VEV_HAVE_GIF)
struct GifOut {
  std::vector<uint8_t> Bytes;
};
int GifWrite(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<GifOut*>(gif->UserData);
  out->Bytes.insert(out->Bytes.end(), data, data + size);
  return size;
}

// One image of a one-row animation, placed at column left of the canvas. The pixels are palette
// indices and there must be at least width of them.
struct GifFrame {
  int left, width, disposal, transparent;  // transparent: -1 for none
  std::vector<GifColorType> local;         // empty: the global table
  std::vector<GifPixelType> pixels;        // one row
};

std::vector<uint8_t> MakeGif(int width, const std::vector<GifFrame>& frames) {
  GifOut out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  EXPECT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* global = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, width, 1, 2, 0, global);
  for (const GifFrame& f : frames) {
    GifByteType gce[4] = {static_cast<GifByteType>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)), 10, 0,
                          static_cast<GifByteType>(f.transparent >= 0 ? f.transparent : 0)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    ColorMapObject* local =
        f.local.empty() ? nullptr : GifMakeMapObject(static_cast<int>(f.local.size()), f.local.data());
    // giflib keeps its own copy of a frame's local palette and drops it, unfreed, when the next
    // frame has none: free it here first.
    if (!local && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    EGifPutImageDesc(gif, f.left, 0, f.width, 1, false, local);
    std::vector<GifPixelType> row = f.pixels;
    EGifPutLine(gif, row.data(), f.width);
    if (local) GifFreeMapObject(local);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out.Bytes;
}

TEST(GifFrames, DisposalsTransparencyAndLocalPalettesAsAViewerShows) {
  // 4 x 1 canvas. 1: all red, kept. 2: green at 1, then cleared to the background (transparent).
  // 3: yellow from a local table at 2, then put back. 4: index 3 transparent at 3: draws nothing.
  GifColorType yellow[2] = {{9, 9, 9}, {255, 255, 0}};
  std::vector<GifFrame> frames = {
      {0, 4, DISPOSE_DO_NOT, -1, {}, {1, 1, 1, 1}},
      {1, 1, DISPOSE_BACKGROUND, -1, {}, {2}},
      {2, 1, DISPOSE_PREVIOUS, -1, {yellow[0], yellow[1]}, {1}},
      {3, 1, DISPOSE_DO_NOT, 3, {}, {3}},
  };
  std::vector<uint8_t> gif = MakeGif(4, frames);
  std::vector<RgbaPicture> got;
  std::string error;
  ASSERT_TRUE(ReadGifFrames(gif, &got, &error)) << error;
  ASSERT_EQ(got.size(), 4u);
  auto px = [&](int frame, int x) {
    const uint8_t* p = got[frame].Pixels.data() + 4 * x;
    return p[3] == 0 ? std::string("-")
                     : std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  const std::string R = "255,0,0", G = "0,255,0", Y = "255,255,0", T = "-";
  const std::string want[4][4] = {{R, R, R, R}, {R, G, R, R}, {R, T, Y, R}, {R, T, R, R}};
  for (int f = 0; f < 4; ++f)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(f, x), want[f][x]) << "frame " << f + 1 << " x " << x;
  EXPECT_TRUE(got[0].HasAlpha);  // transparency anywhere keys them all

  // As an actor each transparent pixel is the white key.
  std::vector<uint8_t> bmp;
  long nudged = 0;
  ASSERT_TRUE(FrameToBmp(got[3], KeyRule(), 50, &bmp, &nudged, &error));
  EXPECT_EQ(BmpPixel(bmp, 1, 0), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{255, 0, 0}));
}

TEST(GifFrames, DamagedAndOversizedAreRefused) {
  std::vector<uint8_t> gif = MakeGif(4, {{0, 4, DISPOSE_DO_NOT, -1, {}, {1, 1, 1, 1}}});
  std::vector<RgbaPicture> got;
  std::string error;
  std::vector<uint8_t> cut(gif.begin(), gif.begin() + static_cast<long>(gif.size()) - 6);
  EXPECT_FALSE(ReadGifFrames(cut, &got, &error));
  EXPECT_FALSE(error.empty());
  // Cut to nothing or to its signature alone: refused without reading from nowhere.
  for (size_t keep : {0, 6}) {
    error.clear();
    EXPECT_FALSE(ReadGifFrames(std::vector<uint8_t>(gif.begin(), gif.begin() + static_cast<long>(keep)), &got, &error));
    EXPECT_FALSE(error.empty()) << keep;
  }
  std::vector<uint8_t> huge = gif;
  huge[6] = 0x40;  // 40000 wide
  huge[7] = 0x9C;
  EXPECT_FALSE(ReadGifFrames(huge, &got, &error));
  EXPECT_EQ(error, "picture too large");
}

// A GIF of FRAMES one-pixel frames over a 2048 x 2048 canvas (16 MiB of RGBA a frame).
std::vector<uint8_t> ManyFramesOverALargeCanvas(int frames) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 0, 8, 0, 8, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < frames; ++i) {
    // At (i, 0), 1 x 1, no table of its own; LZW of 2 bits: clear, index 0, end.
    const uint8_t frame[] = {0x2C, uint8_t(i), 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    g.insert(g.end(), frame, frame + sizeof frame);
  }
  g.push_back(0x3B);
  return g;
}

TEST(GifFrames, AllFramesTogetherAreBoundedLikeOnePicture) {
  // Each frame is a whole canvas: 16 of them are the 256 MiB one picture may hold, 17 are not,
  // however few bytes they take in the file.
  std::vector<RgbaPicture> got;
  std::string error;
  EXPECT_FALSE(ReadGifFrames(ManyFramesOverALargeCanvas(17), &got, &error));
  EXPECT_EQ(error, "too many frames for their size");
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(ReadGifFrames(ManyFramesOverALargeCanvas(16), &got, &error)) << error;
  EXPECT_EQ(got.size(), 16u);
}

// A frame may claim 65535 x 65535 pixels in a few bytes over a canvas of four: it is refused,
// read a row at a time, long before its size could be held. The address space is limited below
// what the whole frame would need (4 GiB); sanitizers reserve more than that, so not under them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEV_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(VEV_UNDER_ADDRESS_SANITIZER)
// 0 when the GIF is refused with a reason within 2 GiB of address space.
int RefusedInTwoGiB(const std::vector<uint8_t>& gif) {
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 1ull << 31;
  setrlimit(RLIMIT_AS, &limit);
  std::vector<RgbaPicture> got;
  std::string error;
  return !ReadGifFrames(gif, &got, &error) && !error.empty() ? 0 : 1;
}

TEST(GifFramesDeathTest, AFrameLargerThanItsCanvasIsNotHeldWhole) {
  std::vector<uint8_t> gif = MakeGif(4, {{0, 4, DISPOSE_DO_NOT, -1, {}, {1, 2, 3, 1}}});
  size_t at = 13 + 12;  // the screen and its four colours
  while (at < gif.size() && gif[at] != 0x2C) ++at;
  ASSERT_LT(at + 9, gif.size());
  for (size_t k : {at + 5, at + 6, at + 7, at + 8}) gif[k] = 0xFF;  // width and height 65535
  EXPECT_EXIT(std::exit(RefusedInTwoGiB(gif)), ::testing::ExitedWithCode(0), "");
}
#endif
#endif

#if defined(VEV_HAVE_JPEG)
std::vector<uint8_t> MakeJpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    row[3 * x] = r;
    row[3 * x + 1] = g;
    row[3 * x + 2] = b;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// JPEG is lossy, hence the margin of 4. It stores no alpha, so the reader has to fill in 255 and
// leave HasAlpha false.
TEST(Jpeg, ReadsAndRefusesDamage) {
  std::vector<uint8_t> jpeg = MakeJpeg(16, 8, 200, 40, 40);
  RgbaPicture p;
  std::string error;
  ASSERT_TRUE(ReadJpeg(jpeg, &p, &error)) << error;
  EXPECT_EQ(p.Width, 16);
  EXPECT_EQ(p.Height, 8);
  EXPECT_FALSE(p.HasAlpha);
  EXPECT_NEAR(p.Pixels[0], 200, 4);
  EXPECT_NEAR(p.Pixels[1], 40, 4);
  EXPECT_EQ(p.Pixels[3], 255);

  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size()) / 2);
  std::string path = TempPath("cut.jpg");
  WriteBytes(path, cut);
  std::vector<RgbaPicture> frames;
  EXPECT_FALSE(ReadPictureFile(path, &frames, &error));
  // rfind from position 0 tests for a prefix: the message must begin with the path and a colon.
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  std::remove(path.c_str());

  // A frame header claiming 40000 x 8.
  std::vector<uint8_t> huge = jpeg;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, then
    // the height at i + 5 and the width at i + 7, both high byte first, so 9C 40 reads as 40000.
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 7] = 0x9C;
      huge[i + 8] = 0x40;
      break;
    }
  }
  EXPECT_FALSE(ReadJpeg(huge, &p, &error));
  EXPECT_EQ(error, "picture too large");
}
#endif

// The picture is one solid colour, so any pixel that differs from it must belong to a bar.
TEST(Backdrop, LetterboxKeepsTheShapeBetweenBlackBarsAndScaleFills) {
  RgbaPicture p;
  p.Width = 4;
  p.Height = 2;
  p.Pixels.assign(4 * 2 * 4, 0);
  for (int i = 0; i < 8; ++i) {
    p.Pixels[4 * i] = 10;
    p.Pixels[4 * i + 1] = 200;
    p.Pixels[4 * i + 2] = 30;
    p.Pixels[4 * i + 3] = 255;
  }
  std::vector<uint8_t> bmp;
  std::string error;
  // The scale is the smaller of 640 / 4 = 160 and 480 / 2 = 240, so the full width is used and the
  // height becomes 320.
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Letterbox, 640, 480, &bmp, &error));
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 640);
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 480);
  // 2:1 in 4:3: 640 x 320, bars of 80 rows above and below.
  EXPECT_EQ(BmpPixel(bmp, 320, 79), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(BmpPixel(bmp, 320, 80), (std::vector<int>{10, 200, 30}));
  // The picture fills rows 80 to 399; the checks at 79 and 400 pin both edges to the exact row.
  EXPECT_EQ(BmpPixel(bmp, 0, 399), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(BmpPixel(bmp, 0, 400), (std::vector<int>{0, 0, 0}));
  // Scale stretches each direction by itself, so both far corners carry the picture although 2:1
  // does not match 4:3.
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Scale, 800, 600, &bmp, &error));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(BmpPixel(bmp, 799, 599), (std::vector<int>{10, 200, 30}));
  // Keep ignores the size asked for: the width stays 4, not 800.
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Keep, 800, 600, &bmp, &error));
  EXPECT_EQ(bmp[18], 4);
}

// A BMP of the given depth: colours (red, green, blue) a pixel for 24 bits, else palette
// indices into table (red, green, blue entries; used is its biClrUsed, 0 for the table's size).
std::vector<uint8_t> MakeBmp(int bits, int w, int h, bool topDown, const std::vector<int>& pixels,
                             const std::vector<int>& table = {}, uint32_t used = 0) {
  // Rows are rounded up to whole 32-bit units. For 5 pixels that makes 4 bytes at 1 or 4 bits, 8
  // at 8 bits and 16 at 24 bits.
  const size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  const size_t colours = bits <= 8 ? table.size() / 3 : 0;
  // The offset follows the colours really stored, at 4 bytes each; used changes only the count in
  // the header. Four colours put the pixels at 70.
  const size_t offset = 54 + colours * 4;
  // Starting from zeros supplies the row padding, the unused fourth byte of each colour and a
  // compression field that says uncompressed.
  std::vector<uint8_t> b(offset + stride * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, uint32_t(offset));
  put32(14, 40);
  put32(18, uint32_t(w));
  // A negative height marks the rows as stored top first.
  put32(22, uint32_t(topDown ? -h : h));
  b[26] = 1;
  b[28] = uint8_t(bits);
  put32(46, used ? used : uint32_t(colours));
  for (size_t i = 0; i < colours; ++i) {
    b[54 + 4 * i] = uint8_t(table[3 * i + 2]);
    b[54 + 4 * i + 1] = uint8_t(table[3 * i + 1]);
    b[54 + 4 * i + 2] = uint8_t(table[3 * i]);
  }
  for (int y = 0; y < h; ++y) {
    // Input rows run from the top, so a bottom-up picture puts row 0 last.
    uint8_t* row = &b[offset + size_t(topDown ? y : h - 1 - y) * stride];
    for (int x = 0; x < w; ++x) {
      if (bits == 24) {
        const int* c = &pixels[3 * (size_t(y) * w + x)];
        row[3 * x] = uint8_t(c[2]);
        row[3 * x + 1] = uint8_t(c[1]);
        row[3 * x + 2] = uint8_t(c[0]);
      } else {
        const int bit = x * bits;
        // Pixels fill a byte from its high bits down. At 4 bits, x = 0 shifts by 4 and x = 1 by 0;
        // at 1 bit, x = 0 shifts by 7. OR is enough because the bytes start at zero.
        row[bit / 8] |= uint8_t(pixels[size_t(y) * w + x] << (8 - bits - bit % 8));
      }
    }
  }
  return b;
}

// The backdrop a one-backdrop manifest builds, as stored in the movie.
std::vector<uint8_t> BuiltBackdrop(const std::string& file, const std::string& fit, std::string* error) {
  Json j = Json::parse(R"({"format": "project", "backdrop_name": "b.bmp", "actors": []})");
  j["backdrop"] = Json{{"file", file}, {"fit", fit}, {"size", "640x480"}};
  Manifest m;
  std::vector<uint8_t> bytes;
  StoredProject p;
  // A refusal gives an empty result and the manifest's message, so callers test for empty to tell
  // failure.
  if (!BuildFromManifest(j, &m, false, &bytes)) {
    *error = m.Error;
    return {};
  }
  // The movie is parsed back, so callers see what was stored. EXPECT is used because ASSERT cannot
  // leave a function that returns a value.
  EXPECT_TRUE(ParseProject(bytes, &p, error)) << *error;
  return p.Backdrop.Picture.Bytes;
}

TEST(Backdrop, BmpOfEveryDepthFitsAsThePictureItShows) {
  // 5 x 3: an odd width pads every row; the colours differ by row and column.
  const int w = 5, h = 3;
  const std::vector<int> table = {0, 0, 0, 255, 255, 255, 200, 10, 30, 5, 90, 250};
  std::vector<int> rgb, indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = (x + 2 * y) % 4;
      indices.push_back(i);
      rgb.insert(rgb.end(), {table[3 * i], table[3 * i + 1], table[3 * i + 2]});
    }
  std::vector<int> twoColours;
  for (int i : indices) twoColours.push_back(i % 2);
  // 4 bits with a table of 3: index 3 lies past it and shows black.
  std::vector<int> shortRgb = rgb;
  for (size_t k = 0; k < indices.size(); ++k)
    if (indices[k] == 3) shortRgb[3 * k] = shortRgb[3 * k + 1] = shortRgb[3 * k + 2] = 0;
  std::vector<int> monoRgb;
  for (int i : twoColours) monoRgb.insert(monoRgb.end(), {table[3 * i], table[3 * i + 1], table[3 * i + 2]});
  struct Case {
    const char* name;
    std::vector<uint8_t> bmp;
    std::vector<int> shows;
  };
  const std::vector<int> table2(table.begin(), table.begin() + 6), table3(table.begin(), table.begin() + 9);
  const Case cases[] = {
      {"24 bits bottom-up", MakeBmp(24, w, h, false, rgb), rgb},
      {"24 bits top-down", MakeBmp(24, w, h, true, rgb), rgb},
      {"8 bits", MakeBmp(8, w, h, false, indices, table), rgb},
      {"4 bits, short table", MakeBmp(4, w, h, true, indices, table3, 3), shortRgb},
      {"1 bit", MakeBmp(1, w, h, false, twoColours, table2), monoRgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaPicture read;
    std::string error;
    ASSERT_TRUE(ReadBmpPicture(c.bmp, &read, &error)) << error;
    RgbaPicture expected;
    expected.Width = w;
    expected.Height = h;
    for (size_t k = 0; k < c.shows.size(); k += 3)
      expected.Pixels.insert(expected.Pixels.end(),
                             {uint8_t(c.shows[k]), uint8_t(c.shows[k + 1]), uint8_t(c.shows[k + 2]), 255});
    EXPECT_EQ(read.Pixels, expected.Pixels);
    const std::string path = TempPath("backdrop.bmp");
    WriteBytes(path, c.bmp);
    for (BackdropFit fit : {BackdropFit::Scale, BackdropFit::Letterbox}) {
      std::vector<uint8_t> want;
      ASSERT_TRUE(BackdropToBmp(expected, fit, 640, 480, &want, &error));
      EXPECT_EQ(BuiltBackdrop(path, fit == BackdropFit::Scale ? "scale" : "letterbox", &error), want) << error;
    }
    // Kept, the file goes in byte for byte.
    EXPECT_EQ(BuiltBackdrop(path, "keep", &error), c.bmp) << error;
    std::remove(path.c_str());
  }
#if defined(VEV_HAVE_PNG)
  // The same pixels as a PNG fit to the same bytes.
  std::vector<uint8_t> rgba;
  for (size_t k = 0; k < rgb.size(); k += 3)
    rgba.insert(rgba.end(), {uint8_t(rgb[k]), uint8_t(rgb[k + 1]), uint8_t(rgb[k + 2]), 255});
  const std::string png = TempPath("backdrop.png"), bmp = TempPath("backdrop8.bmp");
  WriteBytes(png, RgbaPng(w, h, rgba));
  WriteBytes(bmp, MakeBmp(8, w, h, false, indices, table));
  std::string error;
  const std::vector<uint8_t> fromPng = BuiltBackdrop(png, "letterbox", &error);
  EXPECT_FALSE(fromPng.empty()) << error;
  EXPECT_EQ(BuiltBackdrop(bmp, "letterbox", &error), fromPng) << error;
  std::remove(png.c_str());
  std::remove(bmp.c_str());
#endif
}

TEST(Backdrop, DamagedBmpToFitIsRefusedWithItsName) {
  std::vector<int> rgb(3 * 64 * 64, 128);
  const std::vector<uint8_t> good = MakeBmp(24, 64, 64, false, rgb);
  std::vector<uint8_t> cut(good.begin(), good.begin() + 54 + 64 * 3 * 10);  // most rows missing
  std::vector<uint8_t> compressed = good;
  compressed[30] = 1;
  std::vector<uint8_t> tableCut = MakeBmp(8, 4, 4, false, std::vector<int>(16, 0), {1, 2, 3});
  tableCut[46] = 200;  // 200 colours said, one stored
  tableCut.resize(60);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {{"rows missing", cut, "picture cut short"},
               {"compressed", compressed, "compressed picture"},
               {"colour table cut", tableCut, "colour table cut short"},
               {"headers only", std::vector<uint8_t>(good.begin(), good.begin() + 20), "picture headers cut short"}};
  const std::string path = TempPath("damaged.bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    std::string error;
    EXPECT_TRUE(BuiltBackdrop(path, "scale", &error).empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  // A few missing bytes are made up with black, as the player does.
  std::vector<uint8_t> nearlyWhole(good.begin(), good.end() - 6);
  RgbaPicture read;
  std::string error;
  ASSERT_TRUE(ReadBmpPicture(nearlyWhole, &read, &error)) << error;
  EXPECT_EQ(read.Pixels[size_t(4) * 63], 0);  // the top row's last pixels are gone
  EXPECT_EQ(read.Pixels[size_t(4) * 64 * 63], 128);
  std::remove(path.c_str());
}

// Each refused case damages one file and leaves the other good, so the name in the message must be
// that of the damaged one.
TEST(Manifest, PicturesThePlayerWouldRefuseAreRefusedWhenBuilt) {
  std::vector<int> rgb(3 * 64 * 64, 90);
  const std::vector<uint8_t> good = MakeBmp(24, 64, 64, false, rgb);
  // Leaves 146 of the 12288 pixel bytes, far too few to be made up; the other cut lacks only 100.
  const std::vector<uint8_t> headersOnly(good.begin(), good.begin() + 200);
  const std::vector<uint8_t> fewMissing(good.begin(), good.end() - 100);  // made up with zeros
  const std::string frame = TempPath("frame.bmp"), backdrop = TempPath("kept.bmp");
  struct Case {
    const char* name;
    const std::vector<uint8_t>& frameBytes;
    const std::vector<uint8_t>& backdropBytes;
    const std::string* named;  // the file the refusal names, none when it builds
  } cases[] = {{"frame rows missing", headersOnly, good, &frame},
               {"kept backdrop rows missing", good, headersOnly, &backdrop},
               {"a few bytes missing", fewMissing, fewMissing, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(frame, c.frameBytes);
    WriteBytes(backdrop, c.backdropBytes);
    Json j = Json::parse(R"({"format": "project", "backdrop_name": "b.bmp"})");
    j["backdrop"] = Json{{"file", backdrop}};
    j["actors"] = Json::array({Json{{"name", "a"}, {"frames", Json::array({frame})}}});
    Manifest m;
    std::vector<uint8_t> bytes;
    const bool built = BuildFromManifest(j, &m, false, &bytes);
    // A case that names no file is expected to build, the others to fail.
    EXPECT_EQ(built, c.named == nullptr) << m.Error;
    if (c.named) {
      EXPECT_NE(m.Error.find(*c.named), std::string::npos) << m.Error;
      EXPECT_NE(m.Error.find("picture cut short"), std::string::npos) << m.Error;
    }
  }
  std::remove(frame.c_str());
  std::remove(backdrop.c_str());
}

TEST(Manifest, OnlyEditionsAndVersionsThePlayerReadsAreBuilt) {
  // The player refuses a project of a later edition and an actor of a later version: vev make
  // must not report success for either. -1 is how vev unpack writes a stored 0xFFFF.
  struct Case {
    const char* text;
    bool builds;
  } cases[] = {{"0", true},  {"1", true},      {"-1", true},     {"65535", true},
               {"2", false}, {"32767", false}, {"65536", false}, {"\"0x10002\"", false}};
  for (const Case& c : cases) {
    for (const char* shape :
         {R"({"edition": %s, "actors": []})", R"({"format": "actor", "version": %s, "frames": []})"}) {
      char text[200];
      std::snprintf(text, sizeof text, shape, c.text);
      Json j = Json::parse(text);
      Manifest m;
      std::vector<uint8_t> bytes;
      ASSERT_EQ(BuildFromManifest(j, &m, false, &bytes), c.builds) << text << ": " << m.Error;
      std::string error;
      StoredProject p;
      StoredActor a;
      if (c.builds)
        EXPECT_TRUE(j.contains("edition") ? ParseProject(bytes, &p, &error) : ParseActor(bytes, &a, &error))
            << text << ": " << error;
      else
        EXPECT_NE(m.Error.find("not read by the player"), std::string::npos) << m.Error;
    }
  }
}

TEST(Manifest, TracksOtherThanWavOrMidiAreRefusedByName) {
  std::string ogg = TempPath("music.ogg");
  WriteBytes(ogg, {'O', 'g', 'g', 'S', 0, 2, 0, 0});
  Json j = Json::parse(R"({"format": "project", "sound_names": ["music.ogg"],
                           "tracks": [{"file": ")" +
                       ogg + R"("}, null, null, null], "actors": []})");
  Manifest m;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(BuildFromManifest(j, &m, false, &bytes));
  EXPECT_NE(m.Error.find(ogg), std::string::npos) << m.Error;
  EXPECT_NE(m.Error.find("WAV"), std::string::npos);
  EXPECT_NE(m.Error.find("MIDI"), std::string::npos);
  std::remove(ogg.c_str());
}

}  // namespace
