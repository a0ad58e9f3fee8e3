// Picture import for vev make and vev new: PNG alpha and the key, GIF frames as a viewer shows
// them, JPEG, backdrop fitting, and the refusals, on pictures made here with the libraries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/vev/manifest.h"
#include "apps/vev/pictures.h"
#include "apps/vev/vev_tool.h"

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

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vev_pictures_test_" + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The pixel (x, y from the top) of a 24-bit bottom-up BMP, as red, green, blue.
std::vector<int> BmpPixel(const std::vector<uint8_t>& bmp, int x, int y) {
  int w = bmp[18] | bmp[19] << 8, h = bmp[22] | bmp[23] << 8;
  size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
  const uint8_t* p = bmp.data() + 54 + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
  return {p[2], p[1], p[0]};
}

#if defined(VEV_HAVE_PNG)
std::vector<uint8_t> RgbaPng(int w, int h, const std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(PngFrame, AlphaBelowTheThresholdIsTheKeyAndOpaqueWhitesAreNudged) {
  // alpha 0, 127 (just under half), 128 (just over), then opaque white, near white and red.
  std::vector<uint8_t> rgba = {10, 20, 30, 0,   10, 20, 30, 127, 10, 20, 30, 128,
                               255, 255, 255, 255, 250, 249, 252, 255, 200, 0, 0, 255};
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
      {{255, 255, 255}, 0, {247, 255, 255}, {247, 255, 255}},  // drawn already
      {{255, 255, 255}, 12, {250, 250, 250}, {250, 250, 242}},  // the tolerance box reaches 243
      {{0, 255, 0}, 10, {5, 250, 3}, {11, 250, 3}},            // a green key: red leaves the box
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
    ColorMapObject* local = f.local.empty() ? nullptr : GifMakeMapObject(static_cast<int>(f.local.size()), f.local.data());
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
    return p[3] == 0 ? std::string("-") : std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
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
  std::vector<uint8_t> huge = gif;
  huge[6] = 0x40;  // 40000 wide
  huge[7] = 0x9C;
  EXPECT_FALSE(ReadGifFrames(huge, &got, &error));
  EXPECT_EQ(error, "picture too large");
}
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
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  std::remove(path.c_str());

  // A frame header claiming 40000 x 8.
  std::vector<uint8_t> huge = jpeg;
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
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
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Letterbox, 640, 480, &bmp, &error));
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 640);
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 480);
  // 2:1 in 4:3: 640 x 320, bars of 80 rows above and below.
  EXPECT_EQ(BmpPixel(bmp, 320, 79), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(BmpPixel(bmp, 320, 80), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(BmpPixel(bmp, 0, 399), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(BmpPixel(bmp, 0, 400), (std::vector<int>{0, 0, 0}));
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Scale, 800, 600, &bmp, &error));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), (std::vector<int>{10, 200, 30}));
  EXPECT_EQ(BmpPixel(bmp, 799, 599), (std::vector<int>{10, 200, 30}));
  ASSERT_TRUE(BackdropToBmp(p, BackdropFit::Keep, 800, 600, &bmp, &error));
  EXPECT_EQ(bmp[18], 4);
}

TEST(Manifest, TracksOtherThanWavOrMidiAreRefusedByName) {
  std::string ogg = TempPath("music.ogg");
  WriteBytes(ogg, {'O', 'g', 'g', 'S', 0, 2, 0, 0});
  Json j = Json::parse(R"({"format": "project", "sound_names": ["music.ogg"],
                           "tracks": [{"file": ")" + ogg + R"("}, null, null, null], "actors": []})");
  Manifest m;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(BuildFromManifest(j, &m, false, &bytes));
  EXPECT_NE(m.Error.find(ogg), std::string::npos) << m.Error;
  EXPECT_NE(m.Error.find("WAV"), std::string::npos);
  EXPECT_NE(m.Error.find("MIDI"), std::string::npos);
  std::remove(ogg.c_str());
}

}  // namespace
