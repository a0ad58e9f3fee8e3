// Headless back end: message boxes, profile, files, clock, palettes, the built-in picture.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#define getcwd _getcwd
#define chdir _chdir
#define rmdir _rmdir
#else
#include <sys/statvfs.h>
#include <unistd.h>
#endif

extern const uint8_t PlatformBuiltinPictureBytes[];
extern const size_t PlatformBuiltinPictureSize;

namespace {
int NoCaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
    int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

std::string ProfilePath;  // empty: the default file
int BoxCount = 0;
std::string LastBox;

std::string DefaultProfilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/vev/headless-profile.ini";
}

std::string ReadWhole(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}
}  // namespace

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const char* kind = (icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0)) ? "Error" : "Information";
  std::fprintf(stderr, "[%s] %s\n", kind, t.c_str());
  std::fflush(stderr);
  ++BoxCount;
  LastBox = std::string("[") + kind + "] " + t;
  return 1;
}

int HeadlessMessageBoxCount() { return BoxCount; }
const char* HeadlessLastMessageBox() { return LastBox.c_str(); }
void HeadlessResetMessageBoxes() {
  BoxCount = 0;
  LastBox.clear();
}

// ---------------------------------------------------------------- profile (INI file)
void HeadlessSetProfilePath(const char* path) { ProfilePath = path ? path : ""; }
const char* HeadlessProfilePath() {
  static std::string p;
  p = ProfilePath.empty() ? DefaultProfilePath() : ProfilePath;
  return p.c_str();
}

static bool FindValue(const std::string& ini, const char* section, const char* key, std::string* value) {
  std::string current;
  size_t pos = 0;
  while (pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line[0] == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (NoCaseCompare(current.c_str(), section) == 0 && NoCaseCompare(line.substr(0, eq).c_str(), key) == 0) {
      *value = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::string value;
  if (!FindValue(ReadWhole(HeadlessProfilePath()), section, key, &value)) value = defaultValue ? defaultValue : "";
  std::snprintf(out, static_cast<size_t>(size), "%s", value.c_str());
  return static_cast<int>(std::strlen(out));
}

static void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') {
      std::string dir = path.substr(0, i);
#if defined(_WIN32)
      _mkdir(dir.c_str());
#else
      mkdir(dir.c_str(), 0700);
#endif
    }
  }
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  std::string path = HeadlessProfilePath();
  std::string ini = ReadWhole(path);
  // Rebuild the file with the key replaced or added.
  std::string out, current;
  bool done = false, inSection = false;
  size_t pos = 0;
  while (pos < ini.size()) {
    size_t end = ini.find('\n', pos);
    if (end == std::string::npos) end = ini.size();
    std::string line = ini.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line[0] == '[' && line.back() == ']') {
      if (inSection && !done) {
        out += std::string(key) + "=" + value + "\n";
        done = true;
      }
      current = line.substr(1, line.size() - 2);
      inSection = NoCaseCompare(current.c_str(), section) == 0;
      out += line + "\n";
      continue;
    }
    size_t eq = line.find('=');
    if (inSection && !done && eq != std::string::npos && NoCaseCompare(line.substr(0, eq).c_str(), key) == 0) {
      out += std::string(key) + "=" + value + "\n";
      done = true;
      continue;
    }
    out += line + "\n";
  }
  if (!done) {
    if (!inSection) out += std::string("[") + section + "]\n";
    out += std::string(key) + "=" + value + "\n";
  }
  MakeParents(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  size_t n = std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return n == out.size() ? 1 : 0;
}

// ---------------------------------------------------------------- files
static uint64_t FreeBytesOverride = UINT64_MAX;
void HeadlessSetFreeDiskBytes(uint64_t bytes) { FreeBytesOverride = bytes; }

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = 0;
  if (FreeBytesOverride != UINT64_MAX) {
    bytes = FreeBytesOverride;
  } else {
#if defined(_WIN32)
    (void)path;
    bytes = uint64_t(1) << 40;
#else
    struct statvfs s;
    std::string p = path ? path : ".";
    size_t slash = p.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    if (statvfs(dir.c_str(), &s) != 0) return 0;
    bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
#endif
  }
  // Report 1 KiB clusters of two 512-byte sectors; the cluster count saturates like a real drive's.
  uint64_t clusters = bytes / 1024;
  if (sectorsPerCluster) *sectorsPerCluster = 2;
  if (bytesPerSector) *bytesPerSector = 512;
  if (freeClusters) *freeClusters = clusters > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clusters);
  if (freeBytes) *freeBytes = bytes;
  return 1;
}

int PlatformGetCurrentDirectory(char* out, int size) {
  if (!out || size <= 0) return 0;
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
  if (pattern.size() + 1 > static_cast<size_t>(size)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", pattern.c_str());
  if (!mkdtemp(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
#endif
}

int PlatformRemoveDirectory(const char* path) { return path && rmdir(path) == 0 ? 1 : 0; }

char PlatformPathSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

// ---------------------------------------------------------------- palettes
PaletteObject* PlatformCreatePalette(const uint8_t* bgrx, int count) {
  PaletteObject* p = new PaletteObject();
  if (count < 0) count = 0;
  if (count > 256) count = 256;
  p->count = count;
  for (int i = 0; i < count; ++i) {
    p->rgb[i][0] = bgrx[4 * i + 2];
    p->rgb[i][1] = bgrx[4 * i + 1];
    p->rgb[i][2] = bgrx[4 * i + 0];
  }
  return p;
}

void PlatformDeletePalette(PaletteObject* palette) { delete palette; }

// ---------------------------------------------------------------- resources and clock
const uint8_t* PlatformBuiltinPicture(size_t* size) {
  if (size) *size = PlatformBuiltinPictureSize;
  return PlatformBuiltinPictureBytes;
}

static int64_t ClockOverride = -1;
void HeadlessSetClock(int64_t seconds) { ClockOverride = seconds; }
int64_t PlatformTimeSeconds() {
  return ClockOverride >= 0 ? ClockOverride : static_cast<int64_t>(std::time(nullptr));
}
