// The GDI back end: surfaces are Images at the run's working depth; the screen surface draws
// through the platform's context of the active window.
#pragma once
#include <cstdint>

#include "display/surface.h"
#include "imaging/blit.h"
#include "imaging/image.h"
#include "imaging/image_dc.h"

// Drawing through GetDC writes Picture directly: the context is our own ImageDC over it, so
// there is no DIB section to copy into and out of, and compositing is identical on every
// platform.
class GdiSurface final : public Surface {
 public:
  GdiSurface();
  ~GdiSurface() override;

  DeviceContext* GetDC() override;
  void ReleaseDC(DeviceContext* dc) override;
  // Off-screen keyed: a software Blit (-2), clamped one pixel short of the destination's last
  // column and row; unkeyed: a plain copy up to the destination's edges. Screen: presents the
  // rectangle of the source's picture with StretchDIBits. Always 0.
  int32_t BltFast(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed) override;
  // The off-screen keyed copy of BltFast, reading the source through its opaque runs (which
  // must describe the source's pixels as they are). Always 0.
  int32_t BltKeyedRuns(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, const KeyRuns* runs);
  // The same keyed copy from a picture that is not a surface's (off-screen only; the screen
  // refuses it). Always 0.
  int32_t BltKeyedRunsFrom(int32_t x, int32_t y, Image* picture, const Rect& sourceRect, const KeyRuns* runs);
  void GetSurfaceDesc(int32_t* width, int32_t* height) override;
  void SetColorKey(uint32_t colour) override;
  void SetPalette() override;
  void Release() override;
  Image* GetPicture() override { return &Picture; }

  Image Picture;  // 1 x 1 for the screen surface
  int32_t IsScreen = 0;
  WindowHandle DcWindow = nullptr;
  PaletteObject* PaletteHandle = nullptr;  // screen at 8 bits: the Omnipalette's palette
  PaletteObject* OldPalette = nullptr;

 private:
  int32_t Blt(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed, const KeyRuns* runs);
  int32_t BltFrom(int32_t x, int32_t y, Image* src, const Rect& sourceRect, int keyed, const KeyRuns* runs);
  void CopyRows(const Image* src, int64_t left, int64_t top, int64_t dx, int64_t dy, int64_t w, int64_t h);
  ImageDC Context;  // handed out by GetDC of an off-screen surface
  DeviceContext* ScreenContext = nullptr;
};

class GdiDraw final : public DrawObject {
 public:
  // Surfaces are made at the run's working depth (8 or 24).
  explicit GdiDraw(int32_t workingDepth) : depth_(workingDepth) {}
  // Null when the picture cannot be made (a size beyond what an Image may hold).
  Surface* CreateSurface(const SurfaceDesc& desc) override;
  // The display mode is never changed, so there is nothing to go back to.
  void RestoreDisplayMode() override {}
  void Release() override { delete this; }

 private:
  int32_t depth_;
};
