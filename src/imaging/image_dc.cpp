// The software device context over an Image.
#include "imaging/image_dc.h"

#include "common/bytes.h"
#include "imaging/internal.h"
#include "platform/portable/dib_stretch.h"

#include <cstring>
#include <new>

namespace {

// No colour read from a picture can equal this, since GetPixel builds at most 0x00FFFFFF.
constexpr uint32_t ColourInvalid = 0xFFFFFFFF;

// Nearest entry of a 256-entry table; an exact colour wins at once, then the first of equals.
int NearestOfTable(const uint8_t* table, int count, int red, int green, int blue) {
  // A squared distance is at most 3 x 255 x 255 = 195075, so the first entry replaces this start
  // value. With an empty table the answer is index 0.
  int best = 0x7FFFFFFF, bestIndex = 0;
  for (int i = 0; i < count; ++i) {
    // Entries are four bytes, blue first; the fourth does not count towards the distance.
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

// Stores the rows of a stretch into an 8- or 24-bit picture.
class PictureRows final : public DibTarget {
 public:
  // Keeps a reference to source, which must therefore be opened already and outlive this object.
  PictureRows(Image* target, const DibSource& source) : T(target), Source(source) {
    Depth = T->BitsPerPixel();
    Stride = T->RowStride(-1);
    // Indices copy straight across only when both pictures mean the same colours by them.
    SameTable = Depth == 8 && source.depth == 8 && T->ColourCount() == 256 && source.tableCount == 256 &&
                SameBytes(T->Colours, source.table, 1024);
    // Filling with 0xFF bytes makes each 16-bit entry -1, which no index from 0 to 255 can equal.
    std::memset(Mapped, 0xFF, sizeof Mapped);
  }

  // Does no bounds checks: it relies on DibStretch keeping spans within the clip limits set in
  // StretchDIBits.
  void Span(const DibSpan& s) override {
    // Span rows count from the top, memory rows from the bottom: in a picture 100 high, y 0 is
    // memory row 99.
    uint8_t* row = T->Pixels + static_cast<size_t>(T->Height() - 1 - s.y) * Stride;
    const int n = s.x1 - s.x0;
    if (Depth == 24) {
      uint8_t* p = row + 3 * static_cast<size_t>(s.x0);
      if (s.indices) {
        for (int i = 0; i < n; ++i, p += 3) std::memcpy(p, Source.table256 + 4 * s.indices[i], 3);
      } else if (s.step == 3) {
        CopyShortRun(p, s.colours, 3 * static_cast<size_t>(n));
      } else {
        // The source pixels lie step bytes apart, so the three colour bytes are picked out of each
        // one.
        for (int i = 0; i < n; ++i, p += 3) std::memcpy(p, s.colours + static_cast<size_t>(i) * s.step, 3);
      }
      return;
    }
    uint8_t* p = row + s.x0;
    if (SameTable) {
      CopyShortRun(p, s.indices, static_cast<size_t>(n));
    } else if (s.indices) {
      for (int i = 0; i < n; ++i) {
        const int v = s.indices[i];
        // The table is searched once per source index in a whole stretch, however many pixels use
        // it. The answers hold for this pair of tables only, which is why they live in the
        // per-call object.
        if (Mapped[v] < 0) {
          const uint8_t* c = Source.table256 + 4 * v;
          Mapped[v] = static_cast<int16_t>(NearestOfTable(T->Colours, T->ColourCount(), c[2], c[1], c[0]));
        }
        p[i] = static_cast<uint8_t>(Mapped[v]);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        const uint8_t* c = s.colours + static_cast<size_t>(i) * s.step;
        // Packed only for comparison with the previous pixel. It is never negative, so the initial
        // -1 forces a search for the first pixel; after that a run of one colour costs a single
        // search, even across spans.
        const int colour = c[0] << 16 | c[1] << 8 | c[2];
        if (colour != LastColour) {
          LastColour = colour;
          LastIndex = NearestOfTable(T->Colours, T->ColourCount(), c[2], c[1], c[0]);
        }
        p[i] = static_cast<uint8_t>(LastIndex);
      }
    }
  }

 private:
  Image* T;
  const DibSource& Source;
  int32_t Depth = 0, Stride = 0;
  bool SameTable = false;
  int16_t Mapped[256];  // nearest entry of each source index, -1 until asked for
  int LastColour = -1, LastIndex = 0;
};

}  // namespace

void ReleaseStretchColumns() { DibStretchRelease(); }

int ImageDC::StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                           const BitmapInfoHeader* info) {
  Image* T = Target;
  if (!T || !T->Pixels) return 0;
  // Span treats every depth other than 24 as one byte per pixel, so other depths must be turned
  // away here.
  if (T->BitsPerPixel() != 8 && T->BitsPerPixel() != 24) return 0;
  DibSource source;
  if (!DibOpen(info, bits, &source)) return 0;
  DibStretchArgs a;
  a.dx = dx, a.dy = dy, a.dw = dw, a.dh = dh;
  a.sx = sx, a.sy = sy, a.sw = sw, a.sh = sh;
  a.clipRight = T->Width();
  a.clipBottom = T->Height();
  a.sampling = DibSampling::Centres;
  PictureRows rows(T, source);
  return DibStretch(source, a, &rows);
}

void ImageDC::SetPixel(int x, int y, uint32_t colour) {
  Image* T = Target;
  if (!T || !T->Pixels || x < 0 || y < 0 || x >= T->Width() || y >= T->Height()) return;
  uint8_t* row = T->Pixels + static_cast<size_t>(T->Height() - 1 - y) * T->RowStride(-1);
  // The low byte is red, while pixels are stored blue first: 0x000000FF is written as the bytes 0,
  // 0, 255.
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
  // Widened to 64 bits so that 3 x w cannot overflow. An empty rectangle passes and returns 1 with
  // nothing written.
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
        if (T->Colours && i < T->ColourCount())
          std::memcpy(q, T->Colours + 4 * static_cast<size_t>(i), 3);
        else
          q[0] = q[1] = q[2] = 0;
      }
    }
  }
  return 1;
}

// Returns the previous selection, null at first, so that a caller can put it back.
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
  // At 8 bits the indices are copied as they stand; the two colour tables are not compared.
  if (depth != S->BitsPerPixel() || (depth != 8 && depth != 24)) return 0;
  // Clip the rectangle against both pictures, moving both origins together.
  int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
  // x0 to x1 and y0 to y1 are offsets within the rectangle, so one change moves both sides. With
  // dx = -5 and sx = -8, x0 becomes 5, then 8: copying starts at target column 3 and source column
  // 0.
  if (dx + x0 < 0) x0 = -static_cast<int64_t>(dx);
  if (sx + x0 < 0) x0 = -static_cast<int64_t>(sx) > x0 ? -static_cast<int64_t>(sx) : x0;
  if (dy + y0 < 0) y0 = -static_cast<int64_t>(dy);
  if (sy + y0 < 0) y0 = -static_cast<int64_t>(sy) > y0 ? -static_cast<int64_t>(sy) : y0;
  // For w = 20, dx = 3 and a target 10 wide, x1 becomes 7; with sx = 2 and a source 6 wide it
  // drops to 4.
  if (dx + x1 > T->Width()) x1 = T->Width() - static_cast<int64_t>(dx);
  if (sx + x1 > S->Width())
    x1 = S->Width() - static_cast<int64_t>(sx) < x1 ? S->Width() - static_cast<int64_t>(sx) : x1;
  if (dy + y1 > T->Height()) y1 = T->Height() - static_cast<int64_t>(dy);
  if (sy + y1 > S->Height())
    y1 = S->Height() - static_cast<int64_t>(sy) < y1 ? S->Height() - static_cast<int64_t>(sy) : y1;
  if (x1 <= x0 || y1 <= y0) return 0;
  const int32_t B = depth / 8, ts = T->RowStride(-1), ss = S->RowStride(-1);
  for (int64_t r = y0; r < y1; ++r) {
    uint8_t* d = T->Pixels + static_cast<size_t>(T->Height() - 1 - (dy + r)) * ts + static_cast<size_t>(dx + x0) * B;
    const uint8_t* s =
        S->Pixels + static_cast<size_t>(S->Height() - 1 - (sy + r)) * ss + static_cast<size_t>(sx + x0) * B;
    // Both contexts may share one picture, so the two runs can overlap within a row; memmove
    // allows that.
    std::memmove(d, s, static_cast<size_t>(x1 - x0) * B);
  }
  return 1;
}
