// Scaling, turning and mirroring Images in place.
#include "imaging/transform.h"
#include "imaging/internal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/rect.h"
#include "imaging/palette.h"

namespace {

int64_t IntegerSqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int32_t* ColumnsOf(size_t count) { return ProcessScratch.ScaleColumns.Reserve(count); }

// Four spare bytes: turning reads whole words.
uint8_t* CanvasOf(size_t size) { return ProcessScratch.TurnCanvas.Reserve(size + 4); }

// The nearest-pixel scale of w x h source rows (srcStride apart) into newWidth x newHeight rows
// of out (dstStride apart); the padding of every row is zeroed.
void ScaleRows(const uint8_t* pixels, int32_t w, int32_t h, int32_t srcStride, int32_t B, uint8_t* out,
               int32_t newWidth, int32_t newHeight, int64_t dstStride, int32_t* columns, uint64_t size) {
  if (w <= 0 || h <= 0 || newWidth <= 0) {
    // An empty source leaves nothing to sample: the result is all zero.
    std::memset(out, 0, static_cast<size_t>(size));
    return;
  }
  // The column accumulator gives the same source column for every row: run it once.
  int32_t produced = 0;
  int64_t acc = 0;
  for (int32_t j = 0; j < w; ++j) {
    acc += newWidth;
    while (acc >= w) {
      acc -= w;
      columns[produced++] = j * B;
    }
  }
  const size_t rowBytes = static_cast<size_t>(newWidth) * B;
  int32_t row = 0;
  int64_t racc = 0;
  const uint8_t* lastRow = nullptr;
  for (int32_t k = 0; k < h; ++k) {
    racc += newHeight;
    const uint8_t* src = pixels + static_cast<size_t>(k) * srcStride;
    while (racc >= h) {
      racc -= h;
      uint8_t* dst = out + static_cast<size_t>(row) * dstStride;
      if (lastRow) {
        std::memcpy(dst, lastRow, rowBytes);  // same source row as the row before
      } else if (B == 1) {
        for (int32_t c = 0; c < newWidth; ++c) dst[c] = src[columns[c]];
      } else {
        // Four-byte moves where both the source pixel and the destination pixel have a
        // neighbour to their right: the spare byte is overwritten by the next pixel.
        const int32_t lastSourceByte = 3 * (w - 1);
        int32_t c = 0;
        for (; c + 1 < newWidth; ++c) {
          const uint8_t* p = src + columns[c];
          if (columns[c] < lastSourceByte) {
            std::memcpy(dst + 3 * c, p, 4);
          } else {
            dst[3 * c + 0] = p[0];
            dst[3 * c + 1] = p[1];
            dst[3 * c + 2] = p[2];
          }
        }
        const uint8_t* p = src + columns[c];
        dst[3 * c + 0] = p[0];
        dst[3 * c + 1] = p[1];
        dst[3 * c + 2] = p[2];
      }
      std::memset(dst + rowBytes, 0, static_cast<size_t>(dstStride) - rowBytes);
      lastRow = dst;
      ++row;
    }
    lastRow = nullptr;
  }
}

// Whether a scale to newWidth x newHeight changes the picture, and the size it gives.
bool ScaleChanges(const Image& p, int32_t newWidth, int32_t newHeight, int64_t* stride, uint64_t* size) {
  const int32_t depth = p.BitsPerPixel();
  if (depth != 8 && depth != 24) return false;
  if (newWidth < 0 || newHeight < 0 || newWidth > ImageMaxSide || newHeight > ImageMaxSide) return false;
  *stride = StrideFor(depth, newWidth);
  *size = static_cast<uint64_t>(*stride) * static_cast<uint64_t>(newHeight);
  return *size <= ImageMaxPixelBytes;
}

// The header changes of a scale.
void SetScaledSize(Image* p, int32_t newWidth, int32_t newHeight, uint64_t size) {
  const uint32_t n = static_cast<uint32_t>(p->ColourCount());
  p->Info->biWidth = newWidth;
  p->Info->biHeight = newHeight;
  p->Info->biSizeImage = static_cast<uint32_t>(size);
  if (p->FileHeader) {
    p->FileHeader->bfSize = static_cast<uint32_t>(size + 4 * n + 54);
    p->FileHeader->bfOffBits = p->FileHeader->bfSize - static_cast<uint32_t>(size);
  }
}

// The side of the canvas a picture turns on, 0 when no canvas of that side may be made.
int32_t TurnSide(const Image& p, int64_t* stride) {
  const int32_t w = p.Width(), h = p.Height();
  const int32_t s = p.KeepWidth ? w : DiagonalSide(w, h);
  if (s < 0 || s > ImageMaxSide) return -1;
  *stride = StrideFor(p.BitsPerPixel(), s);
  if (static_cast<uint64_t>(*stride) * static_cast<uint64_t>(s) > ImageMaxPixelBytes) return -1;
  return s;
}

// The s x s canvas: white, with the picture (mirrored and flipped as asked) pasted with its
// bottom-left pixel at ((s - w) / 2, (s - h) / 2), whatever falls outside dropped.
void PrepareCanvas(const Image& src, uint8_t* canvas, int32_t s, int64_t stride, bool mirror, bool flip) {
  std::memset(canvas, 255, static_cast<size_t>(stride) * static_cast<size_t>(s));
  const int32_t B = src.BitsPerPixel() / 8;
  const int32_t w = src.Width(), h = src.Height();
  const int32_t x = (s - w) / 2, y = (s - h) / 2;
  int32_t c0 = x < 0 ? -x : 0, c1 = (x + w > s) ? s - x : w;
  int32_t r0 = y < 0 ? -y : 0, r1 = (y + h > s) ? s - y : h;
  if (c1 <= c0 || r1 <= r0) return;
  const int32_t ss = src.RowStride(-1);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* from = src.Pixels + static_cast<size_t>(flip ? h - 1 - r : r) * ss;
    uint8_t* to = canvas + static_cast<size_t>(y + r) * stride + static_cast<size_t>(x) * B;
    if (!mirror) {
      std::memcpy(to + static_cast<size_t>(c0) * B, from + static_cast<size_t>(c0) * B,
                  static_cast<size_t>(c1 - c0) * B);
    } else {
      for (int32_t c = c0; c < c1; ++c)
        std::memcpy(to + static_cast<size_t>(c) * B, from + static_cast<size_t>(w - 1 - c) * B, static_cast<size_t>(B));
    }
  }
}

// The columns c in [lo, hi) for which ((n0 + c x d) >> 16) + half lies in [0, s): an interval,
// as the position moves by d per column (inverse: 1 / d); limited to [lo, hi) coming in.
void KeepInside(int64_t n0, int64_t d, double inverse, int32_t half, int32_t s, int64_t* lo, int64_t* hi) {
  // (v >> 16) + half in [0, s) exactly when v lies in [A, Z].
  const int64_t A = -static_cast<int64_t>(half) * 65536;
  const int64_t Z = (static_cast<int64_t>(s) - half) * 65536 - 1;
  if (d == 0) {
    if (n0 < A || n0 > Z) *hi = *lo;
    return;
  }
  // c x d in [A - n0, Z - n0]: estimated in floating point and widened past any rounding,
  // then settled exactly by walking the ends in (the set is an interval).
  const int64_t low = d > 0 ? A - n0 : Z - n0, high = d > 0 ? Z - n0 : A - n0;
  int64_t first = static_cast<int64_t>(static_cast<double>(low) * inverse) - 2;
  int64_t last = static_cast<int64_t>(static_cast<double>(high) * inverse) + 2;
  if (first < *lo) first = *lo;
  if (last > *hi - 1) last = *hi - 1;
  while (first <= last && (n0 + first * d < A || n0 + first * d > Z)) ++first;
  while (last >= first && (n0 + last * d < A || n0 + last * d > Z)) --last;
  if (first > last) {
    *hi = *lo;
    return;
  }
  if (first > *lo) *lo = first;
  if (last + 1 < *hi) *hi = last + 1;
  if (*hi < *lo) *hi = *lo;
}

// Samples the canvas turned by degrees into out (s x s, stride apart), white where nothing lands.
// Pixels up to wordLimit may be read as whole words (the 4 bytes from there lie in the buffer).
// P holds the source positions: 32 bits whenever every position of the canvas fits in them.
template <int B, typename P>
void TurnRowsIn(const uint8_t* canvas, const uint8_t* wordLimit, uint8_t* out, int32_t s, int64_t stride,
                int32_t degrees) {
  const int32_t a = ((degrees % 360) + 360) % 360;
  const int64_t cosA = CosTable[a], sinA = SinTable[a];
  const int32_t half = s / 2;
  const double inverseCos = cosA ? 1.0 / static_cast<double>(cosA) : 0.0;
  const double inverseSin = sinA ? 1.0 / static_cast<double>(sinA) : 0.0;
  // The centre of the canvas: positions are offsets from it.
  const uint8_t* const centre =
      canvas + static_cast<size_t>(half) * static_cast<size_t>(stride) + static_cast<size_t>(half) * B;
  const P stepX = static_cast<P>(cosA), stepY = static_cast<P>(sinA);
  for (int32_t r = 0; r < s; ++r) {
    uint8_t* const row = out + static_cast<size_t>(r) * static_cast<size_t>(stride);
    const int64_t dy = r - half;
    // The source position moves by (cos, sin) per destination column: no products per pixel,
    // and exactly the values of the per-pixel formula. Only the columns whose source lies on
    // the canvas are visited; the rest (and the row's padding) are white.
    const int64_t nx0 = -half * cosA - dy * sinA + 32768;
    const int64_t ny0 = dy * cosA - half * sinA + 32768;
    int64_t lo = 0, hi = s;
    KeepInside(nx0, cosA, inverseCos, half, s, &lo, &hi);
    KeepInside(ny0, sinA, inverseSin, half, s, &lo, &hi);
    if (hi <= lo) {
      std::memset(row, 255, static_cast<size_t>(stride));
      continue;
    }
    std::memset(row, 255, static_cast<size_t>(lo) * B);
    std::memset(row + static_cast<size_t>(hi) * B, 255, static_cast<size_t>(stride) - static_cast<size_t>(hi) * B);
    P nx = static_cast<P>(nx0 + lo * cosA), ny = static_cast<P>(ny0 + lo * sinA);
    uint8_t* dst = row + static_cast<size_t>(lo) * B;
    const int32_t end = static_cast<int32_t>(hi) - 1;
    for (int32_t c = static_cast<int32_t>(lo); c < end; ++c, nx += stepX, ny += stepY, dst += B) {
      const uint8_t* src = centre + static_cast<ptrdiff_t>(ny >> 16) * stride + static_cast<ptrdiff_t>(nx >> 16) * B;
      if (B == 3) {
        if (src <= wordLimit) {
          std::memcpy(dst, src, 4);  // the spare byte is the next column's, written next
        } else {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        }
      } else {
        dst[0] = src[0];
      }
    }
    const uint8_t* src = centre + static_cast<ptrdiff_t>(ny >> 16) * stride + static_cast<ptrdiff_t>(nx >> 16) * B;
    dst[0] = src[0];
    if (B == 3) {
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
}

template <int B>
void TurnRows(const uint8_t* canvas, const uint8_t* wordLimit, uint8_t* out, int32_t s, int64_t stride,
              int32_t degrees) {
  // A visited position lies within half x 65536 of the centre, plus one step.
  if (s <= 16384) {
    TurnRowsIn<B, int32_t>(canvas, wordLimit, out, s, stride, degrees);
  } else {
    TurnRowsIn<B, int64_t>(canvas, wordLimit, out, s, stride, degrees);
  }
}

// What to turn from: the picture itself when it fills the canvas exactly as it is (nothing
// to paste, mirror or flip), else the kept canvas made ready. Null when memory runs out.
const uint8_t* CanvasFor(const Image& src, int32_t s, int64_t stride, bool mirror, bool flip,
                         const uint8_t** wordLimit) {
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(s);
  if (!mirror && !flip && src.Width() == s && src.Height() == s && size >= 4) {
    *wordLimit = src.Pixels + size - 4;
    return src.Pixels;
  }
  uint8_t* canvas = CanvasOf(size);
  if (!canvas) return nullptr;
  PrepareCanvas(src, canvas, s, stride, mirror, flip);
  *wordLimit = canvas + size;  // four spare bytes
  return canvas;
}

// The headers Create(depth, s, s) gives, in p's own blocks (the info block must hold 40 + 4n).
void SetCanvasHeaders(Image* p, int32_t depth, int32_t s, uint64_t size) {
  const int n = depth <= 8 ? (1 << depth) : 0;
  BitmapFileHeader* fh = p->FileHeader;
  fh->bfType = 0x4D42;
  fh->bfSize = static_cast<uint32_t>(size + 4u * n + 54);
  fh->bfReserved1 = 0;
  fh->bfReserved2 = 0;
  fh->bfOffBits = static_cast<uint32_t>(54 + 4 * n);
  uint8_t* info = reinterpret_cast<uint8_t*>(p->Info);
  std::memset(info, 0, 40 + 4 * static_cast<size_t>(n));
  BitmapInfoHeader* h = p->Info;
  h->biSize = 40;
  h->biWidth = s;
  h->biHeight = s;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(depth);
  h->biCompression = 0;
  h->biSizeImage = static_cast<uint32_t>(size);
  h->biClrUsed = n < 256 ? static_cast<uint32_t>(n) : 0;
  p->Colours = n ? info + 40 : nullptr;
}

// The table of a turned 8-bit picture: the Omnipalette, else the picture's own.
void SetTurnedColours(uint8_t* colours, const Image& from) {
  if (LoadOmnipalette())
    std::memcpy(colours, Omnipalette, 1024);
  else if (from.Colours)
    std::memcpy(colours, from.Colours, 4 * static_cast<size_t>(from.ColourCount()));
}

}  // namespace

void ReserveTransformScratch(int32_t side) {
  if (side <= 0 || side > ImageMaxSide) return;
  const uint64_t canvas = static_cast<uint64_t>(StrideFor(24, side)) * static_cast<uint64_t>(side);
  if (canvas <= ImageMaxPixelBytes) CanvasOf(static_cast<size_t>(canvas));
  ColumnsOf(static_cast<size_t>(side) + 1);
}

int32_t DiagonalSide(int32_t width, int32_t height) {
  int64_t w = width, h = height;
  int64_t side = 2 * IntegerSqrt((w * w + h * h) / 4);
  return side > INT32_MAX ? INT32_MAX : static_cast<int32_t>(side);
}

Reason Image::ScaleTo(int32_t newWidth, int32_t newHeight) {
  Id = NewImageId();
  if (!Info) return Reason();
  const int32_t w = Width(), h = Height();
  if (newWidth == w && newHeight == h) return Reason();
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) return Reason{ReasonCode::ScaleDepth, nullptr};
  int64_t dstStride = 0;
  uint64_t size = 0;
  if (!ScaleChanges(*this, newWidth, newHeight, &dstStride, &size)) return Reason();
  uint8_t* out = NewPixelBytes(size);
  int32_t* columns = ColumnsOf(static_cast<size_t>(newWidth) + 1);
  if (!out || !columns) {
    DeletePixelBytes(out);
    return Reason();
  }
  ScaleRows(Pixels, w, h, RowStride(-1), depth / 8, out, newWidth, newHeight, dstStride, columns, size);
  DeletePixelBytes(Pixels);
  Pixels = out;
  for (std::unique_ptr<Image>& turn : Turns) turn.reset();
  SetScaledSize(this, newWidth, newHeight, size);
  return Reason();
}

void Image::Rotate(int32_t degrees) {
  Id = NewImageId();
  if (!Info || !Pixels) return;
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) return;
  int64_t stride = 0;
  const int32_t s = TurnSide(*this, &stride);
  if (s < 0) return;
  Image result;
  if (!result.Create(depth, s, s)) return;
  // A picture taller (or, on a diagonal canvas, wider) than the canvas loses what falls outside.
  const uint8_t* wordLimit = nullptr;
  const uint8_t* canvas = CanvasFor(*this, s, stride, false, false, &wordLimit);
  if (!canvas) return;
  if (depth == 8)
    TurnRows<1>(canvas, wordLimit, result.Pixels, s, stride, degrees);
  else
    TurnRows<3>(canvas, wordLimit, result.Pixels, s, stride, degrees);
  if (depth == 8) SetTurnedColours(result.Colours, *this);
  AdoptContents(this, &result);
}

void Image::MirrorLeftRight() {
  Id = NewImageId();
  if (!Pixels) return;
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) return;
  const int32_t B = depth / 8, w = Width(), h = Height(), stride = RowStride(-1);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = Pixels + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w / 2; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * B;
      uint8_t* q = row + static_cast<size_t>(w - 1 - x) * B;
      for (int32_t k = 0; k < B; ++k) {
        uint8_t t = p[k];
        p[k] = q[k];
        q[k] = t;
      }
    }
  }
}

void Image::MirrorTopBottom() {
  Id = NewImageId();
  if (!Pixels) return;
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) return;
  const int32_t h = Height(), stride = RowStride(-1);
  const size_t bytes = static_cast<size_t>(Width()) * (depth / 8);
  for (int32_t y = 0; y < h / 2; ++y) {
    uint8_t* p = Pixels + static_cast<size_t>(y) * stride;
    uint8_t* q = Pixels + static_cast<size_t>(h - 1 - y) * stride;
    for (size_t i = 0; i < bytes; ++i) {
      uint8_t t = p[i];
      p[i] = q[i];
      q[i] = t;
    }
  }
}

int ScaleCopyInto(const Image* src, Image* dest, int32_t width, int32_t height, PixelReserve* reserve, Reason* why) {
  if (!dest || !reserve || dest == src) return 0;
  dest->Id = NewImageId();
  if (!src || !src->Pixels || !src->Info) return CopyReusing(src, dest, reserve);
  const int32_t w = src->Width(), h = src->Height(), depth = src->BitsPerPixel();
  if (width == w && height == h) return CopyReusing(src, dest, reserve);
  int64_t dstStride = 0;
  uint64_t size = 0;
  int32_t* columns = nullptr;
  if (!ScaleChanges(*src, width, height, &dstStride, &size) || !(columns = ColumnsOf(static_cast<size_t>(width) + 1))) {
    // The copy as it is, as a scale that cannot be made leaves it.
    const int ok = CopyReusing(src, dest, reserve);
    if (ok && depth != 8 && depth != 24 && why) *why = Reason{ReasonCode::ScaleDepth, nullptr};
    return ok;
  }
  if (!CopyHeadersReusing(*src, dest, reserve)) return 0;
  uint8_t* out = ReservePixels(dest, size, reserve);
  if (!out) return 0;
  ScaleRows(src->Pixels, w, h, src->RowStride(-1), depth / 8, out, width, height, dstStride, columns, size);
  SetScaledSize(dest, width, height, size);
  return 1;
}

int TurnCopyInto(const Image* src, Image* dest, bool mirror, bool flip, int32_t degrees, PixelReserve* reserve) {
  if (!dest || !reserve || dest == src) return 0;
  dest->Id = NewImageId();
  const int32_t depth = ImageBitsPerPixel(src);
  int64_t stride = 0;
  const int32_t s = src && src->Pixels && (depth == 8 || depth == 24) ? TurnSide(*src, &stride) : -1;
  const uint8_t* wordLimit = nullptr;
  const uint8_t* canvas = s >= 0 ? CanvasFor(*src, s, stride, mirror, flip, &wordLimit) : nullptr;
  if (!canvas) {
    // Not turned: the copy, mirrored and flipped as asked.
    if (!CopyReusing(src, dest, reserve)) return 0;
    if (mirror) dest->MirrorLeftRight();
    if (flip) dest->MirrorTopBottom();
    return 1;
  }
  const uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(s);
  const int n = depth == 8 ? 256 : 0;
  if (!CopyHeadersReusing(*src, dest, reserve)) return 0;
  if (!dest->FileHeader) dest->FileHeader = new (std::nothrow) BitmapFileHeader();
  if (!dest->FileHeader || !ReserveInfo(dest, 40 + 4ull * n, reserve)) {
    EmptyReserved(dest, reserve);
    return 0;
  }
  uint8_t* out = ReservePixels(dest, size, reserve);
  if (!out) return 0;
  if (depth == 8)
    TurnRows<1>(canvas, wordLimit, out, s, stride, degrees);
  else
    TurnRows<3>(canvas, wordLimit, out, s, stride, degrees);
  SetCanvasHeaders(dest, depth, s, size);
  if (depth == 8) SetTurnedColours(dest->Colours, *src);
  return 1;
}

int AssembleReusing(const Image* fieldsOf, const BitmapFileHeader* fileHeader, const uint8_t* info, uint64_t infoBytes,
                    const uint8_t* pixels, uint64_t pixelBytes, Image* dest, PixelReserve* reserve) {
  if (!pixels) return 0;
  uint8_t* out = AssembleHeadersReusing(fieldsOf, fileHeader, info, infoBytes, pixelBytes, dest, reserve);
  if (!out) return 0;
  if (pixelBytes) std::memcpy(out, pixels, static_cast<size_t>(pixelBytes));
  return 1;
}

uint8_t* AssembleHeadersReusing(const Image* fieldsOf, const BitmapFileHeader* fileHeader, const uint8_t* info,
                                uint64_t infoBytes, uint64_t pixelBytes, Image* dest, PixelReserve* reserve) {
  if (!dest || !reserve || !fieldsOf || dest == fieldsOf || !info || infoBytes < 40) return nullptr;
  dest->Id = NewImageId();
  if (!CopyFieldsReusing(*fieldsOf, dest, reserve)) return nullptr;
  if (!CopyFileHeaderReusing(fileHeader, dest, reserve)) return nullptr;
  uint8_t* block = ReserveInfo(dest, infoBytes, reserve);
  if (!block) return nullptr;
  std::memcpy(block, info, static_cast<size_t>(infoBytes));
  dest->Colours = dest->ColourCount() ? block + 40 : nullptr;
  return ReservePixels(dest, pixelBytes, reserve);
}
