// The software device context over an Image.
#include "imaging/image_dc.h"

#include "imaging/internal.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t ColourInvalid = 0xFFFFFFFF;

// Source column of each destination column of a stretch, kept between calls so that
// repeated stretches of the same size allocate nothing.
int64_t* StretchColumns = nullptr;
int StretchCapacity = 0;

// Entries for destination columns first..last - 1 only (the visible ones), at index i - first.
const int64_t* ColumnsFor(int first, int last, int dw, int sx, int sw) {
  const int count = last - first;
  if (count > StretchCapacity) {
    delete[] StretchColumns;
    StretchColumns = new (std::nothrow) int64_t[static_cast<size_t>(count)];
    StretchCapacity = StretchColumns ? count : 0;
    if (!StretchColumns) return nullptr;
  }
  for (int i = first; i < last; ++i)
    StretchColumns[i - first] = sx + ((2 * static_cast<int64_t>(i) + 1) * sw) / (2 * static_cast<int64_t>(dw));
  return StretchColumns;
}

}  // namespace

void ReleaseStretchColumns() {
  delete[] StretchColumns;
  StretchColumns = nullptr;
  StretchCapacity = 0;
}

namespace {

// Nearest entry of a 256-entry table; an exact colour wins at once, then the first of equals.
int NearestOfTable(const uint8_t* table, int count, int red, int green, int blue) {
  int best = 0x7FFFFFFF, bestIndex = 0;
  for (int i = 0; i < count; ++i) {
    int db = blue - table[4 * i], dg = green - table[4 * i + 1], dr = red - table[4 * i + 2];
    int d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      bestIndex = i;
      if (d == 0) break;
    }
  }
  return bestIndex;
}

struct DibView {
  const uint8_t* bits;
  const uint8_t* table;
  int tableCount;
  int depth;
  int32_t width;
  int32_t height;  // rows
  bool topDown;
  int64_t stride;
  // Colour (blue, green, red) or, for indexed DIBs, the index too.
  void Pixel(int32_t x, int32_t bottomUpRow, uint8_t* bgr, int* index) const {
    const int32_t memRow = topDown ? height - 1 - bottomUpRow : bottomUpRow;
    const uint8_t* row = bits + static_cast<size_t>(memRow) * stride;
    if (depth == 24) {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      bgr[0] = p[0];
      bgr[1] = p[1];
      bgr[2] = p[2];
      *index = -1;
      return;
    }
    int i;
    if (depth == 8) {
      i = row[x];
    } else {
      const int perByte = 8 / depth;
      const uint8_t byte = row[x / perByte];
      i = (byte >> (8 - depth * (x % perByte + 1))) & ((1 << depth) - 1);
    }
    *index = i;
    if (i < tableCount) {
      bgr[0] = table[4 * i];
      bgr[1] = table[4 * i + 1];
      bgr[2] = table[4 * i + 2];
    } else {
      bgr[0] = bgr[1] = bgr[2] = 0;
    }
  }
};

}  // namespace

int ImageDC::StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                           const BitmapInfoHeader* info) {
  Image* T = Target;
  if (!T || !T->Pixels || !bits || !info) return 0;
  const int32_t tdepth = T->BitsPerPixel();
  if (tdepth != 8 && tdepth != 24) return 0;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  DibView dib;
  dib.depth = info->biBitCount;
  if (dib.depth != 1 && dib.depth != 4 && dib.depth != 8 && dib.depth != 24) return 0;
  if (info->biWidth < 0 || info->biHeight == INT32_MIN) return 0;
  dib.bits = static_cast<const uint8_t*>(bits);
  dib.width = info->biWidth;
  dib.topDown = info->biHeight < 0;
  dib.height = dib.topDown ? -info->biHeight : info->biHeight;
  dib.stride = StrideFor(dib.depth, dib.width);
  dib.tableCount = 0;
  dib.table = nullptr;
  if (dib.depth <= 8) {
    uint32_t full = 1u << dib.depth;
    dib.tableCount = static_cast<int>(info->biClrUsed && info->biClrUsed < full ? info->biClrUsed : full);
    dib.table = reinterpret_cast<const uint8_t*>(info) + 40;
  }
  const int32_t W = T->Width(), H = T->Height();
  const int32_t tstride = T->RowStride(-1);
  // Indices copy straight across only when both pictures mean the same colours by them.
  const bool sameTable = tdepth == 8 && dib.depth == 8 && T->ColourCount() == 256 && dib.tableCount == 256 &&
                         std::memcmp(T->Colours, dib.table, 1024) == 0;
  const bool oneToOne = dw == sw && dh == sh;

  // Destination columns that land inside the target.
  const int64_t firstWide = dx < 0 ? -static_cast<int64_t>(dx) : 0;
  const int64_t lastWide = static_cast<int64_t>(W) - dx < dw ? static_cast<int64_t>(W) - dx : dw;
  if (lastWide <= firstWide) return 0;
  const int32_t visibleFirst = static_cast<int32_t>(firstWide), visibleLast = static_cast<int32_t>(lastWide);
  const int64_t* columns = nullptr;
  if (!oneToOne) {
    columns = ColumnsFor(visibleFirst, visibleLast, dw, sx, sw);
    if (!columns) return 0;
  }
  int lines = 0;
  int lastColour = -1, lastIndex = 0;
  for (int j = 0; j < dh; ++j) {
    const int64_t ty = static_cast<int64_t>(dy) + j;
    if (ty < 0 || ty >= H) continue;
    const int64_t offset = oneToOne ? j : (static_cast<int64_t>(2 * j + 1) * sh) / (2 * static_cast<int64_t>(dh));
    const int64_t srow = static_cast<int64_t>(sy) + sh - 1 - offset;
    if (srow < 0 || srow >= dib.height) continue;
    uint8_t* trow = T->Pixels + static_cast<size_t>(H - 1 - ty) * tstride;
    int32_t i0 = visibleFirst, i1 = visibleLast;
    ++lines;
    if (oneToOne && (sameTable || (tdepth == 24 && dib.depth == 24))) {
      // The hot path of every present and surface copy: whole runs of bytes.
      if (static_cast<int64_t>(sx) + i0 < 0) i0 = -sx;
      if (static_cast<int64_t>(sx) + i1 > dib.width) i1 = dib.width - sx;
      if (i1 <= i0) continue;
      const int32_t B = tdepth / 8;
      const int32_t memRow = dib.topDown ? dib.height - 1 - static_cast<int32_t>(srow) : static_cast<int32_t>(srow);
      std::memcpy(trow + static_cast<size_t>(dx + i0) * B,
                  dib.bits + static_cast<size_t>(memRow) * dib.stride + static_cast<size_t>(sx + i0) * B,
                  static_cast<size_t>(i1 - i0) * B);
      continue;
    }
    for (int32_t i = i0; i < i1; ++i) {
      const int64_t col = oneToOne ? static_cast<int64_t>(sx) + i : columns[i - visibleFirst];
      if (col < 0 || col >= dib.width) continue;
      uint8_t bgr[3];
      int index;
      dib.Pixel(static_cast<int32_t>(col), static_cast<int32_t>(srow), bgr, &index);
      const int32_t tx = dx + i;
      if (tdepth == 24) {
        uint8_t* p = trow + 3 * static_cast<size_t>(tx);
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
      } else if (sameTable) {
        trow[tx] = static_cast<uint8_t>(index);
      } else {
        const int colour = bgr[0] << 16 | bgr[1] << 8 | bgr[2];
        if (colour != lastColour) {
          lastColour = colour;
          lastIndex = NearestOfTable(T->Colours, T->ColourCount(), bgr[2], bgr[1], bgr[0]);
        }
        trow[tx] = static_cast<uint8_t>(lastIndex);
      }
    }
  }
  return lines;
}

void ImageDC::SetPixel(int x, int y, uint32_t colour) {
  Image* T = Target;
  if (!T || !T->Pixels || x < 0 || y < 0 || x >= T->Width() || y >= T->Height()) return;
  uint8_t* row = T->Pixels + static_cast<size_t>(T->Height() - 1 - y) * T->RowStride(-1);
  const int red = colour & 255, green = (colour >> 8) & 255, blue = (colour >> 16) & 255;
  if (T->BitsPerPixel() == 24) {
    uint8_t* p = row + 3 * static_cast<size_t>(x);
    p[0] = static_cast<uint8_t>(blue);
    p[1] = static_cast<uint8_t>(green);
    p[2] = static_cast<uint8_t>(red);
  } else if (T->BitsPerPixel() == 8 && T->Colours) {
    row[x] = static_cast<uint8_t>(NearestOfTable(T->Colours, T->ColourCount(), red, green, blue));
  }
}

uint32_t ImageDC::GetPixel(int x, int y) {
  Image* T = Target;
  if (!T || !T->Pixels || x < 0 || y < 0 || x >= T->Width() || y >= T->Height()) return ColourInvalid;
  const uint8_t* row = T->Pixels + static_cast<size_t>(T->Height() - 1 - y) * T->RowStride(-1);
  const uint8_t* p;
  if (T->BitsPerPixel() == 24) {
    p = row + 3 * static_cast<size_t>(x);
  } else if (T->BitsPerPixel() == 8 && T->Colours && row[x] < T->ColourCount()) {
    p = T->Colours + 4 * static_cast<size_t>(row[x]);
  } else {
    return ColourInvalid;
  }
  return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[0]) << 16);
}

int ImageDC::CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) {
  Image* T = Target;
  if (!T || !T->Pixels || !bits || w < 0 || h < 0 || stride < 3 * static_cast<int64_t>(w)) return 0;
  const int32_t W = T->Width(), H = T->Height(), depth = T->BitsPerPixel();
  if (depth != 8 && depth != 24) return 0;
  const int32_t tstride = T->RowStride(-1);
  for (int r = 0; r < h; ++r) {
    uint8_t* out = bits + static_cast<size_t>(r) * stride;
    const int64_t ty = static_cast<int64_t>(y) + h - 1 - r;  // buffer row 0 is the bottom line
    const bool rowInside = ty >= 0 && ty < H;
    const uint8_t* row = rowInside ? T->Pixels + static_cast<size_t>(H - 1 - ty) * tstride : nullptr;
    for (int c = 0; c < w; ++c) {
      const int64_t tx = static_cast<int64_t>(x) + c;
      uint8_t* q = out + 3 * static_cast<size_t>(c);
      if (!rowInside || tx < 0 || tx >= W) {
        q[0] = q[1] = q[2] = 0;
      } else if (depth == 24) {
        std::memcpy(q, row + 3 * static_cast<size_t>(tx), 3);
      } else {
        const int i = row[tx];
        if (T->Colours && i < T->ColourCount()) std::memcpy(q, T->Colours + 4 * static_cast<size_t>(i), 3);
        else q[0] = q[1] = q[2] = 0;
      }
    }
  }
  return 1;
}

PaletteObject* ImageDC::SelectPalette(PaletteObject* palette, int) {
  PaletteObject* old = Selected;
  Selected = palette;
  return old;
}

int ImageDC::BitBlt(int dx, int dy, int w, int h, const ImageDC* source, int sx, int sy) {
  Image* T = Target;
  const Image* S = source ? source->Target : nullptr;
  if (!T || !S || !T->Pixels || !S->Pixels || w <= 0 || h <= 0) return 0;
  const int32_t depth = T->BitsPerPixel();
  if (depth != S->BitsPerPixel() || (depth != 8 && depth != 24)) return 0;
  // Clip the rectangle against both pictures, moving both origins together.
  int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (dx + x0 < 0) x0 = -static_cast<int64_t>(dx);
  if (sx + x0 < 0) x0 = -static_cast<int64_t>(sx) > x0 ? -static_cast<int64_t>(sx) : x0;
  if (dy + y0 < 0) y0 = -static_cast<int64_t>(dy);
  if (sy + y0 < 0) y0 = -static_cast<int64_t>(sy) > y0 ? -static_cast<int64_t>(sy) : y0;
  if (dx + x1 > T->Width()) x1 = T->Width() - static_cast<int64_t>(dx);
  if (sx + x1 > S->Width()) x1 = S->Width() - static_cast<int64_t>(sx) < x1 ? S->Width() - static_cast<int64_t>(sx) : x1;
  if (dy + y1 > T->Height()) y1 = T->Height() - static_cast<int64_t>(dy);
  if (sy + y1 > S->Height()) y1 = S->Height() - static_cast<int64_t>(sy) < y1 ? S->Height() - static_cast<int64_t>(sy) : y1;
  if (x1 <= x0 || y1 <= y0) return 0;
  const int32_t B = depth / 8, ts = T->RowStride(-1), ss = S->RowStride(-1);
  for (int64_t r = y0; r < y1; ++r) {
    uint8_t* d = T->Pixels + static_cast<size_t>(T->Height() - 1 - (dy + r)) * ts + static_cast<size_t>(dx + x0) * B;
    const uint8_t* s = S->Pixels + static_cast<size_t>(S->Height() - 1 - (sy + r)) * ss + static_cast<size_t>(sx + x0) * B;
    std::memmove(d, s, static_cast<size_t>(x1 - x0) * B);
  }
  return 1;
}
