#include "display/gdi.h"

#include <cstring>

#include "common/convert.h"
#include "common/exit_codes.h"
#include "common/runtime.h"
#include "imaging/blit.h"
#include "imaging/palette.h"
#include "imaging/span_copy.h"
#include "platform/exit_request.h"

SurfaceDesc ScreenSurfaceDesc() {
  SurfaceDesc d;
  d.dwFlags = DDSD_CAPS;
  d.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return d;
}

SurfaceDesc OffscreenSurfaceDesc(int32_t width, int32_t height) {
  SurfaceDesc d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  d.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  d.dwWidth = static_cast<uint32_t>(width);
  d.dwHeight = static_cast<uint32_t>(height);
  return d;
}

GdiSurface::GdiSurface() : Context(&Picture) {}

GdiSurface::~GdiSurface() {
  if (PaletteHandle) PlatformDeletePalette(PaletteHandle);
  PaletteHandle = nullptr;
}

DeviceContext* GdiSurface::GetDC() {
  DcWindow = PlatformActiveWindow();
  if (IsScreen) {
    ScreenContext = PlatformGetDC(DcWindow);
    return ScreenContext;
  }
  Context.SelectPalette(nullptr, 0);
  return &Context;
}

void GdiSurface::ReleaseDC(DeviceContext* dc) {
  if (IsScreen) {
    if (dc) PlatformReleaseDC(DcWindow, dc);
    if (dc == ScreenContext) ScreenContext = nullptr;
  }
  // Off-screen drawing already landed in Picture.
}

// A plain copy that reaches the destination's last column and row: the software blit stops one
// pixel short of them, which would leave the back buffer's last column and row without the
// backdrop for the whole run.
void GdiSurface::CopyRows(const Image* src, int64_t left, int64_t top, int64_t dx, int64_t dy, int64_t w, int64_t h) {
  if (dx < 0) {
    left -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    top -= dy;
    h += dy;
    dy = 0;
  }
  if (dx + w > Picture.Width()) w = Picture.Width() - dx;
  if (dy + h > Picture.Height()) h = Picture.Height() - dy;
  if (w <= 0 || h <= 0) return;
  const int64_t bytes = Picture.BitsPerPixel() == 8 ? 1 : 3;
  const int64_t dstStride = Picture.RowStride(-1), srcStride = src->RowStride(-1);
  // Rows are stored bottom-up.
  uint8_t* d = Picture.Pixels + (Picture.Height() - 1 - dy) * dstStride + dx * bytes;
  const uint8_t* s = src->Pixels + (src->Height() - 1 - top) * srcStride + left * bytes;
  const size_t n = static_cast<size_t>(w * bytes);
  if (src == &Picture) {
    for (int64_t j = 0; j < h; ++j, d -= dstStride, s -= srcStride) std::memmove(d, s, n);
    return;
  }
  // Both pictures' rows two below are asked for while a row is copied: a frame's restores
  // usually come after a sleep in which the rows left the caches.
  auto ahead = [&](int64_t j) {
    if (j + 2 >= h) return;
    const uint8_t* sa = s - 2 * srcStride;
    uint8_t* da = d - 2 * dstStride;
    for (size_t k = 0; k < n; k += 64) {
      __builtin_prefetch(sa + k);
      __builtin_prefetch(da + k, 1);
    }
  };
  if (n <= 128) {
    for (int64_t j = 0; j < h; ++j, d -= dstStride, s -= srcStride) {
      ahead(j);
      CopySpan(d, s, n);
    }
    return;
  }
  for (int64_t j = 0; j < h; ++j, d -= dstStride, s -= srcStride) {
    ahead(j);
    std::memcpy(d, s, n);
  }
}

int32_t GdiSurface::BltFast(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed) {
  return Blt(x, y, source, sourceRect, keyed, nullptr);
}

int32_t GdiSurface::BltKeyedRuns(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, const KeyRuns* runs) {
  if (IsScreen) return BltFast(x, y, source, sourceRect, 1);
  return Blt(x, y, source, sourceRect, 1, runs);
}

int32_t GdiSurface::BltKeyedRunsFrom(int32_t x, int32_t y, Image* picture, const Rect& sourceRect,
                                     const KeyRuns* runs) {
  if (IsScreen) return 0;
  return BltFrom(x, y, picture, sourceRect, 1, runs);
}

int32_t GdiSurface::Blt(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed, const KeyRuns* runs) {
  return BltFrom(x, y, source ? source->GetPicture() : nullptr, sourceRect, keyed, runs);
}

int32_t GdiSurface::BltFrom(int32_t x, int32_t y, Image* src, const Rect& sourceRect, int keyed, const KeyRuns* runs) {
  if (!src || !src->Pixels) return 0;
  // The source rectangle is kept inside the source picture (the software blit trusts it);
  // the destination moves with any cut so that the pixels still land where they belong.
  int64_t left = sourceRect.left, top = sourceRect.top, right = sourceRect.right, bottom = sourceRect.bottom;
  int64_t dx = x, dy = y;
  if (left < 0) {
    dx -= left;
    left = 0;
  }
  if (top < 0) {
    dy -= top;
    top = 0;
  }
  if (right > src->Width()) right = src->Width();
  if (bottom > src->Height()) bottom = src->Height();
  if (right <= left || bottom <= top) return 0;
  const int64_t w = right - left, h = bottom - top;

  if (!IsScreen) {
    if (!Picture.Pixels || Picture.BitsPerPixel() != src->BitsPerPixel()) return 0;
    if (dx > INT32_MAX / 2 || dy > INT32_MAX / 2 || dx < INT32_MIN / 2 || dy < INT32_MIN / 2) return 0;
    if (keyed) {
      // Keyed copies are the items', already clipped one pixel short of the stage's edges.
      if (runs) {
        runs->Blit(&Picture, src, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx + w),
                   static_cast<int32_t>(dy + h), static_cast<int32_t>(left), static_cast<int32_t>(top));
      } else {
        Picture.Blit(src, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx + w),
                     static_cast<int32_t>(dy + h), static_cast<int32_t>(left), static_cast<int32_t>(top),
                     BlitTransparent);
      }
    } else {
      CopyRows(src, left, top, dx, dy, w, h);
    }
    return 0;
  }

  // Present. Pictures are bottom-up, so the source y counts from the screen's height: it shows
  // rows top..bottom exactly when the picture is as tall as the screen.
  DcWindow = PlatformActiveWindow();
  DeviceContext* dc = PlatformGetDC(DcWindow);
  if (!dc) return 0;
  if (PaletteHandle) {
    OldPalette = dc->SelectPalette(PaletteHandle, 0);
    dc->RealizePalette();
  }
  const int32_t sy = ClampToInt32(static_cast<int64_t>(PlatformScreenHeight()) - bottom);
  dc->StretchDIBits(static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h),
                    static_cast<int>(left), sy, static_cast<int>(w), static_cast<int>(h), src->Pixels, src->Info);
  if (PaletteHandle) dc->SelectPalette(OldPalette, 0);
  PlatformReleaseDC(DcWindow, dc);
  return 0;
}

void GdiSurface::GetSurfaceDesc(int32_t* width, int32_t* height) {
  if (width) *width = Picture.Width();
  if (height) *height = Picture.Height();
}

void GdiSurface::SetColorKey(uint32_t colour) {
  // Kept for completeness: the keyed blit treats white as transparent whatever the key says.
  Picture.KeyColour[0] = static_cast<int32_t>(colour & 0xFF);
  Picture.KeyColour[1] = static_cast<int32_t>((colour >> 8) & 0xFF);
  Picture.KeyColour[2] = static_cast<int32_t>((colour >> 16) & 0xFF);
}

void GdiSurface::SetPalette() {
  DcWindow = PlatformActiveWindow();
  DeviceContext* dc = PlatformGetDC(DcWindow);
  if (PaletteHandle) PlatformDeletePalette(PaletteHandle);
  PaletteHandle = MakeOmnipalette(Picture.BitsPerPixel());
  if (!dc) return;
  if (PaletteHandle) {
    OldPalette = dc->SelectPalette(PaletteHandle, 0);
    dc->RealizePalette();
    dc->SelectPalette(OldPalette, 0);
  }
  PlatformReleaseDC(DcWindow, dc);
}

void GdiSurface::Release() { delete this; }

Surface* GdiDraw::CreateSurface(const SurfaceDesc& desc) {
  GdiSurface* s = new GdiSurface();
  int ok;
  if (desc.dwCaps & DDSCAPS_PRIMARYSURFACE) {
    s->IsScreen = 1;
    ok = s->Picture.Create(depth_, 1, 1);
  } else {
    s->IsScreen = 0;
    ok = desc.dwWidth <= static_cast<uint32_t>(ImageMaxSide) && desc.dwHeight <= static_cast<uint32_t>(ImageMaxSide) &&
         s->Picture.Create(depth_, static_cast<int32_t>(desc.dwWidth), static_cast<int32_t>(desc.dwHeight));
  }
  if (!ok) {
    delete s;
    return nullptr;
  }
  if (depth_ == 8) {
    if (!LoadOmnipalette()) {
      RequestExit(ExitNoPalette);
    } else if (s->Picture.Colours) {
      std::memcpy(s->Picture.Colours, Omnipalette, 1024);
    }
  }
  return s;
}
