// SDL back end: the screen. The core draws into a canvas at the size it sees (a classic mode
// size); the canvas's changed tiles are copied, scaled where needed, to the windows (present.cpp).
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEV_SCREEN_SSE2 1
#else
#define VEV_SCREEN_SSE2 0
#endif

#include "common/trace.h"
#include "platform/emulated/palette_screen.h"
#include "platform/platform.h"
#include "platform/portable/dib_stretch.h"
#include "platform/sdl/internal.h"

namespace sdlb {

void CanvasPixels::Borrow(uint32_t* surface) {
  if (size_) std::memcpy(surface, data_, size_ * 4);
  data_ = surface;
  borrowed_ = surface;
}

void CanvasPixels::Return(bool keep) {
  if (!borrowed_) return;
  if (keep) {
    if (size_) std::memcpy(own_.data(), data_, size_ * 4);
  } else {
    std::fill(own_.begin(), own_.end(), 0u);  // the surface is gone, and the picture with it
  }
  data_ = own_.data();
  borrowed_ = nullptr;
}

void Canvas::Resize(int w, int h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  width = w;
  height = h;
  pixels.assign(size_t(w) * size_t(h), 0);
  tilesX = (w + Tile - 1) / Tile;
  tilesY = (h + Tile - 1) / Tile;
  tiles.assign(size_t(tilesX) * size_t(tilesY), 0);
  runs.reserve(size_t(tilesX) * size_t(tilesY) + 1);
  open.reserve(size_t(tilesX) + 1);
  prevOpen.reserve(size_t(tilesX) + 1);
  anyDirty = true;
  allDirty = true;
}

void Canvas::MarkDirty(int x, int y, int w, int h) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  if (x1 <= x0 || y1 <= y0) return;
  int tx0 = x0 / Tile, tx1 = (x1 - 1) / Tile, ty0 = y0 / Tile, ty1 = (y1 - 1) / Tile;
  for (int ty = ty0; ty <= ty1; ++ty) std::memset(&tiles[size_t(ty) * tilesX + tx0], 1, size_t(tx1 - tx0 + 1));
  anyDirty = true;
}

namespace {

inline uint32_t RgbToCanvas(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }

// The emulated palette screen's realised (system) palette and its nearest-entry cache; every
// colour drawn on the screen becomes its nearest entry, as the hardware would show it.
SystemPalette& Palette();
NearestEntryCache& Nearest();

// The canvas colour a palette screen shows for (r, g, b).
uint32_t OnPaletteScreen(uint8_t r, uint8_t g, uint8_t b) {
  const SystemPalette& system = Palette();
  const uint8_t* e = system.palette.rgb[CachedNearestEntry(Nearest(), system, r, g, b)];
  return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
}

// The canvas colours of a colour table, kept while the table and the realised palette stay the
// same: a present of an 8-bit picture looks its table up once, not once a call.
struct CanvasTable {
  bool valid = false;
  bool palette = false;
  uint32_t serial = 0;
  uint8_t table[1024];
  uint32_t colours[256];
};

CanvasTable& TableCache();

const uint32_t* CanvasColoursOf(const uint8_t* table256, bool palette) {
  CanvasTable& cache = TableCache();
  const uint32_t serial = palette ? Palette().serial : 0;
  if (cache.valid && cache.palette == palette && cache.serial == serial &&
      std::memcmp(cache.table, table256, sizeof cache.table) == 0)
    return cache.colours;
  std::memcpy(cache.table, table256, sizeof cache.table);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* t = table256 + 4 * i;
    cache.colours[i] = palette ? OnPaletteScreen(t[2], t[1], t[0]) : RgbToCanvas(t[2], t[1], t[0]);
  }
  cache.valid = true;
  cache.palette = palette;
  cache.serial = serial;
  return cache.colours;
}

// Blue-green-red, step bytes a pixel, to XRGB: whole-word reads where the next pixel's bytes
// follow, so the last pixel is read byte by byte (nothing past the row is touched).
template <int Step>
void ColoursToCanvas(const uint8_t* in, uint32_t* out, int n) {
  if (n <= 0) return;
  int i = 0;
#if VEV_SCREEN_SSE2
  if (Step == 3) {
    // Four pixels a read: the sixteen bytes from a pixel reach into the two after the four.
    const __m128i low = _mm_set1_epi32(0xFFFFFF);
    for (; i + 6 <= n; i += 4, in += 12) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
      const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(_mm_unpacklo_epi64(p01, p23), low));
    }
  }
#endif
  if (Step == 3) {
    // Two pixels a read: the eight bytes from a pixel reach into the one after the pair.
    for (; i + 3 <= n; i += 2, in += 6) {
      uint64_t v;
      std::memcpy(&v, in, 8);
      out[i] = uint32_t(v) & 0xFFFFFF;
      out[i + 1] = uint32_t(v >> 24) & 0xFFFFFF;
    }
  }
  for (; i + 1 < n; ++i, in += Step) {
    uint32_t v;
    std::memcpy(&v, in, 4);
    out[i] = v & 0xFFFFFF;
  }
  out[n - 1] = RgbToCanvas(in[2], in[1], in[0]);
}

// Stores the rows of a stretch in a canvas, each colour as the screen shows it. The row copy is
// chosen once a stretch, from the screen and the way the stretch hands its rows over.
class CanvasRows final : public DibTarget {
 public:
  CanvasRows(Canvas& canvas, int ox, int oy, const DibSource& source)
      : canvas_(canvas), ox_(ox), oy_(oy), source_(source) {}

  void Begin(bool indexed, int step) override {
    palette_ = IsPaletteScreen();
    if (indexed) {
      table_ = CanvasColoursOf(source_.table256, palette_);
      mode_ = Mode::Indices;
    } else if (palette_) {
      mode_ = Mode::Palette;
    } else {
      mode_ = step == 4 ? Mode::Bgrx : step == 3 ? Mode::Bgr : Mode::Each;
    }
    step_ = step;
  }

  void Span(const DibSpan& s) override {
    uint32_t* out = &canvas_.pixels[size_t(s.y + oy_) * canvas_.width + ox_ + s.x0];
    const int n = s.x1 - s.x0;
    // The window surface's rows lie a page apart each, and the X server reads them between
    // frames: asking for the row two below now lets its translation and its lines arrive while
    // this one is converted, instead of stalling each row's first store.
    if (s.y + oy_ + 2 < canvas_.height) {
      uint32_t* ahead = out + 2 * size_t(canvas_.width);
      for (int k = 0; k < n; k += 16) __builtin_prefetch(ahead + k, 1);
      __builtin_prefetch(ahead + n - 1, 1);
    }
    switch (mode_) {
      case Mode::Indices: {
        const uint32_t* table = table_;
        const uint8_t* in = s.indices;
        for (int i = 0; i < n; ++i) out[i] = table[in[i]];
        break;
      }
      case Mode::Bgr: ColoursToCanvas<3>(s.colours, out, n); break;
      case Mode::Bgrx: ColoursToCanvas<4>(s.colours, out, n); break;
      case Mode::Palette: {
        const uint8_t* in = s.colours;
        for (int i = 0; i < n; ++i, in += step_) out[i] = OnPaletteScreen(in[2], in[1], in[0]);
        break;
      }
      case Mode::Each: {
        const uint8_t* in = s.colours;
        for (int i = 0; i < n; ++i, in += step_) out[i] = RgbToCanvas(in[2], in[1], in[0]);
        break;
      }
    }
  }

 private:
  enum class Mode { Indices, Bgr, Bgrx, Palette, Each };
  Canvas& canvas_;
  int ox_, oy_;
  const DibSource& source_;
  bool palette_ = false;
  Mode mode_ = Mode::Each;
  int step_ = 3;
  const uint32_t* table_ = nullptr;
};

Canvas& NowhereCanvas();  // the screen's context before the saver window exists

// Drawing through a context lands in the canvas of its window; a dialog control's context
// draws into its part of the dialog's canvas, with the control's top-left corner as origin.
class CanvasContext : public EmulatedScreenContext {
 public:
  CanvasContext() = default;
  explicit CanvasContext(WindowRec* w) { Open(w); }

  void Open(WindowRec* w) {
    window_ = w;
    target_ = nullptr;
    ox_ = oy_ = clipW_ = clipH_ = 0;
    selected_ = nullptr;
    if (w && w->kind == WindowKind::Control && w->parent) {
      target_ = w->parent;
      ox_ = w->controlRect.left;
      oy_ = w->controlRect.top;
      clipW_ = w->controlRect.Width();
      clipH_ = w->controlRect.Height();
    } else {
      target_ = w;
      Canvas& c = C();
      clipW_ = c.width;
      clipH_ = c.height;
    }
  }

  Canvas& C() { return target_ ? target_->canvas : NowhereCanvas(); }

  int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfoHeader* info) override {
    DibSource source;
    if (!DibOpen(info, bits, &source) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
    Canvas& c = C();
    const int limitW = std::min(clipW_, c.width - ox_), limitH = std::min(clipH_, c.height - oy_);
    DibStretchArgs a;
    a.dx = dx, a.dy = dy, a.dw = dw, a.dh = dh;
    a.sx = sx, a.sy = sy, a.sw = sw, a.sh = sh;
    a.clipRight = limitW;
    a.clipBottom = limitH;
    CanvasRows rows(c, ox_, oy_, source);
    const int lines = DibStretch(source, a, &rows);
    const int x0 = std::max(dx, 0);
    const int x1 = int(std::max<int64_t>(x0, std::min<int64_t>(int64_t(dx) + dw, limitW)));
    if (x1 > x0) c.MarkDirty(ox_ + x0, oy_ + std::max(dy, 0), x1 - x0, std::min(dy + dh, limitH) - std::max(dy, 0));
    return lines;
  }

  void SetPixel(int x, int y, uint32_t colour) override {
    Canvas& c = C();
    if (x < 0 || y < 0 || x >= clipW_ || y >= clipH_) return;
    x += ox_;
    y += oy_;
    if (x >= c.width || y >= c.height) return;
    uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    c.pixels[size_t(y) * c.width + x] = IsPaletteScreen() ? OnPaletteScreen(r, g, b) : RgbToCanvas(r, g, b);
    c.MarkDirty(x, y, 1, 1);
  }

  uint32_t GetPixel(int x, int y) override {
    Canvas& c = C();
    if (x < 0 || y < 0 || x >= clipW_ || y >= clipH_) return 0xFFFFFFFFu;
    x += ox_;
    y += oy_;
    if (x >= c.width || y >= c.height) return 0xFFFFFFFFu;
    uint32_t v = c.pixels[size_t(y) * c.width + x];
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
  }

  int CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) override {
    if (!bits || w <= 0 || h <= 0 || stride < w * 3) return 0;
    if (!window_ || window_->kind == WindowKind::Saver) return CaptureDesktopArea(x, y, w, h, bits, stride);
    Canvas& c = C();
    for (int j = 0; j < h; ++j) {
      uint8_t* out = bits + size_t(h - 1 - j) * size_t(stride);  // bottom-up
      for (int i = 0; i < w; ++i) {
        int cx = x + i, cy = y + j;
        bool inside = cx >= 0 && cy >= 0 && cx < clipW_ && cy < clipH_ && cx + ox_ < c.width && cy + oy_ < c.height;
        uint32_t v = inside ? c.pixels[size_t(cy + oy_) * c.width + cx + ox_] : 0;
        out[3 * i] = v & 0xFF;
        out[3 * i + 1] = (v >> 8) & 0xFF;
        out[3 * i + 2] = (v >> 16) & 0xFF;
      }
    }
    return 1;
  }

  int RealizePalette() override {
    if (!IsPaletteScreen()) return 0;
    return RealizeIntoSystemPalette(Palette(), selected_);
  }

  void TextOut(int x, int y, const char* text) override {
    if (x < 0 || y < 0 || x >= clipW_ || y >= clipH_) return;
    DrawCanvasText(C(), ox_ + x, oy_ + y, clipW_ - x, clipH_ - y, text, 0, 0x000000, false);
  }

 private:
  int CaptureDesktopArea(int x, int y, int w, int h, uint8_t* bits, int stride);

  WindowRec* window_ = nullptr;
  WindowRec* target_ = nullptr;
  int ox_ = 0, oy_ = 0, clipW_ = 0, clipH_ = 0;
};

// ---------------------------------------------------------------- desktop capture (X11)
bool& CaptureWarned();

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void WarnCaptureOnce(const char* why) {
  if (CaptureWarned()) return;
  CaptureWarned() = true;
  Trace("Desktop capture unavailable (%s): the desktop is black\n", why);
}

int CaptureFromX(int vw, int vh, int x, int y, int w, int h, uint8_t* bits, int stride) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) {
    WarnCaptureOnce("no X11 display");
    return 0;
  }
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    WarnCaptureOnce("cannot open the X display");
    return 0;
  }
  int (*oldHandler)(::Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes wa;
  int ok = 0;
  if (XGetWindowAttributes(dpy, root, &wa) && wa.width > 0 && wa.height > 0) {
    // Over several monitors the movie starts from the first one's desktop.
    MonitorArea area = CaptureMonitor();
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > wa.width ||
        area.y + area.height > wa.height)
      area = MonitorArea{0, 0, wa.width, wa.height};
    XImage* img = XGetImage(dpy, root, area.x, area.y, unsigned(area.width), unsigned(area.height), AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (img) {
      ScreenViewport vp = FitViewport(vw, vh, area.width, area.height);
      bool pseudo = wa.visual && (wa.visual->c_class == PseudoColor || wa.visual->c_class == StaticColor ||
                                  wa.visual->c_class == GrayScale || wa.visual->c_class == StaticGray);
      XColor colours[256];
      int ncolours = 0;
      if (pseudo && wa.depth <= 8) {
        ncolours = 1 << wa.depth;
        for (int i = 0; i < ncolours; ++i) colours[i].pixel = unsigned(i);
        XQueryColors(dpy, wa.colormap, colours, ncolours);
      }
      auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
          mask >>= 1;
          ++s;
        }
        return s;
      };
      auto scaleOf = [](unsigned long mask) {
        while (mask && !(mask & 1)) mask >>= 1;
        return mask ? mask : 1;
      };
      int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask), bs = shiftOf(img->blue_mask);
      unsigned long rm = scaleOf(img->red_mask), gm = scaleOf(img->green_mask), bm = scaleOf(img->blue_mask);
      for (int j = 0; j < h; ++j) {
        uint8_t* out = bits + size_t(h - 1 - j) * size_t(stride);
        int vy = y + j;
        for (int i = 0; i < w; ++i) {
          int vx = x + i;
          uint8_t r = 0, g = 0, b = 0;
          if (vx >= 0 && vy >= 0 && vx < vw && vy < vh) {
            int rx = vp.x + int(int64_t(vx) * vp.width / vw), ry = vp.y + int(int64_t(vy) * vp.height / vh);
            unsigned long p = XGetPixel(img, rx, ry);
            if (ncolours) {
              if (p < unsigned(ncolours)) {
                r = colours[p].red >> 8;
                g = colours[p].green >> 8;
                b = colours[p].blue >> 8;
              }
            } else {
              r = uint8_t(((p >> rs) & rm) * 255 / rm);
              g = uint8_t(((p >> gs) & gm) * 255 / gm);
              b = uint8_t(((p >> bs) & bm) * 255 / bm);
            }
          }
          out[3 * i] = b;
          out[3 * i + 1] = g;
          out[3 * i + 2] = r;
        }
      }
      XDestroyImage(img);
      ok = 1;
    }
  }
  XSync(dpy, False);
  XSetErrorHandler(oldHandler);
  XCloseDisplay(dpy);
  if (!ok) WarnCaptureOnce("the root window cannot be read");
  return ok;
}

int CanvasContext::CaptureDesktopArea(int x, int y, int w, int h, uint8_t* bits, int stride) {
  if (CaptureFromX(VirtualWidth(), VirtualHeight(), x, y, w, h, bits, stride)) return 1;
  for (int j = 0; j < h; ++j) std::memset(bits + size_t(j) * size_t(stride), 0, size_t(w) * 3);
  return 1;
}

// Contexts are reused, so that taking one for every present allocates nothing; more at once
// than the pool holds (never in a frame) fall back to the heap.
constexpr int ContextPoolSize = 8;

}  // namespace

struct SdlScreenPart {
  SdlScreenPart() { DefaultSystemPalette(&palette.palette); }
  SystemPalette palette;
  NearestEntryCache nearest;
  CanvasTable tableCache;
  Canvas nowhere;
  bool captureWarned = false;
  CanvasContext pool[ContextPoolSize];
  bool inUse[ContextPoolSize] = {};
};

SdlScreenPart* NewScreenPart() { return new SdlScreenPart(); }
void FreePart::operator()(SdlScreenPart* part) const { delete part; }

namespace {
SdlScreenPart& Part() { return *Host().screen; }
SystemPalette& Palette() { return Part().palette; }
NearestEntryCache& Nearest() { return Part().nearest; }
CanvasTable& TableCache() { return Part().tableCache; }
Canvas& NowhereCanvas() { return Part().nowhere; }
bool& CaptureWarned() { return Part().captureWarned; }
}  // namespace

DeviceContext* CanvasDC(WindowRec* w) {
  SdlScreenPart& part = Part();
  for (int i = 0; i < ContextPoolSize; ++i) {
    if (!part.inUse[i]) {
      part.inUse[i] = true;
      part.pool[i].Open(w);
      return &part.pool[i];
    }
  }
  return new CanvasContext(w);
}

void ReleaseCanvasDC(DeviceContext* dc) {
  if (!dc) return;
  SdlScreenPart& part = Part();
  for (int i = 0; i < ContextPoolSize; ++i) {
    if (dc == &part.pool[i]) {
      part.inUse[i] = false;
      return;
    }
  }
  delete dc;
}

int CaptureDesktop(int w, int h, uint8_t* bits, int stride) {
  if (CaptureFromX(w, h, 0, 0, w, h, bits, stride)) return 1;
  for (int j = 0; j < h; ++j) std::memset(bits + size_t(j) * size_t(stride), 0, size_t(w) * 3);
  return 0;
}

}  // namespace sdlb
