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

int Unpack(const char* path, const char* folder, uint64_t limit, ZipExtractReport* report) {
  ZipDirectory* dir = ZipReadDirectory(path);
  if (!dir) return 1;
  char noted[PathCapacity] = {};
  // A current folder that cannot be noted could not be returned to: the movie's own files would
  // then be looked for in the wrong place, so nothing is unpacked.
  const int back = PlatformGetCurrentDirectory(noted, sizeof noted);
  // Entries go into the folder or nowhere: if it cannot be entered, nothing is written rather
  // than writing into whatever folder is current.
  if (!back || !folder || !folder[0] || !PlatformSetCurrentDirectory(folder)) {
    Trace("Cannot change to dir %s\n", folder ? folder : "");
    ZipFreeDirectory(dir);
    return 1;
  }
  Trace("Changing from dir %s to dir %s\n", noted, folder);
  if (limit > UnpackHardLimit) limit = UnpackHardLimit;
  ZipExtractReport local;
  ZipExtractReport& r = report ? *report : local;
  ZipExtractAll(dir, limit, &r);
  Trace("Unpacked %d files (%d unsafe, %d damaged, %d not writable%s)\n", r.Extracted, r.Unsafe, r.Damaged,
        r.WriteFailures, r.StoppedByLimit ? ", stopped at the size limit" : "");
  ZipFreeDirectory(dir);
  PlatformSetCurrentDirectory(noted);
  return 0;
}

void RemovePackedExtraction(PackedExtraction* x) {
  if (!x) return;
  for (auto it = x->Files.rbegin(); it != x->Files.rend(); ++it) RemoveFile(it->c_str());
  for (auto it = x->Folders.rbegin(); it != x->Folders.rend(); ++it) PlatformRemoveDirectory(it->c_str());
  // Left in place, not emptied by force, if something the run did not make lies in it.
  if (x->Folder[0]) PlatformRemoveDirectory(x->Folder);
  x->Files.clear();
  x->Folders.clear();
  x->Folder[0] = 0;
  x->ProjectPath[0] = 0;
}

namespace {
// What the extraction made, by its full path: noted whatever its length, as only a noted file
// is removed again.
std::string InFolder(const char* folder, const std::string& relative) {
  return std::string(folder) + PlatformPathSeparator() + relative;
}

int UnpackFailed(PackedExtraction* x, const Reporter& report, ReasonCode code, const char* detail) {
  RemovePackedExtraction(x);
  report(Reason{code, detail});
  return 0;
}
}  // namespace

int PackedProjectStep(const char* projectPath, bool* packed, PackedExtraction* x, const Reporter& report) {
  if (packed) *packed = false;
  if (!projectPath || !x) return 1;
  FileSource file;
  if (!file.OpenPath(projectPath)) return 1;
  char signature[2] = {0, 0};
  if (file.Read(signature, 2) != 2 || signature[0] != 'P' || signature[1] != 'K') {
    file.Close();
    return 1;
  }
  if (packed) *packed = true;
  uint32_t declared = 0;
  if (file.Size() >= 4 && file.Seek(file.Size() - 4)) file.ReadU32(&declared);
  file.Close();

  RemovePackedExtraction(x);
  if (!PlatformMakePrivateTempDir(x->Folder, sizeof x->Folder)) {
    x->Folder[0] = 0;
    return UnpackFailed(x, report, ReasonCode::UnpackFolder, projectPath);
  }
  if (!JoinPath(x->Folder, PlatformPathSeparator(), PackedProjectName, x->ProjectPath, sizeof x->ProjectPath))
    return UnpackFailed(x, report, ReasonCode::UnpackFolder, projectPath);

  uint32_t sectors = 0, bytes = 0, clusters = 0;
  uint64_t freeBytes = 0;
  PlatformDiskFreeSpace(x->ProjectPath, &sectors, &bytes, &clusters, &freeBytes);
  int64_t availableK = 0, requiredK = 0;
  if (!EnoughSpaceForUnpack(sectors, bytes, clusters, declared, &availableK, &requiredK)) {
    RemovePackedExtraction(x);
    char text[512];
    std::snprintf(text, sizeof text, NotEnoughSpaceText, requiredK, availableK);
    PlatformMessageBox(nullptr, text, "Information", 0);  // a plain OK box: no icon
    PlatformExitProcess(0);
    return 0;
  }

  ZipExtractReport extracted;
  const int unreadable = Unpack(projectPath, x->Folder, declared, &extracted);
  for (const std::string& f : extracted.CreatedFolders) x->Folders.push_back(InFolder(x->Folder, f));
  int holdsProject = 0;
  for (const std::string& f : extracted.CreatedFiles) {
    x->Files.push_back(InFolder(x->Folder, f));
    if (f == PackedProjectName) holdsProject = 1;
  }
  // A damaged archive is a damaged movie: nothing of it is played, and never a file that
  // merely lies beside it.
  if (unreadable || !extracted.Complete() || extracted.WriteFailures || !holdsProject) {
    Trace("Packed project %s cannot be unpacked whole\n", projectPath);
    return UnpackFailed(x, report, ReasonCode::FileDamaged, projectPath);
  }
  return 1;
}
