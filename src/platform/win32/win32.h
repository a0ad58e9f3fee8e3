// Win32 back end internals shared by the screen-saver host, the screen, the DirectDraw
// surfaces (display/ddraw) and the VIEWER.SCR module. Windows builds only.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The interface has a method of this name; the Win32 call is used as TextOutA.
#undef TextOut

#include <cstdint>

#include "platform/platform.h"
#include "platform/portable/virtual_screen.h"

// The core's paths are UTF-8; Windows takes paths in UTF-16 at its wide calls. Each returns the
// characters written (without the zero), 0 when the text does not convert or fit. A long
// absolute path gains the \\?\ prefix, so that it may pass MAX_PATH.
int Win32WidePath(const char* utf8, wchar_t* out, int size);
int Win32Utf8(const wchar_t* wide, char* out, int size);

// Resource ids of the module (apps/viewer/viewer.rc).
constexpr int Win32IconResource = 100;
constexpr int Win32BuiltinBitmapResource = 102;

// The module instance (set by WinMain; GetModuleHandle(NULL) before).
HINSTANCE Win32Instance();
void Win32SetInstance(HINSTANCE instance);

// The full-screen saver window (null: none yet, or a preview / dialog run).
HWND Win32SaverWindow();
void Win32SetSaverWindow(HWND window);

// The screen the core sees (FitVirtualScreen): the real screen when it is exactly one of the
// classic mode sizes, else the largest of them that fits, shown scaled with the aspect kept
// and black bars.
// With several monitors the core's screen is the largest mode that fits every one of them
// (FitMonitors), shown on each with its own fit; the saver window spans the virtual screen.
// The fields above monitors describe the primary monitor, in screen coordinates (the primary
// monitor's top-left corner is 0, 0), which is all DirectDraw draws on.
constexpr int Win32MaxMonitors = 16;
struct Win32ScreenMap {
  int realWidth, realHeight;      // the real screen (the primary monitor)
  int width, height;              // what the core sees
  int left, top, shownW, shownH;  // where the core's screen lands on the real one
  bool scaled;                    // false when the two are the same
  // The virtual screen (every monitor), in screen coordinates: the saver window's place.
  int originX, originY, desktopWidth, desktopHeight;
  // Every monitor, the primary first: its area and where the core's screen lands on it, in
  // the saver window's client coordinates.
  int monitorCount;
  RECT monitor[Win32MaxMonitors];
  RECT shown[Win32MaxMonitors];
  ScreenViewport viewport[Win32MaxMonitors];  // shown, in the monitor's own pixels
};
const Win32ScreenMap& Win32Screen();
// The monitors read again after the display changed (WM_DISPLAYCHANGE): the core's screen keeps
// its size, fitted to each monitor as it is now; the saver window is then moved over them all.
void Win32RefitMonitors();
// Maps a rectangle of the core's screen to real pixels (the same rounding for every caller,
// so neighbouring rectangles meet without gaps).
RECT Win32MapRect(int x, int y, int w, int h);

// A device context over a real HDC. Kinds: a plain window or control (drawn as it is); the
// core's screen (the saver window or the whole screen), whose drawing goes to an off-screen
// copy that PlatformEndOfFrame and WM_PAINT show on the real screen, scaled where needed.
class Win32DC : public DeviceContext {
 public:
  Win32DC(HWND window, HDC dc, bool isScreen) : Window(window), Dc(dc), IsScreen(isScreen) {}
  int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfoHeader* info) override;
  void SetPixel(int x, int y, uint32_t colour) override;
  uint32_t GetPixel(int x, int y) override;
  int CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) override;
  PaletteObject* SelectPalette(PaletteObject* palette, int forceBackground) override;
  int RealizePalette() override;
  void TextOut(int x, int y, const char* text) override;

  HWND Window;
  HDC Dc;         // the real context (for the screen kind: the window's or the screen's)
  bool IsScreen;  // drawing goes to the off-screen copy of the core's screen
  PaletteObject* Selected = nullptr;
  HPALETTE OldPalette = nullptr;
};

// A palette object of this back end: the plain table plus its GDI palette.
struct Win32Palette : PaletteObject {
  HPALETTE Handle = nullptr;
};

// Presents what was drawn to the core's screen since the last present (all of it: force).
void Win32PresentScreen(bool force);
// Paints the bars around a scaled screen black (dc: the saver window's), on every monitor.
void Win32PaintBars(HDC dc);

// The DirectDraw back end takes over presenting while it runs: it shows its own primary
// surface (end of frame) and reads it back for the frame dump.
struct Win32PresentHooks {
  void (*EndOfFrame)();
  // Shows the last composed frame again (the window was uncovered or has just appeared).
  void (*Repaint)();
  // Fills a bottom-up 24-bit picture of the core's screen size; 1 on success.
  int (*ReadScreen)(uint8_t* bits, int width, int height, int stride);
};
void Win32SetPresentHooks(const Win32PresentHooks* hooks);  // null: back to GDI
const Win32PresentHooks* Win32GetPresentHooks();

// Writes a bottom-up 24-bit picture as a BMP file; 1 on success.
int Win32WriteBmp24(const char* path, const uint8_t* bits, int width, int height, int stride);

// What the module gives its screen-saver host: the saver window's procedure, the settings
// dialog's procedure and template, and the call that registers the dialog's window classes
// (null: none needed).
struct Win32SaverEntries {
  WindowProc SaverProc;
  WindowProc DialogProc;
  int DialogTemplate;
  int (*RegisterDialogClasses)(void* instance);
};

// The screen-saver host entry (WinMain calls it): parses the command line and runs the saver.
int Win32SaverMain(HINSTANCE instance, const Win32SaverEntries& entries);
