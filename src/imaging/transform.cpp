// Scaling, turning and mirroring Images in place.
#include "imaging/transform.h"
#include "imaging/internal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/rect.h"
#include "imaging/palette.h"
#include "platform/message.h"

int32_t SinTable[360];
int32_t CosTable[360];
int32_t TurningTablesMade = 0;
const char* const ScaleDepthMessage = "Can only scale 8/24bit resources";

namespace {

int64_t IntegerSqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}


// Pastes src into dest (same depth) with its bottom-left pixel at (x, y), dropping whatever
// falls outside dest.
void PasteClipped(const Image& src, Image* dest, int32_t x, int32_t y) {
  const int32_t B = src.BitsPerPixel() / 8;
  const int32_t w = src.Width(), h = src.Height(), W = dest->Width(), H = dest->Height();
  int32_t c0 = x < 0 ? -x : 0, c1 = (x + w > W) ? W - x : w;
  int32_t r0 = y < 0 ? -y : 0, r1 = (y + h > H) ? H - y : h;
  if (c1 <= c0 || r1 <= r0) return;
  const int32_t ss = src.RowStride(-1), ds = dest->RowStride(-1);
  for (int32_t r = r0; r < r1; ++r) {
    std::memcpy(dest->Pixels + static_cast<size_t>(y + r) * ds + static_cast<size_t>(x + c0) * B,
                src.Pixels + static_cast<size_t>(r) * ss + static_cast<size_t>(c0) * B,
                static_cast<size_t>(c1 - c0) * B);
  }
}

}  // namespace

int32_t DiagonalSide(int32_t width, int32_t height) {
  int64_t w = width, h = height;
  int64_t side = 2 * IntegerSqrt((w * w + h * h) / 4);
  return side > INT32_MAX ? INT32_MAX : static_cast<int32_t>(side);
}

void MakeTurningTables() {
  for (int i = 0; i < 360; ++i) {
    SinTable[i] = static_cast<int32_t>(std::sin(i * DegreesToRadians) * 65536.0);
    CosTable[i] = static_cast<int32_t>(std::cos(i * DegreesToRadians) * 65536.0);
  }
  TurningTablesMade = 1;
}

void Image::ScaleTo(int32_t newWidth, int32_t newHeight) {
  if (!Info) return;
  const int32_t w = Width(), h = Height();
  if (newWidth == w && newHeight == h) return;
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) {
    ShowError(1, ScaleDepthMessage, nullptr);
    return;
  }
  if (newWidth < 0 || newHeight < 0 || newWidth > ImageMaxSide || newHeight > ImageMaxSide) return;
  const int32_t B = depth / 8;
  const int64_t dstStride = StrideFor(depth, newWidth);
  const uint64_t size = static_cast<uint64_t>(dstStride) * static_cast<uint64_t>(newHeight);
  if (size > ImageMaxPixelBytes) return;
  uint8_t* out = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  int32_t* columns = new (std::nothrow) int32_t[static_cast<size_t>(newWidth) + 1];
  if (!out || !columns) {
    delete[] out;
    delete[] columns;
    return;
  }
  if (w <= 0 || h <= 0 || newWidth <= 0) {
    // An empty source leaves nothing to sample: the result is all zero.
    std::memset(out, 0, static_cast<size_t>(size));
  } else {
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
    const int32_t srcStride = RowStride(-1);
    const size_t rowBytes = static_cast<size_t>(newWidth) * B;
    int32_t row = 0;
    int64_t racc = 0;
    const uint8_t* lastRow = nullptr;
    for (int32_t k = 0; k < h; ++k) {
      racc += newHeight;
      const uint8_t* src = Pixels + static_cast<size_t>(k) * srcStride;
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
  delete[] columns;
  delete[] Pixels;
  Pixels = out;
  for (Image*& turn : Turns) {
    delete turn;
    turn = nullptr;
  }
  const uint32_t n = static_cast<uint32_t>(ColourCount());
  Info->biWidth = newWidth;
  Info->biHeight = newHeight;
  Info->biSizeImage = static_cast<uint32_t>(size);
  if (FileHeader) {
    FileHeader->bfSize = static_cast<uint32_t>(size + 4 * n + 54);
    FileHeader->bfOffBits = FileHeader->bfSize - static_cast<uint32_t>(size);
  }
}

void Image::Rotate(int32_t degrees) {
  if (!Info || !Pixels) return;
  const int32_t depth = BitsPerPixel();
  if (depth != 8 && depth != 24) return;
  const int32_t a = ((degrees % 360) + 360) % 360;
  const int32_t w = Width(), h = Height();
  const int32_t s = KeepWidth ? w : DiagonalSide(w, h);

  Image canvas, result;
  if (!canvas.Create(depth, s, s) || !result.Create(depth, s, s)) return;
  std::memset(canvas.Pixels, 255, static_cast<size_t>(canvas.ByteSize()));
  // A picture taller (or, on a diagonal canvas, wider) than the canvas loses what falls outside.
  PasteClipped(*this, &canvas, (s - w) / 2, (s - h) / 2);
  std::memset(result.Pixels, 255, static_cast<size_t>(result.ByteSize()));

  if (!TurningTablesMade) MakeTurningTables();
  const int64_t cosA = CosTable[a], sinA = SinTable[a];
  const int32_t half = s / 2;
  const int32_t stride = canvas.RowStride(-1);
  const int32_t B = depth / 8;
  for (int32_t r = 0; r < s; ++r) {
    const int64_t dy = r - half;
    // The source position moves by (cos, sin) per destination column: no products per pixel,
    // and exactly the values of the per-pixel formula.
    int64_t nx = -half * cosA - dy * sinA + 32768;
    int64_t ny = dy * cosA - half * sinA + 32768;
    uint8_t* dst = result.Pixels + static_cast<size_t>(r) * stride;
    for (int32_t c = 0; c < s; ++c, nx += cosA, ny += sinA, dst += B) {
      const int64_t sx = (nx >> 16) + half;
      const int64_t sy = (ny >> 16) + half;
      if (sx < 0 || sx >= s || sy < 0 || sy >= s) continue;
      const uint8_t* src = canvas.Pixels + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * B;
      dst[0] = src[0];
      if (B == 3) {
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }
  if (depth == 8) {
    if (LoadOmnipalette()) std::memcpy(result.Colours, Omnipalette, 1024);
    else if (Colours) std::memcpy(result.Colours, Colours, 4 * static_cast<size_t>(ColourCount()));
  }
  AdoptContents(this, &result);
}

void Image::MirrorLeftRight() {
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
