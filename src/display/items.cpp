// Draw items: one sprite each, with its own square surface holding its current picture.
#include <cstring>

#include "common/convert.h"
#include "common/exit_codes.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "display/ddraw_backend.h"
#include "display/display.h"
#include "display/gdi.h"
#include "imaging/blit.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "imaging/transform.h"
#include "platform/exit_request.h"

int32_t TurnSlot(int32_t angle) {
  // trunc(angle / 22.5) without real arithmetic: 2 x angle / 45, truncating toward zero.
  int64_t k = (static_cast<int64_t>(angle) * 2) / 45;
  if (k < 0) return 0;
  if (k > 15) return 15;
  return static_cast<int32_t>(k);
}

namespace {
// The slot the recorded angle was in, not limited (angles past 360 or below 0 give slots past
// the table, so that coming back into range always repaints).
int64_t UnlimitedSlot(int32_t angle) { return (static_cast<int64_t>(angle) * 2) / 45; }

// picture becomes a fresh copy of source (its old contents released first).
void CopyInto(Image* picture, const Image* source) {
  picture->Free();
  if (source && source->Pixels) source->CopyTo(picture);
}

// The shown picture: the working picture mirrored, flipped and turned, in the item's buffers.
int MakeTurned(DrawItem* item, int32_t mirror, int32_t flip, int32_t angle) {
  return TurnCopyInto(item->Working.get(), item->Shown.get(), mirror, flip, angle, &item->ShownReserve);
}

// The shown picture: a pre-turned copy scaled to the item's size, in the item's buffers.
int MakeFromTurn(DrawItem* item, const Image* turn, int32_t width, int32_t height) {
  return ScaleCopyInto(turn, item->Shown.get(), width, height, &item->ShownReserve);
}

// The working picture: the actor frame scaled to the item's size, in the item's buffers; kept
// while it is still that frame at that size.
int MakeWorking(DrawItem* item, int32_t width, int32_t height) {
  const Image* source = item->Source;
  if (source && item->WorkingOf == source->Id && item->WorkingWidth == width && item->WorkingHeight == height) return 1;
  item->WorkingOf = 0;
  if (!ScaleCopyInto(source, item->Working.get(), width, height, &item->WorkingReserve)) return 0;
  item->WorkingOf = source->Id;
  item->WorkingWidth = width;
  item->WorkingHeight = height;
  return 1;
}

// A kept entry is about to be dropped: the items showing its pixels take copies.
void RecallShown(void* owner, int32_t entry) {
  Display* d = static_cast<Display*>(owner);
  for (int32_t i = 0; i < d->ItemCount; ++i) {
    if (d->Items[i] && d->Items[i]->LentEntry == entry) TakeBackShown(&d->ShownPictures, d->Items[i], 1);
  }
}

// Pictures that scale and turn without side effects (other depths only copy, with a message),
// so that what is made of them may be kept.
bool Keepable(const Image* p) {
  const int32_t depth = ImageBitsPerPixel(p);
  return p && p->Pixels && (depth == 8 || depth == 24);
}

// Shown becomes the frame at width x height, mirrored, flipped and turned: kept from an earlier
// showing, or made (to be kept once painted).
Showing ShowTurned(ShownCache* cache, DrawItem* item, int32_t width, int32_t height, int32_t mirror, int32_t flip,
                   int32_t angle) {
  Showing s;
  TakeBackShown(cache, item, 0);
  if (Keepable(item->Source)) {
    s.Key.Source = item->Source->Id;
    s.Key.Width = width;
    s.Key.Height = height;
    s.Key.Angle = ((angle % 360) + 360) % 360;  // all that turning reads of it
    s.Key.Mirror = mirror ? 1 : 0;
    s.Key.Flip = flip ? 1 : 0;
    s.Key.Mode = ShownTurned;
    s.Keyed = s.KeepPicture = 1;
    s.Entry = cache->Lend(s.Key, item->Source, item->Shown.get(), &item->ShownReserve);
    if (s.Entry >= 0) {
      item->LentEntry = s.Entry;
      return s;
    }
  }
  MakeWorking(item, width, height);
  if (!MakeTurned(item, mirror, flip, angle) || !item->WorkingOf) s.Keyed = 0;
  return s;
}

// Shown becomes the pre-turned copy at width x height: kept, or made (to be kept once painted).
Showing ShowFromTurn(ShownCache* cache, DrawItem* item, const Image* turn, int32_t width, int32_t height) {
  Showing s;
  TakeBackShown(cache, item, 0);
  if (Keepable(turn)) {
    s.Key.Source = turn->Id;
    s.Key.Width = width;
    s.Key.Height = height;
    s.Key.Mode = ShownFromTurn;
    s.Keyed = 1;
    // A copy of the asked size is shown as it is: keeping its picture would save nothing.
    s.KeepPicture = ImageWidth(turn) != width || ImageHeight(turn) != height;
    s.Entry = s.KeepPicture ? cache->Lend(s.Key, turn, item->Shown.get(), &item->ShownReserve) : cache->Lookup(s.Key);
    if (s.Entry >= 0 && s.KeepPicture) {
      item->LentEntry = s.Entry;
      return s;
    }
  }
  if (!MakeFromTurn(item, turn, width, height)) s.Keyed = 0;
  return s;
}

int64_t Half(int64_t v) { return v / 2; }  // truncating toward zero, as C division does

// Kept runs open with a note of how the picture paints (PaintIsCopy when the painted rows were
// found to be the picture's own rows) and the picture's opaque box, which the movers ask for.
constexpr uint64_t PaintNoteBytes = 8 + sizeof(OpaqueBox);
constexpr uint64_t PaintIsCopy = 1;

// Where Shown lands in the surface (centred, as PaintShown puts it), when it lies wholly inside
// and has the surface's depth, so that rows can be compared and copied one to one.
bool WindowOf(const DrawItem* item, const Image& surface, int32_t* x, int32_t* y) {
  const Image* shown = item->Shown.get();
  if (!shown || !shown->Pixels || !surface.Pixels || shown->BitsPerPixel() != surface.BitsPerPixel()) return false;
  const int32_t depth = shown->BitsPerPixel();
  if (depth != 8 && depth != 24) return false;
  const int64_t w = shown->Width(), h = shown->Height();
  const int64_t left = Half(static_cast<int64_t>(item->SurfaceWidth) - w);
  const int64_t top = Half(static_cast<int64_t>(item->SurfaceHeight) - h);
  if (w <= 0 || h <= 0 || left < 0 || top < 0 || left + w > surface.Width() || top + h > surface.Height()) return false;
  *x = static_cast<int32_t>(left);
  *y = static_cast<int32_t>(top);
  return true;
}

// The rows of the window at (x, y) of a surface and of the picture it shows there, top-down:
// row r of each is its first plus r steps (both pictures keep their rows bottom-up).
struct WindowRows {
  uint8_t* Window;
  const uint8_t* Picture;
  ptrdiff_t WindowStep, PictureStep;
  size_t Bytes;
  int32_t Rows;
};

WindowRows RowsOf(const Image& surface, const Image& shown, int32_t x, int32_t y) {
  const int32_t B = shown.BitsPerPixel() / 8, h = shown.Height();
  const ptrdiff_t surfaceStride = surface.RowStride(-1), shownStride = shown.RowStride(-1);
  WindowRows w;
  w.Window =
      surface.Pixels + static_cast<size_t>(surface.Height() - 1 - y) * surfaceStride + static_cast<size_t>(x) * B;
  w.Picture = shown.Pixels + static_cast<size_t>(h - 1) * shownStride;
  w.WindowStep = -surfaceStride;
  w.PictureStep = -shownStride;
  w.Bytes = static_cast<size_t>(shown.Width()) * B;
  w.Rows = h;
  return w;
}

bool WindowHoldsShown(const Image& surface, const Image& shown, int32_t x, int32_t y) {
  const WindowRows w = RowsOf(surface, shown, x, y);
  for (int32_t r = 0; r < w.Rows; ++r) {
    if (std::memcmp(w.Window + r * w.WindowStep, w.Picture + r * w.PictureStep, w.Bytes) != 0) return false;
  }
  return true;
}

void CopyShownToWindow(const Image& shown, Image* surface, int32_t x, int32_t y) {
  const WindowRows w = RowsOf(*surface, shown, x, y);
  for (int32_t r = 0; r < w.Rows; ++r) std::memcpy(w.Window + r * w.WindowStep, w.Picture + r * w.PictureStep, w.Bytes);
}

// Bytes an item of this largest size holds: its square surface (up to 4 bytes a pixel), the
// shown picture (at most the square, 3 bytes a pixel) and the working copy, plus bookkeeping.
uint64_t ItemMemoryCost(int32_t side, int32_t width, int32_t height) {
  const uint64_t square = uint64_t(side > 0 ? side : 0) * uint64_t(side > 0 ? side : 0);
  const uint64_t working = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  return 7 * square + 3 * working + 4096;
}
// Turning the picture takes two more squares for a moment: room for them must be left too,
// though they are not held.
uint64_t ItemTurningCost(int32_t side) {
  const uint64_t square = uint64_t(side > 0 ? side : 0) * uint64_t(side > 0 ? side : 0);
  return 6 * square;
}
}  // namespace

void TakeBackShown(ShownCache* cache, DrawItem* item, int keep) {
  if (item->LentEntry < 0) return;
  Image* shown = item->Shown.get();
  uint8_t* own = const_cast<uint8_t*>(item->ShownReserve.Pixels);
  const uint64_t bytes = static_cast<uint64_t>(shown->ByteSize());
  if (keep && own && bytes <= item->ShownReserve.PixelBytes)
    std::memcpy(own, shown->Pixels, static_cast<size_t>(bytes));
  shown->Pixels = own;
  cache->Return(item->LentEntry);
  item->LentEntry = -1;
}

DrawItem* Display::FindItem(int32_t id) const {
  // Items are appended in creation order and never removed, so ids grow along the table; they
  // are handed out one after another, so an id is nearly always its place past the first one.
  if (ItemCount > 0) {
    const int64_t at = static_cast<int64_t>(id) - ItemIds[0];
    if (at >= 0 && at < ItemCount && ItemIds[at] == id) return Items[at];
  }
  int32_t lo = 0, hi = ItemCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t at = ItemIds[mid];
    if (at == id) return Items[mid];
    if (at < id) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Only reached for ids that are not there (or a counter reset behind the table's back).
  for (int32_t i = 0; i < ItemCount; ++i) {
    if (ItemIds[i] == id) return Items[i];
  }
  return nullptr;
}

// Paints picture centred into the item's surface (the rest of the surface is never read).
void Display::PaintShown(DrawItem* item, const Image* picture, int withPalette) {
  item->Runs.Clear();
  item->SurfaceBehind = false;
  if (!item->ItemSurface.get() || !picture || !picture->Pixels) return;
  DeviceContext* dc = item->ItemSurface->GetDC();
  if (!dc) return;
  PaletteObject* palette = nullptr;
  PaletteObject* old = nullptr;
  if (withPalette && DisplayDepth == 8) {
    palette = MakeOmnipalette(Run.WorkingDepth);
    if (palette) {
      old = dc->SelectPalette(palette, 0);
      dc->RealizePalette();
    }
  }
  const int32_t w = picture->Width(), h = picture->Height();
  const int32_t x = static_cast<int32_t>(Half(static_cast<int64_t>(item->SurfaceWidth) - w));
  const int32_t y = static_cast<int32_t>(Half(static_cast<int64_t>(item->SurfaceHeight) - h));
  dc->StretchDIBits(x, y, w, h, 0, 0, w, h, picture->Pixels, picture->Info);
  if (palette) {
    dc->SelectPalette(old, 0);
    PlatformDeletePalette(palette);
  }
  item->ItemSurface->ReleaseDC(dc);
  if (picture != item->Shown.get()) return;
  // The bounce and fall movers ask for Shown's opaque box on every frame: found once here, it
  // is known until Shown changes (a change renews its Id).
  OpaqueBox box;
  item->Shown->OpaqueExtent(&box);
  item->Shown->KnowOpaqueExtent(box);
  // Runs only for the software surfaces, whose pixels the keyed blit reads itself.
  if (!Run.UseDirectDraw) {
    if (const Image* surface = item->ItemSurface->GetPicture()) item->Runs.Build(*surface, x, y, w, h);
  }
}

int32_t Display::AddObject(const ItemPlacement& placement) {
  Trace("AddObject");
  Image* const source = placement.Source;
  const int32_t width = placement.Width, height = placement.Height;
  const int32_t largestWidth = placement.LargestWidth, largestHeight = placement.LargestHeight;
  const int32_t angle = placement.Angle;
  if (!source) {
    RequestExit(ExitItemWithoutSource);
    return 0;
  }
  // The table holds one item per mover; a full table refuses before anything is made or an id
  // is used, so a caller that retries every frame costs nothing.
  if (ItemCount >= DisplayItemCapacity || !Draw) return 0;
  // The surface, the shown and the working picture of the largest size, from the run's budget:
  // refused before anything is made, so that a retry every frame costs nothing either.
  const int32_t side = DiagonalSide(largestWidth, largestHeight);
  const uint64_t cost = ItemMemoryCost(side, largestWidth, largestHeight);
  const uint64_t need = cost + ItemTurningCost(side);
  if (need > ItemBudget && need - ItemBudget > ShownPictures.Held()) return 0;
  // The kept pictures give way to the mover: they are made again from what is left.
  if (need > ItemBudget) ReleaseKept();
  ItemBudget -= cost;
  ReserveKept();

  DrawItem* item = new DrawItem();
  Run.NextItemId += 1;
  item->ItemId = Run.NextItemId;
  item->Source = source;
  item->Working = std::make_unique<Image>();
  item->Shown = std::make_unique<Image>();
  // Room for the largest picture the item may show, so that growing and shrinking reuse it.
  // The working picture is at most the largest size; the shown one may turn onto its diagonal.
  const uint64_t largest = static_cast<uint64_t>(StrideFor(24, side)) * static_cast<uint64_t>(side);
  const uint64_t working =
      static_cast<uint64_t>(StrideFor(24, largestWidth)) * static_cast<uint64_t>(largestHeight > 0 ? largestHeight : 0);
  if (largest <= ImageMaxPixelBytes) item->ShownReserve.Least = largest;
  if (working <= ImageMaxPixelBytes) item->WorkingReserve.Least = working;
  ReserveTransformScratch(side);
  // Made now even when a kept picture is shown, so that its buffers exist before any frame.
  MakeWorking(item, width, height);

  if (Run.RotateActors) {
    const Image* turn = source->Turns[TurnSlot(angle)].get();
    if (!turn) {
      // Without its turned copy the frame is shown unturned rather than not at all.
      RequestExit(ExitNoTurnedCopy);
      turn = source;
    }
    ShowFromTurn(&ShownPictures, item, turn, width, height);
  } else {
    ShowTurned(&ShownPictures, item, width, height, placement.Mirror, placement.Flip, angle);
  }

  if (side < item->Shown->Width() || side < item->Shown->Height()) RequestExit(ExitItemSurfaceTooSmall);

  item->ItemSurface.reset(Draw->CreateSurface(OffscreenSurfaceDesc(side, side)));
  if (!item->ItemSurface.get()) {
    FreeItem(item);
    ItemBudget += cost;
    return 0;
  }
  item->SurfaceWidth = side;
  item->SurfaceHeight = side;
  item->Runs.Reserve(side, side);
  PaintShown(item, item->Shown.get(), 1);

  if (placement.Flags & ItemKeyed) {
    if (Run.UseDirectDraw) {
      DDSetColorKey(item->ItemSurface.get(), placement.KeyColour, DDCKEY_SRCBLT);
    } else {
      item->ItemSurface->SetColorKey(placement.KeyColour);
    }
  }
  item->ItemWidth = width;
  item->ItemHeight = height;
  item->ItemAngle = angle;
  item->ItemFrame = placement.Frame;
  if (placement.Mapping) {
    item->Mapping = *placement.Mapping;
    item->HasMapping = true;
  }
  item->ItemFlags = placement.Flags;
  item->ItemKeyColour = placement.KeyColour;
  item->Visible = 1;
  ItemIds[ItemCount] = item->ItemId;
  ItemParts[ItemCount][0] = item->ItemSurface.get();
  ItemParts[ItemCount][1] = item->Shown.get();
  Items[ItemCount++] = item;
  return item->ItemId;
}

int Display::UpdateObject(int32_t id, int32_t width, int32_t height, int32_t angle, int32_t frame, int32_t force,
                          int32_t mirror, int32_t flip) {
  DrawItem* item = FindItem(id);
  if (!item) return 0;
  int32_t recordAngle = angle;
  Showing shown;

  if (frame != item->ItemFrame || force == 1) {
    const Image* p = item->Source ? item->Source->First : nullptr;
    for (int32_t step = 0; step < frame; ++step) {
      if (!p) {
        RequestExit(ExitFrameMissing);
        return 0;
      }
      p = p->Next;
    }
    if (!p) return 0;
    item->Source = const_cast<Image*>(p);
    if (!Run.RotateActors) {
      shown = ShowTurned(&ShownPictures, item, width, height, mirror, flip, angle);
    } else {
      const Image* turn = item->Source->Turns[TurnSlot(angle)].get();
      if (!turn) {
        RequestExit(ExitNoTurnedCopy);
      } else {
        shown = ShowFromTurn(&ShownPictures, item, turn, width, height);
      }
    }
    item->ItemFrame = frame;
  } else if (width == item->ItemWidth && height == item->ItemHeight) {
    if (angle == item->ItemAngle) return 1;
    if (!Run.RotateActors) {
      int32_t a = angle;
      if (a > 360) a -= 360;
      if (a < 0) a += 360;
      shown = ShowTurned(&ShownPictures, item, width, height, mirror, flip, a);
      recordAngle = a;
    } else {
      const int32_t k = TurnSlot(angle);
      if (k == UnlimitedSlot(item->ItemAngle)) {
        item->ItemAngle = angle;
        return 1;
      }
      const Image* turn = item->Source ? item->Source->Turns[k].get() : nullptr;
      if (!turn) {
        RequestExit(ExitNoTurnedCopy);
      } else {
        shown = ShowFromTurn(&ShownPictures, item, turn, width, height);
      }
    }
  } else {
    if (!Run.RotateActors) {
      shown = ShowTurned(&ShownPictures, item, width, height, mirror, flip, angle);
    } else {
      if (item->Shown->Width() == width && item->Shown->Height() == height) return 1;
      const Image* turn = item->Source ? item->Source->Turns[TurnSlot(angle)].get() : nullptr;
      if (!turn) {
        RequestExit(ExitNoTurnedCopy);
      } else {
        shown = ShowFromTurn(&ShownPictures, item, turn, width, height);
      }
    }
  }

  // Record and repaint.
  item->ItemWidth = width;
  item->ItemHeight = height;
  item->ItemAngle = recordAngle;
  int32_t sw = 0, sh = 0;
  if (item->ItemSurface.get()) item->ItemSurface->GetSurfaceDesc(&sw, &sh);
  if (sw != sh) RequestExit(ExitItemNotSquare);
  if (item->Shown->Width() > sw) {
    // Shown is no longer what its runs describe: the surface, never painted with it, is drawn.
    if (item->SurfaceBehind) {
      item->Runs.Clear();
      item->SurfaceBehind = false;
    }
    RequestExit(ExitItemOutgrown);
    return 1;
  }
  PaintKept(item, shown);
  return 1;
}

void Display::PaintKept(DrawItem* item, const Showing& shown) {
  Image* surface = item->ItemSurface.get() ? item->ItemSurface->GetPicture() : nullptr;
  if (!shown.Keyed || Run.UseDirectDraw || !surface) {
    PaintShown(item, item->Shown.get(), 0);
    return;
  }
  uint64_t keptBytes = 0;
  const uint8_t* kept = ShownPictures.Extra(shown.Entry, &keptBytes);
  int32_t x = 0, y = 0;
  const bool window = WindowOf(item, *surface, &x, &y);
  if (kept && keptBytes >= PaintNoteBytes) {
    uint64_t note = 0;
    std::memcpy(&note, kept, sizeof note);
    OpaqueBox box;
    std::memcpy(&box, kept + 8, sizeof box);
    item->Shown->KnowOpaqueExtent(box);
    if (note == PaintIsCopy && window) {
      // Painting this picture was seen to copy its rows as they are: the keyed blit reads them
      // from Shown, and the surface is painted only if something else reads it.
      if (item->Runs.Load(*item->Shown.get(), 0, 0, kept + PaintNoteBytes, keptBytes - PaintNoteBytes)) {
        item->SurfaceBehind = true;
        return;
      }
      item->SurfaceBehind = false;
      CopyShownToWindow(*item->Shown.get(), surface, x, y);
    } else {
      // The same pixels painted through a picture that is not Shown (one that only borrows
      // its buffers) leave the runs alone.
      KeptPaint.Info = item->Shown->Info;
      KeptPaint.Colours = item->Shown->Colours;
      KeptPaint.Pixels = item->Shown->Pixels;
      PaintShown(item, &KeptPaint, 0);
      KeptPaint.Info = nullptr;
      KeptPaint.Colours = nullptr;
      KeptPaint.Pixels = nullptr;
    }
    // The kept runs, moved to where the picture lands.
    const int64_t rx = Half(static_cast<int64_t>(item->SurfaceWidth) - item->Shown->Width());
    const int64_t ry = Half(static_cast<int64_t>(item->SurfaceHeight) - item->Shown->Height());
    if (item->Runs.Load(*surface, static_cast<int32_t>(rx), static_cast<int32_t>(ry), kept + PaintNoteBytes,
                        keptBytes - PaintNoteBytes))
      return;
  }
  PaintShown(item, item->Shown.get(), 0);
  if (shown.Entry >= 0) return;  // kept already, without runs it could use
  const size_t bytes = item->Runs.SavedSize();
  uint8_t* to = ShownPictures.Keep(shown.Key, shown.KeepPicture ? item->Shown.get() : nullptr,
                                   bytes ? PaintNoteBytes + bytes : 0);
  if (!to || !bytes) return;
  const uint64_t note = window && WindowHoldsShown(*surface, *item->Shown.get(), x, y) ? PaintIsCopy : 0;
  std::memcpy(to, &note, sizeof note);
  OpaqueBox box;
  item->Shown->OpaqueExtent(&box);
  std::memcpy(to + 8, &box, sizeof box);
  item->Shown->KnowOpaqueExtent(box);
  item->Runs.Save(to + PaintNoteBytes);
}

void Display::ReleaseKept() {
  ItemBudget += ShownPictures.Held();
  ShownPictures.Release();
}

void Display::ReserveKept() {
  if (ShownPictures.Held()) return;
  const uint64_t share = ItemBudget / 8;
  ShownPictures.OnRecall(&RecallShown, this);
  ItemBudget -= ShownPictures.Reserve(share < ShownPicturesCap ? share : ShownPicturesCap);
}

void Display::CatchUpSurface(DrawItem* item) {
  // The same pixels and runs the copy and the kept runs gave: Shown paints as a copy of its
  // rows, and its runs were built from exactly those rows.
  if (item->SurfaceBehind) PaintShown(item, item->Shown.get(), 0);
}

int Display::PlaceObject(int32_t id, int32_t x, int32_t y) {
  Trace("PlaceObject");
  DrawItem* item = FindItem(id);
  if (!item) return 0;
  item->PosX = x;
  item->PosY = y;
  return 1;
}

void Display::ShowObject(int32_t id, int32_t visible) {
  DrawItem* item = FindItem(id);
  if (item) item->Visible = visible;
}

Image* Display::GetObjectImage(int32_t id) {
  DrawItem* item = FindItem(id);
  return item ? item->Shown.get() : nullptr;
}

int Display::BlitItems(int32_t trails) {
  for (int32_t i = 0; i < ItemCount; ++i) BlitOneItem(ItemIds[i], trails);
  return 1;
}

int Display::BlitOneItem(int32_t id, int32_t trails) {
  Trace("BlitOneItem");
  DrawItem* item = FindItem(id);
  if (!item) {
    RequestExit(ExitUnknownItem);
    return 1;
  }
  int32_t sw = 0, sh = 0;
  if (item->ItemSurface.get()) item->ItemSurface->GetSurfaceDesc(&sw, &sh);
  if (sw != sh) RequestExit(ExitBlitItemFault);

  const int64_t w = ImageWidth(item->Shown.get()), h = ImageHeight(item->Shown.get());
  const int64_t ox = Half(static_cast<int64_t>(sw) - w), oy = Half(static_cast<int64_t>(sh) - h);
  int32_t px = item->PosX, py = item->PosY;
  if (item->HasMapping) item->Mapping.MapPoint(px, py, &px, &py);
  const int64_t dl = px - Half(w), dt = py - Half(h);
  const int64_t dr = dl + w, db = dt + h;

  // Items never cover the screen's last column and last row.
  const int64_t cl = dl > 0 ? dl : 0, ct = dt > 0 ? dt : 0;
  const int64_t cr = dr < ModeWidth() - 1 ? dr : ModeWidth() - 1, cb = db < ModeHeight() - 1 ? db : ModeHeight() - 1;
  if (cr <= cl || cb <= ct) return 1;
  const Rect c =
      MakeRect(static_cast<int32_t>(cl), static_cast<int32_t>(ct), static_cast<int32_t>(cr), static_cast<int32_t>(cb));
  // The part of the centred picture that lands inside the clip.
  const int64_t sl = ox + (cl - dl), st = oy + (ct - dt);
  const Rect s =
      MakeRect(ClampToInt32(sl), ClampToInt32(st), ClampToInt32(sl + (cr - cl)), ClampToInt32(st + (cb - ct)));

  const int keyed = (item->ItemFlags & ItemKeyed) ? 1 : 0;
  int32_t last = 0;
  int ok = 1;
  if (!keyed || item->Visible == 1) {
    GdiSurface* back = keyed && !Run.UseDirectDraw ? dynamic_cast<GdiSurface*>(BackBuffer) : nullptr;
    if (back && item->ItemSurface.get() && item->SurfaceBehind && !back->IsScreen) {
      // Shown lies at (ox, oy) of the surface: the same rectangle, read from Shown.
      const Rect p = MakeRect(ClampToInt32(sl - ox), ClampToInt32(st - oy), ClampToInt32(sl - ox + (cr - cl)),
                              ClampToInt32(st - oy + (cb - ct)));
      last = back->BltKeyedRunsFrom(c.left, c.top, item->Shown.get(), p, &item->Runs);
    } else if (back && item->ItemSurface.get()) {
      CatchUpSurface(item);
      // The software keyed copy, through the picture's opaque runs; like every GDI blit it
      // cannot fail.
      last = back->BltKeyedRuns(c.left, c.top, item->ItemSurface.get(), s, &item->Runs);
    } else {
      CatchUpSurface(item);
      ok = BlitWithRule(BackBuffer, c.left, c.top, item->ItemSurface.get(), s, keyed, &last);
    }
  }
  // The passes below read the surface itself.
  if ((item->ItemFlags & ItemReveal) || (trails & BlitTrails)) CatchUpSurface(item);

  if (item->ItemFlags & ItemReveal) {
    if (!XorBuffer) {
      RequestExit(ExitBlitItemFault);
    } else if (item->Shown->Pixels) {
      if (!item->RevealScratch.get()) item->RevealScratch = std::make_unique<Image>();
      Image* t = item->RevealScratch.get();
      // Reused while the picture keeps its layout, so that a moving item allocates nothing.
      if (t->Width() == item->Shown->Width() && t->Height() == item->Shown->Height() &&
          t->BitsPerPixel() == item->Shown->BitsPerPixel() && t->ByteSize() == item->Shown->ByteSize()) {
        std::memcpy(t->Pixels, item->Shown->Pixels, static_cast<size_t>(t->ByteSize()));
      } else {
        CopyInto(t, item->Shown.get());
      }
      if (t->Pixels && t->BitsPerPixel() == XorBuffer->BitsPerPixel()) {
        XorBuffer->Blit(t, c.left, c.top, c.right, c.bottom, ClampToInt32(sl - ox), ClampToInt32(st - oy),
                        BlitCaptureUnder);
        PaintShown(item, t, 0);
        if (item->Visible == 1) {
          ok = BlitWithRule(BackdropSurface, c.left, c.top, item->ItemSurface.get(), s, 1, &last) && ok;
        }
        PaintShown(item, item->Shown.get(), 0);
      }
    }
  }

  if (trails & BlitTrails) {
    ok = BlitWithRule(BackdropSurface, c.left, c.top, item->ItemSurface.get(), s, keyed, &last) && ok;
  }
  return ok;
}
