// The shown-picture cache: one store of bytes, entries kept in offset order (the gaps between
// them are the free room) and in use order (the oldest is dropped first).
#include "display/shown_cache.h"

#include <cstring>
#include <new>

#include "imaging/transform.h"

namespace {

// Less than this is not worth the bookkeeping: the cache stays off.
constexpr uint64_t LeastCacheBytes = 64u << 10;
constexpr uint64_t Alignment = 64;
constexpr int32_t MostEntries = 16384;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64, 0 stays 0.
uint64_t RoundUp(uint64_t v) { return (v + Alignment - 1) / Alignment * Alignment; }

// Equal keys must hash equally, so only fields that Same compares may go in. Unchain relies on
// this too, as it recomputes the hash from the stored key.
uint32_t HashOf(const ShownKey& k) {
  uint64_t h = k.Source * 0x9E3779B97F4A7C15ull;
  const uint32_t parts[] = {uint32_t(k.Width),  uint32_t(k.Height), uint32_t(k.Angle),
                            uint32_t(k.Mirror), uint32_t(k.Flip),   uint32_t(k.Mode)};
  for (uint32_t p : parts) h = (h ^ p) * 0x100000001B3ull;
  // The bucket mask keeps just the low bits, so the high half is folded into them.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool Same(const ShownKey& a, const ShownKey& b) {
  return a.Source == b.Source && a.Width == b.Width && a.Height == b.Height && a.Angle == b.Angle &&
         a.Mirror == b.Mirror && a.Flip == b.Flip && a.Mode == b.Mode;
}

const uint8_t* AlignedStore(const uint8_t* bytes) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
  // An address with remainder 16 moves on by 48. The outer remainder turns a step of 64 into 0 for
  // an address already aligned. The step is at most 63, which the extra Alignment bytes in Reserve
  // cover.
  return bytes + ((Alignment - at % Alignment) % Alignment);
}
uint8_t* AlignedStore(uint8_t* bytes) { return const_cast<uint8_t*>(AlignedStore(static_cast<const uint8_t*>(bytes))); }

}  // namespace

ShownCache::~ShownCache() { Release(); }

// Must run while the store is still there and before the entry is wiped, so that the borrower can
// let go of pixels that are still valid.
void ShownCache::RecallLent(int32_t e) {
  if (Entries[e].Lent > 0 && Recall) Recall(RecallOwner, e);
  Entries[e].Lent = 0;  // whatever was not given back no longer refers to the store
}

void ShownCache::Release() {
  for (int32_t e = 0; e < EntryCount; ++e) RecallLent(e);
  delete[] Bytes;
  delete[] Entries;
  delete[] Buckets;
  Bytes = nullptr;
  Entries = nullptr;
  Buckets = nullptr;
  StoreBytes = 0;
  EntryCount = 0;
  BucketMask = 0;
  FreeEntry = -1;
  Newest = Oldest = Last = -1;
  Used = 0;
  HeldBytes = 0;
}

// Returns the bytes taken in total, bookkeeping included and never above the request, or 0 when
// the cache stays off. Whatever was held before is lost in either case.
uint64_t ShownCache::Reserve(uint64_t bytes) {
  Release();
  if (bytes < LeastCacheBytes) return 0;
  // About one entry per 2 KiB of store (a picture and its runs are two): small sprites are
  // rarely smaller than that, and when they are, the entries run out first.
  uint64_t entries = bytes / 2048;
  if (entries > uint64_t(MostEntries)) entries = MostEntries;
  // A power of two, so that a mask can pick the bucket, and at least twice the entries to keep
  // chains short: 1 MiB gives 512 entries and 1024 buckets.
  uint32_t buckets = 1;
  while (buckets < 2 * entries) buckets <<= 1;
  const uint64_t bookkeeping = entries * sizeof(Entry) + uint64_t(buckets) * sizeof(int32_t);
  if (bookkeeping + Alignment + LeastCacheBytes > bytes) return 0;
  const uint64_t store = (bytes - bookkeeping - Alignment) / Alignment * Alignment;
  // Aligned by hand: the store's offsets keep the pixels on cache lines.
  Bytes = new (std::nothrow) uint8_t[static_cast<size_t>(store + Alignment)];
  Entries = new (std::nothrow) Entry[static_cast<size_t>(entries)];
  Buckets = new (std::nothrow) int32_t[buckets];
  // One failed allocation undoes the others, so a non-null Bytes means all three arrays exist. The
  // other methods test just Bytes.
  if (!Bytes || !Entries || !Buckets) {
    Release();
    return 0;
  }
  StoreBytes = store;
  EntryCount = static_cast<int32_t>(entries);
  BucketMask = buckets - 1;
  for (uint32_t b = 0; b < buckets; ++b) Buckets[b] = -1;
  // Unused entries form a list through Chain, the same field that links a bucket's entries once
  // they are in use.
  for (int32_t e = 0; e < EntryCount; ++e) Entries[e].Chain = e + 1 < EntryCount ? e + 1 : -1;
  FreeEntry = 0;
  HeldBytes = store + Alignment + bookkeeping;
  return HeldBytes;
}

int32_t ShownCache::Find(const ShownKey& key, uint32_t hash) const {
  for (int32_t e = Buckets[hash & BucketMask]; e >= 0; e = Entries[e].Chain) {
    if (Same(Entries[e].Key, key)) return e;
  }
  return -1;
}

// The entry must be in its bucket with its key unchanged, since the walk has no end test.
void ShownCache::Unchain(int32_t e) {
  int32_t* at = &Buckets[HashOf(Entries[e].Key) & BucketMask];
  while (*at != e) at = &Entries[*at].Chain;
  *at = Entries[e].Chain;
}

void ShownCache::MakeNewest(int32_t e) {
  if (Newest == e) return;
  Entry& x = Entries[e];
  // Out of the use order (if in it), then in at the front.
  if (x.Newer >= 0) Entries[x.Newer].Older = x.Older;
  if (x.Older >= 0) Entries[x.Older].Newer = x.Newer;
  // Has to come before x.Newer is cleared, or the next oldest entry would be lost.
  if (Oldest == e) Oldest = x.Newer;
  x.Newer = -1;
  x.Older = Newest;
  if (Newest >= 0) Entries[Newest].Newer = e;
  Newest = e;
  if (Oldest < 0) Oldest = e;
}

// Frees an entry and its bytes. No pixels move: joining the two neighbours in offset order is what
// turns the space into a gap.
void ShownCache::Drop(int32_t e) {
  RecallLent(e);
  Entry& x = Entries[e];
  // Needs the key, so it precedes the wipe below.
  Unchain(e);
  if (x.Newer >= 0) Entries[x.Newer].Older = x.Older;
  if (x.Older >= 0) Entries[x.Older].Newer = x.Newer;
  if (Newest == e) Newest = x.Older;
  if (Oldest == e) Oldest = x.Newer;
  if (x.Before >= 0) Entries[x.Before].After = x.After;
  if (x.After >= 0) Entries[x.After].Before = x.Before;
  if (Last == e) Last = x.Before;
  x = Entry();
  x.Chain = FreeEntry;
  FreeEntry = e;
  --Used;
}

// Gives the offset where the gap between two neighbours starts, or -1 if it is too small. A
// neighbour of -1 stands for that end of the store.
int64_t ShownCache::GapFor(int32_t before, int32_t after, uint64_t bytes) const {
  const uint64_t start = before >= 0 ? Entries[before].Offset + Entries[before].Bytes : 0;
  const uint64_t end = after >= 0 ? Entries[after].Offset : StoreBytes;
  return end >= start && end - start >= bytes ? static_cast<int64_t>(start) : -1;
}

int32_t ShownCache::Fetch(const ShownKey& key, const Image* fieldsOf, Image* dest, PixelReserve* reserve) {
  if (!Bytes) return -1;
  const int32_t e = Find(key, HashOf(key));
  // An entry kept without a picture has InfoBytes 0 and counts as a miss here.
  const Entry* x = e >= 0 && Entries[e].InfoBytes >= 40 ? &Entries[e] : nullptr;
  const uint8_t* at = x ? At(e) : nullptr;
  if (!x || !AssembleReusing(fieldsOf, x->HasFileHeader ? &x->FileHeader : nullptr, at, x->InfoBytes,
                             at + RoundUp(x->InfoBytes), x->PixelBytes, dest, reserve)) {
    ++Misses;
    return -1;
  }
  ++Hits;
  MakeNewest(e);
  return e;
}

// Like Fetch, but the pixels stay in the store and dest points at them. They hold until the entry
// is dropped or the store released, and Recall announces both.
int32_t ShownCache::Lend(const ShownKey& key, const Image* fieldsOf, Image* dest, PixelReserve* reserve) {
  if (!Bytes) return -1;
  const int32_t e = Find(key, HashOf(key));
  const Entry* x = e >= 0 && Entries[e].InfoBytes >= 40 ? &Entries[e] : nullptr;
  uint8_t* at = x ? At(e) : nullptr;
  if (!x || !AssembleHeadersReusing(fieldsOf, x->HasFileHeader ? &x->FileHeader : nullptr, at, x->InfoBytes,
                                    x->PixelBytes, dest, reserve)) {
    ++Misses;
    return -1;
  }
  dest->Pixels = at + RoundUp(x->InfoBytes);
  ++Entries[e].Lent;
  ++Hits;
  MakeNewest(e);
  return e;
}

void ShownCache::Return(int32_t entry) {
  if (Bytes && entry >= 0 && entry < EntryCount && Entries[entry].Lent > 0) --Entries[entry].Lent;
}

// Finds entries without a picture too, and leaves Hits and Misses alone.
int32_t ShownCache::Lookup(const ShownKey& key) {
  if (!Bytes) return -1;
  const int32_t e = Find(key, HashOf(key));
  if (e >= 0) MakeNewest(e);
  return e;
}

const uint8_t* ShownCache::Extra(int32_t entry, uint64_t* bytes) const {
  if (!Bytes || entry < 0 || entry >= EntryCount || !Entries[entry].ExtraBytes) return nullptr;
  const Entry& x = Entries[entry];
  *bytes = x.ExtraBytes;
  // The extra bytes follow the rounded picture parts: 40 info and 100 pixel bytes put them at 64 +
  // 128 = 192. Without a picture they start the entry.
  return At(entry) + (x.InfoBytes ? RoundUp(x.InfoBytes) + RoundUp(x.PixelBytes) : 0);
}

uint8_t* ShownCache::At(int32_t e) const { return AlignedStore(Bytes) + Entries[e].Offset; }

// A key already present is refused, not replaced.
int32_t ShownCache::Place(const ShownKey& key, uint32_t hash, uint64_t bytes) {
  if (bytes > StoreBytes || Find(key, hash) >= 0) return -1;
  if (FreeEntry < 0) Drop(Oldest);
  // The room after the last entry first (the store fills in order), then what dropping the
  // oldest entries opens up around them.
  int32_t before = Last, after = -1;
  int64_t offset = GapFor(before, after, bytes);
  // Each pass tests just the gap around the entry it dropped. With neighbours ending at 64 and
  // starting at 192, 128 bytes fit; a larger request drops the next oldest. The neighbours are
  // read first because Drop wipes them.
  while (offset < 0 && Oldest >= 0) {
    const int32_t e = Oldest;
    before = Entries[e].Before;
    after = Entries[e].After;
    Drop(e);
    offset = GapFor(before, after, bytes);
  }
  if (offset < 0) return -1;  // cannot happen: an empty store holds anything that fits in it

  const int32_t e = FreeEntry;
  Entry& x = Entries[e];
  // Taken before the reset below, which would lose the rest of the free list.
  FreeEntry = x.Chain;
  x = Entry();
  x.Key = key;
  x.Offset = static_cast<uint64_t>(offset);
  x.Bytes = bytes;
  x.Before = before;
  x.After = after;
  if (before >= 0) Entries[before].After = e;
  if (after >= 0)
    Entries[after].Before = e;
  else
    Last = e;
  MakeNewest(e);
  x.Chain = Buckets[hash & BucketMask];
  Buckets[hash & BucketMask] = e;
  ++Used;
  return e;
}

// Returns where the caller writes its extra bytes, which are not filled in here, or null if
// nothing was kept. The picture must not point into this store, as Place may drop entries before
// the copy.
uint8_t* ShownCache::Keep(const ShownKey& key, const Image* picture, uint64_t extra) {
  if (!Bytes) return nullptr;
  if (picture && (!picture->Info || !picture->Pixels)) picture = nullptr;
  if (!picture && !extra) return nullptr;
  const uint64_t infoBytes = picture ? 40 + 4 * static_cast<uint64_t>(picture->ColourCount()) : 0;
  const uint64_t pixelBytes = picture ? static_cast<uint64_t>(picture->ByteSize()) : 0;
  const uint64_t front = picture ? RoundUp(infoBytes) + RoundUp(pixelBytes) : 0;
  // Every part is rounded, so entry sizes, and with them all offsets, stay multiples of 64.
  const int32_t e = Place(key, HashOf(key), front + RoundUp(extra));
  if (e < 0) return nullptr;
  Entry& x = Entries[e];
  x.InfoBytes = infoBytes;
  x.PixelBytes = pixelBytes;
  x.ExtraBytes = extra;
  uint8_t* at = At(e);
  if (picture) {
    x.HasFileHeader = picture->FileHeader ? 1 : 0;
    if (picture->FileHeader) x.FileHeader = *picture->FileHeader;
    std::memcpy(at, picture->Info, static_cast<size_t>(infoBytes));
    if (pixelBytes) std::memcpy(at + RoundUp(infoBytes), picture->Pixels, static_cast<size_t>(pixelBytes));
  }
  return at + front;
}
