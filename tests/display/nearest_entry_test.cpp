// The cached nearest entry of a palette screen against the plain search, on palettes that make
// the cells' lists short, long or full of equals.
#include <gtest/gtest.h>

#include "platform/emulated/palette_screen.h"

namespace {

uint32_t Seed = 1;
uint8_t Draw() { return static_cast<uint8_t>((Seed = Seed * 214013 + 2531011) >> 16); }

// Every colour at or beside a cell's edge on each channel, and random ones.
void ExpectSameAsSearch(NearestEntryCache& cache, const SystemPalette& system) {
  const int levels[] = {0, 1, 30, 31, 32, 33, 63, 64, 95, 96, 127, 128, 159, 160, 191, 192, 223, 224, 254, 255};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels)
        ASSERT_EQ(CachedNearestEntry(cache, system, uint8_t(r), uint8_t(g), uint8_t(b)),
                  NearestPaletteEntry(system.palette, uint8_t(r), uint8_t(g), uint8_t(b)))
            << r << " " << g << " " << b;
  for (int i = 0; i < 30000; ++i) {
    const uint8_t r = Draw(), g = Draw(), b = Draw();
    ASSERT_EQ(CachedNearestEntry(cache, system, r, g, b), NearestPaletteEntry(system.palette, r, g, b))
        << int(r) << " " << int(g) << " " << int(b);
  }
}

TEST(NearestEntryTest, CellListsGiveTheSearchsAnswer) {
  struct Case {
    const char* name;
    int count;
    void (*fill)(PaletteObject&);
  };
  const Case cases[] = {
      {"default", 256, [](PaletteObject& p) { DefaultSystemPalette(&p); }},
      {"random", 256,
       [](PaletteObject& p) {
         for (auto& e : p.rgb) e[0] = Draw(), e[1] = Draw(), e[2] = Draw();
       }},
      // Equal entries everywhere: the first of equals must win in every cell.
      {"few levels, repeated", 256,
       [](PaletteObject& p) {
         for (int i = 0; i < 256; ++i) p.rgb[i][0] = p.rgb[i][1] = p.rgb[i][2] = uint8_t((i % 5) * 63);
       }},
      {"one colour", 256,
       [](PaletteObject& p) {
         for (auto& e : p.rgb) e[0] = 10, e[1] = 200, e[2] = 90;
       }},
      // All in one corner: the far cells list many entries.
      {"one corner", 256,
       [](PaletteObject& p) {
         for (auto& e : p.rgb) e[0] = Draw() & 15, e[1] = Draw() & 15, e[2] = Draw() & 15;
       }},
      // Entries exactly on cell edges.
      {"edges", 256,
       [](PaletteObject& p) {
         for (int i = 0; i < 256; ++i)
           for (int c = 0; c < 3; ++c) p.rgb[i][c] = uint8_t((Draw() & 7) * 32 + ((Draw() & 1) ? 31 : 0));
       }},
      // A short table: entries past the count are never chosen.
      {"three entries", 3,
       [](PaletteObject& p) {
         for (auto& e : p.rgb) e[0] = e[1] = e[2] = 128;
         p.rgb[0][0] = 0, p.rgb[1][1] = 255, p.rgb[2][2] = 40;
       }},
      {"one entry", 1,
       [](PaletteObject& p) {
         for (auto& e : p.rgb) e[0] = e[1] = e[2] = 0;
         p.rgb[0][0] = 77;
       }},
  };
  // One cache through all of them: each new palette must drop the lists of the one before.
  NearestEntryCache cache;
  SystemPalette system;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fill(system.palette);
    system.palette.count = c.count;
    ++system.serial;
    ExpectSameAsSearch(cache, system);
  }
}

}  // namespace
