#include "project/packed.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/trace.h"
#include "imaging/byte_source.h"
#include "platform/platform.h"
#include "project/file_util.h"
#include "project/project_loader.h"
#include "project/zip_reader.h"

const char* const PackedProjectName = "TSNxxx.vev";

void WorkingFolderOf(const char* path, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!path) return;
  const std::string folder = FolderOfPath(path);
  if (folder.size() + 1 > static_cast<size_t>(size)) return;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
}

int EnoughSpaceForUnpack(uint32_t sectorsPerCluster, uint32_t bytesPerSector, uint32_t freeClusters,
                         uint32_t declaredSize, int64_t* availableK, int64_t* requiredK) {
  // 64-bit throughout: the 32-bit product overflows on any drive above 4 TiB.
  int64_t clusterK = static_cast<int64_t>(uint64_t(sectorsPerCluster) * bytesPerSector / 1024);
  int64_t available = clusterK * static_cast<int64_t>(freeClusters);
  int64_t required = static_cast<int64_t>((uint64_t(declaredSize) + UnpackSpaceMargin) / 1024);
  if (availableK) *availableK = available;
  if (requiredK) *requiredK = required;
  return available >= required ? 1 : 0;
}

int Unpack(const char* path, uint64_t limit) {
  ZipDirectory* dir = ZipReadDirectory(path);
  if (!dir) return 1;
  char working[ProjectNameCapacity];
  WorkingFolderOf(path, working, sizeof working);
  char noted[4096] = {};
  PlatformGetCurrentDirectory(noted, sizeof noted);
  // Entries go into the archive's own folder or nowhere: if it cannot be entered, nothing is
  // written rather than writing into whatever folder is current.
  if (working[0] && !PlatformSetCurrentDirectory(working)) {
    Trace("Cannot change to dir %s\n", working);
    ZipFreeDirectory(dir);
    return 1;
  }
  Trace("Changing from dir %s to dir %s\n", noted, working[0] ? working : noted);
  if (limit > UnpackHardLimit) limit = UnpackHardLimit;
  ZipExtractReport report;
  ZipExtractAll(dir, limit, &report);
  Trace("Unpacked %d files (%d unsafe, %d damaged, %d not writable%s)\n", report.Extracted, report.Unsafe,
        report.Damaged, report.WriteFailures, report.StoppedByLimit ? ", stopped at the size limit" : "");
  ZipFreeDirectory(dir);
  if (working[0]) PlatformSetCurrentDirectory(noted);
  return 0;
}

void PackedProjectStep(char* projectPath, int32_t* packed) {
  if (packed) *packed = 0;
  if (!projectPath) return;
  FileSource file;
  if (!file.OpenPath(projectPath)) return;
  char signature[2] = {0, 0};
  if (file.Read(signature, 2) != 2 || signature[0] != 'P' || signature[1] != 'K') {
    file.Close();
    return;
  }
  if (packed) *packed = 1;
  uint32_t declared = 0;
  if (file.Size() >= 4 && file.Seek(file.Size() - 4)) file.ReadU32(&declared);
  file.Close();

  uint32_t sectors = 0, bytes = 0, clusters = 0;
  uint64_t freeBytes = 0;
  PlatformDiskFreeSpace(projectPath, &sectors, &bytes, &clusters, &freeBytes);
  int64_t availableK = 0, requiredK = 0;
  if (!EnoughSpaceForUnpack(sectors, bytes, clusters, declared, &availableK, &requiredK)) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "There is not enough free disc space to load/decompress your selected Tessarin Screensaver: "
                  "required: %" PRId64 "k; available: %" PRId64 "k\n",
                  static_cast<int64_t>(declared / 1024), availableK);
    PlatformMessageBox(nullptr, text, "Information", 0);  // a plain OK box: no icon
    PlatformExitProcess(0);
  }

  uint64_t limit = declared;
  Unpack(projectPath, limit);

  char folder[ProjectNameCapacity];
  WorkingFolderOf(projectPath, folder, sizeof folder);
  size_t need = std::strlen(folder) + std::strlen(PackedProjectName);
  if (need >= ProjectNameCapacity) {
    // A cut path could name some other file: leave nothing to open instead.
    Trace("Unpacked project path too long\n");
    projectPath[0] = 0;
    return;
  }
  std::memcpy(projectPath, folder, std::strlen(folder));
  std::memcpy(projectPath + std::strlen(folder), PackedProjectName, std::strlen(PackedProjectName) + 1);
}
