/*
 * Sets up the screen through DirectDraw or GDI, owns the surfaces, and moves each frame from
 * backdrop to back buffer to screen. DXInit picks the back end and must succeed before any
 * drawing; DXUninit undoes it. A frame starts with UpdateDrawList, which gathers the rectangles
 * the items cover, and DrawList then copies those areas in a restore pass and later a present
 * pass. Copies go through BlitWithRule, whose 0 stops the pass under way. Run.UseDirectDraw is
 * shared by these steps and decides how results and teardown are handled.
 */
#include "display/display.h"

#include <initializer_list>

#include "common/convert.h"
#include "common/exit_codes.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "display/ddraw_backend.h"
#include "display/gdi.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/transform.h"
#include "platform/exit_request.h"
#include "platform/message.h"
#include "platform/portable/virtual_screen.h"

namespace {
// A driver that reports "still drawing" forever must not hang the saver.
constexpr int MaxStillDrawingRetries = 1000000;
}  // namespace

Display::Display(RunState& run) : Run(run) {
  // DXInit's loops over ModeTable count to a literal 6, so they depend on this as well.
  static_assert(ScreenModeCount == 6, "the display's mode table holds the six classic modes");
  for (int i = 0; i < ScreenModeCount; ++i) {
    ModeTable[i][0] = ScreenModes[i][0];
    ModeTable[i][1] = ScreenModes[i][1];
  }
  for (DrawItem*& item : Items) item = nullptr;
}

// Releasing DirectDraw objects runs code inside the loaded module, so DXUninit has to come before
// the module is freed.
Display::~Display() {
  DXUninit();
  if (DDrawModule) DirectDrawFreeModule(this);
}

// Returns 1 when both surfaces exist, otherwise 0. What was made before a failure stays in the
// members for DXUninit to release. An unknown width requests an exit but does not itself return 0.
int Display::DXInit(WindowHandle window, int32_t width, int32_t height, int32_t depth) {
  (void)height;  // only the width chooses the mode
  Trace("DXInit");
  // A second start must not leak the first one's surfaces and items.
  if (Draw) DXUninit();
  Window = window;
  // Assigned only after the DXUninit above, which reads the old value to choose the matching
  // teardown. Depths 8 and 32 go to GDI even when DirectDraw is available; 16 can use either.
  Run.UseDirectDraw = DirectDrawAvailable() && depth != 8 && depth != 32;

  if (Run.UseDirectDraw) {
    Draw = CreateDirectDraw(this, window);
    if (!Draw) return 0;
  } else {
    // GDI works in 8 or 24 bits only: a depth of 16 or 32 gives 24.
    Run.WorkingDepth = depth > 8 ? 24 : 8;
    Draw = new GdiDraw(Run.WorkingDepth);
  }

  DisplayDepth = depth;
  int found = -1;
  for (int i = 0; i < 6; ++i) {
    if (ModeTable[i][0] == width) found = i;
  }
  if (found < 0) {
    RequestExit(ExitUnknownScreenWidth);
    // The start goes on until the quit takes effect: use the widest mode that still fits.
    found = 0;
    for (int i = 0; i < 6; ++i) {
      // The last entry that fits wins, so the table must run from narrow to wide. Index 0 stands
      // when none fits.
      if (ModeTable[i][0] <= width) found = i;
    }
  }
  ModeIndex = found;

  PrimarySurface = Draw->CreateSurface(ScreenSurfaceDesc());
  if (!PrimarySurface) {
    if (Run.UseDirectDraw) Report({ReasonCode::DdSurface, nullptr});
    return 0;
  }
  if (DisplayDepth == 8 && !Run.UseDirectDraw) PrimarySurface->SetPalette();
  BackBuffer = Draw->CreateSurface(OffscreenSurfaceDesc(ModeWidth(), ModeHeight()));
  if (!BackBuffer) {
    if (Run.UseDirectDraw) Report({ReasonCode::DdBackSurface, nullptr});
    return 0;
  }
  return 1;
}

void Display::FreeItem(DrawItem* item) {
  if (!item) return;
  item->ItemSurface.reset();
  TakeBackShown(&ShownPictures, item, 0);
  delete item;
}

void Display::DXUninit() {
  Trace("DXUninit");
  // On a 0 here everything stays allocated and Draw stays set.
  if (Run.UseDirectDraw && Draw && !DirectDrawBeginUninit(this)) return;
  if (!Run.UseDirectDraw && Draw) Draw->RestoreDisplayMode();
  for (Surface** s : {&PrimarySurface, &BackBuffer, &BackdropSurface}) {
    if (*s) (*s)->Release();
    *s = nullptr;
  }
  delete XorBuffer;
  XorBuffer = nullptr;
  delete BackdropImage;
  BackdropImage = nullptr;
  for (int32_t i = 0; i < ItemCount; ++i) {
    FreeItem(Items[i]);
    Items[i] = nullptr;
  }
  ItemCount = 0;
  // Draw goes last because the surfaces were created from it. With the pointers null and ItemCount
  // 0, a repeated call finds nothing to free.
  if (Draw) Draw->Release();
  Draw = nullptr;
}

// Returns 1 to carry on and 0 to stop the pass. A missing surface counts as success and leaves
// lastResult untouched; under GDI every result counts as success.
int Display::BlitWithRule(Surface* dest, int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed,
                          int32_t* lastResult) {
  if (!dest || !source) return 1;
  int32_t result = dest->BltFast(x, y, source, sourceRect, keyed);
  for (int tries = 0; Run.UseDirectDraw && result == DDERR_WASSTILLDRAWING && tries < MaxStillDrawingRetries; ++tries) {
    result = dest->BltFast(x, y, source, sourceRect, keyed);
  }
  if (lastResult) *lastResult = result;
  if (result == 0 || !Run.UseDirectDraw) return 1;
  // The lost copy is not repeated after the restore: the caller still gets 0 and drops the rest of
  // its pass.
  if (result == DDERR_SURFACELOST) RestoreSurfaces(this);
  return 0;
}

// ---------------------------------------------------------------- compositing

int Display::UpdateDrawList(::DrawList& list) {
  Trace("UpdateDrawList");
  for (int32_t i = 0; i < ItemCount; ++i) {
    const DrawItem* item = Items[i];
    int32_t x = item->PosX, y = item->PosY;
    if (item->HasMapping) item->Mapping.MapPoint(x, y, &x, &y);
    const int64_t w = ImageWidth(item->Shown.get()), h = ImageHeight(item->Shown.get());
    // Position is the item's centre, and the 64-bit sums cannot overflow before clamping. For x =
    // 100 and w = 51, left is 75 and right is 126.
    const int64_t left = x - w / 2, top = y - h / 2;
    list.AddDirtyRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h));
  }
  list.MergeDirtyRects();
  return 1;
}

int Display::DrawList(::DrawList& list, int pass) {
  Trace("DrawList");
  const Rect screen = MakeRect(0, 0, ModeWidth(), ModeHeight());
  if (pass == RestorePass) {
    // The frame begins here, usually after a sleep that left the items out of the caches: ask
    // for all of them at once, so that the movers do not wait for them one after another.
    for (int32_t i = 0; i < ItemCount; ++i) {
      const char* at = reinterpret_cast<const char*>(Items[i]);
      // One hint per 64 bytes, a common cache-line size. Prefetching changes no data and does not
      // fault on a bad address.
      for (size_t k = 0; k < sizeof(DrawItem); k += 64) __builtin_prefetch(at + k);
      __builtin_prefetch(ItemParts[i][0]);
      __builtin_prefetch(ItemParts[i][1]);
    }
  }
  for (int32_t i = 0; i < list.OutputCount; ++i) {
    Rect r = IntersectRect(list.Output[i], screen);
    // Tests equality only, so it relies on IntersectRect giving equal edges, not crossed ones,
    // when nothing overlaps.
    if (r.right == r.left || r.bottom == r.top) continue;
    int ok;
    if (pass == RestorePass) {
      Trace("Blt from Backdrop to Backbuffer\n");
      ok = BlitWithRule(BackBuffer, r.left, r.top, BackdropSurface, r, 0);
    } else if (pass == PresentPass) {
      Trace("Blt from backbuffer to screen\n");
      ok = BlitWithRule(PrimarySurface, r.left, r.top, BackBuffer, r, 0);
    } else {
      return 1;
    }
    if (!ok) return 0;
  }
  return 1;
}

namespace {
// Pure white would be transparent once the picture is drawn with the key.
void KeepVisible(uint32_t colour, int32_t* r, int32_t* g, int32_t* b) {
  *r = static_cast<int32_t>(colour & 0xFF);
  *g = static_cast<int32_t>((colour >> 8) & 0xFF);
  *b = static_cast<int32_t>((colour >> 16) & 0xFF);
  // Only exact white changes: 0xFFFFFF becomes (253, 253, 253), while 0xFFFFFE unpacks to (254,
  // 255, 255) and stays.
  if (*r == 255 && *g == 255 && *b == 255) *r = *g = *b = 253;
}
}  // namespace

// The caller's picture is scaled, and at depth 8 remapped, in place. Once BackdropImage exists,
// later calls ignore both arguments and repaint from it until it is deleted.
int Display::SetBackdrop(Image* picture, uint32_t colour) {
  if (!BackdropSurface) {
    if (!Draw) return 0;
    BackdropSurface = Draw->CreateSurface(OffscreenSurfaceDesc(ModeWidth(), ModeHeight()));
    if (!BackdropSurface) return 0;
  }
  const int32_t w = ModeWidth(), h = ModeHeight();
  DeviceContext* dc = BackdropSurface->GetDC();
  PaletteObject* palette = nullptr;
  PaletteObject* old = nullptr;
  if (dc && DisplayDepth == 8) {
    palette = MakeOmnipalette(Run.WorkingDepth);
    if (palette) {
      old = dc->SelectPalette(palette, 0);
      dc->RealizePalette();
    }
  }
  const Image* drawn = BackdropImage;
  if (!BackdropImage) {
    Image* made = new Image();
    if (picture && picture->Pixels) {
      Report(picture->ScaleTo(w, h));
      if (DisplayDepth == 8) Report(picture->MapToOmnipalette());
      picture->CopyTo(made);
      // Drawing from the picture rather than the copy means a failed copy still shows the backdrop
      // this time; BackdropImage then stays null and the next call tries again.
      drawn = picture;
    } else {
      int32_t r = static_cast<int32_t>(colour & 0xFF), g = static_cast<int32_t>((colour >> 8) & 0xFF),
              b = static_cast<int32_t>((colour >> 16) & 0xFF);
      if (DisplayDepth == 8) KeepVisible(colour, &r, &g, &b);
      made->Create(24, w, h);
      made->Fill(r, g, b);
      if (DisplayDepth == 8) Report(made->MapToOmnipalette());
      drawn = made;
    }
    if (made->Pixels) {
      BackdropImage = made;
    } else {
      delete made;
      // Clears the pointer to the image just deleted, so the drawing step below skips it.
      if (drawn == made) drawn = nullptr;
    }
  }
  if (dc && drawn && drawn->Pixels) {
    dc->StretchDIBits(0, 0, w, h, 0, 0, drawn->Width(), drawn->Height(), drawn->Pixels, drawn->Info);
  }
  if (palette) {
    // The old palette goes back first, since a GDI object should not be deleted while selected
    // into a context.
    dc->SelectPalette(old, 0);
    PlatformDeletePalette(palette);
  }
  // Must precede the copies below: a DirectDraw surface cannot be blitted while its context is
  // held.
  if (dc) BackdropSurface->ReleaseDC(dc);

  // Like every pass, the three copies stop at the first one the blit result rule stops.
  const Rect r = MakeRect(0, 0, w, h);
  return BlitWithRule(BackBuffer, 0, 0, BackdropSurface, r, 0) &&
         BlitWithRule(PrimarySurface, 0, 0, BackBuffer, r, 0) &&
         BlitWithRule(PrimarySurface, 0, 0, BackdropSurface, r, 0);
}

// Replaces any earlier buffer and alters the caller's picture in place. The result is 1 even when
// no pixels could be made, so a null XorBuffer is the only sign of that.
int Display::AddXorBuffer(Image* picture, uint32_t colour) {
  Trace("AddXorBuffer");
  delete XorBuffer;
  XorBuffer = new Image();
  if (picture && picture->Pixels) {
    Report(picture->ScaleTo(ModeWidth(), ModeHeight()));
    picture->ConvertTo24();
    picture->CopyTo(XorBuffer);
  } else {
    int32_t r, g, b;
    // Applied at every depth here, whereas SetBackdrop shifts white only at depth 8.
    KeepVisible(colour, &r, &g, &b);
    XorBuffer->Create(24, ModeWidth(), ModeHeight());
    XorBuffer->Fill(r, g, b);
  }
  // Keyed mapping keeps near-white away from the transparent index: a plain mapping would turn
  // the (253, 253, 253) that stands for white back into index 255, and the reveal would show
  // nothing there.
  if (DisplayDepth == 8) Report(XorBuffer->MapToOmnipaletteKeyed());
  if (!XorBuffer->Pixels) {
    delete XorBuffer;
    XorBuffer = nullptr;
  }
  return 1;
}
