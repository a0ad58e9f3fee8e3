/*
 * Turns pictures into the 24-bit BMP bytes of actor frames and backdrops. ReadPictureFile sniffs
 * the contents and passes them to the PNG, JPEG or GIF reader, which yields top-down RGBA.
 * FrameToBmp then folds transparency into the key colour, with IsKeyColour and NudgeOffKey
 * settling which colours would vanish, while BackdropToBmp flattens over black and fits the mode;
 * both end in RgbToBmp. BMP input has its own path through CheckBmpFile and ReadBmpPicture. The
 * functions share no changing state.
 */
#include "apps/vev/pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/vev/png.h"
#include "apps/vev/vev_tool.h"
#include "imaging/bmp.h"
#include "imaging/image.h"
#include "project/movie_format.h"

#if defined(VEV_HAVE_GIF)
#include <gif_lib.h>
#endif
#if defined(VEV_HAVE_JPEG)
#include <jpeglib.h>
#endif

namespace {

#if defined(VEV_HAVE_GIF) || defined(VEV_HAVE_JPEG)
// The same bounds the PNG reader and Image::Create apply.
int SizeAllowed(uint64_t width, uint64_t height) {
  // The sides are tested first, so the product is worked out only for bounded sides and cannot
  // wrap in 64 bits. The limit counts three bytes a pixel although the readers store four.
  return width > 0 && height > 0 && width <= uint64_t(ImageMaxSide) && height <= uint64_t(ImageMaxSide) &&
         width * height * 3 <= ImageMaxPixelBytes;
}
#endif

// All the frames of one GIF together hold no more RGBA than the largest picture may: each frame
// is a whole canvas, so a few bytes a frame would otherwise make an actor of a gigabyte.
constexpr uint64_t GifFramesMaxBytes = ImageMaxPixelBytes;

}  // namespace

std::string SniffPicture(const std::vector<uint8_t>& bytes) {
  if (LooksLikePng(bytes)) return "png";
  if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0))
    return "gif";
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return "jpeg";
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "bmp";
  return "";
}

// Goes by the name alone, whereas ReadPictureFile goes by the contents: a GIF named .png still
// reads as a GIF.
int IsImportedPictureName(const std::string& path) {
  std::string ext = LowerExtension(path);
  return ext == ".png" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg";
}

// ---------------------------------------------------------------- JPEG
#if defined(VEV_HAVE_JPEG)
namespace {
struct JpegError {
  // Has to stay the first member: libjpeg holds its address, and JpegFail casts that address back
  // to the whole JpegError.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect its error handler to return, so this jumps back into ReadJpeg. The text
// is formatted first, while the decoder's state still exists.
[[noreturn]] void JpegFail(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->Message);
  std::longjmp(e->Jump, 1);
}

// A warning is damaged data (a cut file, a bad Huffman code): refused like an error.
void JpegMessage(j_common_ptr info, int level) {
  // Negative levels are warnings; the rest are trace messages, which are dropped.
  if (level < 0) JpegFail(info);
}
}  // namespace

int JpegAvailable() { return 1; }

int ReadJpeg(const std::vector<uint8_t>& bytes, RgbaPicture* out, std::string* error) {
  // Nothing with a destructor is made between setjmp and the last libjpeg call: the rows are
  // read straight into out->Pixels, which exists already.
  jpeg_decompress_struct info;
  JpegError failure;
  // Zeroed so that jpeg_destroy_decompress finds nothing to release if jpeg_create_decompress
  // itself fails and jumps.
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&failure.Manager);
  // The overrides come after jpeg_std_error, which fills in the whole manager, and before
  // jpeg_create_decompress, which can already report an error.
  failure.Manager.error_exit = JpegFail;
  failure.Manager.emit_message = JpegMessage;
  failure.Message[0] = 0;
  // Gives 0 on the first pass and 1 when JpegFail jumps here from a libjpeg call below. The
  // message lives in failure, not in the decoder, so it outlasts the destroy. out->Pixels may be
  // partly filled by then, but Width and Height are untouched.
  if (setjmp(failure.Jump)) {
    jpeg_destroy_decompress(&info);
    error->assign(failure.Message);
    return 0;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!SizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    error->assign("picture too large");
    return 0;
  }
  // Has to sit between reading the header, which picks a default, and starting the decoder, which
  // acts on it. A layout libjpeg cannot turn into RGB, such as CMYK, ends in JpegFail.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  if (info.output_components != 3 || !SizeAllowed(w, h)) {
    jpeg_destroy_decompress(&info);
    error->assign("unsupported JPEG colour layout");
    return 0;
  }
  out->Pixels.resize(static_cast<size_t>(w) * h * 4);
  while (info.output_scanline < info.output_height) {
    uint8_t* row = out->Pixels.data() + static_cast<size_t>(info.output_scanline) * w * 4;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    // RGB at the row's start spreads out to RGBA from the right, so nothing is overwritten early.
    for (int x = w - 1; x >= 0; --x) {
      // For x = 1 the source is bytes 3 to 5 and the target 4 to 7; writing 7, 6, 5, 4 in that
      // order reads each source byte before it is replaced.
      row[4 * x + 3] = 255;
      row[4 * x + 2] = row[3 * x + 2];
      row[4 * x + 1] = row[3 * x + 1];
      row[4 * x + 0] = row[3 * x + 0];
    }
  }
  // Can still fail and jump, so the size and alpha flag are set only after it.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out->Width = w;
  out->Height = h;
  out->HasAlpha = false;
  return 1;
}
#else
int JpegAvailable() { return 0; }

int ReadJpeg(const std::vector<uint8_t>&, RgbaPicture*, std::string* error) {
  *error = "JPEG pictures are not supported in this build; use PNG or BMP";
  return 0;
}
#endif

// ---------------------------------------------------------------- GIF
#if defined(VEV_HAVE_GIF)
namespace {
struct GifInput {
  const std::vector<uint8_t>* Bytes;
  // Offset of the next unread byte. GifRead keeps it at or below the size, so the subtraction
  // there cannot wrap.
  size_t At = 0;
};

// Near the end this hands over what is left, and a count below the one asked for tells giflib that
// the data ran out. For 100 bytes with At = 90, a request for 20 returns 10.
int GifRead(GifFileType* gif, GifByteType* to, int size) {
  GifInput* in = static_cast<GifInput*>(gif->UserData);
  size_t left = in->Bytes->size() - in->At;
  size_t n = size < 0 ? 0 : static_cast<size_t>(size);
  if (n > left) n = left;
  // An empty file has no bytes to point at: nothing is copied from nowhere.
  if (n) std::memcpy(to, in->Bytes->data() + in->At, n);
  in->At += n;
  return static_cast<int>(n);
}

// Without a handle, as when DGifOpen fails, the code comes from fallback. GifErrorString gives
// null for codes it does not know, hence the default text.
std::string GifProblem(GifFileType* gif, int fallback) {
  int code = gif ? gif->Error : fallback;
  const char* text = GifErrorString(code);
  return text ? text : "damaged GIF";
}

// Reads the rows of the current image (interlaced ones in their four passes) and draws each over
// the canvas as it comes. A frame may say it is far larger than the canvas (65535 x 65535 in a
// few bytes): only one of its rows is ever held.
int DrawGifRows(GifFileType* gif, const ColorMapObject* map, int transparent, int W, int H,
                std::vector<uint8_t>* canvas) {
  const GifImageDesc& d = gif->Image;
  std::vector<GifPixelType> row(static_cast<size_t>(d.Width));
  // With a height of 10 the four passes bring rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = passes == 1 ? 0 : start[pass]; y < d.Height; y += passes == 1 ? 1 : step[pass]) {
      // Decoded before the bounds test because giflib delivers rows strictly in sequence; skipping
      // the call for a hidden row would shift the later ones.
      if (DGifGetLine(gif, row.data(), d.Width) != GIF_OK) return 0;
      const int cy = d.Top + y;
      if (cy < 0 || cy >= H) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x;
        if (cx < 0 || cx >= W) continue;
        const int index = row[static_cast<size_t>(x)];
        // A skipped pixel leaves the canvas as it was, which is how the earlier frame shows
        // through. NO_TRANSPARENT_COLOR is negative and matches no index, and the ColorCount test
        // keeps the lookup inside the table.
        if (index == transparent || index >= map->ColorCount) continue;
        uint8_t* p = canvas->data() + (static_cast<size_t>(cy) * W + cx) * 4;
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = 255;
      }
    }
  }
  return 1;
}
}  // namespace

int GifReadAvailable() { return 1; }

int ReadGifFrames(const std::vector<uint8_t>& bytes, std::vector<RgbaPicture>* frames, std::string* error) {
  frames->clear();
  GifInput input{&bytes, 0};
  int openError = 0;
  GifFileType* gif = DGifOpen(&input, GifRead, &openError);
  if (!gif) {
    *error = GifProblem(nullptr, openError);
    return 0;
  }
  // Failures while the GIF is open go through here, so the handle is closed and no partial list of
  // frames is left. The reason is built before the call, since GifProblem reads the handle.
  auto fail = [&](const std::string& why) {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
    frames->clear();
    *error = why;
    return 0;
  };
  const int W = gif->SWidth, H = gif->SHeight;
  if (!SizeAllowed(static_cast<uint64_t>(W < 0 ? 0 : W), static_cast<uint64_t>(H < 0 ? 0 : H)))
    return fail(W <= 0 || H <= 0 ? "GIF without a size" : "picture too large");
  const size_t canvasBytes = static_cast<size_t>(W) * H * 4;
  std::vector<uint8_t> canvas(canvasBytes, 0), saved;
  int transparent = NO_TRANSPARENT_COLOR, disposal = DISPOSAL_UNSPECIFIED;
  uint64_t total = 0;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) != GIF_OK) return fail(GifProblem(gif, 0));
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return fail(GifProblem(gif, 0));
      // ext[0] is the length of the block and its data follows, hence ext + 1 below.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
          transparent = gcb.TransparentColor;
          disposal = gcb.DisposalMode;
        }
      }
      // Reads out the remaining sub-blocks; otherwise the next DGifGetRecordType would take
      // leftover extension data for a record.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return fail(GifProblem(gif, 0));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return fail(GifProblem(gif, 0));
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return fail("GIF frame without a colour table");
    if (d.Width <= 0 || d.Height <= 0) return fail("GIF frame without a size");
    total += canvasBytes;
    // Tested before drawing, so the frame that would cross the limit is refused before its pixels
    // are stored. On a 100 x 100 canvas each frame adds 40000 bytes, however small its own
    // rectangle.
    if (total > GifFramesMaxBytes) return fail("too many frames for their size");
    // The copy has to be taken before the frame is drawn, as it is what the swap below puts back.
    if (disposal == DISPOSE_PREVIOUS) saved = canvas;
    if (!DrawGifRows(gif, map, transparent, W, H, &canvas)) return fail(GifProblem(gif, 0));
    RgbaPicture frame;
    frame.Width = W;
    frame.Height = H;
    frame.Pixels = canvas;
    frames->push_back(std::move(frame));
    if (disposal == DISPOSE_BACKGROUND) {
      // Clears just the frame's rectangle, clipped to the canvas, which the frame may overhang.
      for (int y = d.Top < 0 ? 0 : d.Top; y < d.Top + d.Height && y < H; ++y)
        for (int x = d.Left < 0 ? 0 : d.Left; x < d.Left + d.Width && x < W; ++x)
          std::memset(canvas.data() + (static_cast<size_t>(y) * W + x) * 4, 0, 4);
    } else if (disposal == DISPOSE_PREVIOUS) {
      canvas.swap(saved);
    }
    // A graphic control block belongs to the one image after it.
    transparent = NO_TRANSPARENT_COLOR;
    disposal = DISPOSAL_UNSPECIFIED;
  }
  int ignored = 0;
  DGifCloseFile(gif, &ignored);
  if (frames->empty()) {
    *error = "GIF without a frame";
    return 0;
  }
  // Transparency anywhere makes every frame keyed by it.
  bool alpha = false;
  // Canvas alpha is either 0 or 255, so a test for 0 is enough. Pixels that no frame has reached
  // count too, since the canvas started at zero.
  for (const RgbaPicture& f : *frames)
    for (size_t i = 3; i < f.Pixels.size() && !alpha; i += 4) alpha = f.Pixels[i] == 0;
  for (RgbaPicture& f : *frames) f.HasAlpha = alpha;
  return 1;
}
#else
int GifReadAvailable() { return 0; }

int ReadGifFrames(const std::vector<uint8_t>&, std::vector<RgbaPicture>* frames, std::string* error) {
  frames->clear();
  *error = "GIF pictures are not supported in this build; use PNG or BMP";
  return 0;
}
#endif

// Decoding failures get the path put in front, while a failed read keeps ReadWholeFile's own text.
// A BMP is refused here; ReadBmpPicture takes those. On failure frames is left empty.
int ReadPictureFile(const std::string& path, std::vector<RgbaPicture>* frames, std::string* error) {
  frames->clear();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes, error)) return 0;
  std::string kind = SniffPicture(bytes);
  std::string why;
  if (kind == "gif") {
    if (!ReadGifFrames(bytes, frames, &why)) {
      *error = path + ": " + why;
      return 0;
    }
    return 1;
  }
  RgbaPicture picture;
  int ok = 0;
  if (kind == "png") {
    if (!PngAvailable()) {
      *error = path + ": PNG pictures are not supported in this build; use BMP";
      return 0;
    }
    ok = ReadPngRgba(bytes, &picture.Pixels, &picture.Width, &picture.Height, &picture.HasAlpha, &why);
  } else if (kind == "jpeg") {
    ok = ReadJpeg(bytes, &picture, &why);
  } else {
    why = "not a PNG, GIF or JPEG picture (damaged, or named for another format)";
  }
  if (!ok) {
    *error = path + ": " + why;
    return 0;
  }
  frames->push_back(std::move(picture));
  return 1;
}

// ---------------------------------------------------------------- the key
int IsKeyColour(const KeyRule& rule, uint8_t red, uint8_t green, uint8_t blue) {
  // Applies whatever Key and Tolerance say: 248, 250, 255 is key even when Key is black, and one
  // channel at 247 is enough to escape this test.
  if (red >= 248 && green >= 248 && blue >= 248) return 1;
  const int bgr[3] = {blue, green, red};
  for (int k = 0; k < 3; ++k) {
    // Signed 64-bit arithmetic keeps the range from wrapping: Key 5 with Tolerance 10 gives -5 to
    // 15, where unsigned would give a huge lower bound.
    const int64_t lo = int64_t(rule.Key[k]) - rule.Tolerance, hi = int64_t(rule.Key[k]) + rule.Tolerance;
    if (bgr[k] < lo || bgr[k] > hi) return 0;
  }
  return 1;
}

// Tries each channel alone in both directions and keeps the shortest move. Trial values are
// written through the caller's pointers and put back, so a return of 0 leaves the colour
// unchanged. That happens when the tolerance covers the full range of every channel, as 255 does.
int NudgeOffKey(const KeyRule& rule, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!IsKeyColour(rule, *red, *green, *blue)) return 1;
  // Blue first, green last on ties: the eye notices a change of green the most.
  uint8_t* channels[3] = {blue, red, green};
  int bestChannel = -1, bestValue = 0, bestDistance = 256;
  for (int c = 0; c < 3; ++c) {
    const int original = *channels[c];
    for (int dir = -1; dir <= 1; dir += 2) {
      // Only moves shorter than the best so far are tried, so a tie stays with the earlier
      // channel. White under the default rule gets blue 247, a move of 8; red and green would need
      // 8 too and lose.
      for (int v = original + dir; v >= 0 && v <= 255 && std::abs(v - original) < bestDistance; v += dir) {
        *channels[c] = static_cast<uint8_t>(v);
        if (!IsKeyColour(rule, *red, *green, *blue)) {
          bestChannel = c;
          bestValue = v;
          bestDistance = std::abs(v - original);
          break;
        }
      }
      *channels[c] = static_cast<uint8_t>(original);
    }
  }
  if (bestChannel < 0) return 0;
  *channels[bestChannel] = static_cast<uint8_t>(bestValue);
  return 1;
}

// ---------------------------------------------------------------- BMP files
std::vector<uint8_t> RgbToBmp(const uint8_t* rgb, int w, int h) {
  // A BMP stores its rows bottom-up, blue first, each padded to four bytes.
  const size_t stride = static_cast<size_t>(StrideFor(24, w));
  const size_t pixelBytes = stride * static_cast<size_t>(h);
  // The zero fill supplies the row padding and the header fields not set below. 54 is the 14-byte
  // file header plus the 40-byte info header. Three pixels by two make rows of 9 bytes padded to
  // 12, so 24 pixel bytes and a file of 78.
  std::vector<uint8_t> bmp(54 + pixelBytes, 0);
  uint8_t* b = bmp.data();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + pixelBytes));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, which the h - 1 - y below has to match.
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  put32(34, static_cast<uint32_t>(pixelBytes));
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rgb + static_cast<size_t>(y) * w * 3;
    uint8_t* dst = b + 54 + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return bmp;
}

int CheckBmpFile(StoredBmp* bmp, std::string* error) {
  if (!DescribeBmp(bmp, error)) return 0;
  const std::vector<uint8_t>& b = bmp->Bytes;
  const uint64_t pixelStart = uint64_t(b[10]) | uint64_t(b[11]) << 8 | uint64_t(b[12]) << 16 | uint64_t(b[13]) << 24;
  // A 24-bit picture has no table to check. With 256 colours the table ends at 54 + 1024 = 1078,
  // and a shorter file is refused.
  const uint32_t colours = bmp->BitCount <= 8 ? bmp->ColourCount : 0;
  if (54 + uint64_t(colours) * 4 > b.size()) {
    *error = "colour table cut short";
    return 0;
  }
  // The player makes up a few missing pixel bytes with zeros and refuses a picture missing more.
  const uint64_t stride = uint64_t(StrideFor(bmp->BitCount, bmp->Width));
  // An offset at or beyond the end counts as no pixel bytes, instead of a subtraction that wraps.
  const uint64_t have = pixelStart < b.size() ? b.size() - pixelStart : 0;
  if (stride * uint64_t(bmp->Height) > have + BmpMissingBytesTolerated(stride)) {
    *error = "picture cut short (" + std::to_string(have) + " of its " +
             std::to_string(stride * uint64_t(bmp->Height)) + " pixel bytes)";
    return 0;
  }
  return 1;
}

// CheckBmpFile runs first, which keeps the colour table lookups below inside the bytes. Refusals
// come before anything is written to out.
int ReadBmpPicture(const std::vector<uint8_t>& bytes, RgbaPicture* out, std::string* error) {
  StoredBmp described;
  described.Bytes = bytes;
  if (!CheckBmpFile(&described, error)) return 0;
  const int w = described.Width, h = described.Height, bits = described.BitCount;
  if (w <= 0 || h <= 0) {
    *error = "picture without a size";
    return 0;
  }
  // Pixels of any depth become four bytes here: the same bound as the other readers'.
  if (uint64_t(w) * uint64_t(h) * 3 > ImageMaxPixelBytes) {
    *error = "picture too large";
    return 0;
  }
  auto get32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  // A negative height field means top-down rows. The sign is taken from the header because h has
  // already been required to be positive.
  const bool topDown = static_cast<int32_t>(get32(22)) < 0;
  const uint64_t pixelStart = get32(10);
  const uint32_t colours = bits <= 8 ? described.ColourCount : 0;
  const uint64_t stride = uint64_t(StrideFor(bits, w));
  const uint64_t have = pixelStart < bytes.size() ? bytes.size() - pixelStart : 0;
  out->Width = w;
  out->Height = h;
  out->HasAlpha = false;
  out->Pixels.assign(size_t(w) * size_t(h) * 4, 255);
  // A missing byte reads as 0: black at 24 bits, but entry 0 of the colour table at lower depths.
  auto byteAt = [&](uint64_t at) -> uint8_t { return at < have ? bytes[size_t(pixelStart + at)] : 0; };
  for (int y = 0; y < h; ++y) {
    const uint64_t row = uint64_t(topDown ? y : h - 1 - y) * stride;
    uint8_t* dst = &out->Pixels[size_t(y) * size_t(w) * 4];
    for (int x = 0; x < w; ++x, dst += 4) {
      if (bits == 24) {
        const uint64_t at = row + uint64_t(x) * 3;
        dst[0] = byteAt(at + 2);
        dst[1] = byteAt(at + 1);
        dst[2] = byteAt(at);
        continue;
      }
      const uint64_t bit = uint64_t(x) * uint64_t(bits);
      // Pixels are packed from the high bits down. At 4 bits, x = 0 shifts by 8 - 4 - 0 = 4 and
      // takes the high half of the byte; x = 1 shifts by 8 - 4 - 4 = 0 and takes the low half.
      const unsigned index = (byteAt(row + bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      // An index past the table shows black, as a table of zeros would.
      const uint8_t* entry = index < colours ? &bytes[54 + size_t(index) * 4] : nullptr;
      dst[0] = entry ? entry[2] : 0;
      dst[1] = entry ? entry[1] : 0;
      dst[2] = entry ? entry[0] : 0;
    }
  }
  return 1;
}

// Both bmp and *nudged change only on success. The count is added to what *nudged holds, so one
// counter can run over many frames but needs a starting value; null is accepted.
int FrameToBmp(const RgbaPicture& picture, const KeyRule& rule, int thresholdPercent, std::vector<uint8_t>* bmp,
               long* nudged, std::string* error) {
  const size_t n = static_cast<size_t>(picture.Width) * picture.Height;
  std::vector<uint8_t> rgb(n * 3);
  long moved = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = picture.Pixels.data() + 4 * i;
    uint8_t r = p[0], g = p[1], b = p[2];
    if (picture.HasAlpha) {
      // Cross-multiplied to stay in whole numbers: at 50 percent the bound is 12750, so alpha 127
      // (12700) becomes the key and 128 (12800) keeps its colour, unblended.
      if (int(p[3]) * 100 < thresholdPercent * 255) {
        r = g = b = 255;
      } else if (IsKeyColour(rule, r, g, b)) {
        if (!NudgeOffKey(rule, &r, &g, &b)) {
          *error = "the key tolerance leaves no colour that shows";
          return 0;
        }
        ++moved;
      }
    }
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  }
  *bmp = RgbToBmp(rgb.data(), picture.Width, picture.Height);
  if (nudged) *nudged += moved;
  return 1;
}

// ---------------------------------------------------------------- backdrops
int ParseBackdropFit(const std::string& text, BackdropFit* fit) {
  if (text == "keep")
    *fit = BackdropFit::Keep;
  else if (text == "scale")
    *fit = BackdropFit::Scale;
  else if (text == "letterbox")
    *fit = BackdropFit::Letterbox;
  else
    return 0;
  return 1;
}

int ParseModeSize(const std::string& text, int* width, int* height) {
  static const int modes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 882}, {1280, 1024}, {1600, 1200}};
  for (const auto& m : modes) {
    // The whole text has to match, so "1024X768" or a trailing space is refused and the outputs
    // stay untouched.
    if (text == std::to_string(m[0]) + "x" + std::to_string(m[1])) {
      *width = m[0];
      *height = m[1];
      return 1;
    }
  }
  return 0;
}

namespace {
// Box-filtered resampling of RGB rows: every target pixel is the mean of the source pixels its
// area covers (at least the one under its centre), so that photos shrink without shimmer.
void Resample(const std::vector<uint8_t>& src, int sw, int sh, uint8_t* dst, int dw, int dh, int dstStride) {
  for (int y = 0; y < dh; ++y) {
    // Multiplying before dividing makes neighbouring spans meet without a gap: 5 source rows into
    // 2 give rows 0 to 1 and 2 to 4.
    int y0 = static_cast<int>(int64_t(y) * sh / dh), y1 = static_cast<int>(int64_t(y + 1) * sh / dh);
    // When enlarging, a span can come out empty; taking one row keeps count above zero. y0 is
    // below sh, so that row exists.
    if (y1 <= y0) y1 = y0 + 1;
    for (int x = 0; x < dw; ++x) {
      int x0 = static_cast<int>(int64_t(x) * sw / dw), x1 = static_cast<int>(int64_t(x + 1) * sw / dw);
      if (x1 <= x0) x1 = x0 + 1;
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int k = 0; k < 3; ++k) sum[k] += src[(static_cast<size_t>(sy) * sw + sx) * 3 + k];
      const uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
      for (int k = 0; k < 3; ++k)
        dst[static_cast<size_t>(y) * dstStride + 3 * x + k] = static_cast<uint8_t>((sum[k] + count / 2) / count);
    }
  }
}
}  // namespace

int BackdropToBmp(const RgbaPicture& picture, BackdropFit fit, int modeWidth, int modeHeight, std::vector<uint8_t>* bmp,
                  std::string* error) {
  const int sw = picture.Width, sh = picture.Height;
  if (sw <= 0 || sh <= 0) {
    *error = "picture without a size";
    return 0;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(sw) * sh * 3);
  for (size_t i = 0; i < static_cast<size_t>(sw) * sh; ++i) {
    const uint8_t* p = picture.Pixels.data() + 4 * i;
    // Weighted by alpha and rounded: 200 at alpha 128 gives 25727 / 255 = 100, and full alpha
    // leaves the colour unchanged.
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<uint8_t>((p[k] * p[3] + 127) / 255);
  }
  if (fit == BackdropFit::Keep) {
    *bmp = RgbToBmp(rgb.data(), sw, sh);
    return 1;
  }
  std::vector<uint8_t> out(static_cast<size_t>(modeWidth) * modeHeight * 3, 0);
  int dw = modeWidth, dh = modeHeight;
  if (fit == BackdropFit::Letterbox) {
    // Cross-multiplying compares the shapes exactly. For 1600 x 900 in 800 x 600, 960000 > 720000,
    // so the width is filled and dh = 720800 / 1600 = 450, with 75 black rows above and below.
    if (int64_t(sw) * modeHeight > int64_t(sh) * modeWidth) {
      dh = static_cast<int>((int64_t(sh) * modeWidth + sw / 2) / sw);
    } else {
      dw = static_cast<int>((int64_t(sw) * modeHeight + sh / 2) / sh);
    }
    // A very thin picture can round to nothing: 2000 x 1 in 640 x 480 gives 1640 / 2000 = 0.
    if (dw < 1) dw = 1;
    if (dh < 1) dh = 1;
  }
  const int ox = (modeWidth - dw) / 2, oy = (modeHeight - dh) / 2;
  // Writing starts at the window's corner and steps by the full mode width, so the zeros around it
  // remain as the black bars.
  Resample(rgb, sw, sh, out.data() + (static_cast<size_t>(oy) * modeWidth + ox) * 3, dw, dh, modeWidth * 3);
  *bmp = RgbToBmp(out.data(), modeWidth, modeHeight);
  return 1;
}
