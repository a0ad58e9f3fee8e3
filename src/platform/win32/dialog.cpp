// Win32 back end: message boxes, the built-in picture and the settings dialog's controls,
// the movie's file picker among them.
#include <cstring>
#include <vector>

#include "common/runtime.h"
#include "platform/win32/win32.h"
// After windows.h, which it needs.
#include <cderr.h>
#include <commdlg.h>

extern const uint8_t PlatformBuiltinPictureBytes[];
extern const size_t PlatformBuiltinPictureSize;

// ---------------------------------------------------------------- message boxes
namespace {
// The core's texts are UTF-8 (file names come from the wide API); a text that is not valid
// UTF-8 (an old profile's ANSI bytes, say) goes to the ANSI box as it is.
wchar_t* WideText(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  wchar_t* wide = new wchar_t[static_cast<size_t>(n)];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, n) != n) {
    delete[] wide;
    return nullptr;
  }
  return wide;
}
}  // namespace

int PlatformMessageBox(WindowHandle owner, const char* text, const char* title, int icon) {
  const char* t = text ? text : "";
  const char* c = title ? title : "";
  const UINT style = MB_OK | static_cast<UINT>(icon);
  wchar_t* wideText = WideText(t);
  wchar_t* wideTitle = WideText(c);
  int result;
  if (wideText && wideTitle) {
    result = MessageBoxW(static_cast<HWND>(owner), wideText, wideTitle, style);
  } else {
    result = MessageBoxA(static_cast<HWND>(owner), t, c, style);
  }
  delete[] wideText;
  delete[] wideTitle;
  return result;
}

// ---------------------------------------------------------------- the built-in picture
const uint8_t* PlatformBuiltinPicture(size_t* size) {
  if (size) *size = PlatformBuiltinPictureSize;
  return PlatformBuiltinPictureBytes;
}

// ---------------------------------------------------------------- settings dialog
int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked) {
  return CheckDlgButton(static_cast<HWND>(dialog), id, checked ? BST_CHECKED : BST_UNCHECKED) ? 1 : 0;
}

int PlatformIsDlgButtonChecked(WindowHandle dialog, int id) {
  return IsDlgButtonChecked(static_cast<HWND>(dialog), id) == BST_CHECKED ? 1 : 0;
}

int PlatformEndDialog(WindowHandle dialog, intptr_t result) {
  return EndDialog(static_cast<HWND>(dialog), static_cast<INT_PTR>(result)) ? 1 : 0;
}

WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id) { return GetDlgItem(static_cast<HWND>(dialog), id); }

namespace {
// A wide text as UTF-8 in out (size bytes); false when it does not fit whole.
bool ToUtf8(const wchar_t* wide, int length, char* out, int size) {
  out[0] = 0;
  if (length == 0) return true;
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0 || n >= size) return false;
  WideCharToMultiByte(CP_UTF8, 0, wide, length, out, n, nullptr, nullptr);
  out[n] = 0;
  return true;
}

// UTF-8 (or, failing that, ANSI) text as wide text, zero-terminated.
std::vector<wchar_t> ToWide(const char* text) {
  for (UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(page, flags, text, -1, nullptr, 0);
    if (n <= 0) continue;
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    if (MultiByteToWideChar(page, flags, text, -1, wide.data(), n) == n) return wide;
  }
  return std::vector<wchar_t>(1, L'\0');
}
}  // namespace

int PlatformSetDlgItemText(WindowHandle dialog, int id, const char* text) {
  HWND control = GetDlgItem(static_cast<HWND>(dialog), id);
  if (!control) return 0;
  // A path as long as a run may take, and no more: a longer one is refused at OK, never cut.
  SendMessageW(control, EM_SETLIMITTEXT, PathCapacity, 0);
  const std::vector<wchar_t> wide = ToWide(text ? text : "");
  return SetWindowTextW(control, wide.data()) ? 1 : 0;
}

int PlatformGetDlgItemText(WindowHandle dialog, int id, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  HWND control = GetDlgItem(static_cast<HWND>(dialog), id);
  if (!control) return 0;
  const int length = GetWindowTextLengthW(control);
  if (length < 0 || length >= size) return 0;  // a UTF-8 text is never shorter than its wide one
  std::vector<wchar_t> wide(static_cast<size_t>(length) + 1);
  const int got = GetWindowTextW(control, wide.data(), length + 1);
  if (!ToUtf8(wide.data(), got, out, size)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

int PlatformBrowseForMovie(WindowHandle dialog, char* path, int size) {
  if (!path || size <= 0) return 0;
  // The picker's buffer: any path the run could take, in wide characters, opened on the current
  // choice so that the picker starts in its folder.
  std::vector<wchar_t> file(static_cast<size_t>(PathCapacity) + 1, L'\0');
  const std::vector<wchar_t> start = ToWide(path);
  if (start.size() <= file.size()) std::memcpy(file.data(), start.data(), start.size() * sizeof(wchar_t));
  OPENFILENAMEW ofn;
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(dialog);
  // A packed movie is a ZIP archive, under either name: the loader knows it by its first bytes.
  ofn.lpstrFilter = L"Movies (*.vev, *.zip)\0*.vev;*.zip\0All files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrTitle = L"Movie";
  ofn.lpstrDefExt = L"vev";
  ofn.Flags =
      OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_DONTADDTORECENT;
  if (!GetOpenFileNameW(&ofn)) {
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) return -1;
    // A start that is no file (a gone choice, a typed folder) may refuse the picker: open it
    // once more, empty.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME || !file[0]) return 0;
    file.assign(file.size(), L'\0');
    if (!GetOpenFileNameW(&ofn)) return CommDlgExtendedError() == FNERR_BUFFERTOOSMALL ? -1 : 0;
  }
  char chosen[PathCapacity];
  if (!ToUtf8(file.data(), static_cast<int>(wcslen(file.data())), chosen, sizeof chosen) ||
      std::strlen(chosen) >= static_cast<size_t>(size))
    return -1;
  std::memcpy(path, chosen, std::strlen(chosen) + 1);
  return 1;
}

namespace {
// Bitmap 102 from the module's resources, or, in a module without them, made from the same
// embedded picture the other back ends use.
HBITMAP LoadBuiltinBitmap(HDC dc) {
  HBITMAP bitmap = LoadBitmapA(Win32Instance(), MAKEINTRESOURCEA(Win32BuiltinBitmapResource));
  if (bitmap) return bitmap;
  if (PlatformBuiltinPictureSize < 14 + sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint8_t* file = PlatformBuiltinPictureBytes;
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
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
  }
  ReleaseDC(window, dc);
}
