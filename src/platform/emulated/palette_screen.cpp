// The emulated palette screen.
#include "platform/emulated/palette_screen.h"

#include <cstring>

#include "common/bytes.h"

void DefaultSystemPalette(PaletteObject* p) {
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b, ++i) {
        p->rgb[i][0] = static_cast<uint8_t>(r * 51);
        p->rgb[i][1] = static_cast<uint8_t>(g * 51);
        p->rgb[i][2] = static_cast<uint8_t>(b * 51);
      }
  for (; i < 255; ++i) p->rgb[i][0] = p->rgb[i][1] = p->rgb[i][2] = static_cast<uint8_t>((i - 216) * 255 / 39);
  p->rgb[255][0] = p->rgb[255][1] = p->rgb[255][2] = 255;
  p->count = 256;
}

void ResetSystemPalette(SystemPalette& system) {
  DefaultSystemPalette(&system.palette);
  ++system.serial;
}

int RealizeIntoSystemPalette(SystemPalette& system, const PaletteObject* selected) {
  if (!selected) return 0;
  // Every present realises the palette again; it has nearly always not changed.
  const int n = selected->count < 256 ? selected->count : 256;
  if (n <= 0 || SameBytes(system.palette.rgb, selected->rgb, static_cast<size_t>(n) * 3)) return 0;
  int changed = 0;
  for (int i = 0; i < n; ++i) {
    if (std::memcmp(system.palette.rgb[i], selected->rgb[i], 3) != 0) {
      std::memcpy(system.palette.rgb[i], selected->rgb[i], 3);
      ++changed;
    }
  }
  if (changed) ++system.serial;
  return changed;
}

int NearestPaletteEntry(const PaletteObject& p, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  int bestDistance = 0x7FFFFFFF;
  const int n = p.count > 0 ? p.count : 256;
  for (int i = 0; i < n; ++i) {
    const int dr = p.rgb[i][0] - r, dg = p.rgb[i][1] - g, db = p.rgb[i][2] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

namespace {

// A cell of the nearest-entry cache: channel levels [lo, lo + 31] each way.
constexpr int CellShift = 5;
constexpr int CellSide = 1 << CellShift;

// Lists the entries that can be nearest to a colour of the cell: no colour of it is farther
// from some entry than the greatest distance of that entry to the cell, so an entry whose least
// distance to the cell is beyond the smallest such bound is never nearest, nor equal to the
// nearest. The others keep their order, so the first of equals is still the first.
void ListCell(NearestEntryCache& cache, const PaletteObject& p, int cell) {
  const int lo[3] = {(cell >> 6) << CellShift, ((cell >> 3) & 7) << CellShift, (cell & 7) << CellShift};
  const int n = p.count > 0 && p.count < 256 ? p.count : 256;
  int least[256];
  int bound = 0x7FFFFFFF;
  for (int i = 0; i < n; ++i) {
    int near = 0, far = 0;
    for (int c = 0; c < 3; ++c) {
      const int v = p.rgb[i][c], below = lo[c] - v, above = v - (lo[c] + CellSide - 1);
      const int inside = below > 0 ? below : above > 0 ? above : 0;
      const int across = v - lo[c] > lo[c] + CellSide - 1 - v ? v - lo[c] : lo[c] + CellSide - 1 - v;
      near += inside * inside;
      far += across * across;
    }
    least[i] = near;
    if (far < bound) bound = far;
  }
  uint8_t* out = cache.candidates + cache.used;
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (least[i] <= bound) out[count++] = static_cast<uint8_t>(i);
  cache.cellStart[cell] = static_cast<uint32_t>(cache.used);
  cache.cellCount[cell] = static_cast<uint16_t>(count);
  cache.used += count;
}

// NearestPaletteEntry over a cell's list: the same search, the same answer.
int NearestInCell(NearestEntryCache& cache, const PaletteObject& p, uint8_t r, uint8_t g, uint8_t b) {
  const int cell = (r >> CellShift) << 6 | (g >> CellShift) << 3 | (b >> CellShift);
  if (cache.cellCount[cell] == 0) ListCell(cache, p, cell);
  const uint8_t* list = cache.candidates + cache.cellStart[cell];
  const int count = cache.cellCount[cell];
  int best = list[0];
  int bestDistance = 0x7FFFFFFF;
  for (int k = 0; k < count; ++k) {
    const uint8_t* e = p.rgb[list[k]];
    const int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = list[k];
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace

int CachedNearestEntry(NearestEntryCache& cache, const SystemPalette& system, uint8_t r, uint8_t g, uint8_t b) {
  if (cache.serial != system.serial) {
    std::memset(cache.key, 0xFF, sizeof cache.key);
    std::memset(cache.cellCount, 0, sizeof cache.cellCount);
    cache.used = 0;
    cache.serial = system.serial;
  }
  const uint32_t colour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
  const uint32_t slot = (colour * 2654435761u) >> 20;
  if (cache.key[slot] != colour) {
    cache.key[slot] = colour;
    cache.value[slot] = static_cast<uint8_t>(NearestInCell(cache, system.palette, r, g, b));
  }
  return cache.value[slot];
}

PaletteObject* EmulatedScreenContext::SelectPalette(PaletteObject* palette, int) {
  PaletteObject* old = selected_;
  selected_ = palette;
  return old;
}
