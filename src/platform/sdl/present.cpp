// SDL back end: presenting the canvas. Its changed tiles are copied, scaled where needed, into
// the window surface, or where the display refuses one into a surface of our own that a
// renderer puts in the window.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/trace.h"
#include "platform/platform.h"
#include "platform/portable/virtual_screen.h"
#include "platform/sdl/internal.h"

namespace sdlb {
namespace {

// Copies the changed areas of c (all of it when the output must be repainted in full) into
// the window surface through the output's fit, converting where its layout is not the canvas's.
// The window is told what changed unless the surface is the output's own (the renderer's).
void CopyToSurface(Output& o, Canvas& c, SDL_Surface* surface, bool oneToOne, bool native) {
  const bool toWindow = surface != o.shadow;
  const ScreenViewport& vp = o.viewport;
  const uint32_t format = surface->format->format;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  o.updates.clear();
  if (o.allDirty) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // Copies canvas columns [cx0, cx1) of rows [cy0, cy1) to the window.
  auto copyArea = [&](int cx0, int cx1, int cy0, int cy1) {
    int X0, X1, Y0, Y1;
    if (oneToOne) {
      X0 = cx0, X1 = cx1, Y0 = cy0, Y1 = cy1;
    } else {
      MapSpan(cx0, cx1, c.width, vp.width, &X0, &X1);
      MapSpan(cy0, cy1, c.height, vp.height, &Y0, &Y1);
    }
    if (X1 <= X0 || Y1 <= Y0) return;
    for (int Y = Y0; Y < Y1; ++Y) {
      int cy = oneToOne ? Y : o.ymap[size_t(Y)];
      const uint32_t* src = &c.pixels[size_t(cy) * c.width];
      uint8_t* dstRow = static_cast<uint8_t*>(surface->pixels) + size_t(vp.y + Y) * surface->pitch;
      uint32_t* out = native ? reinterpret_cast<uint32_t*>(dstRow) + vp.x + X0 : o.row.data();
      if (oneToOne) {
        std::memcpy(out, src + X0, size_t(X1 - X0) * 4);
      } else {
        for (int X = X0; X < X1; ++X) out[X - X0] = src[o.xmap[size_t(X)]];
      }
      if (!native) {
        int bpp = surface->format->BytesPerPixel;
        SDL_ConvertPixels(X1 - X0, 1, SDL_PIXELFORMAT_RGB888, o.row.data(), (X1 - X0) * 4, format,
                          dstRow + size_t(vp.x + X0) * bpp, surface->pitch);
      }
    }
    SDL_Rect r{vp.x + X0, vp.y + Y0, X1 - X0, Y1 - Y0};
    o.updates.push_back(r);
  };
  if (o.allDirty) {
    copyArea(0, c.width, 0, c.height);
  } else {
    for (const SDL_Rect& r : c.runs) copyArea(r.x, r.x + r.w, r.y, r.y + r.h);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!toWindow) {
    // the caller streams o.updates to the texture
  } else if (o.allDirty) {
    SDL_UpdateWindowSurface(o.sdl);
  } else if (!o.updates.empty()) {
    SDL_UpdateWindowSurfaceRects(o.sdl, o.updates.data(), int(o.updates.size()));
  }
  o.allDirty = false;
}

// The fit of c into a surface, made again when either's size or the surface changed.
void Refit(Output& o, Canvas& c, SDL_Surface* surface) {
  if (surface == o.lastSurface && surface->w == o.realWidth && surface->h == o.realHeight && c.width == o.canvasWidth &&
      c.height == o.canvasHeight)
    return;
  o.lastSurface = surface;
  o.realWidth = surface->w;
  o.realHeight = surface->h;
  o.canvasWidth = c.width;
  o.canvasHeight = c.height;
  o.viewport = FitViewport(c.width, c.height, surface->w, surface->h);
  o.xmap.resize(size_t(o.viewport.width));
  o.ymap.resize(size_t(o.viewport.height));
  for (int X = 0; X < o.viewport.width; ++X) o.xmap[size_t(X)] = int(int64_t(X) * c.width / o.viewport.width);
  for (int Y = 0; Y < o.viewport.height; ++Y) o.ymap[size_t(Y)] = int(int64_t(Y) * c.height / o.viewport.height);
  o.row.resize(size_t(surface->w));
  o.allDirty = true;
}

// VEVSAVER_PRESENT=renderer behaves as a compositor that refuses the window surface, =none as
// one that refuses the renderer too: the ways a display can refuse to be drawn into, on demand.
bool SurfaceRefused() {
  const char* v = std::getenv("VEVSAVER_PRESENT");
  return v && (std::strcmp(v, "renderer") == 0 || std::strcmp(v, "none") == 0);
}
bool RendererRefused() {
  const char* v = std::getenv("VEVSAVER_PRESENT");
  return v && std::strcmp(v, "none") == 0;
}

void FreeRenderer(Output& o) {
  if (o.lastSurface == o.shadow) o.lastSurface = nullptr;
  if (o.shadow) SDL_FreeSurface(o.shadow);
  if (o.texture) SDL_DestroyTexture(o.texture);
  if (o.renderer) SDL_DestroyRenderer(o.renderer);
  o.shadow = nullptr;
  o.texture = nullptr;
  o.renderer = nullptr;
}

// A saver that cannot be seen did not play: one line, and the run ends with status 1.
void ReportDrawFailure(const char* surfaceError) {
  if (Host().drawFailed) return;
  Host().drawFailed = true;
  if (surfaceError && *surfaceError)
    std::fprintf(stderr, "vevsaver: cannot draw into the window: no window surface (%s), no renderer (%s)\n",
                 surfaceError, SDL_GetError());
  else
    std::fprintf(stderr, "vevsaver: cannot draw into the window: %s\n", SDL_GetError());
  std::fflush(stderr);
  PlatformPostQuit(1);
}

// Where the window surface is refused, the canvas is converted by the same copy into a surface
// of the output's own and streamed to a texture that a renderer puts in the window; 0 when no
// renderer or texture can be had (SDL's error says why).
bool PresentThroughRenderer(Output& o, Canvas& c) {
  if (!o.renderer) {
    if (RendererRefused()) {
      SDL_SetError("refused by VEVSAVER_PRESENT=none");
      return false;
    }
    o.renderer = SDL_CreateRenderer(o.sdl, -1, 0);
    if (!o.renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(o.renderer, &info) == 0) Trace("The window is drawn through the %s renderer\n", info.name);
  }
  int ww = 0, wh = 0;
  if (SDL_GetRendererOutputSize(o.renderer, &ww, &wh) != 0) return false;
  if (ww <= 0 || wh <= 0) return true;  // nothing of the window shows
  if (!o.shadow || o.shadow->w != ww || o.shadow->h != wh) {
    if (o.lastSurface == o.shadow) o.lastSurface = nullptr;
    if (o.shadow) SDL_FreeSurface(o.shadow);
    if (o.texture) SDL_DestroyTexture(o.texture);
    o.shadow = SDL_CreateRGBSurfaceWithFormat(0, ww, wh, 32, SDL_PIXELFORMAT_RGB888);
    o.texture =
        o.shadow ? SDL_CreateTexture(o.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, ww, wh) : nullptr;
    if (!o.shadow || !o.texture) return false;
  }
  Refit(o, c, o.shadow);
  if (!o.allDirty && c.runs.empty()) return true;
  const bool all = o.allDirty;
  const bool oneToOne = o.viewport.width == c.width && o.viewport.height == c.height;
  CopyToSurface(o, c, o.shadow, oneToOne, true);
  const uint8_t* pixels = static_cast<const uint8_t*>(o.shadow->pixels);
  if (all) {
    if (SDL_UpdateTexture(o.texture, nullptr, pixels, o.shadow->pitch) != 0) return false;
  } else {
    for (const SDL_Rect& r : o.updates)
      if (SDL_UpdateTexture(o.texture, &r, pixels + size_t(r.y) * o.shadow->pitch + size_t(r.x) * 4, o.shadow->pitch) !=
          0)
        return false;
  }
  // The back buffer is undefined after a present: the whole picture goes every time.
  if (SDL_RenderCopy(o.renderer, o.texture, nullptr, nullptr) != 0) return false;
  SDL_RenderPresent(o.renderer);
  return true;
}

// Copies the areas of c changed since the last flush (all of it when the output must be
// repainted in full) to one output.
//
// A window of the canvas's own size and pixel layout, the canvas's only one, holds the canvas
// itself: drawing lands in the window surface, and a flush only names the changed areas.
void PresentTo(Output& o, Canvas& c, bool only) {
  bool holds = o.heldPixels && c.pixels.Borrowed() == o.heldPixels;
  if (holds) {
    // A window of a new size gets a new surface, and asking for it frees the old one, which
    // holds the canvas: take the pixels back first.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(o.sdl, &ww, &wh);
    if (ww != o.realWidth || wh != o.realHeight || !only) {
      c.pixels.Return(true);
      holds = false;
      o.heldPixels = nullptr;
    }
  }
  if (o.renderer || Host().drawFailed) {
    // Once a renderer draws into a window its surface is not to be asked for again.
    if (!Host().drawFailed && !PresentThroughRenderer(o, c)) ReportDrawFailure(nullptr);
    return;
  }
  SDL_Surface* surface = nullptr;
  if (SurfaceRefused())
    SDL_SetError("refused by VEVSAVER_PRESENT");
  else
    surface = SDL_GetWindowSurface(o.sdl);
  char surfaceError[256];
  std::snprintf(surfaceError, sizeof surfaceError, "%s", surface ? "" : SDL_GetError());
  if (holds && (!surface || surface != o.lastSurface || surface->pixels != o.heldPixels)) {
    c.pixels.Return(false);
    holds = false;
    o.heldPixels = nullptr;
    o.allDirty = true;
  }
  if (!surface) {
    if (!PresentThroughRenderer(o, c)) ReportDrawFailure(surfaceError);
    return;
  }
  if (surface->w <= 0 || surface->h <= 0) return;
  Refit(o, c, surface);
  const ScreenViewport& vp = o.viewport;
  const bool oneToOne = vp.width == c.width && vp.height == c.height;
  const uint32_t format = surface->format->format;
  const bool native = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const bool fits = only && oneToOne && native && vp.x == 0 && vp.y == 0 && surface->w == c.width &&
                    surface->h == c.height && surface->pitch == c.width * 4 && !SDL_MUSTLOCK(surface) &&
                    c.pixels.size() == size_t(c.width) * size_t(c.height);
  if (holds && !fits) {
    c.pixels.Return(true);
    holds = false;
    o.heldPixels = nullptr;
  }
  if (!holds && fits && !c.pixels.Borrowed()) {
    c.pixels.Borrow(static_cast<uint32_t*>(surface->pixels));
    o.heldPixels = surface->pixels;
    holds = true;
    o.allDirty = true;
  }
  if (holds) {
    if (o.allDirty) {
      SDL_UpdateWindowSurface(o.sdl);
    } else if (!c.runs.empty()) {
      SDL_UpdateWindowSurfaceRects(o.sdl, c.runs.data(), int(c.runs.size()));
    }
    o.allDirty = false;
    return;
  }
  if (!o.allDirty && c.runs.empty()) return;
  CopyToSurface(o, c, surface, oneToOne, native);
}

}  // namespace

void ReleaseWindowSurface(WindowRec* w) {
  if (!w) return;
  w->canvas.pixels.Return(true);
  for (Output& o : w->outputs) {
    o.heldPixels = nullptr;
    FreeRenderer(o);
  }
}

bool DrawingFailed() { return Host().drawFailed; }

void FlushWindow(WindowRec* w) {
  if (!w || w->destroyed || !w->sdl) return;
  if (w->outputs.empty()) w->outputs.emplace_back();
  if (w->outputs[0].sdl != w->sdl) {
    // Whatever surface the canvas held belonged to a window that is no longer this one's.
    if (w->canvas.pixels.Borrowed()) w->canvas.pixels.Return(false);
    FreeRenderer(w->outputs[0]);
    w->outputs[0] = Output();
    w->outputs[0].sdl = w->sdl;
    w->outputs[0].sdlId = w->sdlId;
  }
  Canvas& c = w->canvas;
  if (!c.anyDirty && !c.allDirty) {
    bool clean = true;
    for (const Output& o : w->outputs) clean = clean && !o.allDirty;
    if (clean) {
      c.runs.clear();
      return;  // the window shows the canvas already
    }
  }
  // The changed tiles, gathered once into runs along each row of tiles for every output; a run
  // with the same columns as one ending just above it extends that one, so that a column of
  // changed tiles (a sprite's) is one update, not one a tile row.
  c.runs.clear();
  if (c.allDirty)
    for (Output& o : w->outputs) o.allDirty = true;
  if (c.anyDirty || c.allDirty) {
    size_t above = 0, aboveEnd = 0;  // the runs ending at the top of this tile row, by column
    for (int ty = 0; ty < c.tilesY; ++ty) {
      uint8_t* t = &c.tiles[size_t(ty) * c.tilesX];
      const int y0 = ty * Canvas::Tile, y1 = std::min((ty + 1) * Canvas::Tile, c.height);
      c.open.clear();
      for (int tx = 0; tx < c.tilesX;) {
        if (!t[tx]) {
          ++tx;
          continue;
        }
        int start = tx;
        while (tx < c.tilesX && t[tx]) t[tx++] = 0;
        const int x0 = start * Canvas::Tile, x1 = std::min(tx * Canvas::Tile, c.width);
        while (above < aboveEnd && c.runs[c.prevOpen[above]].x < x0) ++above;
        if (above < aboveEnd) {
          SDL_Rect& r = c.runs[c.prevOpen[above]];
          if (r.x == x0 && r.w == x1 - x0 && r.y + r.h == y0) {
            r.h = y1 - r.y;
            c.open.push_back(c.prevOpen[above]);
            ++above;
            continue;
          }
        }
        c.open.push_back(c.runs.size());
        c.runs.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
      }
      c.prevOpen.swap(c.open);
      above = 0;
      aboveEnd = c.prevOpen.size();
    }
  }
  // Only the saver's and the preview's windows lend their surfaces: DestroyWindowRec takes the
  // pixels back before they go.
  const bool only = w->outputs.size() == 1 && (w->kind == WindowKind::Saver || w->kind == WindowKind::Preview);
  for (Output& o : w->outputs)
    if (o.sdl) PresentTo(o, c, only);
  c.anyDirty = false;
  c.allDirty = false;
}

}  // namespace sdlb
