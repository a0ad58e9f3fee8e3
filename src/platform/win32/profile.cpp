// Win32 back end: the profile, the system's own (GetProfileStringA / WriteProfileStringA).
#include "platform/win32/win32.h"

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  return static_cast<int>(
      GetProfileStringA(section, key, defaultValue ? defaultValue : "", out, static_cast<DWORD>(size)));
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return WriteProfileStringA(section, key, value) ? 1 : 0;
}
