// The software StretchDIBits shared by every context that copies DIBs itself.
#include "platform/portable/dib_stretch.h"

#include <cstring>
#include <new>

#include "common/scratch.h"

namespace {

// Process-wide scratch of the stretch, whichever back end or host calls it: kept between
// calls so that repeated stretches of the same size allocate nothing. A stretch never calls
// another, so one set serves every caller of the thread that draws.
struct StretchScratch {
  Scratch<int32_t> Columns;
  Scratch<uint8_t> Fetched;
};
StretchScratch TheStretchScratch;

int32_t* ColumnsFor(int64_t count) { return TheStretchScratch.Columns.Reserve(static_cast<size_t>(count)); }

uint8_t* ScratchFor(size_t bytes) { return TheStretchScratch.Fetched.Reserve(bytes); }

inline int IndexAt(const uint8_t* row, int depth, int64_t x) {
  if (depth == 8) return row[x];
  const int perByte = 8 / depth;
  const uint8_t byte = row[x / perByte];
  return (byte >> (8 - depth * (x % perByte + 1))) & ((1 << depth) - 1);
}

// What a row fetch needs: the first source column (same widths) or the column table (scaled).
struct Fetch {
  int64_t firstColumn = 0;
  int64_t count = 0;
  const int32_t* columns = nullptr;
  uint8_t* scratch = nullptr;
};
// Gives the span's pixels of one source row: in place where they already lie side by side,
// else gathered into the scratch row.
using RowFetch = const uint8_t* (*)(const uint8_t* row, const Fetch& f);

template <int Bytes>
const uint8_t* InPlace(const uint8_t* row, const Fetch& f) {
  return row + f.firstColumn * Bytes;
}

// 1 or 4 bits a pixel, same widths: unpacked, most significant first.
template <int Depth>
const uint8_t* Unpack(const uint8_t* row, const Fetch& f) {
  uint8_t* out = f.scratch;
  for (int64_t k = 0, x = f.firstColumn; k < f.count; ++k, ++x) out[k] = static_cast<uint8_t>(IndexAt(row, Depth, x));
  return out;
}

template <int Depth>
const uint8_t* GatherIndices(const uint8_t* row, const Fetch& f) {
  uint8_t* out = f.scratch;
  const int32_t* columns = f.columns;
  for (int64_t k = 0; k < f.count; ++k) out[k] = static_cast<uint8_t>(IndexAt(row, Depth, columns[k]));
  return out;
}

// Colours to three bytes a pixel.
template <int Bytes>
const uint8_t* GatherColours(const uint8_t* row, const Fetch& f) {
  uint8_t* out = f.scratch;
  const int32_t* columns = f.columns;
  for (int64_t k = 0; k < f.count; ++k, out += 3) {
    const uint8_t* p = row + static_cast<int64_t>(columns[k]) * Bytes;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
  return f.scratch;
}

RowFetch FetchFor(int depth, bool sameWidth) {
  if (sameWidth) {
    switch (depth) {
      case 1: return Unpack<1>;
      case 4: return Unpack<4>;
      case 8: return InPlace<1>;
      case 24: return InPlace<3>;
      default: return InPlace<4>;
    }
  }
  switch (depth) {
    case 1: return GatherIndices<1>;
    case 4: return GatherIndices<4>;
    case 8: return GatherIndices<8>;
    case 24: return GatherColours<3>;
    default: return GatherColours<4>;
  }
}

}  // namespace

void DibStretchRelease() {
  TheStretchScratch.Columns.Release();
  TheStretchScratch.Fetched.Release();
}

int DibOpen(const BitmapInfoHeader* info, const void* bits, DibSource* out) {
  if (!info || !bits || !out || info->biSize < 40 || info->biCompression != 0) return 0;
  const int depth = info->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return 0;
  if (info->biWidth <= 0 || info->biHeight == 0 || info->biHeight == INT32_MIN) return 0;
  out->bits = static_cast<const uint8_t*>(bits);
  out->depth = depth;
  out->width = info->biWidth;
  out->topDown = info->biHeight < 0;
  out->height = out->topDown ? -static_cast<int64_t>(info->biHeight) : info->biHeight;
  out->stride = ((out->width * depth + 31) / 32) * 4;
  out->table = nullptr;
  out->tableCount = 0;
  if (depth <= 8) {
    const uint32_t full = 1u << depth;
    out->tableCount = static_cast<int>(info->biClrUsed && info->biClrUsed < full ? info->biClrUsed : full);
    out->table = reinterpret_cast<const uint8_t*>(info) + info->biSize;
    std::memcpy(out->table256, out->table, static_cast<size_t>(out->tableCount) * 4);
    std::memset(out->table256 + 4 * out->tableCount, 0, static_cast<size_t>(256 - out->tableCount) * 4);
  }
  return 1;
}

int DibStretch(const DibSource& src, const DibStretchArgs& a, DibTarget* target) {
  if (!target || !src.bits || a.dw <= 0 || a.dh <= 0 || a.sw <= 0 || a.sh <= 0) return 0;
  const bool centres = a.sampling == DibSampling::Centres;
  const bool sameWidth = a.dw == a.sw, sameHeight = a.dh == a.sh;
  // Target coordinates of the rectangle's corner; i and j count from it.
  const int64_t tx0 = static_cast<int64_t>(a.originX) + a.dx, ty0 = static_cast<int64_t>(a.originY) + a.dy;
  auto column = [&](int64_t i) -> int64_t {
    if (sameWidth) return a.sx + i;
    return a.sx + (centres ? ((2 * i + 1) * a.sw) / (2 * static_cast<int64_t>(a.dw)) : (i * a.sw) / a.dw);
  };
  // Columns of the rectangle that are visible and read inside the DIB: one run, since source
  // columns only grow along a row.
  int64_t first = a.clipLeft - tx0 > 0 ? a.clipLeft - tx0 : 0;
  int64_t end = a.clipRight - tx0 < a.dw ? a.clipRight - tx0 : a.dw;
  if (sameWidth) {
    if (-static_cast<int64_t>(a.sx) > first) first = -static_cast<int64_t>(a.sx);
    if (src.width - a.sx < end) end = src.width - a.sx;
  } else {
    while (first < end && column(first) < 0) ++first;
    while (end > first && column(end - 1) >= src.width) --end;
  }
  if (end <= first) return 0;
  const int64_t count = end - first;
  const int32_t* columns = nullptr;
  if (!sameWidth) {
    int32_t* map = ColumnsFor(count);
    if (!map) return 0;
    for (int64_t i = first; i < end; ++i) map[i - first] = static_cast<int32_t>(column(i));
    columns = map;
  }
  const bool indexed = src.depth <= 8;
  const int bytes = indexed ? 0 : src.depth / 8;
  // Rows are read in place when their pixels already lie side by side as the target takes them.
  const bool inPlace = sameWidth && (src.depth == 8 || !indexed);
  Fetch fetch;
  fetch.firstColumn = a.sx + first;
  fetch.count = count;
  fetch.columns = columns;
  if (!inPlace) {
    fetch.scratch = ScratchFor(static_cast<size_t>(count) * (indexed ? 1 : 3));
    if (!fetch.scratch) return 0;
  }
  const RowFetch rowPixels = FetchFor(src.depth, sameWidth);
  const int64_t bytesPerPixel = indexed ? 1 : bytes, spanBytes = count * bytesPerPixel;

  int64_t jFirst = a.clipTop - ty0 > 0 ? a.clipTop - ty0 : 0;
  int64_t jEnd = a.clipBottom - ty0 < a.dh ? a.clipBottom - ty0 : a.dh;
  int lines = 0;
  DibSpan span;
  span.x0 = static_cast<int>(tx0 + first);
  span.x1 = static_cast<int>(tx0 + end);
  span.step = indexed ? 1 : (inPlace ? bytes : 3);
  bool begun = false;
  for (int64_t j = jFirst; j < jEnd; ++j) {
    // Source rows count up from the bottom of the picture: the rectangle's top row is the
    // highest source row.
    const int64_t offset = sameHeight ? j
                           : centres  ? ((2 * j + 1) * a.sh) / (2 * static_cast<int64_t>(a.dh))
                                      : (j * a.sh) / a.dh;
    const int64_t fromBottom = static_cast<int64_t>(a.sy) + a.sh - 1 - offset;
    if (fromBottom < 0 || fromBottom >= src.height) continue;
    const int64_t memRow = src.topDown ? src.height - 1 - fromBottom : fromBottom;
    const uint8_t* rowStart = src.bits + memRow * src.stride;
    if (inPlace && sameHeight && j + 1 < jEnd) {
      // Short rows far apart defeat the hardware's prefetch: ask for the next row's pixels
      // while this one is copied.
      const int64_t next = memRow + (src.topDown ? 1 : -1);
      if (next >= 0 && next < src.height) {
        const uint8_t* from = src.bits + next * src.stride + fetch.firstColumn * bytesPerPixel;
        for (int64_t k = 0; k < spanBytes; k += 64) __builtin_prefetch(from + k);
        __builtin_prefetch(from + spanBytes - 1);
      }
    }
    const uint8_t* pixels = rowPixels(rowStart, fetch);
    span.y = static_cast<int>(ty0 + j);
    (indexed ? span.indices : span.colours) = pixels;
    if (!begun) {
      target->Begin(indexed, span.step);
      begun = true;
    }
    target->Span(span);
    ++lines;
  }
  return lines;
}
