// The pictures draw items have shown (turned, scaled, pre-turned and scaled), kept in storage
// reserved once, so that showing one again copies it instead of sampling it anew.
#pragma once
#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

constexpr int32_t ShownTurned = 1;    // the frame scaled, mirrored, flipped and turned
constexpr int32_t ShownFromTurn = 2;  // a pre-turned copy scaled
constexpr int32_t ShownRuns = 16;     // added to a mode: the opaque runs of that picture as painted

// What a shown picture is a pure function of. Source is the Image::Id of the picture it is
// made from, so a picture freed and made again at the same address is never mistaken for it.
struct ShownKey {
  uint64_t Source = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Angle = 0;  // 0..359
  int32_t Mirror = 0;
  int32_t Flip = 0;
  int32_t Mode = 0;
};

// What showing an item's picture leaves to its paint: the key of the picture the item shows,
// when it has one, and its entry when that is kept; the runs painted from it are kept with it.
struct Showing {
  ShownKey Key;
  int32_t Keyed = 0;
  int32_t KeepPicture = 0;  // else only its runs are worth keeping
  int32_t Entry = -1;
};

// Least recently used pictures make room for new ones; nothing is allocated after Reserve.
class ShownCache {
 public:
  ShownCache() = default;
  ~ShownCache();
  ShownCache(const ShownCache&) = delete;
  ShownCache& operator=(const ShownCache&) = delete;

  // Drops what is held and takes up to bytes, bookkeeping included; gives the bytes taken
  // (0: too little to be worth keeping, or no memory to be had; the cache is then off).
  uint64_t Reserve(uint64_t bytes);
  // Drops everything and gives its memory back.
  void Release();
  uint64_t Held() const { return HeldBytes; }

  // When a picture of key is kept, dest becomes it (its name and chain fields from fieldsOf,
  // the picture it was made from) and its entry is given, a hit; else -1, dest untouched, a miss.
  int32_t Fetch(const ShownKey& key, const Image* fieldsOf, Image* dest, PixelReserve* reserve);
  // As Fetch, but dest's pixels are the kept ones themselves, lent (read only) until Return;
  // dest's own pixel buffer stays in reserve for them to go back to.
  int32_t Lend(const ShownKey& key, const Image* fieldsOf, Image* dest, PixelReserve* reserve);
  void Return(int32_t entry);
  // Who is called with an entry still lent just before its bytes are dropped (and before the
  // cache lets go of its store): it copies what it borrowed and gives the entry back.
  void OnRecall(void (*recall)(void* owner, int32_t entry), void* owner) {
    Recall = recall;
    RecallOwner = owner;
  }
  // The entry of key, with a picture or without, or -1; neither a hit nor a miss.
  int32_t Lookup(const ShownKey& key);
  // The bytes kept with the entry Fetch or Lookup gave (valid until the next Keep), their count
  // in *bytes; null when there are none.
  const uint8_t* Extra(int32_t entry, uint64_t* bytes) const;
  // Keeps a copy of picture (none when null) and room for extra bytes under key, and gives
  // that room to be written at once; null when nothing is kept (the key is kept already, or
  // it would take more than the whole store).
  uint8_t* Keep(const ShownKey& key, const Image* picture, uint64_t extra);

  // Fetches that found their picture, and those that did not, since the cache was made.
  uint64_t Hits = 0;
  uint64_t Misses = 0;
  int32_t Count() const { return Used; }

 private:
  struct Entry {
    ShownKey Key;
    uint64_t Offset = 0;     // into Store, aligned
    uint64_t Bytes = 0;      // taken there: the header block, the pixels, the extra bytes
    uint64_t InfoBytes = 0;  // 0: no picture
    uint64_t PixelBytes = 0;
    uint64_t ExtraBytes = 0;
    BitmapFileHeader FileHeader = {};
    int32_t HasFileHeader = 0;
    int32_t Before = -1, After = -1;  // neighbours in the store, by offset
    int32_t Newer = -1, Older = -1;   // neighbours in use order
    int32_t Chain = -1;               // next in its hash bucket, or next free entry
    int32_t Lent = 0;                 // pictures showing its pixels in place
  };

  int32_t Find(const ShownKey& key, uint32_t hash) const;
  // A new entry of bytes under key (making room), or -1.
  int32_t Place(const ShownKey& key, uint32_t hash, uint64_t bytes);
  uint8_t* At(int32_t e) const;
  void Drop(int32_t e);
  void Unchain(int32_t e);
  void MakeNewest(int32_t e);
  // Where bytes fit between entry `before` (or the store's start) and `after` (or its end),
  // or -1 when they do not.
  int64_t GapFor(int32_t before, int32_t after, uint64_t bytes) const;

  // Takes back every lent picture of entry e.
  void RecallLent(int32_t e);

  void (*Recall)(void* owner, int32_t entry) = nullptr;
  void* RecallOwner = nullptr;
  uint8_t* Bytes = nullptr;
  uint64_t StoreBytes = 0;
  Entry* Entries = nullptr;
  int32_t EntryCount = 0;
  int32_t* Buckets = nullptr;
  uint32_t BucketMask = 0;
  int32_t FreeEntry = -1;
  int32_t Newest = -1, Oldest = -1;
  int32_t Last = -1;  // the entry furthest into the store
  int32_t Used = 0;
  uint64_t HeldBytes = 0;
};
