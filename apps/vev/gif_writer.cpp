/*
 * Turns RGB frames into a looping GIF with one global palette, so no frame carries a colour map of
 * its own. Open must succeed before Add does any work; Add maps the pixels through Index into
 * line_ and hands giflib one row at a time. Close ends the stream and commits the partial file,
 * while Drop ends it and discards the file. Without VEV_HAVE_GIF the same methods are stubs that
 * return 0 or do nothing, so callers need no conditional code.
 */
#include "apps/vev/gif_writer.h"

#include <cerrno>

#include "imaging/palette.h"

#if defined(VEV_HAVE_GIF)
#include <gif_lib.h>
#include <unistd.h>

int GifWriter::Available() { return 1; }

int GifWriter::Open(const std::string& path, int width, int height) {
  if (!LoadOmnipalette()) return 0;
  int error = 0;
  // Written beside and renamed at the end, with the user's umask (giflib's own file opening
  // makes the file 0600).
  if (!PartialFileOpen(&out_, path.c_str())) return 0;
  // giflib closes the descriptor it is given, so it gets a duplicate and out_ keeps its own.
  const int fd = PartialFileDuplicate(&out_);
  file_ = fd >= 0 ? EGifOpenFileHandle(fd, &error) : nullptr;
  if (!file_) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    PartialFileDrop(&out_);
    errno = saved;
    return 0;
  }
  GifColorType colours[256];
  // Omnipalette holds four bytes per entry, blue first, while giflib wants red, green, blue: entry
  // 2 takes red from byte 10, green from byte 9 and blue from byte 8.
  for (int i = 0; i < 256; ++i) {
    colours[i].Red = Omnipalette[4 * i + 2];
    colours[i].Green = Omnipalette[4 * i + 1];
    colours[i].Blue = Omnipalette[4 * i + 0];
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(file_, true);
  if (!map || EGifPutScreenDesc(file_, width, height, 8, 0, map) == GIF_ERROR) {
    GifFreeMapObject(map);
    Drop();
    return 0;
  }
  GifFreeMapObject(map);
  // Loop for ever.
  const uint8_t netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block 1 with a 16-bit count, low byte first; a count of 0 means no end.
  const uint8_t loop[] = {1, 0, 0};
  EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(file_, sizeof netscape, netscape);
  EGifPutExtensionBlock(file_, sizeof loop, loop);
  EGifPutExtensionTrailer(file_);
  width_ = width;
  height_ = height;
  line_.resize(static_cast<size_t>(width));
  cache_.assign(32768, -1);
  return 1;
}

int GifWriter::Add(const uint8_t* rgb) {
  if (!file_) return 0;
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = 4;  // hundredths of a second
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  if (EGifPutImageDesc(file_, 0, 0, width_, height_, false, nullptr) == GIF_ERROR) return 0;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* p = rgb + static_cast<size_t>(y) * width_ * 3;
    for (int x = 0; x < width_; ++x) line_[static_cast<size_t>(x)] = Index(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
    if (EGifPutLine(file_, reinterpret_cast<GifPixelType*>(line_.data()), width_) == GIF_ERROR) return 0;
  }
  ++frames_;
  return 1;
}

int GifWriter::Close() {
  if (!file_) return 0;
  int error = 0;
  // Cleared so that an earlier failure's errno is not reported for this one; if giflib fails
  // without setting it, EIO stands in.
  errno = 0;
  const int closed = EGifCloseFile(file_, &error) == GIF_OK;
  const int saved = errno ? errno : EIO;
  file_ = nullptr;
  if (!closed) {
    PartialFileDrop(&out_);
    errno = saved;
    return 0;
  }
  return PartialFileCommit(&out_);
}

void GifWriter::Drop() {
  if (file_) {
    int error = 0;
    EGifCloseFile(file_, &error);
    file_ = nullptr;
  }
  PartialFileDrop(&out_);
}
#else
int GifWriter::Available() { return 0; }
int GifWriter::Open(const std::string&, int, int) { return 0; }
int GifWriter::Add(const uint8_t*) { return 0; }
int GifWriter::Close() { return 0; }
void GifWriter::Drop() {}
#endif

// The palette entry of a colour: exact where the palette has it (8-bit screens show only
// palette colours), else the nearest; remembered per 15-bit cell.
uint8_t GifWriter::Index(int r, int g, int b) {
  // Five bits per channel: (16, 128, 8) gives 2 << 10 | 16 << 5 | 1 = 2561.
  const int cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
  int32_t c = cache_[static_cast<size_t>(cell)];
  const int32_t colour = r << 16 | g << 8 | b;
  // 512 colours share a cell, so the full colour is compared before the stored entry is used.
  if (c >= 0 && (c >> 8) == colour) return static_cast<uint8_t>(c & 0xFF);
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = r - Omnipalette[4 * i + 2], dg = g - Omnipalette[4 * i + 1], db = b - Omnipalette[4 * i];
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  cache_[static_cast<size_t>(cell)] = colour << 8 | best;
  return static_cast<uint8_t>(best);
}
