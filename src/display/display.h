// The Display: the mode table, the back end (GDI or DirectDraw), the surfaces, the backdrop
// and reveal pictures, and the draw items. Embedded in the Viewer.
#pragma once
#include <cstdint>
#include <memory>

#include "common/rect.h"
#include "common/run_state.h"
#include "common/runtime.h"
#include "display/drawlist.h"
#include "display/shown_cache.h"
#include "display/surface.h"
#include "imaging/blit.h"
#include "imaging/image.h"
#include "platform/message.h"
#include "platform/platform.h"

class Image;

constexpr int DisplayItemCapacity = 512;
constexpr int ItemKeyed = 1;
constexpr int ItemReveal = 4;
constexpr int BlitTrails = 2;
constexpr int RestorePass = 1;
constexpr int PresentPass = 2;

// One sprite on the stage: its own square surface holds its current picture, centred.
struct DrawItem {
  int32_t ItemId = 0;
  OwnedSurface ItemSurface;        // SurfaceWidth x SurfaceHeight
  Image* Source = nullptr;         // the actor frame shown; belongs to the actor chain
  std::unique_ptr<Image> Working;  // a frame scaled, made only when a turn needs it
  std::unique_ptr<Image> Shown;    // the picture painted, centred, into the surface
  // How PosX, PosY become pixels; a copy, so that the item never refers to a dead mapping.
  RectMapping Mapping;
  bool HasMapping = false;
  int32_t PosX = 0;
  int32_t PosY = 0;
  int32_t ItemWidth = 0;
  int32_t ItemHeight = 0;
  int32_t ItemAngle = 0;
  int32_t ItemFrame = 0;
  int32_t ItemFlags = 0;
  uint32_t ItemKeyColour = 0;
  int32_t SurfaceWidth = 0;
  int32_t SurfaceHeight = 0;
  int32_t Visible = 0;
  // Reused by every reveal so that frames allocate nothing.
  std::unique_ptr<Image> RevealScratch;
  // The buffers of Working and Shown, sized once for the largest picture the item may show, so
  // that remaking them on a repaint (turning, growing, shrinking, a new frame) allocates nothing.
  PixelReserve WorkingReserve;
  PixelReserve ShownReserve;
  // What Working holds: the frame (its Image::Id) and the size it was scaled to; no frame
  // when it holds nothing usable.
  uint64_t WorkingOf = 0;
  int32_t WorkingWidth = 0;
  int32_t WorkingHeight = 0;
  // Where the surface holds Shown, its opaque runs: the keyed blit copies them alone. Built on
  // every paint of Shown (or loaded, when they were kept with its picture), cleared on any
  // other paint.
  KeyRuns Runs;
  // Set when a kept picture that paints as a plain copy of its rows was shown without painting
  // it: the surface is behind, and Runs describe Shown itself (at its own corner), which the
  // keyed blit then reads. Whatever else reads the surface paints it first.
  bool SurfaceBehind = false;
  // The kept entry whose pixels Shown shows in place (its own buffer, in ShownReserve, waiting),
  // or -1.
  int32_t LentEntry = -1;
};

// What a new draw item shows and how: its actor frame, its mapping from world units to pixels
// (null: positions are pixels), its size now and the largest it will ever be drawn at (its
// surface is made for that one), its turn and frame, and how it is blitted.
struct ItemPlacement {
  Image* Source = nullptr;
  const RectMapping* Mapping = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t LargestWidth = 0;
  int32_t LargestHeight = 0;
  int32_t Angle = 0;  // degrees
  int32_t Frame = 0;
  int32_t Flags = ItemKeyed;  // ItemKeyed, ItemReveal
  uint32_t KeyColour = 0xFFFFFF;
  bool Mirror = false;
  bool Flip = false;
};

// Shown takes its pixels back from the kept entry it borrowed them from, copying them into its
// own buffer when keep is set (else they are about to be remade).
void TakeBackShown(ShownCache* cache, DrawItem* item, int keep);

// The pre-turned picture slot for an angle: trunc(angle / 22.5), limited to 0..15.
int32_t TurnSlot(int32_t angle);

class Display {
 public:
  // The display keeps what it chooses (GDI or DirectDraw, the working depth, item ids) in the
  // run's state.
  explicit Display(RunState& run);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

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
  // The new item's id, or 0 when it cannot be made.
  int32_t AddObject(const ItemPlacement& placement);
  int UpdateObject(int32_t id, int32_t width, int32_t height, int32_t angle, int32_t frame, int32_t force,
                   int32_t mirror, int32_t flip);
  int PlaceObject(int32_t id, int32_t x, int32_t y);
  void ShowObject(int32_t id, int32_t visible);
  Image* GetObjectImage(int32_t id);
  int BlitItems(int32_t trails);
  int BlitOneItem(int32_t id, int32_t trails);

  // The item of an id, or null (items are in creation order, so ids grow along the table).
  DrawItem* FindItem(int32_t id) const;
  // One BltFast with the blit result rule: 1 when done, 0 when the pass must stop.
  int BlitWithRule(Surface* dest, int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed,
                   int32_t* lastResult = nullptr);

  // Fields.
  RunState& Run;
  // Told what went wrong or was noticed while the display set up, drew or restored its surfaces
  // (its owner shows it; a display without one keeps quiet).
  Reporter Report;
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
  // Items[i]->ItemId, side by side, so that finding an item reads one small table rather than
  // the items themselves.
  int32_t ItemIds[DisplayItemCapacity];
  // Each item's surface and shown picture (both fixed for its life), so that a frame can ask
  // for all of them at once without waiting for the items first (the restore pass).
  const void* ItemParts[DisplayItemCapacity][2];
  WindowHandle Window = nullptr;
  // What the items' pictures and surfaces may still take: the run's budget (common/runtime.h)
  // less what its pictures took, set by the shell after the load. An item that would overdraw
  // it is not made (its mover is not drawn).
  uint64_t ItemBudget = RunMemoryBudget;
  // The pictures items have shown, for showing them again without remaking them: taken from
  // ItemBudget when the first item is made (an eighth of what is left, at most
  // ShownPicturesCap), and made smaller when an item would not fit otherwise.
  ShownCache ShownPictures;
  uint64_t ShownPicturesCap = 32ull << 20;
  // A kept picture is painted through this one, which borrows Shown's buffers for the paint
  // alone, so that the item's runs can be kept too.
  Image KeptPaint;

 private:
  void PaintShown(DrawItem* item, const Image* picture, int withPalette);
  // Paints Shown into the surface when the surface is behind it.
  void CatchUpSurface(DrawItem* item);
  // Paints Shown after an update. When Shown has a key, it is kept (if it was not) with the
  // opaque runs painted from it, so that painting it again need not find them again.
  void PaintKept(DrawItem* item, const Showing& shown);
  // The kept pictures: given back to ItemBudget, or made from what it has left.
  void ReleaseKept();
  void ReserveKept();
  void FreeItem(DrawItem* item);
};
