// SDL back end: text in the font of the settings dialog, drawn into canvases with SDL2_ttf.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/text.h"

namespace sdlb {

// Draws single lines of UTF-8 text into a canvas, in a font that is opened on first use and then
// kept in the host's text part. Measuring and drawing both get the font through CanvasFont, so
// they share one font and one remembered failure until CloseCanvasFont resets them. To draw, the
// text is rendered to a surface, converted to ARGB and blended pixel by pixel, clipped to both the
// box and the canvas.
struct SdlTextPart {
  TTF_Font* font = nullptr;
  bool tried = false;
};

SdlTextPart* NewTextPart() { return new SdlTextPart(); }
void FreePart::operator()(SdlTextPart* part) const { delete part; }

namespace {

TTF_Font* CanvasFont() {
  SdlTextPart& t = *Host().text;
  if (t.tried) return t.font;
  // Set before the attempt, so that a failure is remembered too: otherwise each call would go
  // through the candidates again and repeat the message.
  t.tried = true;
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  for (const std::string& path : SdlDialogFontCandidates()) {
    if ((t.font = TTF_OpenFont(path.c_str(), 12)) != nullptr) break;
  }
  if (!t.font) std::fprintf(stderr, "vevsaver: no font to draw text with (install fonts-dejavu-core)\n");
  return t.font;
}

}  // namespace

int CanvasTextWidth(const char* text) {
  TTF_Font* font = CanvasFont();
  int w = 0, h = 0;
  if (!font || !text || !*text || TTF_SizeUTF8(font, text, &w, &h) != 0) return 0;
  return w;
}

int CanvasLineHeight() {
  TTF_Font* font = CanvasFont();
  return font ? TTF_FontLineSkip(font) : 0;
}

void CloseCanvasFont() {
  SdlTextPart& t = *Host().text;
  if (t.font) TTF_CloseFont(t.font);
  t.font = nullptr;
  t.tried = false;
  if (TTF_WasInit()) TTF_Quit();
}

int DrawCanvasText(Canvas& c, int x, int y, int w, int h, const char* text, int align, uint32_t rgb,
                   bool centredVertically) {
  TTF_Font* font = CanvasFont();
  if (!font || !text || !*text || w <= 0 || h <= 0) return 0;
  SDL_Color colour{static_cast<Uint8>((rgb >> 16) & 0xFF), static_cast<Uint8>((rgb >> 8) & 0xFF),
                   static_cast<Uint8>(rgb & 0xFF), 255};
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, colour);
  if (!s) return 0;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return 0;
  // Text wider than the box gets a negative offset, so centring cuts both ends: w = 100 with 140
  // pixels of text starts at x - 20.
  int left = align == 1 ? x + (w - argb->w) / 2 : x;
  int top = centredVertically ? y + (h - argb->h) / 2 : y;
  for (int j = 0; j < argb->h; ++j) {
    int cy = top + j;
    if (cy < y || cy >= y + h || cy < 0 || cy >= c.height) continue;
    const uint32_t* src =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + j * argb->pitch);
    for (int i = 0; i < argb->w; ++i) {
      int cx = left + i;
      if (cx < x || cx >= x + w || cx < 0 || cx >= c.width) continue;
      uint32_t p = src[i], a = p >> 24;
      if (!a) continue;
      uint32_t& d = c.pixels[size_t(cy) * c.width + cx];
      // Weighs glyph against canvas by alpha: sc = 100, dc = 200 and a = 51 give (5100 + 40800) /
      // 255 = 180. The pixel's top byte ends as 0.
      auto mix = [&](int shift) {
        uint32_t sc = (p >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        return ((sc * a + dc * (255 - a)) / 255) << shift;
      };
      d = mix(16) | mix(8) | mix(0);
    }
  }
  c.MarkDirty(left, top, argb->w, argb->h);
  int drawn = std::min(argb->w, w);
  SDL_FreeSurface(argb);
  return drawn;
}

}  // namespace sdlb
