// Builds without DirectDraw: "ddraw.dll" never loads, so DXInit always chooses GDI.
#include "display/ddraw_backend.h"

#include "display/display.h"

int DirectDrawAvailable() { return 0; }
DrawObject* CreateDirectDraw(Display*, WindowHandle) { return nullptr; }
uint32_t DDColorMatch(Surface*, uint32_t) { return ColourInvalid; }
// No colour matching happens here: the surface receives the plain colour, and a null surface still
// gives 0, success.
int32_t DDSetColorKey(Surface* surface, uint32_t colour, uint32_t) {
  if (surface) surface->SetColorKey(colour);
  return 0;
}
int RestoreSurfaces(Display*) { return 1; }
// 1 lets the caller go on releasing.
int DirectDrawBeginUninit(Display*) { return 1; }
// There is no library to free, so only the pointer is cleared.
void DirectDrawFreeModule(Display* display) {
  if (display) display->DDrawModule = nullptr;
}
