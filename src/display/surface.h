// The surface operations both display back ends offer, named after the DirectDraw methods
// they mirror. The GDI back end's surfaces are Images drawn through our software device
// context; the DirectDraw back end (Windows only) wraps real DirectDraw surfaces.
#pragma once
#include <cstdint>
#include <memory>

#include "common/rect.h"
#include "platform/platform.h"

class Image;

// Flags and capability bits of a surface description (DDSURFACEDESC's).
constexpr uint32_t DDSD_CAPS = 1;
constexpr uint32_t DDSD_HEIGHT = 2;
constexpr uint32_t DDSD_WIDTH = 4;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;

struct SurfaceDesc {
  uint32_t dwSize = 108;
  uint32_t dwFlags = 0;
  uint32_t dwHeight = 0;
  uint32_t dwWidth = 0;
  uint32_t dwCaps = 0;
};

// The description of the screen surface, and of an off-screen surface of a size.
SurfaceDesc ScreenSurfaceDesc();
SurfaceDesc OffscreenSurfaceDesc(int32_t width, int32_t height);

class Surface {
 public:
  virtual ~Surface() = default;
  virtual DeviceContext* GetDC() = 0;
  virtual void ReleaseDC(DeviceContext* dc) = 0;
  // 0 on success, else an error code (DirectDraw only).
  virtual int32_t BltFast(int32_t x, int32_t y, Surface* source, const Rect& sourceRect, int keyed) = 0;
  virtual void GetSurfaceDesc(int32_t* width, int32_t* height) = 0;
  virtual void SetColorKey(uint32_t colour) = 0;
  virtual void SetPalette() = 0;
  virtual void Release() = 0;  // frees the surface and this object
  // The picture behind a GDI surface (null for DirectDraw surfaces).
  virtual Image* GetPicture() { return nullptr; }
};

// Surfaces go back through Release (a DirectDraw surface is not deleted by us).
struct SurfaceRelease {
  void operator()(Surface* surface) const {
    if (surface) surface->Release();
  }
};
using OwnedSurface = std::unique_ptr<Surface, SurfaceRelease>;

// The draw object: GdiDraw, or the DirectDraw object.
class DrawObject {
 public:
  virtual ~DrawObject() = default;
  virtual Surface* CreateSurface(const SurfaceDesc& desc) = 0;  // null on failure
  virtual void RestoreDisplayMode() = 0;
  virtual void Release() = 0;  // frees this object
};
