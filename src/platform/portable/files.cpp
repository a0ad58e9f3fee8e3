// Folders, free space, palettes, the built-in picture and the clock, shared by the headless
// and SDL back ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/portable/run_files.h"

#if defined(_WIN32)
#include <direct.h>
#define getcwd _getcwd
#define chdir _chdir
#define rmdir _rmdir
#else
#include <sys/statvfs.h>
#include <unistd.h>
#endif
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

extern const uint8_t PlatformBuiltinPictureBytes[];
extern const size_t PlatformBuiltinPictureSize;

// Drops the last component of path and asks about the folder left, so the file itself need not
// exist yet: "/a/b.avi" asks "/a", "b.avi" asks "." and "/b.avi" asks "/". A null path counts as
// ".". The result is 1 on success, and the figure itself goes to bytes.
int FreeBytesOfFolderHolding(const char* path, uint64_t* bytes) {
  if (!bytes) return 0;
#if defined(_WIN32)
  (void)path;
  *bytes = uint64_t(1) << 40;
  return 1;
#else
  struct statvfs s;
  std::string p = path ? path : ".";
  size_t slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
#if defined(__EMSCRIPTEN__)
  // Its statvfs answers a made-up 2 GB. A program on the host's own files (node) asks the host
  // instead (-1: it cannot tell, -2: the folder cannot be looked at); in a page the figure stands.
  const double host = EM_ASM_DOUBLE(
      {
        if (typeof NODERAWFS != 'object' || !require('fs').statfsSync) return -1;
        try {
          var s = require('fs').statfsSync(UTF8ToString($0));
          return s.bavail * s.bsize;
        } catch (e) {
          return -2;
        }
      },
      dir.c_str());
  // The two negative answers part ways here: -2 fails the call, while -1 falls through to statvfs
  // below.
  if (host == -2) return 0;
  if (host >= 0) {
    *bytes = static_cast<uint64_t>(host);
    return 1;
  }
#endif
  // f_bavail counts what an unprivileged process may use, in units of f_frsize. It is widened
  // before the multiplication so that the product is formed in 64 bits.
  if (statvfs(dir.c_str(), &s) != 0) return 0;
  *bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  return 1;
#endif
}

void ReportAsClusters(uint64_t bytes, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector, uint32_t* freeClusters,
                      uint64_t* freeBytes) {
  // Rounds down to whole clusters: 1500 bytes give one cluster, while freeBytes still reports
  // 1500. The cluster count sticks at its maximum from 4 TiB upwards; freeBytes stays exact there
  // too. Each output may be null.
  uint64_t clusters = bytes / 1024;
  if (sectorsPerCluster) *sectorsPerCluster = 2;
  if (bytesPerSector) *bytesPerSector = 512;
  if (freeClusters) *freeClusters = clusters > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clusters);
  if (freeBytes) *freeBytes = bytes;
}

int PlatformGetCurrentDirectory(char* out, int size) {
  if (!out || size <= 0) return 0;
  // getcwd fails when the path and its terminator do not fit, and may leave the buffer undefined,
  // so out is emptied for callers that read it anyway.
  if (!getcwd(out, static_cast<size_t>(size))) {
    out[0] = 0;
    return 0;
  }
  return static_cast<int>(std::strlen(out));
}

int PlatformSetCurrentDirectory(const char* path) { return path && chdir(path) == 0 ? 1 : 0; }

int PlatformMakePrivateTempDir(char* out, int size) {
  if (!out || size <= 0) return 0;
#if defined(_WIN32)
  const char* tmp = std::getenv("TEMP");
  std::string base = tmp && *tmp ? tmp : ".";
  // _mkdir fails on a name that already exists, so a success means the folder is new; a taken name
  // just costs one of the 1000 tries.
  for (int i = 0; i < 1000; ++i) {
    std::string p = base + "\\vev-" + std::to_string(std::rand());
    if (_mkdir(p.c_str()) == 0) {
      std::snprintf(out, static_cast<size_t>(size), "%s", p.c_str());
      return 1;
    }
  }
  return 0;
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vev-XXXXXX";
  // The extra one is the terminator: "/tmp/vev-XXXXXX" has 15 characters and needs a size of at
  // least 16. A cut pattern would name another place.
  if (pattern.size() + 1 > static_cast<size_t>(size)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", pattern.c_str());
  // Remembered with a pid file inside, so that a signal handler, or the next run after a
  // SIGKILL, removes it with everything in it.
  if (!MakeRunFolder(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
#endif
}

int PlatformRemoveDirectory(const char* path) {
  if (!path) return 0;
  // The folder leaves the run's records first, whether or not the removal then succeeds. rmdir
  // takes only an empty folder, so the caller's own files must be gone by now.
  ForgetRunFolder(path);
  return rmdir(path) == 0 ? 1 : 0;
}

char PlatformPathSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

PaletteObject* PlatformCreatePalette(const uint8_t* bgrx, int count) {
  // The parentheses zero the whole object, so entries from count up to 255 are black. The caller
  // owns the result and gives it back through PlatformDeletePalette.
  PaletteObject* p = new PaletteObject();
  if (count < 0) count = 0;
  if (count > 256) count = 256;
  p->count = count;
  for (int i = 0; i < count; ++i) {
    // The table stores blue first and the palette red first, hence the crossed offsets; the fourth
    // byte is ignored.
    p->rgb[i][0] = bgrx[4 * i + 2];
    p->rgb[i][1] = bgrx[4 * i + 1];
    p->rgb[i][2] = bgrx[4 * i + 0];
  }
  return p;
}

void PlatformDeletePalette(PaletteObject* palette) { delete palette; }

// The bytes are static data: the caller must not free them, and the pointer stays valid for the
// whole run.
const uint8_t* PlatformBuiltinPicture(size_t* size) {
  if (size) *size = PlatformBuiltinPictureSize;
  return PlatformBuiltinPictureBytes;
}
