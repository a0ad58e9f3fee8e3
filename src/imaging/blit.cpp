// Software blits between Images and painting an Image on a device context.
#include "imaging/blit.h"

#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VEV_BLIT_SSE2 1
#else
#define VEV_BLIT_SSE2 0
#endif

#include "imaging/internal.h"
#include "imaging/span_copy.h"

namespace {

// The clipping every blit shares, in two steps because a refused code is reported between
// them: the rectangle (x0, y0)-(x1, y1) cut to the destination gives cols x rows (0 when
// nothing is left) ...
inline int ClipToDestination(const Image& dest, int32_t* x0, int32_t* y0, int32_t x1, int32_t y1, int32_t* cols,
                             int32_t* rows) {
  if (*x0 < 0) *x0 = 0;
  if (*y0 < 0) *y0 = 0;
  if (x1 > dest.Width() - 1) x1 = dest.Width() - 1;
  if (y1 > dest.Height() - 1) y1 = dest.Height() - 1;
  *cols = x1 - *x0;
  *rows = y1 - *y0;
  return *cols > 0 && *rows > 0;
}

// ... then cut to what lies inside the source from (srcX, srcY): a rectangle reaching outside
// the source is never read past its buffer.
inline int ClipToSource(const Image& source, int32_t srcX, int32_t srcY, int32_t* cols, int32_t* rows) {
  const int32_t SW = source.Width(), SH = source.Height();
  if (srcX < 0 || srcY < 0 || srcX >= SW || srcY >= SH) return 0;
  if (*cols > SW - srcX) *cols = SW - srcX;
  if (*rows > SH - srcY) *rows = SH - srcY;
  return 1;
}

inline bool White24(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
inline bool NearWhite24(const uint8_t* p) { return p[0] >= 248 && p[1] >= 248 && p[2] >= 248; }

// ---------------------------------------------------------------- keyed rows
// A keyed row copies every source pixel that is not the key (white, or index 255) and leaves
// the destination alone under the key. Sprites are mostly long opaque or transparent runs, so
// the fast rows test whole groups of pixels at once and copy or skip the group as one piece.
using KeyedRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t cols);

void KeyedRow8Portable(uint8_t* d, const uint8_t* s, int32_t cols) {
  int32_t x = 0;
  for (; x + 8 <= cols; x += 8) {
    uint64_t w;
    std::memcpy(&w, s + x, 8);
    if (w == ~uint64_t{0}) continue;
    // No byte of ~w is zero: no key in the group.
    const uint64_t n = ~w;
    if (((n - 0x0101010101010101ull) & ~n & 0x8080808080808080ull) == 0) {
      std::memcpy(d + x, &w, 8);
      continue;
    }
    for (int32_t k = 0; k < 8; ++k)
      if (s[x + k] != 255) d[x + k] = s[x + k];
  }
  for (; x < cols; ++x)
    if (s[x] != 255) d[x] = s[x];
}

void KeyedRow24Portable(uint8_t* d, const uint8_t* s, int32_t cols) {
  int32_t x = 0;
  // Four pixels are twelve bytes: three words, all ones exactly when all four are white.
  for (; x + 4 <= cols; x += 4) {
    const uint8_t* p = s + 3 * x;
    uint32_t a, b, c;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    std::memcpy(&c, p + 8, 4);
    if ((a & b & c) == 0xFFFFFFFFu) continue;
    uint8_t* q = d + 3 * x;
    for (int32_t k = 0; k < 4; ++k, p += 3, q += 3)
      if (!White24(p)) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
  }
  for (; x < cols; ++x) {
    const uint8_t* p = s + 3 * x;
    if (!White24(p)) std::memcpy(d + 3 * x, p, 3);
  }
}

#if VEV_BLIT_SSE2
// 16 mask bits to 16 bytes of 0x00 / 0xFF, bit i to byte i.
inline __m128i ExpandBits16(uint32_t bits) {
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi16(v, v);
  v = _mm_unpacklo_epi32(v, v);
  const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
}

// Keeps d where mask is set, takes s elsewhere.
inline void Blend(uint8_t* d, __m128i s, __m128i mask) {
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_andnot_si128(mask, s), _mm_and_si128(mask, old)));
}

// Sixteen pixels. Idempotent (a pixel done twice comes out the same), so a row's last group
// may overlap the one before it.
inline void KeyedGroup24(uint8_t* d, const uint8_t* s) {
  // Bit 3i: byte 3i starts pixel i.
  constexpr uint64_t PixelStarts = 0x249249249249ull;
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  const uint64_t m = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, ones)))) |
                     static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, ones)))) << 16 |
                     static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, ones)))) << 32;
  const uint64_t white = m & (m >> 1) & (m >> 2) & PixelStarts;
  if (white == PixelStarts) return;
  if (white == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
    return;
  }
  const uint64_t keep = white | (white << 1) | (white << 2);
  Blend(d, a, ExpandBits16(static_cast<uint32_t>(keep & 0xFFFF)));
  Blend(d + 16, b, ExpandBits16(static_cast<uint32_t>((keep >> 16) & 0xFFFF)));
  Blend(d + 32, c, ExpandBits16(static_cast<uint32_t>((keep >> 32) & 0xFFFF)));
}

void KeyedRow24Sse2(uint8_t* d, const uint8_t* s, int32_t cols) {
  if (cols < 16) {
    KeyedRow24Portable(d, s, cols);
    return;
  }
  int32_t x = 0;
  for (; x + 16 <= cols; x += 16) KeyedGroup24(d + 3 * x, s + 3 * x);
  if (x < cols) KeyedGroup24(d + 3 * (cols - 16), s + 3 * (cols - 16));
}

inline void KeyedGroup8(uint8_t* d, const uint8_t* s) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i key = _mm_cmpeq_epi8(v, _mm_set1_epi8(-1));
  const int m = _mm_movemask_epi8(key);
  if (m == 0xFFFF) return;
  if (m == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    return;
  }
  Blend(d, v, key);
}

void KeyedRow8Sse2(uint8_t* d, const uint8_t* s, int32_t cols) {
  if (cols < 16) {
    KeyedRow8Portable(d, s, cols);
    return;
  }
  int32_t x = 0;
  for (; x + 16 <= cols; x += 16) KeyedGroup8(d + x, s + x);
  if (x < cols) KeyedGroup8(d + cols - 16, s + cols - 16);
}
#endif

// One pixel at a time, in order: for a picture keyed onto an overlapping part of itself.
void KeyedRow8Single(uint8_t* d, const uint8_t* s, int32_t cols) {
  for (int32_t x = 0; x < cols; ++x)
    if (s[x] != 255) d[x] = s[x];
}

void KeyedRow24Single(uint8_t* d, const uint8_t* s, int32_t cols) {
  for (int32_t x = 0; x < cols; ++x, s += 3, d += 3) {
    if (!White24(s)) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

KeyedRowFn KeyedRowFor(int32_t bytesPerPixel, bool overlapping) {
  if (overlapping) return bytesPerPixel == 1 ? KeyedRow8Single : KeyedRow24Single;
#if VEV_BLIT_SSE2
  if (!ImagingTestHooks.PortableKeyedRows) return bytesPerPixel == 1 ? KeyedRow8Sse2 : KeyedRow24Sse2;
#endif
  return bytesPerPixel == 1 ? KeyedRow8Portable : KeyedRow24Portable;
}

}  // namespace

namespace {

// Where a blit's rows begin and how they step: rows go up the screen, down memory.
struct BlitRows {
  uint8_t* Dst;
  uint8_t* Src;
  int32_t DstStride, SrcStride;
  int32_t Cols, Rows;
  void Next() {
    Dst -= DstStride;
    Src -= SrcStride;
  }
};

// The source becomes what lies under its visible pixels; pixels that came out unchanged become
// the key.
void CaptureUnder(Image* source, BlitRows r, int32_t B) {
  const size_t total = static_cast<size_t>(source->ByteSize());
  uint8_t* before = ProcessScratch.CaptureUnder.Reserve(total);
  if (!before) return;
  std::memcpy(before, source->Pixels, total);
  for (int32_t y = 0; y < r.Rows; ++y, r.Next()) {
    if (B == 1) {
      for (int32_t x = 0; x < r.Cols; ++x)
        if (r.Src[x] != 255) r.Src[x] = r.Dst[x];
    } else {
      for (int32_t x = 0; x < r.Cols; ++x) {
        uint8_t* s = r.Src + 3 * x;
        if (!White24(s)) std::memcpy(s, r.Dst + 3 * x, 3);
      }
    }
  }
  const int32_t SW = source->Width(), SH = source->Height(), srcStride = r.SrcStride;
  for (int32_t y = 0; y < SH; ++y) {
    uint8_t* p = source->Pixels + static_cast<size_t>(y) * srcStride;
    const uint8_t* q = before + static_cast<size_t>(y) * srcStride;
    if (B == 1) {
      for (int32_t x = 0; x < SW; ++x)
        if (p[x] == q[x]) p[x] = 255;
    } else {
      for (int32_t x = 0; x < SW; ++x, p += 3, q += 3)
        if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) p[0] = p[1] = p[2] = 255;
    }
  }
}

// 24 bits: each pixel the average of itself and its right neighbour; keyed, a pair with a
// near-white pixel is skipped.
void SmoothRows(BlitRows r, bool keyed) {
  for (int32_t y = 0; y < r.Rows; ++y, r.Next()) {
    for (int32_t x = 0; x + 1 < r.Cols; ++x) {
      const uint8_t* a = r.Src + 3 * x;
      const uint8_t* b = a + 3;
      if (keyed && (NearWhite24(a) || NearWhite24(b))) continue;
      uint8_t* d = r.Dst + 3 * x;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((a[k] + b[k]) / 2);
    }
  }
}

// 24 bits: the colour 0x00BBGGRR wherever the source is not the key (blue byte 255 reads as key).
void StampRows(BlitRows r, int32_t code) {
  const uint8_t blue = static_cast<uint8_t>((code >> 16) & 255);
  const uint8_t green = static_cast<uint8_t>((code >> 8) & 255);
  const uint8_t red = static_cast<uint8_t>(code & 255);
  for (int32_t y = 0; y < r.Rows; ++y, r.Next()) {
    for (int32_t x = 0; x < r.Cols; ++x) {
      if (r.Src[3 * x] == 255) continue;
      uint8_t* d = r.Dst + 3 * x;
      d[0] = blue;
      d[1] = green;
      d[2] = red;
    }
  }
}

}  // namespace

Reason Image::Blit(Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX, int32_t srcY,
                   int32_t code) {
  if (!source || !Pixels || !source->Pixels) return Reason();
  const int32_t depth = BitsPerPixel();
  if (depth != source->BitsPerPixel() || (depth != 8 && depth != 24)) return Reason();
  int32_t cols = 0, rows = 0;
  // An empty rectangle is not drawn at all, so its code is never looked at either.
  if (!ClipToDestination(*this, &x0, &y0, x1, y1, &cols, &rows)) return Reason();
  if (depth == 8 && code != BlitCopy && code != BlitTransparent && code != BlitCaptureUnder)
    return Reason{ReasonCode::BlitCode8Bit, nullptr};
  // The source rectangle is the caller's duty.
  if (!ClipToSource(*source, srcX, srcY, &cols, &rows)) return Reason();

  const int32_t B = depth / 8;
  BlitRows r;
  r.DstStride = RowStride(-1);
  r.SrcStride = source->RowStride(-1);
  r.Dst = Pixels + static_cast<size_t>(Height() - 1 - y0) * r.DstStride + static_cast<size_t>(x0) * B;
  r.Src =
      source->Pixels + static_cast<size_t>(source->Height() - 1 - srcY) * r.SrcStride + static_cast<size_t>(srcX) * B;
  r.Cols = cols;
  r.Rows = rows;

  // The routine is chosen once per call; the rows only run it.
  switch (code) {
    case BlitCaptureUnder: CaptureUnder(source, r, B); break;
    case BlitCopy:
      for (int32_t y = 0; y < rows; ++y, r.Next())
        std::memmove(r.Dst, r.Src, static_cast<size_t>(cols) * B);  // a picture may be blitted onto itself
      break;
    case BlitTransparent: {
      const KeyedRowFn row = KeyedRowFor(B, source == this);
      for (int32_t y = 0; y < rows; ++y, r.Next()) row(r.Dst, r.Src, cols);
      break;
    }
    case BlitSmoothKeyed:
    case BlitSmooth: SmoothRows(r, code == BlitSmoothKeyed); break;
    default: StampRows(r, code); break;
  }
  return Reason();
}

KeyRuns::~KeyRuns() {
  delete[] RowStart;
  delete[] Spans;
}

namespace {
// Runs reserved for a window up front: every run it could have when that stays small, else a
// few per row, the table growing if a picture ever has more.
constexpr size_t KeyRunsFullReserveBytes = 1 << 20;
constexpr size_t KeyRunsPerRow = 8;
}  // namespace

bool KeyRuns::GrowSpans(size_t spans) {
  if (spans <= SpanCapacity) return true;
  uint16_t* grown = new (std::nothrow) uint16_t[2 * spans];
  if (!grown) return false;
  if (Spans) std::memcpy(grown, Spans, 4 * SpanCapacity);
  delete[] Spans;
  Spans = grown;
  SpanCapacity = spans;
  return true;
}

void KeyRuns::Reserve(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > ImageMaxSide || height > ImageMaxSide) return;
  // At most one run per two columns.
  const size_t rows = static_cast<size_t>(height) + 1, most = static_cast<size_t>(height) * (width / 2 + 1);
  if (rows > RowCapacity) {
    delete[] RowStart;
    RowStart = new (std::nothrow) uint32_t[rows];
    RowCapacity = RowStart ? rows : 0;
  }
  const size_t some = static_cast<size_t>(height) * KeyRunsPerRow;
  GrowSpans(4 * most <= KeyRunsFullReserveBytes || most < some ? most : some);
  Valid = false;
}

namespace {

// Opaque pixels of count <= 16 pixels as bits, pixel i at bit step x i (step: 1 at 8 bits,
// 3 at 24 bits, so that a 16-pixel group is one vector compare either way).
inline uint64_t OpaqueBits(const uint8_t* p, int32_t count, int32_t B) {
#if VEV_BLIT_SSE2
  if (count == 16) {
    const __m128i ones = _mm_set1_epi8(-1);
    if (B == 1) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return ~static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)))) & 0xFFFF;
    }
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const uint64_t m = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, ones)))) |
                       static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, ones)))) << 16 |
                       static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, ones)))) << 32;
    return ~(m & (m >> 1) & (m >> 2)) & 0x249249249249ull;
  }
#endif
  uint64_t bits = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* q = p + i * B;
    const bool key = B == 1 ? q[0] == 255 : White24(q);
    if (!key) bits |= uint64_t{1} << (i * (B == 1 ? 1 : 3));
  }
  return bits;
}

inline int32_t LowestBit(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(v);
#else
  int32_t n = 0;
  while (!(v & 1)) {
    v >>= 1;
    ++n;
  }
  return n;
#endif
}

}  // namespace

int KeyRuns::Build(const Image& picture, int32_t left, int32_t top, int32_t width, int32_t height) {
  Valid = false;
  const int32_t depth = picture.BitsPerPixel();
  if (!picture.Pixels || (depth != 8 && depth != 24)) return 0;
  const int32_t W = picture.Width(), H = picture.Height();
  if (left < 0 || top < 0 || width < 0 || height < 0 || left > W - width || top > H - height) return 0;
  if (static_cast<size_t>(height) + 1 > RowCapacity) Reserve(width, height);
  if (static_cast<size_t>(height) + 1 > RowCapacity) return 0;
  const int32_t B = depth / 8, stride = picture.RowStride(-1), step = B == 1 ? 1 : 3;
  uint32_t n = 0;
  for (int32_t r = 0; r < height; ++r) {
    RowStart[r] = n;
    const uint8_t* row =
        picture.Pixels + static_cast<size_t>(H - 1 - (top + r)) * stride + static_cast<size_t>(left) * B;
    // Walks run boundaries only: the lowest opaque bit at or above pos opens a run, the lowest
    // transparent bit at or above it closes it.
    bool inRun = false;
    int32_t first = 0;
    for (int32_t g = 0; g < width; g += 16) {
      const int32_t count = width - g < 16 ? width - g : 16;
      const uint64_t all = count == 16 ? (step == 1 ? 0xFFFFull : 0x249249249249ull)
                                       : (step == 1 ? (uint64_t{1} << count) - 1
                                                    : 0x249249249249ull & ((uint64_t{1} << (3 * count)) - 1));
      // A short last group is read as the last sixteen pixels of the row, shifted down: one
      // group test instead of one a pixel.
      const uint64_t opaque =
          count < 16 && width >= 16
              ? OpaqueBits(row + static_cast<size_t>(width - 16) * B, 16, B) >> (step * (16 - count))
              : OpaqueBits(row + static_cast<size_t>(g) * B, count, B);
      const uint64_t clear = all & ~opaque;
      uint64_t below = 0;  // bits already walked past
      for (;;) {
        const uint64_t next = (inRun ? clear : opaque) & ~below;
        if (!next) break;
        const int32_t bit = LowestBit(next);
        const int32_t x = left + g + bit / step;
        if (inRun) {
          if (n == SpanCapacity && !GrowSpans(2 * SpanCapacity + 16)) return 0;
          Spans[2 * n] = static_cast<uint16_t>(first);
          Spans[2 * n + 1] = static_cast<uint16_t>(x);
          ++n;
        } else {
          first = x;
        }
        inRun = !inRun;
        below = (bit >= 63 ? ~uint64_t{0} : (uint64_t{2} << bit) - 1);
      }
    }
    if (inRun) {
      if (n == SpanCapacity && !GrowSpans(2 * SpanCapacity + 16)) return 0;
      Spans[2 * n] = static_cast<uint16_t>(first);
      Spans[2 * n + 1] = static_cast<uint16_t>(left + width);
      ++n;
    }
  }
  RowStart[height] = n;
  return Describe(picture, left, top, width, height);
}

int KeyRuns::Describe(const Image& picture, int32_t left, int32_t top, int32_t width, int32_t height) {
  Picture = &picture;
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  Valid = true;
  return 1;
}

size_t KeyRuns::SavedSize() const {
  if (!Valid) return 0;
  return 8 + 4 * (static_cast<size_t>(Height) + 1) + 4 * static_cast<size_t>(RowStart[Height]);
}

void KeyRuns::Save(uint8_t* to) const {
  if (!Valid) return;
  const int32_t size[2] = {Width, Height};
  std::memcpy(to, size, 8);
  std::memcpy(to + 8, RowStart, 4 * (static_cast<size_t>(Height) + 1));
  uint16_t* spans = reinterpret_cast<uint16_t*>(to + 8 + 4 * (static_cast<size_t>(Height) + 1));
  for (uint32_t i = 0, n = 2 * RowStart[Height]; i < n; ++i) spans[i] = static_cast<uint16_t>(Spans[i] - Left);
}

int KeyRuns::Load(const Image& picture, int32_t left, int32_t top, const uint8_t* from, size_t size) {
  Valid = false;
  const int32_t depth = picture.BitsPerPixel();
  if (!from || size < 8 || !picture.Pixels || (depth != 8 && depth != 24)) return 0;
  int32_t window[2];
  std::memcpy(window, from, 8);
  const int32_t width = window[0], height = window[1];
  if (width < 0 || height < 0 || left < 0 || top < 0 || left > picture.Width() - width ||
      top > picture.Height() - height || size < 8 + 4 * (static_cast<size_t>(height) + 1))
    return 0;
  if (static_cast<size_t>(height) + 1 > RowCapacity) Reserve(width, height);
  if (static_cast<size_t>(height) + 1 > RowCapacity) return 0;
  std::memcpy(RowStart, from + 8, 4 * (static_cast<size_t>(height) + 1));
  const uint32_t n = RowStart[height];
  if (size != 8 + 4 * (static_cast<size_t>(height) + 1) + 4 * static_cast<size_t>(n) || !GrowSpans(n)) return 0;
  const uint16_t* spans = reinterpret_cast<const uint16_t*>(from + 8 + 4 * (static_cast<size_t>(height) + 1));
  if (left == 0) {
    std::memcpy(Spans, spans, 4 * static_cast<size_t>(n));
  } else {
    for (uint32_t i = 0; i < 2 * n; ++i) Spans[i] = static_cast<uint16_t>(spans[i] + left);
  }
  return Describe(picture, left, top, width, height);
}

void KeyRuns::Blit(Image* dest, const Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX,
                   int32_t srcY) const {
  if (!dest || !source) return;
  Image* src = const_cast<Image*>(source);
  if (!Valid || source != Picture || source == dest || !dest->Pixels || !source->Pixels) {
    dest->Blit(src, x0, y0, x1, y1, srcX, srcY, BlitTransparent);
    return;
  }
  // The clipping of Image::Blit.
  const int32_t depth = dest->BitsPerPixel();
  if (depth != source->BitsPerPixel() || (depth != 8 && depth != 24)) return;
  int32_t cols = 0, rows = 0;
  if (!ClipToDestination(*dest, &x0, &y0, x1, y1, &cols, &rows) || !ClipToSource(*source, srcX, srcY, &cols, &rows))
    return;
  const int32_t H = dest->Height(), SH = source->Height();
  if (srcX < Left || srcY < Top || srcX + cols > Left + Width || srcY + rows > Top + Height) {
    dest->Blit(src, x0, y0, x1, y1, srcX, srcY, BlitTransparent);
    return;
  }
  const int32_t B = depth / 8;
  const int32_t dstStride = dest->RowStride(-1), srcStride = source->RowStride(-1);
  const int32_t from = srcX, to = srcX + cols;
  // Kept pictures are often read straight from memory far from the cache, and the rows they
  // land on may have left it since their restore: both pictures' rows a few ahead are asked
  // for while this one is copied. Rows of 8-bit pictures are short enough for the
  // processor's own prefetch, and asking costs more than it brings.
  constexpr int32_t Ahead = 3;
  const bool prefetch = B == 3;
  const size_t rowBytes = static_cast<size_t>(cols) * B;
  // Everything the rows need, read once: the stores below are bytes, which may alias any of it.
  const ptrdiff_t dstStep = dstStride, srcStep = srcStride;
  uint8_t* d = dest->Pixels + static_cast<size_t>(H - 1 - y0) * dstStride;
  const uint8_t* s = source->Pixels + static_cast<size_t>(SH - 1 - srcY) * srcStride;
  const ptrdiff_t shift = static_cast<ptrdiff_t>(x0 - from) * B;  // run column to destination byte
  const uint32_t* const rowStart = RowStart + (srcY - Top);
  const uint16_t* const spans = Spans;
  const bool whole = from <= Left && to >= Left + Width;  // no run needs cutting
  for (int32_t r = 0; r < rows; ++r, d -= dstStep, s -= srcStep) {
    if (prefetch && r + Ahead < rows) {
      const uint8_t* next = s - Ahead * srcStep + static_cast<size_t>(from) * B;
      for (size_t at = 0; at < rowBytes; at += 64) __builtin_prefetch(next + at);
      __builtin_prefetch(next + rowBytes - 1);
      uint8_t* nextOut = d - Ahead * dstStep + static_cast<size_t>(x0) * B;
      for (size_t at = 0; at < rowBytes; at += 64) __builtin_prefetch(nextOut + at, 1);
    }
    const uint32_t e = rowStart[r + 1];
    if (whole) {
      for (uint32_t i = rowStart[r]; i < e; ++i) {
        const ptrdiff_t a = static_cast<ptrdiff_t>(spans[2 * i]) * B,
                        n = static_cast<ptrdiff_t>(spans[2 * i + 1]) * B - a;
        CopySpan(d + (shift + a), s + a, static_cast<size_t>(n));
      }
      continue;
    }
    for (uint32_t i = rowStart[r]; i < e; ++i) {
      int32_t a = spans[2 * i], b = spans[2 * i + 1];
      if (b <= from) continue;
      if (a >= to) break;
      if (a < from) a = from;
      if (b > to) b = to;
      CopySpan(d + (shift + static_cast<ptrdiff_t>(a) * B), s + static_cast<size_t>(a) * B,
               static_cast<size_t>(b - a) * B);
    }
  }
}

void Image::DrawToDC(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                     uint32_t rop) {
  (void)rop;  // every caller asks for SRCCOPY
  if (!dc || !Info || !Pixels) return;
  if (width == 0) width = Width();
  if (height == 0) height = Height();
  if (width <= 0 || height <= 0) return;
  // The DIB counts rows from its bottom; srcY counts from the top.
  dc->StretchDIBits(x, y, width, height, srcX, Height() - srcY - height, width, height, Pixels, Info);
}
