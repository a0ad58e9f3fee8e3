// Software blits between Images and painting an Image on a device context.
#include "imaging/blit.h"

#include <cstring>
#include <new>

#include "imaging/internal.h"
#include "platform/message.h"

const char* const Blit8BitRefusal = "Unsupported Blt code passed to SPDrawingSurface8Bit";

namespace {

uint8_t* Scratch = nullptr;
size_t ScratchSize = 0;

uint8_t* ScratchOf(size_t size) {
  if (size > ScratchSize) {
    delete[] Scratch;
    Scratch = new (std::nothrow) uint8_t[size];
    ScratchSize = Scratch ? size : 0;
  }
  return Scratch;
}

inline bool White24(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
inline bool NearWhite24(const uint8_t* p) { return p[0] >= 248 && p[1] >= 248 && p[2] >= 248; }

}  // namespace

void ReleaseBlitScratch() {
  delete[] Scratch;
  Scratch = nullptr;
  ScratchSize = 0;
}

void Image::Blit(Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX, int32_t srcY,
                 int32_t code) {
  if (!source || !Pixels || !source->Pixels) return;
  const int32_t depth = BitsPerPixel();
  if (depth != source->BitsPerPixel() || (depth != 8 && depth != 24)) return;
  const int32_t W = Width(), H = Height();
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > W - 1) x1 = W - 1;
  if (y1 > H - 1) y1 = H - 1;
  int32_t cols = x1 - x0, rows = y1 - y0;
  // An empty rectangle is not drawn at all, so its code is never looked at either.
  if (cols <= 0 || rows <= 0) return;
  if (depth == 8 && code != BlitCopy && code != BlitTransparent && code != BlitCaptureUnder) {
    ShowError(1, Blit8BitRefusal, nullptr);
    return;
  }
  // The source rectangle is the caller's duty; a rectangle reaching outside the source is
  // cut to what lies inside rather than read past the buffer.
  const int32_t SW = source->Width(), SH = source->Height();
  if (srcX < 0 || srcY < 0 || srcX >= SW || srcY >= SH) return;
  if (cols > SW - srcX) cols = SW - srcX;
  if (rows > SH - srcY) rows = SH - srcY;

  const int32_t B = depth / 8;
  const int32_t dstStride = RowStride(-1), srcStride = source->RowStride(-1);
  uint8_t* dstRow = Pixels + static_cast<size_t>(H - 1 - y0) * dstStride + static_cast<size_t>(x0) * B;
  uint8_t* srcRow = source->Pixels + static_cast<size_t>(SH - 1 - srcY) * srcStride + static_cast<size_t>(srcX) * B;
  const size_t rowBytes = static_cast<size_t>(cols) * B;

  if (code == BlitCaptureUnder) {
    const size_t total = static_cast<size_t>(source->ByteSize());
    uint8_t* before = ScratchOf(total);
    if (!before) return;
    std::memcpy(before, source->Pixels, total);
    for (int32_t r = 0; r < rows; ++r, dstRow -= dstStride, srcRow -= srcStride) {
      if (B == 1) {
        for (int32_t x = 0; x < cols; ++x)
          if (srcRow[x] != 255) srcRow[x] = dstRow[x];
      } else {
        for (int32_t x = 0; x < cols; ++x) {
          uint8_t* s = srcRow + 3 * x;
          if (!White24(s)) std::memcpy(s, dstRow + 3 * x, 3);
        }
      }
    }
    for (int32_t y = 0; y < SH; ++y) {
      uint8_t* p = source->Pixels + static_cast<size_t>(y) * srcStride;
      const uint8_t* q = before + static_cast<size_t>(y) * srcStride;
      if (B == 1) {
        for (int32_t x = 0; x < SW; ++x)
          if (p[x] == q[x]) p[x] = 255;
      } else {
        for (int32_t x = 0; x < SW; ++x, p += 3, q += 3)
          if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) p[0] = p[1] = p[2] = 255;
      }
    }
    return;
  }

  for (int32_t r = 0; r < rows; ++r, dstRow -= dstStride, srcRow -= srcStride) {
    switch (code) {
      case BlitCopy:
        std::memmove(dstRow, srcRow, rowBytes);  // a picture may be blitted onto itself
        break;
      case BlitTransparent:
        if (B == 1) {
          for (int32_t x = 0; x < cols; ++x)
            if (srcRow[x] != 255) dstRow[x] = srcRow[x];
        } else {
          const uint8_t* s = srcRow;
          uint8_t* d = dstRow;
          for (int32_t x = 0; x < cols; ++x, s += 3, d += 3) {
            if (!White24(s)) {
              d[0] = s[0];
              d[1] = s[1];
              d[2] = s[2];
            }
          }
        }
        break;
      case BlitSmoothKeyed:
        for (int32_t x = 0; x + 1 < cols; ++x) {
          const uint8_t* a = srcRow + 3 * x;
          const uint8_t* b = a + 3;
          if (NearWhite24(a) || NearWhite24(b)) continue;
          uint8_t* d = dstRow + 3 * x;
          for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((a[k] + b[k]) / 2);
        }
        break;
      case BlitSmooth:
        for (int32_t x = 0; x + 1 < cols; ++x) {
          const uint8_t* a = srcRow + 3 * x;
          const uint8_t* b = a + 3;
          uint8_t* d = dstRow + 3 * x;
          for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((a[k] + b[k]) / 2);
        }
        break;
      default: {
        const uint8_t blue = static_cast<uint8_t>((code >> 16) & 255);
        const uint8_t green = static_cast<uint8_t>((code >> 8) & 255);
        const uint8_t red = static_cast<uint8_t>(code & 255);
        for (int32_t x = 0; x < cols; ++x) {
          if (srcRow[3 * x] == 255) continue;
          uint8_t* d = dstRow + 3 * x;
          d[0] = blue;
          d[1] = green;
          d[2] = red;
        }
        break;
      }
    }
  }
}

void Image::DrawToDC(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                     int32_t srcY, uint32_t rop) {
  (void)rop;  // every caller asks for SRCCOPY
  if (!dc || !Info || !Pixels) return;
  if (width == 0) width = Width();
  if (height == 0) height = Height();
  if (width <= 0 || height <= 0) return;
  // The DIB counts rows from its bottom; srcY counts from the top.
  dc->StretchDIBits(x, y, width, height, srcX, Height() - srcY - height, width, height, Pixels, Info);
}
