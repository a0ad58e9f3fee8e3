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

int CachedNearestEntry(NearestEntryCache& cache, const SystemPalette& system, uint8_t r, uint8_t g, uint8_t b) {
  if (cache.serial != system.serial) {
    std::memset(cache.key, 0xFF, sizeof cache.key);
    cache.serial = system.serial;
  }
  const uint32_t colour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
  const uint32_t slot = (colour * 2654435761u) >> 20;
  if (cache.key[slot] != colour) {
    cache.key[slot] = colour;
    cache.value[slot] = static_cast<uint8_t>(NearestPaletteEntry(system.palette, r, g, b));
  }
  return cache.value[slot];
}

PaletteObject* EmulatedScreenContext::SelectPalette(PaletteObject* palette, int) {
  PaletteObject* old = selected_;
  selected_ = palette;
  return old;
}
