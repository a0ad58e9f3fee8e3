// The Display: the mode table, the back end (GDI or DirectDraw), the surfaces, the backdrop
// and reveal pictures, and the draw items. Embedded in the Viewer.
#pragma once
#include <cstdint>

#include "common/rect.h"
#include "display/drawlist.h"
#include "display/surface.h"
#include "platform/platform.h"

class Image;
struct DrawItem;

constexpr int DisplayItemCapacity = 512;
constexpr int ItemKeyed = 1;
constexpr int ItemReveal = 4;
constexpr int BlitTrails = 2;
constexpr int RestorePass = 1;
constexpr int PresentPass = 2;

// Process-wide display state.
extern int32_t UseDirectDraw;
extern int32_t NextItemId;
void ResetDisplayGlobals();

class Display {
 public:
  Display();
  ~Display();

  int DXInit(WindowHandle window, int32_t width, int32_t height, int32_t depth);
  void DXUninit();
  int32_t ModeWidth() const { return ModeTable[ModeIndex][0]; }
  int32_t ModeHeight() const { return ModeTable[ModeIndex][1]; }

  // Compositing.
  int SetBackdrop(Image* picture, uint32_t colour);
  int AddXorBuffer(Image* picture, uint32_t colour);
  int UpdateDrawList(::DrawList& list);
  int DrawList(::DrawList& list, int pass);

  // Draw items.
  int32_t AddObject(Image* source, const RectMapping* mapping, int32_t width, int32_t height, int32_t largestWidth,
                    int32_t largestHeight, int32_t angle, int32_t frame, int32_t flags, uint32_t keyColour,
                    int32_t mirror, int32_t flip);
  int UpdateObject(int32_t id, int32_t width, int32_t height, int32_t angle, int32_t frame, int32_t force,
                   int32_t mirror, int32_t flip);
  int PlaceObject(int32_t id, int32_t x, int32_t y);
  void ShowObject(int32_t id, int32_t visible);
  Image* GetObjectImage(int32_t id);
  int BlitItems(int32_t trails);
  int _BlitItem(int32_t id, int32_t trails);

  // Fields.
  int32_t ModeTable[6][2];
  int32_t ModeIndex = 0;
  int32_t DisplayDepth = 0;
  void* DDrawModule = nullptr;
  DrawObject* Draw = nullptr;  // GdiDraw or the DirectDraw object
  Surface* PrimarySurface = nullptr;
  Surface* BackBuffer = nullptr;
  Surface* BackdropSurface = nullptr;
  Image* BackdropImage = nullptr;
  Image* XorBuffer = nullptr;
  DrawItem* Items[DisplayItemCapacity];
  int32_t ItemCount = 0;
  WindowHandle Window = nullptr;
};
