// Headless back end: the profile, an INI file of its own.
#include <cstdlib>
#include <string>

#include "platform/headless/profile.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {
// An empty variable counts as unset. With XDG_CONFIG_HOME unset and HOME=/home/u the result is
// /home/u/.config/vev/headless-profile.ini; with neither set it starts at ./.config, relative to
// the working directory.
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
}  // namespace

// ---------------------------------------------------------------- profile (INI file)
void HeadlessSetProfilePath(const char* path) { CurrentHeadlessHost().profilePath = path ? path : ""; }
// The text belongs to the selected host and is rebuilt here, so a returned pointer holds only
// until the next call for that host, profile reads and writes included.
const char* HeadlessProfilePath() {
  HeadlessHost& host = CurrentHeadlessHost();
  host.profilePathShown = host.profilePath.empty() ? DefaultProfilePath() : host.profilePath;
  return host.profilePathShown.c_str();
}

// The path is worked out on each call, so a newly set path or another selected host applies at
// once.
int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  return IniFileGet(HeadlessProfilePath(), section, key, defaultValue, out, size);
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return IniFileSet(HeadlessProfilePath(), section, key, value);
}
