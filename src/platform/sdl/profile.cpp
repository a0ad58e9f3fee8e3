// SDL back end: the profile, an INI file of its own.
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

// ---------------------------------------------------------------- profile (INI file)
std::string SdlProfilePath() {
  const std::string& chosen = sdlb::Host().profileOverride;
  // An override wins outright and is used as given, with no directory or file name added.
  if (!chosen.empty()) return chosen;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute path counts: unset, empty or relative values such as "conf" fall through to
  // HOME.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the result is "./.config", relative to the current directory.
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/vev/vevsaver.ini";
}

// Null or "" drops the override, so SdlProfilePath goes back to the environment.
void SdlSetProfilePath(const char* path) { sdlb::Host().profileOverride = path ? path : ""; }

// The path is worked out afresh on each call, so a changed override applies from the next read.
int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  return IniFileGet(SdlProfilePath().c_str(), section, key, defaultValue, out, size);
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return IniFileSet(SdlProfilePath().c_str(), section, key, value);
}
