// Pieces of the platform layer that the headless and SDL back ends share: the INI profile
// file, POSIX-style folders and free space, palettes as plain colour tables, the built-in
// picture. The Windows back end has its own, on the real API.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads key of section from the INI file at path (names compared ignoring case); the default
// when the file, the section or the key is missing. Returns the length copied into out.
int IniFileGet(const char* path, const char* section, const char* key, const char* defaultValue, char* out, int size);
// Replaces or adds the key. The file is written beside and renamed over, so a full disk never
// leaves half a profile; values with line breaks (which would forge further keys) are refused.
int IniFileSet(const char* path, const char* section, const char* key, const char* value);

// Free bytes of the file system that holds path (its folder); 0 when it cannot be asked.
int FreeBytesOfFolderHolding(const char* path, uint64_t* bytes);
// Reports a byte count in the terms of a FAT drive: 1 KiB clusters of two 512-byte sectors,
// the cluster count saturating at 32 bits like a real drive's.
void ReportAsClusters(uint64_t bytes, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters,
                      uint64_t* freeBytes);
