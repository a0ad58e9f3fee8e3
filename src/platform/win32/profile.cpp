// Win32 back end: the profile, the system's own (GetProfileStringW / WriteProfileStringW). The
// core's texts are UTF-8, a chosen movie's path among them; the wide calls carry any script
// where the ANSI ones would lose what the code page lacks.
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace {
// UTF-8 as wide text; a text that is not valid UTF-8 (an old caller's ANSI bytes) is taken in
// the ANSI code page.
std::wstring Wide(const char* text) {
  for (UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(page, flags, text, -1, nullptr, 0);
    if (n <= 0) continue;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(page, flags, text, -1, &wide[0], n) != n) continue;
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
  }
  return std::wstring();
}
}  // namespace

int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  const std::wstring s = section ? Wide(section) : std::wstring(), k = key ? Wide(key) : std::wstring();
  const std::wstring d = Wide(defaultValue ? defaultValue : "");
  // size wide characters hold every value whose UTF-8 fits in size bytes; one more shows a cut.
  std::vector<wchar_t> value(static_cast<size_t>(size) + 1);
  const DWORD n = GetProfileStringW(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, d.c_str(), value.data(),
                                    static_cast<DWORD>(value.size()));
  if (n == 0) return 0;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return 0;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(n), &utf8[0], bytes, nullptr, nullptr);
  // A value longer than out is cut to exactly size - 1 bytes, as the ANSI call cuts (a character
  // may be split): whoever needs the whole value (a path) gives one byte more than it takes and
  // refuses a full buffer.
  if (utf8.size() > static_cast<size_t>(size - 1)) utf8.resize(static_cast<size_t>(size - 1));
  utf8.copy(out, utf8.size());
  out[utf8.size()] = 0;
  return static_cast<int>(utf8.size());
}

int PlatformWriteProfileString(const char* section, const char* key, const char* value) {
  if (!section) return 0;
  const std::wstring s = Wide(section), k = key ? Wide(key) : std::wstring(), v = value ? Wide(value) : std::wstring();
  return WriteProfileStringW(s.c_str(), key ? k.c_str() : nullptr, value ? v.c_str() : nullptr) ? 1 : 0;
}
