// Pixel buffers. A screen-sized surface is read and written a few short rows at a time, and at
// a screen's stride every row lies in a page of its own: with small pages each row costs an
// address translation that the translation caches no longer hold. On Linux such buffers are
// therefore placed on whole 2 MB units and the kernel is asked to back them with large pages
// (granted where transparent huge pages are enabled "always" or "madvise"; a no-op elsewhere).
// Every buffer is still an ordinary array allocation, so allocation counts see all of them.
#include "imaging/image.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define VEV_LARGE_PAGES 1
#else
#define VEV_LARGE_PAGES 0
#endif

namespace {
// new[0] is valid and gives a unique pointer, so empty pictures still have buffers.
uint8_t* PlainBytes(uint64_t count) {
  if (count > ImageMaxPixelBytes + 1024 + 64) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(count)];
}

#if VEV_LARGE_PAGES
constexpr uint64_t LargePage = 2u << 20;
// Smaller buffers are not worth a unit each: a sprite's rows share its few pages.
constexpr uint64_t LargeFrom = 512u << 10;
// The placed buffers, found again by their start when freed. A handful at most are alive (the
// back buffer, the backdrop, a scaled backdrop, a captured screen); beyond the table's room a
// buffer is simply allocated as a small one.
constexpr int Slots = 32;
struct Placed {
  uint8_t* start = nullptr;
  uint8_t* block = nullptr;
};
// Process-wide, as the allocator is: every picture's buffer goes back through the one table.
struct PlacedBuffers {
  Placed Table[Slots];
  int Count = 0;
  std::mutex Lock;
};
PlacedBuffers Placements;
#endif
}  // namespace

uint8_t* NewPixelBytes(uint64_t count) {
#if VEV_LARGE_PAGES
  if (count >= LargeFrom && count <= ImageMaxPixelBytes) {
    const uint64_t span = (count + LargePage - 1) / LargePage * LargePage;
    std::lock_guard<std::mutex> hold(Placements.Lock);
    if (Placements.Count < Slots) {
      // The placed block is up to 4 MB larger than the pixels; where that much cannot be had,
      // the pixels alone may still fit.
      uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(span + LargePage)];
      if (!block) return PlainBytes(count);
      const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + LargePage - 1) & ~uintptr_t(LargePage - 1);
      uint8_t* start = reinterpret_cast<uint8_t*>(at);
      // Advice only: failure changes nothing. Memory the allocator hands out again may already
      // be backed by small pages; dropping them (the contents are undefined until written)
      // lets the next touch take large ones.
      madvise(start, static_cast<size_t>(span), MADV_HUGEPAGE);
      madvise(start, static_cast<size_t>(span), MADV_DONTNEED);
      Placements.Table[Placements.Count++] = Placed{start, block};
      return start;
    }
  }
#endif
  return PlainBytes(count);
}

void DeletePixelBytes(uint8_t* pixels) {
  if (!pixels) return;
#if VEV_LARGE_PAGES
  {
    std::lock_guard<std::mutex> hold(Placements.Lock);
    for (int i = 0; i < Placements.Count; ++i) {
      Placed* p = Placements.Table;
      if (p[i].start != pixels) continue;
      uint8_t* block = p[i].block;
      p[i] = p[--Placements.Count];
      delete[] block;
      return;
    }
  }
#endif
  delete[] pixels;
}
