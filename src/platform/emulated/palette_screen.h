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

// Behind the slots, a miss searches only the entries that can be nearest to some colour of the
// colour's cell (8 x 8 x 8 cells of 32 levels a channel), listed when a cell is first missed
// in: most colours drawn on a palette screen come once (the starfield's fades), and the full
// search was most of such a frame.
struct NearestEntryCache {
  static constexpr int Cells = 512;
  uint32_t serial = 0;  // of the palette the slots and the cells were filled from
  uint32_t key[4096];
  uint8_t value[4096];
  uint32_t cellStart[Cells];        // into candidates
  uint16_t cellCount[Cells];        // 0: not listed yet (a listed cell has at least one entry)
  uint8_t candidates[Cells * 256];  // each cell's entries, in index order
  int used = 0;                     // of candidates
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
