// Headless back end: the in-memory screen, its device contexts and its palette. A real screen
// of no mode size shows the core's screen (the largest mode that fits) scaled, with black bars,
// as the other back ends do.
#include "platform/headless/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "platform/emulated/palette_screen.h"
#include "platform/headless/host.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/portable/dib_stretch.h"
#include "platform/portable/virtual_screen.h"

namespace {

constexpr int MaxSide = 8192;

// Pixels of a screen-sized area. Depth 8: one palette index per pixel. Otherwise: red, green,
// blue per pixel, already reduced to what the depth can hold. Rows are top-down.
struct Plane {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Maps an 8-bit DIB's colour table onto the realised palette; reused while both stay the same.
struct TableMap {
  uint32_t serial = 0;
  int count = -1;
  uint8_t table[1024];
  uint8_t index[256];
  bool identity = false;  // every index maps to itself: rows copy straight across
};

struct ScreenState {
  int width = 1024;  // the real screen
  int height = 768;
  int depth = 32;
  std::vector<uint8_t> pixels;  // the real screen's plane (see Plane)
  // The screen the core sees. When it is not the real one (a display of no mode size), the
  // core draws into core and every change is shown scaled on the real screen.
  VirtualScreen fit;
  Plane core;
  std::vector<int> xmap, ymap;  // real column / row of the viewport -> core column / row
  std::vector<uint8_t> view;    // scratch for HeadlessScreenPixelsRGB on palette screens
  SystemPalette system;         // the realised palette
  NearestEntryCache nearest;
  TableMap tableMap;
  int realiseCount = 0;
  uint64_t written = 0;
  int openContexts = 0;
};

// The selected host's screen (defined below, with the pool of contexts).
ScreenState& S();

inline int BytesPerPixel() { return S().depth == 8 ? 1 : 3; }

// Sizes the planes for the real screen: the core's own plane only when it is scaled.
void Layout(bool fit) {
  ScreenState& s = S();
  s.pixels.assign(static_cast<size_t>(s.width) * s.height * BytesPerPixel(), 0);
  s.fit = FitVirtualScreen(s.width, s.height);
  if (!fit || !s.fit.scaled) {
    s.fit.width = s.width;
    s.fit.height = s.height;
    s.fit.viewport = ScreenViewport{0, 0, s.width, s.height};
    s.fit.scaled = false;
  }
  s.core.width = s.fit.width;
  s.core.height = s.fit.height;
  s.core.pixels.clear();
  s.xmap.clear();
  s.ymap.clear();
  if (!s.fit.scaled) return;
  s.core.pixels.assign(static_cast<size_t>(s.core.width) * s.core.height * BytesPerPixel(), 0);
  const ScreenViewport& vp = s.fit.viewport;
  s.xmap.resize(static_cast<size_t>(vp.width));
  s.ymap.resize(static_cast<size_t>(vp.height));
  for (int X = 0; X < vp.width; ++X)
    s.xmap[static_cast<size_t>(X)] = static_cast<int>(int64_t(X) * s.core.width / vp.width);
  for (int Y = 0; Y < vp.height; ++Y)
    s.ymap[static_cast<size_t>(Y)] = static_cast<int>(int64_t(Y) * s.core.height / vp.height);
}

void EnsureInitialised() {
  ScreenState& s = S();
  if (s.pixels.empty()) {
    Layout(true);
    DefaultSystemPalette(&s.system.palette);
  }
}

// The plane a context of the core's screen draws into.
uint8_t* CorePixels() {
  ScreenState& s = S();
  return s.fit.scaled ? s.core.pixels.data() : s.pixels.data();
}

// Shows core columns [x0, x1) of rows [y0, y1) on the real screen, scaled to the viewport.
void ShowCoreArea(int x0, int y0, int x1, int y1) {
  ScreenState& s = S();
  if (!s.fit.scaled) return;
  const ScreenViewport& vp = s.fit.viewport;
  int X0, X1, Y0, Y1;
  MapSpan(x0, x1, s.core.width, vp.width, &X0, &X1);
  MapSpan(y0, y1, s.core.height, vp.height, &Y0, &Y1);
  const int b = BytesPerPixel();
  const int* xmap = s.xmap.data();
  for (int Y = Y0; Y < Y1; ++Y) {
    const int cy = s.ymap[static_cast<size_t>(Y)];
    uint8_t* to = &s.pixels[(static_cast<size_t>(vp.y + Y) * s.width + vp.x) * b];
    // A real row showing the same core row as the one above is a copy of it.
    if (Y > Y0 && s.ymap[static_cast<size_t>(Y - 1)] == cy) {
      std::memcpy(to + static_cast<size_t>(X0) * b, to - static_cast<size_t>(s.width) * b + static_cast<size_t>(X0) * b,
                  static_cast<size_t>(X1 - X0) * b);
      continue;
    }
    const uint8_t* from = &s.core.pixels[static_cast<size_t>(cy) * s.core.width * b];
    if (b == 1) {
      for (int X = X0; X < X1; ++X) to[X] = from[xmap[X]];
    } else {
      for (int X = X0; X < X1; ++X) {
        const uint8_t* p = from + static_cast<size_t>(xmap[X]) * 3;
        uint8_t* q = to + static_cast<size_t>(X) * 3;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
    }
  }
}

inline uint8_t Expand5(uint8_t v) {
  uint8_t x = v >> 3;
  return static_cast<uint8_t>((x << 3) | (x >> 2));
}
inline uint8_t Expand6(uint8_t v) {
  uint8_t x = v >> 2;
  return static_cast<uint8_t>((x << 2) | (x >> 4));
}

// Nearest-index lookups for 24-bit colours drawn on a palette screen, cached per palette.
int PaletteIndexFor(uint8_t r, uint8_t g, uint8_t b) {
  ScreenState& s = S();
  return CachedNearestEntry(s.nearest, s.system, r, g, b);
}

// Stores one colour at (x, y) of a plane width pixels wide, which the caller has checked to
// lie on it.
inline void StoreRGB(uint8_t* plane, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  ScreenState& s = S();
  size_t at = static_cast<size_t>(y) * width + x;
  if (s.depth == 8) {
    plane[at] = static_cast<uint8_t>(PaletteIndexFor(r, g, b));
    return;
  }
  uint8_t* p = &plane[at * 3];
  if (s.depth == 16) {
    p[0] = Expand5(r);
    p[1] = Expand6(g);
    p[2] = Expand5(b);
  } else {
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
}

inline void LoadRGB(const uint8_t* plane, int width, int x, int y, uint8_t* rgb) {
  ScreenState& s = S();
  size_t at = static_cast<size_t>(y) * width + x;
  if (s.depth == 8) {
    const uint8_t* c = s.system.palette.rgb[plane[at]];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
    return;
  }
  std::memcpy(rgb, &plane[at * 3], 3);
}

const uint8_t* MapColourTable(const uint8_t* table, int count, bool* identity) {
  ScreenState& s = S();
  TableMap& map = s.tableMap;
  size_t bytes = static_cast<size_t>(count) * 4;
  if (map.serial == s.system.serial && map.count == count && SameBytes(map.table, table, bytes)) {
    *identity = map.identity;
    return map.index;
  }
  std::memcpy(map.table, table, bytes);
  map.count = count;
  map.serial = s.system.serial;
  for (int i = 0; i < 256; ++i) {
    map.index[i] = i < count ? static_cast<uint8_t>(NearestPaletteEntry(s.system.palette, table[4 * i + 2],
                                                                        table[4 * i + 1], table[4 * i + 0]))
                             : 0;
  }
  map.identity = true;
  for (int i = 0; i < 256; ++i) map.identity = map.identity && map.index[i] == i;
  *identity = map.identity;
  return map.index;
}

// Row copies onto the screen's plane, n pixels from in to out (the plane's bytes of the row).
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

#if !defined(__wasm_simd128__)  // there SwapRedBlueRow shuffles sixteen pixels at once
// Blue-green-red, 3 bytes a pixel, to red-green-blue: four pixels are three words each way.
void BgrToRgb(const uint8_t* in, uint8_t* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4, in += 12, out += 12) {
    const uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8);
    // a = B0 G0 R0 B1, b = G1 R1 B2 G2, c = R2 B3 G3 R3 (lowest byte first).
    Store32(out, ((a >> 16) & 0xFF) | (a & 0xFF00) | ((a & 0xFF) << 16) | ((b & 0xFF00) << 16));
    Store32(out + 4, (b & 0xFF) | ((a >> 16) & 0xFF00) | ((c & 0xFF) << 16) | (b & 0xFF000000u));
    Store32(out + 8, ((b >> 16) & 0xFF) | ((c >> 16) & 0xFF00) | (c & 0xFF0000) | ((c & 0xFF00) << 16));
  }
  for (; i < n; ++i, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}
#endif

// Blue-green-red-unused, 4 bytes a pixel, to red-green-blue.
void BgrxToRgb(const uint8_t* in, uint8_t* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4, in += 16, out += 12) {
    // Each pixel as 0x00RRGGBB after the byte swap and shift: red lowest in memory order.
    uint32_t p[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t v = Load32(in + 4 * k);
      p[k] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);  // R G B as bytes 0..2
    }
    Store32(out, p[0] | (p[1] << 24));
    Store32(out + 4, (p[1] >> 8) | (p[2] << 16));
    Store32(out + 8, (p[2] >> 16) | (p[3] << 8));
  }
  for (; i < n; ++i, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// Indices through a table of red-green-blue words (red lowest).
void IndicesToRgb(const uint8_t* in, uint8_t* out, int n, const uint32_t* rgb) {
  int i = 0;
  for (; i + 4 <= n; i += 4, in += 4, out += 12) {
    const uint32_t p0 = rgb[in[0]], p1 = rgb[in[1]], p2 = rgb[in[2]], p3 = rgb[in[3]];
    Store32(out, p0 | (p1 << 24));
    Store32(out + 4, (p1 >> 8) | (p2 << 16));
    Store32(out + 8, (p2 >> 16) | (p3 << 8));
  }
  for (; i < n; ++i, ++in, out += 3) {
    const uint32_t p = rgb[in[0]];
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(p >> 16);
  }
}

// Stores the rows of a stretch on the screen, reduced to what its depth holds. The row copy is
// chosen once a stretch, from the screen's depth and the way the stretch hands its rows over.
class ScreenRows final : public DibTarget {
 public:
  // The screen's state is looked up once a stretch, not once a row.
  ScreenRows(const DibSource& source, uint8_t* plane, int width)
      : Source(source), State(S()), Pixels(plane), Width(width) {}

  void Begin(bool indexed, int step) override {
    const int depth = State.depth;
    Bytes = depth == 8 ? 1 : 3;
    const bool full = depth == 24 || depth == 32;
    if (indexed) {
      if (depth == 8) {
        // Indices on a palette screen: the table's mapping onto the realised palette.
        bool identity = false;
        IndexMap = MapColourTable(Source.table256, 256, &identity);
        Copy = identity ? Mode::CopyIndices : Mode::MapIndices;
        return;
      }
      // The table as the screen shows it, once for the whole stretch.
      for (int i = 0; i < 256; ++i) {
        const uint8_t* c = Source.table256 + 4 * i;
        uint8_t r = c[2], g = c[1], b = c[0];
        if (!full) r = Expand5(r), g = Expand6(g), b = Expand5(b);
        Table[i] = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
      }
      Copy = Mode::TableIndices;
      return;
    }
    Step = step;
    if (full)
      Copy = step == 4 ? Mode::Bgrx : step == 3 ? Mode::Bgr : Mode::Each;
    else
      Copy = Mode::Each;
  }

  void Span(const DibSpan& sp) override {
    const int n = sp.x1 - sp.x0;
    const size_t lineStart = static_cast<size_t>(sp.y) * Width + sp.x0;
    if (sp.x0 < Left) Left = sp.x0;
    if (sp.x1 > Right) Right = sp.x1;
    if (sp.y < Top) Top = sp.y;
    if (sp.y + 1 > Bottom) Bottom = sp.y + 1;
    // The next row's pixels are far from this row's: ask for them while this one is written.
    if (sp.y + 1 < State.height) {
      const uint8_t* next = Pixels + (lineStart + Width) * Bytes;
      const int rowBytes = n * Bytes;
      for (int k = 0; k < rowBytes; k += 64) __builtin_prefetch(next + k, 1);
      __builtin_prefetch(next + rowBytes - 1, 1);
    }
    switch (Copy) {
      case Mode::CopyIndices: std::memcpy(Pixels + lineStart, sp.indices, static_cast<size_t>(n)); break;
      case Mode::MapIndices: {
        uint8_t* out = Pixels + lineStart;
        const uint8_t* in = sp.indices;
        const uint8_t* map = IndexMap;
        for (int i = 0; i < n; ++i) out[i] = map[in[i]];
        break;
      }
      case Mode::TableIndices: IndicesToRgb(sp.indices, Pixels + lineStart * 3, n, Table); break;
      case Mode::Bgr:
#if defined(__wasm_simd128__)
        SwapRedBlueRow(sp.colours, Pixels + lineStart * 3, n);
#else
        BgrToRgb(sp.colours, Pixels + lineStart * 3, n);
#endif
        break;
      case Mode::Bgrx: BgrxToRgb(sp.colours, Pixels + lineStart * 3, n); break;
      case Mode::Each: {
        const uint8_t* in = sp.colours;
        const int step = Step;
        for (int i = 0; i < n; ++i, in += step) StoreRGB(Pixels, Width, sp.x0 + i, sp.y, in[2], in[1], in[0]);
        break;
      }
    }
    State.written += static_cast<uint64_t>(n);
  }

  // The area written, [Left, Right) x [Top, Bottom); empty while Right <= Left.
  int Left = 0x7FFFFFFF, Top = 0x7FFFFFFF, Right = -1, Bottom = -1;

 private:
  enum class Mode { CopyIndices, MapIndices, TableIndices, Bgr, Bgrx, Each };
  const DibSource& Source;
  ScreenState& State;
  uint8_t* Pixels;
  int Width;
  Mode Copy = Mode::Each;
  int Step = 3;
  int Bytes = 3;  // of a pixel on the screen's plane
  const uint8_t* IndexMap = nullptr;
  uint32_t Table[256];
};

// A context on the screen or on one window of it: coordinates are the window's, drawing is cut
// at the window's rectangle and at the screen's edges.
class ScreenDC final : public EmulatedScreenContext {
 public:
  void Open(WindowHandle window) {
    ScreenState& s = S();
    // The whole screen and the saver window are the core's screen; a preview window is a
    // window of the real one.
    core = !window || !HeadlessWindowIsPreview(window);
    pixels = core ? CorePixels() : s.pixels.data();
    width = core ? s.core.width : s.width;
    height = core ? s.core.height : s.height;
    Rect r = MakeRect(0, 0, width, height);
    Rect w;
    if (window && PlatformGetWindowRect(window, &w)) r = w;
    originX = r.left;
    originY = r.top;
    clip = MakeRect(r.left < 0 ? 0 : r.left, r.top < 0 ? 0 : r.top, r.right > width ? width : r.right,
                    r.bottom > height ? height : r.bottom);
    selected_ = nullptr;
    inUse = true;
  }

  int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                    const BitmapInfoHeader* info) override {
    DibSource source;
    if (!DibOpen(info, bits, &source)) return 0;
    DibStretchArgs a;
    a.dx = dx, a.dy = dy, a.dw = dw, a.dh = dh;
    a.sx = sx, a.sy = sy, a.sw = sw, a.sh = sh;
    a.originX = originX;
    a.originY = originY;
    a.clipLeft = clip.left, a.clipTop = clip.top, a.clipRight = clip.right, a.clipBottom = clip.bottom;
    if (source.depth == 8 && dw == sw && dh == sh && S().depth == 8) return CopyIndexRows(source, a);
    ScreenRows rows(source, pixels, width);
    const int lines = DibStretch(source, a, &rows);
    if (core && rows.Right > rows.Left) ShowCoreArea(rows.Left, rows.Top, rows.Right, rows.Bottom);
    return lines;
  }

  // An 8-bit picture at its own size on a palette screen, the present of every frame at 8 bits:
  // DibStretch's rows and clipping for that case, each row copied (or mapped) here rather than
  // through a row fetch and a row target called once a row.
  int CopyIndexRows(const DibSource& src, const DibStretchArgs& a) {
    if (a.dw <= 0 || a.dh <= 0) return 0;
    const int64_t tx0 = static_cast<int64_t>(a.originX) + a.dx, ty0 = static_cast<int64_t>(a.originY) + a.dy;
    const int64_t first = std::max({int64_t{0}, a.clipLeft - tx0, -static_cast<int64_t>(a.sx)});
    const int64_t end = std::min({static_cast<int64_t>(a.dw), a.clipRight - tx0, src.width - a.sx});
    if (end <= first) return 0;
    const int64_t jFirst = std::max(int64_t{0}, a.clipTop - ty0);
    const int64_t jEnd = std::min(static_cast<int64_t>(a.dh), a.clipBottom - ty0);
    const size_t n = static_cast<size_t>(end - first);
    const int x0 = static_cast<int>(tx0 + first);
    const uint8_t* map = nullptr;
    bool identity = false;
    int lines = 0, top = 0, bottom = 0;
    for (int64_t j = jFirst; j < jEnd; ++j) {
      const int64_t fromBottom = static_cast<int64_t>(a.sy) + a.sh - 1 - j;
      if (fromBottom < 0 || fromBottom >= src.height) continue;
      const int64_t memRow = src.topDown ? src.height - 1 - fromBottom : fromBottom;
      const uint8_t* in = src.bits + memRow * src.stride + a.sx + first;
      if (!map) map = MapColourTable(src.table256, 256, &identity);
      const int y = static_cast<int>(ty0 + j);
      uint8_t* out = pixels + static_cast<size_t>(y) * width + x0;
      if (identity) {
        CopyShortRun(out, in, n);
      } else {
        for (size_t i = 0; i < n; ++i) out[i] = map[in[i]];
      }
      if (lines == 0) top = y;
      bottom = y + 1;
      ++lines;
    }
    if (lines == 0) return 0;
    S().written += static_cast<uint64_t>(n) * static_cast<uint64_t>(lines);
    if (core) ShowCoreArea(x0, top, x0 + static_cast<int>(n), bottom);
    return lines;
  }

  void SetPixel(int x, int y, uint32_t colour) override {
    int64_t X = static_cast<int64_t>(originX) + x, Y = static_cast<int64_t>(originY) + y;
    if (X < clip.left || X >= clip.right || Y < clip.top || Y >= clip.bottom) return;
    StoreRGB(pixels, width, static_cast<int>(X), static_cast<int>(Y), colour & 0xFF, (colour >> 8) & 0xFF,
             (colour >> 16) & 0xFF);
    ++S().written;
    if (core) ShowCoreArea(static_cast<int>(X), static_cast<int>(Y), static_cast<int>(X) + 1, static_cast<int>(Y) + 1);
  }

  uint32_t GetPixel(int x, int y) override {
    int64_t X = static_cast<int64_t>(originX) + x, Y = static_cast<int64_t>(originY) + y;
    if (X < clip.left || X >= clip.right || Y < clip.top || Y >= clip.bottom) return 0xFFFFFFFFu;  // CLR_INVALID
    uint8_t c[3];
    LoadRGB(pixels, width, static_cast<int>(X), static_cast<int>(Y), c);
    return static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16);
  }

  int CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) override {
    if (!bits || w <= 0 || h <= 0 || stride < w * 3) return 0;
    for (int j = 0; j < h; ++j) {
      // The buffer is bottom-up: its first row is the lowest line of the area.
      uint8_t* out = bits + static_cast<size_t>(h - 1 - j) * stride;
      int64_t Y = static_cast<int64_t>(originY) + y + j;
      for (int i = 0; i < w; ++i) {
        int64_t X = static_cast<int64_t>(originX) + x + i;
        uint8_t c[3] = {0, 0, 0};
        if (X >= clip.left && X < clip.right && Y >= clip.top && Y < clip.bottom) {
          LoadRGB(pixels, width, static_cast<int>(X), static_cast<int>(Y), c);
        }
        out[3 * i + 0] = c[2];
        out[3 * i + 1] = c[1];
        out[3 * i + 2] = c[0];
      }
    }
    return 1;
  }

  int RealizePalette() override {
    ScreenState& s = S();
    ++s.realiseCount;
    if (s.depth != 8) return 0;
    return RealizeIntoSystemPalette(s.system, selected_);
  }

  void TextOut(int, int, const char*) override {}

  bool inUse = false;

 private:
  bool core = true;  // draws on the core's screen
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;  // of the plane drawn into
  int originX = 0;
  int originY = 0;
  Rect clip;
};

// Contexts are reused so that taking one per present allocates nothing.
constexpr int PoolSize = 8;

}  // namespace

struct HeadlessScreenPart {
  ScreenState state;
  ScreenDC pool[PoolSize];
};

HeadlessScreenPart* NewHeadlessScreen() { return new HeadlessScreenPart(); }
void FreeHeadlessScreen::operator()(HeadlessScreenPart* screen) const { delete screen; }

namespace {
ScreenState& S() { return CurrentHeadlessHost().screen->state; }
}  // namespace

namespace {
int SetScreen(int width, int height, int depth, bool fit) {
  ScreenState& s = S();
  int ok = 1;
  if (width < 1 || width > MaxSide) {
    width = width < 1 ? 1 : MaxSide;
    ok = 0;
  }
  if (height < 1 || height > MaxSide) {
    height = height < 1 ? 1 : MaxSide;
    ok = 0;
  }
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    depth = 32;
    ok = 0;
  }
  s.width = width;
  s.height = height;
  s.depth = depth;
  Layout(fit);
  // Black is index 0 of the default palette, so a cleared palette screen is black too.
  ResetSystemPalette(s.system);
  HeadlessResetScreenCounters();
  return ok;
}
}  // namespace

int HeadlessSetScreen(int width, int height, int depth) { return SetScreen(width, height, depth, true); }
int HeadlessSetRawScreen(int width, int height, int depth) { return SetScreen(width, height, depth, false); }
int HeadlessScreenWidth() { return S().width; }
int HeadlessScreenHeight() { return S().height; }

void HeadlessScreenShowSaver() {
  EnsureInitialised();
  ScreenState& s = S();
  if (!s.fit.scaled) return;
  // The saver window covers the real screen: black round the core's screen, shown whole.
  std::fill(s.pixels.begin(), s.pixels.end(), 0);
  ShowCoreArea(0, 0, s.core.width, s.core.height);
}

void HeadlessSetDesktop(const uint8_t* rgb, int width, int height, int stride) {
  EnsureInitialised();
  ScreenState& s = S();
  std::fill(s.pixels.begin(), s.pixels.end(), 0);
  const bool given = rgb && width > 0 && height > 0 && stride >= width * 3;
  for (int y = 0; given && y < height && y < s.height; ++y) {
    const uint8_t* row = rgb + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width && x < s.width; ++x)
      StoreRGB(s.pixels.data(), s.width, x, y, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  if (!s.fit.scaled) return;
  // The core's screen sees the desktop as the viewport shows it, as a capture on the other
  // back ends reads it.
  const ScreenViewport& vp = s.fit.viewport;
  const int b = BytesPerPixel();
  for (int y = 0; y < s.core.height; ++y) {
    const int ry = vp.y + static_cast<int>(int64_t(y) * vp.height / s.core.height);
    for (int x = 0; x < s.core.width; ++x) {
      const int rx = vp.x + static_cast<int>(int64_t(x) * vp.width / s.core.width);
      std::memcpy(&s.core.pixels[(static_cast<size_t>(y) * s.core.width + x) * b],
                  &s.pixels[(static_cast<size_t>(ry) * s.width + rx) * b], static_cast<size_t>(b));
    }
  }
}

const uint8_t* HeadlessScreenPixelsRGB() {
  EnsureInitialised();
  ScreenState& s = S();
  if (s.depth != 8) return s.pixels.data();
  s.view.resize(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0, n = static_cast<size_t>(s.width) * s.height; i < n; ++i) {
    std::memcpy(&s.view[3 * i], s.system.palette.rgb[s.pixels[i]], 3);
  }
  return s.view.data();
}

const uint8_t* HeadlessScreenIndices() {
  EnsureInitialised();
  ScreenState& s = S();
  return s.depth == 8 ? s.pixels.data() : nullptr;
}

uint32_t HeadlessScreenPixel(int x, int y) {
  EnsureInitialised();
  ScreenState& s = S();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  uint8_t c[3];
  LoadRGB(s.pixels.data(), s.width, x, y, c);
  return static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16);
}

const PaletteObject* HeadlessScreenPalette() {
  EnsureInitialised();
  return &S().system.palette;
}

int HeadlessScreenRealiseCount() { return S().realiseCount; }
uint64_t HeadlessScreenPixelsWritten() { return S().written; }
void HeadlessResetScreenCounters() {
  S().realiseCount = 0;
  S().written = 0;
}
int HeadlessScreenOpenContexts() { return S().openContexts; }

// ---------------------------------------------------------------- platform.h: screen
DeviceContext* PlatformGetDC(WindowHandle window) {
  EnsureInitialised();
  ScreenDC* dc = nullptr;
  for (ScreenDC& d : CurrentHeadlessHost().screen->pool) {
    if (!d.inUse) {
      dc = &d;
      break;
    }
  }
  if (!dc) dc = new ScreenDC();
  dc->Open(window);
  ++S().openContexts;
  return dc;
}

void PlatformReleaseDC(WindowHandle, DeviceContext* dc) {
  if (!dc) return;
  ScreenDC* d = static_cast<ScreenDC*>(dc);
  --S().openContexts;
  ScreenDC* pool = CurrentHeadlessHost().screen->pool;
  if (d >= pool && d < pool + PoolSize) {
    d->inUse = false;
  } else {
    delete d;
  }
}

int PlatformScreenWidth() {
  EnsureInitialised();
  return S().core.width;
}
int PlatformScreenHeight() {
  EnsureInitialised();
  return S().core.height;
}
int PlatformScreenBitsPerPixel() { return S().depth; }
int PlatformScreenIsPaletteDevice() { return S().depth == 8 ? 1 : 0; }
