// SDL back end: message boxes, the profile, free space, the clock.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

namespace {
bool BoxesOnStandardErrorOnly = false;
std::string ProfileOverride;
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
  return IniFileGet(SdlProfilePath().c_str(), section, key, defaultValue, out, size);
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return IniFileSet(SdlProfilePath().c_str(), section, key, value);
}

// ---------------------------------------------------------------- files

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = 0;
  if (!FreeBytesOfFolderHolding(path, &bytes)) return 0;
  ReportAsClusters(bytes, sectorsPerCluster, bytesPerSector, freeClusters, freeBytes);
  return 1;
}

// Folders, palettes and the built-in picture: platform/portable.

// ---------------------------------------------------------------- clock
int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
