// Headless back end: message boxes, the profile, free space, the clock. Folders, palettes and
// the built-in picture come from the portable pieces shared with the SDL back end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {
std::string ProfilePath;  // empty: the default file
int BoxCount = 0;
std::string LastBox;
int LastBoxIcon = 0;

// A variable that is set but empty counts as unset. With XDG_CONFIG_HOME unset and HOME=/home/u
// the result is /home/u/.config/vev/headless-profile.ini; with neither, the path starts at
// ./.config in the current folder.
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

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  // Null text becomes an empty string. Newlines are then taken off the end only, so "Done\n\n" is
  // kept as "Done" while line breaks inside the text stay.
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  // Either the stop icon or a title of exactly "Error" (case matters) makes an error box; a null
  // title is decided by the icon alone.
  const char* kind = (icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0)) ? "Error" : "Information";
  std::fprintf(stderr, "[%s] %s\n", kind, t.c_str());
  std::fflush(stderr);
  ++BoxCount;
  LastBox = std::string("[") + kind + "] " + t;
  LastBoxIcon = icon;
  return 1;
}

int HeadlessMessageBoxCount() { return BoxCount; }
// Points into LastBox, so the text holds only until the next box or reset.
const char* HeadlessLastMessageBox() { return LastBox.c_str(); }
int HeadlessLastMessageBoxIcon() { return LastBoxIcon; }
void HeadlessResetMessageBoxes() {
  BoxCount = 0;
  LastBox.clear();
  LastBoxIcon = 0;
}

// ---------------------------------------------------------------- profile (INI file)
void HeadlessSetProfilePath(const char* path) { ProfilePath = path ? path : ""; }
const char* HeadlessProfilePath() {
  static std::string p;
  // The static string keeps the returned pointer valid after the return, until the next call
  // assigns it again. With no path set, the environment is read anew each time.
  p = ProfilePath.empty() ? DefaultProfilePath() : ProfilePath;
  return p.c_str();
}

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  return IniFileGet(HeadlessProfilePath(), section, key, defaultValue, out, size);
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return IniFileSet(HeadlessProfilePath(), section, key, value);
}

// ---------------------------------------------------------------- free space
static uint64_t FreeBytesOverride = UINT64_MAX;
void HeadlessSetFreeDiskBytes(uint64_t bytes) { FreeBytesOverride = bytes; }

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = FreeBytesOverride;
  // UINT64_MAX stands for no override. Only then is the folder measured, and only then can the
  // call fail; with an override set, path is not looked at.
  if (bytes == UINT64_MAX && !FreeBytesOfFolderHolding(path, &bytes)) return 0;
  ReportAsClusters(bytes, sectorsPerCluster, bytesPerSector, freeClusters, freeBytes);
  return 1;
}

// ---------------------------------------------------------------- clock
static int64_t ClockOverride = -1;
void HeadlessSetClock(int64_t seconds) { ClockOverride = seconds; }
int64_t PlatformTimeSeconds() {
  // Zero is a valid fixed time; any negative override selects the real clock.
  return ClockOverride >= 0 ? ClockOverride : static_cast<int64_t>(std::time(nullptr));
}
