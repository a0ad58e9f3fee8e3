// Win32 back end: message boxes, the built-in picture and the settings dialog's controls.
#include <cstring>

#include "platform/win32/win32.h"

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
