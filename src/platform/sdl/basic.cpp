// SDL back end: message boxes, the profile, files, palettes, the built-in picture, the clock.
#include <SDL.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

extern const uint8_t PlatformBuiltinPictureBytes[];
extern const size_t PlatformBuiltinPictureSize;

namespace {
bool BoxesOnStandardErrorOnly = false;
std::string ProfileOverride;

int NoCaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
    int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// The profile is a few lines; anything beyond this is not ours and is not read.
constexpr size_t ProfileLimit = 1 << 20;

std::string ReadWhole(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && s.size() < ProfileLimit) s.append(buf, n);
  std::fclose(f);
  return s;
}

bool IsSection(const std::string& line) { return line.size() >= 2 && line[0] == '[' && line.back() == ']'; }

std::string NextLine(const std::string& text, size_t* pos) {
  size_t end = text.find('\n', *pos);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}
}  // namespace

namespace sdlb {
void SetMessageBoxesToStandardError(bool only) { BoxesOnStandardErrorOnly = only; }
}  // namespace sdlb

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  bool error = icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0);
  // Standard error always gets the line, so that a saver started by xscreensaver or a script
  // leaves a trace of why it ended.
  std::fprintf(stderr, "[%s] %s\n", error ? "Error" : "Information", t.c_str());
  std::fflush(stderr);
  const char* env = std::getenv("VEVSAVER_BOXES");
  bool stderrOnly = BoxesOnStandardErrorOnly || (env && std::strcmp(env, "stderr") == 0);
  if (!stderrOnly && sdlb::VideoAvailable()) {
    sdlb::WindowRec* saver = sdlb::SaverWindow();
    SDL_Window* parent = saver && !saver->foreign ? saver->sdl : nullptr;
    if (parent) SDL_SetWindowFullscreen(parent, 0);  // a box behind a full-screen window would block unseen
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
                             title ? title : "", t.c_str(), parent);
  }
  return 1;
}

// ---------------------------------------------------------------- profile (INI file)
std::string SdlProfilePath() {
  if (!ProfileOverride.empty()) return ProfileOverride;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/vev/vevsaver.ini";
}

void SdlSetProfilePath(const char* path) { ProfileOverride = path ? path : ""; }

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::string ini = ReadWhole(SdlProfilePath());
  std::string current, value = defaultValue ? defaultValue : "";
  size_t pos = 0;
  while (pos < ini.size()) {
    std::string line = NextLine(ini, &pos);
    if (IsSection(line)) {
      current = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (NoCaseCompare(current.c_str(), section) == 0 && NoCaseCompare(line.substr(0, eq).c_str(), key) == 0) {
      value = line.substr(eq + 1);
      break;
    }
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", value.c_str());
  return static_cast<int>(std::strlen(out));
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  if (!section || !key || !value) return 0;
  // A line break in a value would forge further keys.
  if (std::strpbrk(value, "\r\n") || std::strpbrk(key, "\r\n=") || std::strpbrk(section, "\r\n]")) return 0;
  std::string path = SdlProfilePath();
  std::string ini = ReadWhole(path);
  std::string out;
  bool done = false, inSection = false;
  size_t pos = 0;
  while (pos < ini.size()) {
    std::string line = NextLine(ini, &pos);
    if (IsSection(line)) {
      if (inSection && !done) {
        out += std::string(key) + "=" + value + "\n";
        done = true;
      }
      inSection = NoCaseCompare(line.substr(1, line.size() - 2).c_str(), section) == 0;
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
  // Written beside and renamed over, so that a full disk never leaves half a profile.
  std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return 0;
  size_t n = std::fwrite(out.data(), 1, out.size(), f);
  int closed = std::fclose(f);
  if (n != out.size() || closed != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- files

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = 0;
  {
    struct statvfs s;
    std::string p = path ? path : ".";
    size_t slash = p.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    if (statvfs(dir.c_str(), &s) != 0) return 0;
    bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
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
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vev-XXXXXX";
  if (pattern.size() + 1 > static_cast<size_t>(size)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", pattern.c_str());
  if (!mkdtemp(out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int PlatformRemoveDirectory(const char* path) { return path && rmdir(path) == 0 ? 1 : 0; }

char PlatformPathSeparator() { return '/'; }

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

int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
