// Packed projects: a ZIP archive holding "TSNxxx.vev" and the files it names, followed by a
// 4-byte unpacked size. Recognised first by the project loader, checked for disk space and
// unpacked into the archive's own folder.
#pragma once
#include <cstdint>

extern const char* const PackedProjectName;  // "TSNxxx.vev"
// The most an archive may write, whatever its trailer declares.
constexpr uint64_t UnpackHardLimit = 1ull << 30;
// Bytes added to the declared size before the free-space test.
constexpr uint64_t UnpackSpaceMargin = 100000;

// If projectPath (capacity 256) names a packed project: sets *packed to 1, checks the space
// (ending the process with exit 0 after the "Information" box when it is short), unpacks,
// and replaces projectPath with the unpacked "TSNxxx.vev". Otherwise only sets *packed to 0.
void PackedProjectStep(char* projectPath, int32_t* packed);

// Unpacks the archive at path into its own folder; the current folder is the same afterwards.
// At most min(limit, UnpackHardLimit) bytes are written. 0 when unpacked, 1 when the
// archive's directory cannot be read (nothing is written).
int Unpack(const char* path, uint64_t limit = UnpackHardLimit);

// The free-space test in kilobytes, in 64-bit arithmetic. Returns 1 when there is room.
int EnoughSpaceForUnpack(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters,
                         uint32_t declaredSize, int64_t* availableK, int64_t* requiredK);

// Drive ("C:" or "") followed by folder (up to and including the last separator) of a path.
void WorkingFolderOf(const char* path, char* out, int size);
