// Win32 back end: input, the real key state and cursor.
#include "platform/win32/win32.h"

int PlatformMapScanCodeToVirtualKey(int scanCode) {
  return static_cast<int>(MapVirtualKeyA(static_cast<UINT>(scanCode), 1));
}
int16_t PlatformGetAsyncKeyState(int virtualKey) { return static_cast<int16_t>(GetAsyncKeyState(virtualKey)); }
void PlatformGetCursorPos(int32_t* x, int32_t* y) {
  POINT p = {0, 0};
  GetCursorPos(&p);
  if (x) *x = p.x;
  if (y) *y = p.y;
}
