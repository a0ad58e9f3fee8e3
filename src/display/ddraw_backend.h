// What the display asks of the DirectDraw back end. On Windows it is implemented in ddraw/;
// elsewhere ddraw_none.cpp reports "ddraw.dll" unavailable, so the GDI back end does all work.
#pragma once
#include <cstdint>

#include "display/surface.h"
#include "platform/platform.h"

class Display;

// Result codes the display passes test (a BltFast's result as a signed 32-bit value).
constexpr int32_t DDERR_DIRECTDRAWALREADYCREATED = static_cast<int32_t>(0x88760232u);
constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
constexpr int32_t DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu);
constexpr uint32_t DDCKEY_SRCBLT = 8;
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 1;
constexpr uint32_t ColourInvalid = 0xFFFFFFFFu;  // CLR_INVALID

// The probe of the back-end choice: 1 when "ddraw.dll" loads (it is freed again at once).
int DirectDrawAvailable();
// The DirectDraw half of DXInit's back-end set-up: loads "ddraw.dll" into display->DDrawModule,
// creates the object and takes exclusive full-screen control of window, showing the messages and
// requesting the exit codes of each failure itself. Null when DXInit must return 0.
DrawObject* CreateDirectDraw(Display* display, WindowHandle window);
// The surface's own pixel value for a colour (ColourInvalid: the raw value at (0, 0)), or
// ColourInvalid when the surface cannot be locked.
uint32_t DDColorMatch(Surface* surface, uint32_t colour);
int32_t DDSetColorKey(Surface* surface, uint32_t colour, uint32_t flags);
// Brings back lost surfaces and repaints backdrop and items; 0 when a context cannot be taken.
int RestoreSurfaces(Display* display);
// DXUninit's DirectDraw steps before anything is released (normal cooperative level, display
// mode); 0 when an error box was shown and nothing may be released.
int DirectDrawBeginUninit(Display* display);
// Frees display->DDrawModule (at the Display's destruction).
void DirectDrawFreeModule(Display* display);
