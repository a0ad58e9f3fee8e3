// Packed projects: a ZIP archive holding "TSNxxx.vev" and the files it names, followed by a
// 4-byte unpacked size. Recognised first by the project loader, checked for disk space and
// unpacked into a private folder the run makes and removes; the archive's own folder is never
// written.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime.h"
#include "platform/message.h"

struct ZipExtractReport;

inline constexpr char PackedProjectName[] = "TSNxxx.vev";
// The most an archive may write, whatever its trailer declares.
constexpr uint64_t UnpackHardLimit = 1ull << 30;
// Bytes added to the declared size before the free-space test.
constexpr uint64_t UnpackSpaceMargin = 100000;

// The box shown when there is no room, with the required size (margin included) and the free
// size in kilobytes.
inline constexpr char NotEnoughSpaceText[] =
    "There is not enough free disc space to load/decompress your selected Tessarin Screensaver: "
    "required: %" PRId64 "k; available: %" PRId64 "k\n";

// What one run unpacked: its private folder, the unpacked project in it, and every file and
// folder the extraction made there (the only things the run removes).
struct PackedExtraction {
  char Folder[PathCapacity] = {};       // "" until made
  char ProjectPath[PathCapacity] = {};  // Folder + separator + "TSNxxx.vev"
  std::vector<std::string> Files;       // full paths, in the order made
  std::vector<std::string> Folders;
};

// The packed-project step. When projectPath names a packed project: sets *packed, makes
// the private folder, checks the space there (ending the process with exit 0 after the
// "Information" box when it is short), unpacks into it and fills extraction->ProjectPath.
// Otherwise only clears *packed. Returns 0 when the project cannot be unpacked whole (its
// archive is damaged or does not hold "TSNxxx.vev": FileDamaged; or no folder can be made:
// UnpackFolder): the reason, naming projectPath, has been told and whatever was unpacked is
// removed again. projectPath is never changed.
int PackedProjectStep(const char* projectPath, bool* packed, PackedExtraction* extraction, const Reporter& report);

// Removes what the extraction made (files, then folders, then the private folder itself) and
// clears it. Nothing else is touched: a file the run did not make stays. Idempotent.
void RemovePackedExtraction(PackedExtraction* extraction);

// Unpacks the archive at path into folder; the current folder is the same afterwards. At most
// min(limit, UnpackHardLimit) bytes are written. 0 when unpacked (report says how completely),
// 1 when the archive's directory cannot be read or the folder entered (nothing is written).
int Unpack(const char* path, const char* folder, uint64_t limit, ZipExtractReport* report);

// The free-space test in kilobytes, in 64-bit arithmetic. Returns 1 when there is room.
int EnoughSpaceForUnpack(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters,
                         uint32_t declaredSize, int64_t* availableK, int64_t* requiredK);

// Drive ("C:" or "") followed by folder (up to and including the last separator) of a path.
void WorkingFolderOf(const char* path, char* out, int size);
