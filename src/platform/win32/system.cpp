// Win32 back end: the notify windows of the core, and the system the saver runs on (files by
// their UTF-8 names, free space, folders, the clock).
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <io.h>
#include <stdio.h>
#include <wchar.h>

#include "platform/win32/win32_host.h"

using win32b::Host;
using win32b::WidePath;

// ---------------------------------------------------------------- notify windows
namespace {
WindowProc NotifyProcOf(HWND window) {
  char name[64];
  if (!GetClassNameA(window, name, sizeof name)) return nullptr;
  const win32b::NotifyClasses& classes = Host().notify;
  for (int i = 0; i < classes.count; ++i)
    if (std::strcmp(classes.entry[i].name, name) == 0) return classes.entry[i].proc;
  return nullptr;
}

LRESULT CALLBACK NotifyThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc = NotifyProcOf(window);
  if (!proc) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<LRESULT>(proc(window, message, wParam, lParam));
}
}  // namespace

int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  win32b::NotifyClasses& classes = Host().notify;
  if (!className || !proc || std::strlen(className) >= sizeof classes.entry[0].name) return 0;
  for (int i = 0; i < classes.count; ++i)
    if (std::strcmp(classes.entry[i].name, className) == 0) return classes.entry[i].proc == proc ? 1 : 0;
  if (classes.count == win32b::NotifyClasses::Max) return 0;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = NotifyThunk;
  wc.hInstance = Win32Instance();
  wc.lpszClassName = className;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  std::strcpy(classes.entry[classes.count].name, className);
  classes.entry[classes.count].proc = proc;
  ++classes.count;
  return 1;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  HWND window = CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, nullptr, nullptr, Win32Instance(), nullptr);
  if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(userData));
  return window;
}

void* PlatformGetWindowUserData(WindowHandle window) {
  if (!window || !IsWindow(static_cast<HWND>(window))) return nullptr;
  return reinterpret_cast<void*>(GetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA));
}

void PlatformDestroyNotifyWindow(WindowHandle window) {
  if (window) DestroyWindow(static_cast<HWND>(window));
}

intptr_t PlatformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<intptr_t>(DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam));
}

// ---------------------------------------------------------------- files
int Win32Utf8(const wchar_t* wide, char* out, int size) {
  if (!wide || !out || size <= 0) return 0;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  return n - 1;
}

int Win32WidePath(const char* utf8, wchar_t* out, int size) {
  if (!utf8 || !out || size <= 8) return 0;
  const int len = static_cast<int>(std::strlen(utf8));
  const bool drive = len > 2 && utf8[1] == ':' && (utf8[2] == '\\' || utf8[2] == '/');
  int at = 0;
  if (len >= MAX_PATH - 12 && drive) {
    // Past MAX_PATH only a \\?\ path works, and that takes back slashes only.
    std::memcpy(out, L"\\\\?\\", 4 * sizeof(wchar_t));
    at = 4;
  }
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out + at, size - at);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  if (at)
    for (wchar_t* c = out + at; *c; ++c)
      if (*c == L'/') *c = L'\\';
  return at + n - 1;
}

// The module links with --wrap for these (see CMakeLists.txt): every file the core opens or
// removes by its UTF-8 name goes through the wide calls; a name that is not UTF-8 is handed
// to the C library as it is.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_remove(const char* path);
extern "C" int __real_rename(const char* from, const char* to);
// Each call converts into paths of its own on the stack: these run wherever the core opens a
// file, before the host is made and after it is gone.
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  WidePath wide;
  wchar_t wmode[16];
  if (!mode || !wide.From(path) || MultiByteToWideChar(CP_UTF8, 0, mode, -1, wmode, 16) <= 0)
    return __real_fopen(path, mode);
  return _wfopen(wide.text, wmode);
}
extern "C" int __wrap_remove(const char* path) {
  WidePath wide;
  if (!wide.From(path)) return __real_remove(path);
  return _wremove(wide.text);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
  WidePath wideFrom, wideTo;
  if (!wideFrom.From(from) || !wideTo.From(to)) return __real_rename(from, to);
  return _wrename(wideFrom.text, wideTo.text);
}

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  // The folder that holds path ("." for a bare name), whatever its length.
  std::string folder = path && *path ? path : ".";
  const size_t cut = folder.find_last_of("\\/");
  if (cut != std::string::npos)
    folder.resize(cut + 1);
  else
    folder = ".\\";
  ULARGE_INTEGER available, total, totalFree;
  WidePath wide;
  BOOL got = wide.From(folder.c_str()) ? GetDiskFreeSpaceExW(wide.text, &available, &total, &totalFree)
                                       : GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &totalFree);
  if (!got) return 0;
  const uint64_t bytes = available.QuadPart;
  // In the terms of a FAT drive: 1 KiB clusters of two sectors; the cluster count saturates.
  const uint64_t clusters = bytes / 1024;
  if (sectorsPerCluster) *sectorsPerCluster = 2;
  if (bytesPerSector) *bytesPerSector = 512;
  if (freeClusters) *freeClusters = clusters > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clusters);
  if (freeBytes) *freeBytes = bytes;
  return 1;
}

int PlatformGetCurrentDirectory(char* out, int size) {
  if (!out || size <= 0) return 0;
  WidePath wide;
  DWORD n = GetCurrentDirectoryW(WidePath::Size - 1, wide.text);
  if (n == 0 || n >= WidePath::Size - 1) {
    out[0] = 0;
    return 0;
  }
  return Win32Utf8(wide.text, out, size);
}

int PlatformSetCurrentDirectory(const char* path) {
  if (!path) return 0;
  WidePath wide;
  if (!wide.From(path)) return SetCurrentDirectoryA(path) ? 1 : 0;
  return SetCurrentDirectoryW(wide.text) ? 1 : 0;
}

int PlatformMakePrivateTempDir(char* out, int size) {
  if (!out || size <= 0) return 0;
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return 0;
  // A new folder under a name nobody else has: CreateDirectory fails on an existing one.
  const DWORD seed = GetCurrentProcessId() ^ GetTickCount();
  for (DWORD i = 0; i < 1000; ++i) {
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%svev-%08lx", base, static_cast<unsigned long>(seed + i * 7919u));
    if (std::strlen(path) + 1 > static_cast<size_t>(size)) return 0;
    if (CreateDirectoryA(path, nullptr)) {
      std::snprintf(out, static_cast<size_t>(size), "%s", path);
      return 1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

int PlatformRemoveDirectory(const char* path) {
  if (!path) return 0;
  WidePath wide;
  if (!wide.From(path)) return RemoveDirectoryA(path) ? 1 : 0;
  return RemoveDirectoryW(wide.text) ? 1 : 0;
}
char PlatformPathSeparator() { return '\\'; }

// ---------------------------------------------------------------- clock
int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
