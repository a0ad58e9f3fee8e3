// Win32 back end: input, profile, message boxes, files, the built-in picture, the clock and
// the settings dialog's controls.
#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/win32.h"

// The embedded picture is laid out as a BMP file, headers included; LoadBuiltinBitmap reads its
// pixel offset and bitmap header straight from these bytes.
extern const uint8_t PlatformBuiltinPictureBytes[];
extern const size_t PlatformBuiltinPictureSize;

// ---------------------------------------------------------------- input
int PlatformMapScanCodeToVirtualKey(int scanCode) {
  // Mapping type 1 turns a scan code into a virtual key without telling left from right; 0 means
  // no such key.
  return static_cast<int>(MapVirtualKeyA(static_cast<UINT>(scanCode), 1));
}
// The top bit is set while the key is down, so the signed result is then negative.
int16_t PlatformGetAsyncKeyState(int virtualKey) { return static_cast<int16_t>(GetAsyncKeyState(virtualKey)); }
void PlatformGetCursorPos(int32_t* x, int32_t* y) {
  // Zeroed first, so that a failed call yields 0, 0 and not stray values.
  POINT p = {0, 0};
  GetCursorPos(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}

// ---------------------------------------------------------------- profile
int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  return static_cast<int>(GetProfileStringA(section, key, defaultValue ? defaultValue : "", out, static_cast<DWORD>(size)));
}

// A null value removes the key, and a null key removes the whole section.
int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  return WriteProfileStringA(section, key, value) ? 1 : 0;
}

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle owner, const char* text, const char* title, int icon) {
  return MessageBoxA(static_cast<HWND>(owner), text ? text : "", title ? title : "", MB_OK | static_cast<UINT>(icon));
}

// ---------------------------------------------------------------- files
int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  // The folder that holds path ("." for a bare name).
  char folder[MAX_PATH];
  // Copied because the string is cut in place: "C:\Movies\a.dat" becomes "C:\Movies\", and "a.dat"
  // becomes ".\".
  std::snprintf(folder, sizeof folder, "%s", path && *path ? path : ".");
  char* cut = std::strrchr(folder, '\\');
  char* slash = std::strrchr(folder, '/');
  // Both separators may occur in one path; the later one ends the folder.
  if (slash && (!cut || slash > cut)) cut = slash;
  if (cut) cut[1] = 0;
  else std::strcpy(folder, ".\\");
  ULARGE_INTEGER available, total, totalFree;
  if (!GetDiskFreeSpaceExA(folder, &available, &total, &totalFree)) return 0;
  // The space this user may fill, which a quota can make smaller than totalFree.
  const uint64_t bytes = available.QuadPart;
  // In the terms of a FAT drive: 1 KiB clusters of two sectors; the cluster count saturates.
  const uint64_t clusters = bytes / 1024;
  if (sectorsPerCluster) *sectorsPerCluster = 2;
  if (bytesPerSector) *bytesPerSector = 512;
  // 3 MiB free gives 3072 clusters. From 4 TiB on the count stays at its maximum, while freeBytes
  // still carries the full number.
  if (freeClusters) *freeClusters = clusters > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clusters);
  if (freeBytes) *freeBytes = bytes;
  return 1;
}

int PlatformGetCurrentDirectory(char* out, int size) {
  if (!out || size <= 0) return 0;
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(size), out);
  // When the buffer is too small the call returns the size it needs, so n >= size is a failure
  // too, and out is left empty.
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    out[0] = 0;
    return 0;
  }
  return static_cast<int>(n);
}

int PlatformSetCurrentDirectory(const char* path) { return path && SetCurrentDirectoryA(path) ? 1 : 0; }

// On success out holds the new folder's path without a trailing separator; the caller has to
// remove the folder. On failure out is left untouched.
int PlatformMakePrivateTempDir(char* out, int size) {
  if (!out || size <= 0) return 0;
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return 0;
  // A new folder under a name nobody else has: CreateDirectory fails on an existing one.
  const DWORD seed = GetCurrentProcessId() ^ GetTickCount();
  // Each try moves the number on by 7919, wrapping at 32 bits: a seed of 0x1000 gives
  // vev-00001000, then vev-00002eef. The temp path already ends in a backslash, so the name
  // follows it directly.
  for (DWORD i = 0; i < 1000; ++i) {
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%svev-%08lx", base, static_cast<unsigned long>(seed + i * 7919u));
    // Checked before the folder is made, or one could be left behind whose name the caller never
    // learns.
    if (std::strlen(path) + 1 > static_cast<size_t>(size)) return 0;
    if (CreateDirectoryA(path, nullptr)) {
      std::snprintf(out, static_cast<size_t>(size), "%s", path);
      return 1;
    }
    // Only a name already taken is worth another try; a missing or read-only temp folder would
    // fail every time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

// Succeeds only on an empty folder, so the files in it must be deleted first.
int PlatformRemoveDirectory(const char* path) { return path && RemoveDirectoryA(path) ? 1 : 0; }
char PlatformPathSeparator() { return '\\'; }

// ---------------------------------------------------------------- resources and clock
const uint8_t* PlatformBuiltinPicture(size_t* size) {
  if (size) *size = PlatformBuiltinPictureSize;
  return PlatformBuiltinPictureBytes;
}

int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// ---------------------------------------------------------------- settings dialog
int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked) {
  return CheckDlgButton(static_cast<HWND>(dialog), id, checked ? BST_CHECKED : BST_UNCHECKED) ? 1 : 0;
}

int PlatformIsDlgButtonChecked(WindowHandle dialog, int id) {
  // A third, indeterminate state of the button counts as not checked.
  return IsDlgButtonChecked(static_cast<HWND>(dialog), id) == BST_CHECKED ? 1 : 0;
}

int PlatformEndDialog(WindowHandle dialog, intptr_t result) {
  // The dialog closes only after its procedure returns; result then becomes the return value of
  // the call that opened it.
  return EndDialog(static_cast<HWND>(dialog), static_cast<INT_PTR>(result)) ? 1 : 0;
}

WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id) { return GetDlgItem(static_cast<HWND>(dialog), id); }

namespace {
// Bitmap 102 from the module's resources, or, in a module without them, made from the same
// embedded picture the other back ends use.
HBITMAP LoadBuiltinBitmap(HDC dc) {
  // Either way the caller owns the bitmap and must delete it; null means that neither source
  // worked.
  HBITMAP bitmap = LoadBitmapA(Win32Instance(), MAKEINTRESOURCEA(Win32BuiltinBitmapResource));
  if (bitmap) return bitmap;
  // 14 bytes of file header come before the bitmap header, and both are read below, so both must
  // be there.
  if (PlatformBuiltinPictureSize < 14 + sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint8_t* file = PlatformBuiltinPictureBytes;
  // The pixel offset is stored low byte first: 36 04 00 00 is 0x436, or 1078. The top byte is
  // widened to unsigned before its shift so that it cannot overflow a signed int.
  uint32_t offset = file[10] | (file[11] << 8) | (file[12] << 16) | (static_cast<uint32_t>(file[13]) << 24);
  if (offset >= PlatformBuiltinPictureSize) return nullptr;
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(file + 14);
  return CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, file + offset, info, DIB_RGB_COLORS);
}
}  // namespace

void PlatformPaintBuiltinPicture(WindowHandle handle) {
  HWND window = static_cast<HWND>(handle);
  if (!window) return;
  RECT r;
  // The picture is stretched to this size whatever its own proportions.
  if (!GetWindowRect(window, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC dc = GetDC(window);
  if (!dc) return;
  HBITMAP bitmap = LoadBuiltinBitmap(dc);
  if (bitmap) {
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, w, h, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // The bitmap has to leave the memory DC before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
  }
  // Reached with or without a bitmap, so the DC from GetDC is given back in both cases.
  ReleaseDC(window, dc);
}
