// What the DirectDraw surfaces need from the Win32 screen-saver host, handed over by the module
// that links both (VIEWER.SCR). Without a host, as in headless programs built for Windows,
// DirectDraw counts as unavailable and the GDI back end does all the work.
#pragma once
#include "platform/win32/win32.h"

struct DirectDrawHost {
  const Win32ScreenMap& (*Screen)();
  RECT (*MapRect)(int x, int y, int w, int h);
  HWND (*SaverWindow)();
  void (*PaintBars)(HDC dc);
  void (*SetPresentHooks)(const Win32PresentHooks* hooks);
};

void DirectDrawSetHost(const DirectDrawHost* host);

class Display;
class DrawObject;
struct IDirectDraw;
// The part of the DirectDraw set-up after the object is made (CreateDirectDraw's last steps):
// exclusive control of window, presenting through the host. The object is the DrawObject's
// from then on; null (the object released) when the cooperative level is refused.
DrawObject* DirectDrawTakeScreen(Display* display, IDirectDraw* dd, WindowHandle window);
