// The software StretchDIBits shared by every context that copies DIBs itself.
#include "platform/portable/dib_stretch.h"

#include <cstring>
#include <new>

namespace {

// Kept between calls so that repeated stretches of the same size allocate nothing.
int32_t* Columns = nullptr;
int ColumnCapacity = 0;
uint8_t* Scratch = nullptr;
size_t ScratchCapacity = 0;

int32_t* ColumnsFor(int64_t count) {
  if (count > ColumnCapacity) {
    delete[] Columns;
    Columns = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    ColumnCapacity = Columns ? static_cast<int>(count) : 0;
  }
  return Columns;
}

uint8_t* ScratchFor(size_t bytes) {
  if (bytes > ScratchCapacity) {
    delete[] Scratch;
    Scratch = new (std::nothrow) uint8_t[bytes];
    ScratchCapacity = Scratch ? bytes : 0;
  }
  return Scratch;
}

inline int IndexAt(const uint8_t* row, int depth, int64_t x) {
  if (depth == 8) return row[x];
  const int perByte = 8 / depth;
  const uint8_t byte = row[x / perByte];
  return (byte >> (8 - depth * (x % perByte + 1))) & ((1 << depth) - 1);
}

}  // namespace

void DibStretchRelease() {
  delete[] Columns;
  Columns = nullptr;
  ColumnCapacity = 0;
  delete[] Scratch;
  Scratch = nullptr;
  ScratchCapacity = 0;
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
  uint8_t* scratch = nullptr;
  if (!inPlace) {
    scratch = ScratchFor(static_cast<size_t>(count) * (indexed ? 1 : 3));
    if (!scratch) return 0;
  }

  int64_t jFirst = a.clipTop - ty0 > 0 ? a.clipTop - ty0 : 0;
  int64_t jEnd = a.clipBottom - ty0 < a.dh ? a.clipBottom - ty0 : a.dh;
  int lines = 0;
  DibSpan span;
  span.x0 = static_cast<int>(tx0 + first);
  span.x1 = static_cast<int>(tx0 + end);
  span.step = indexed ? 1 : (inPlace ? bytes : 3);
  for (int64_t j = jFirst; j < jEnd; ++j) {
    // Source rows count up from the bottom of the picture: the rectangle's top row is the
    // highest source row.
    const int64_t offset = sameHeight ? j
                           : centres  ? ((2 * j + 1) * a.sh) / (2 * static_cast<int64_t>(a.dh))
                                      : (j * a.sh) / a.dh;
    const int64_t fromBottom = static_cast<int64_t>(a.sy) + a.sh - 1 - offset;
    if (fromBottom < 0 || fromBottom >= src.height) continue;
    const int64_t memRow = src.topDown ? src.height - 1 - fromBottom : fromBottom;
    const uint8_t* row = src.bits + memRow * src.stride;
    span.y = static_cast<int>(ty0 + j);
    span.indices = nullptr;
    span.colours = nullptr;
    if (inPlace) {
      const uint8_t* at = row + (a.sx + first) * (indexed ? 1 : bytes);
      (indexed ? span.indices : span.colours) = at;
    } else if (indexed) {
      for (int64_t k = 0; k < count; ++k)
        scratch[k] = static_cast<uint8_t>(IndexAt(row, src.depth, sameWidth ? a.sx + first + k : columns[k]));
      span.indices = scratch;
    } else {
      for (int64_t k = 0; k < count; ++k) {
        const uint8_t* p = row + static_cast<int64_t>(columns[k]) * bytes;
        scratch[3 * k] = p[0];
        scratch[3 * k + 1] = p[1];
        scratch[3 * k + 2] = p[2];
      }
      span.colours = scratch;
    }
    target->Span(span);
    ++lines;
  }
  return lines;
}
