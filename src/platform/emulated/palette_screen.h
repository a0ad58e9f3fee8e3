// The emulated palette screen: the system palette that 8-bit screens realise logical palettes
// into, and the nearest entry a colour drawn on such a screen becomes, with a cache of 4096
// slots in front of the search (one per colour hash, emptied whenever the palette changes).
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct SystemPalette {
  PaletteObject palette;  // what the screen shows now
  uint32_t serial = 1;    // changes whenever the palette does
};

// The palette before any realisation: a 6 x 6 x 6 colour cube and a grey ramp, white last.
void DefaultSystemPalette(PaletteObject* palette);
void ResetSystemPalette(SystemPalette& system);
// Copies the entries of selected that differ into the system palette (RealizePalette);
// returns how many changed. A null selection changes nothing.
int RealizeIntoSystemPalette(SystemPalette& system, const PaletteObject* selected);

// The index of the entry nearest (r, g, b) (least squared distance, the first of equals).
int NearestPaletteEntry(const PaletteObject& palette, uint8_t r, uint8_t g, uint8_t b);

struct NearestEntryCache {
  uint32_t serial = 0;  // of the palette the slots were filled from
  uint32_t key[4096];
  uint8_t value[4096];
};
// NearestPaletteEntry of the system palette, through the cache.
int CachedNearestEntry(NearestEntryCache& cache, const SystemPalette& system, uint8_t r, uint8_t g, uint8_t b);

// What the device contexts of an emulated screen share: the palette selected into one (which
// RealizePalette realises into the system palette on a palette screen).
class EmulatedScreenContext : public DeviceContext {
 public:
  PaletteObject* SelectPalette(PaletteObject* palette, int forceBackground) override;

 protected:
  PaletteObject* selected_ = nullptr;
};
