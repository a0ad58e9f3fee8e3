// The one raster picture of the system: a device-independent bitmap held in BMP layout
// (file header, 40-byte information header, colour table, bottom-up rows padded to 4 bytes).
// Backdrops, the captured desktop, actor frames, their turned copies and the pixels behind
// the GDI drawing surfaces are all Images.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

class ByteSource;
class DeviceContext;
struct Reporter;
struct Reason;

#pragma pack(push, 1)
// The 14-byte BMP file header, little-endian as files store it. Packed: bfSize and bfOffBits
// are misaligned, so read them by value (no references or pointers to them).
struct BitmapFileHeader {
  uint16_t bfType;  // 0x4D42, "BM"
  uint32_t bfSize;  // pixel bytes + 4 x colour count + 54
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;  // bfSize - pixel bytes
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14, "BMP file header is 14 bytes");

// How far the visible pixels reach along a picture's centre lines. Columns count from the
// left edge, rows from the first row in memory (the bottom line of the picture).
struct OpaqueBox {
  int32_t Left = 0;
  int32_t Bottom = 0;
  int32_t Right = 0;
  int32_t Top = 0;
};

// Largest picture any operation makes: wider or taller pictures, or pixel buffers above
// this many bytes, are refused so that bad data cannot ask for unbounded memory.
constexpr int32_t ImageMaxSide = 32768;
constexpr uint64_t ImageMaxPixelBytes = 256ull * 1024 * 1024;

// A picture's pixel buffer: every Pixels an Image owns comes from NewPixelBytes (null when
// memory runs out) and goes back through DeletePixelBytes (null is fine). Screen-sized buffers
// are laid out so that the system can back them with large pages: a frame's short rows then
// stop costing an address translation each.
uint8_t* NewPixelBytes(uint64_t count);
void DeletePixelBytes(uint8_t* pixels);

// A process-wide number for a picture's contents, never given twice.
inline uint64_t NewImageId() {
  static uint64_t last = 0;
  return ++last;
}

class Image {
 public:
  Image();
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // ------------------------------------------------------------ fields, in order
  char* Name = nullptr;                    // owned, zero-terminated, or none
  BitmapFileHeader* FileHeader = nullptr;  // owned
  BitmapInfoHeader* Info = nullptr;        // owned block: header, then the colour table
  uint8_t* Colours = nullptr;              // view into Info (40 bytes in); none without a table
  uint8_t* Pixels = nullptr;               // owned (NewPixelBytes), ByteSize() bytes
  std::unique_ptr<Image> Turns[16];        // turned copies, slot k turned by 22 x k degrees
  Image* Next = nullptr;                   // next picture of its chain, not owned
  Image* First = nullptr;                  // first frame of its actor, not owned
  int32_t FrameIndex = 0;
  int32_t FrameCount = 0;
  int32_t KeyColour[3] = {0, 0, 0};  // compared with bytes 0, 1, 2 (blue, green, red)
  int32_t KeyTolerance = 0;
  int32_t KeepWidth = 0;  // Rotate on a canvas as wide as the picture, not its diagonal
  // Names these contents: a fresh number whenever they are released or changed in place, so
  // that what was made from a picture is never taken for what its address holds later.
  uint64_t Id = NewImageId();
  // OpaqueExtent's answer for the contents named KnownBoxOf, found when they were made or kept
  // elsewhere; only whoever makes a picture's contents sets it.
  OpaqueBox KnownBox;
  uint64_t KnownBoxOf = 0;

  // ------------------------------------------------------------ basics
  // Releases name, headers, pixels and every turned copy; other fields keep their values.
  void Free();
  // 0 for an empty picture (no header). For a pointer that may be null use ImageWidth() etc.
  // Inline: the compositing asks for these for every item on every frame.
  int32_t Width() const { return Info ? Info->biWidth : 0; }
  int32_t Height() const { return Info ? Info->biHeight : 0; }
  int32_t BitsPerPixel() const { return Info ? Info->biBitCount : 0; }
  // Row stride at this picture's depth for a width (-1: its own width); 0 when empty.
  int32_t RowStride(int32_t width) const;
  int32_t ByteSize() const;  // RowStride(-1) x Height()
  // Number of colour-table entries the header describes (biClrUsed, or 1 << depth up to 8 bits).
  int32_t ColourCount() const;

  // A blank picture (every pixel byte and table entry zero). Returns 1, or 0 when the size is
  // negative, beyond ImageMaxSide / ImageMaxPixelBytes, or memory cannot be had; the
  // picture is then empty.
  int Create(int32_t depth, int32_t width, int32_t height);
  // dest must hold no contents. Turns are not copied. Returns 1, or 0 (dest empty) on failure.
  int CopyTo(Image* dest) const;
  // Appends a copy to the chain whose head is *chainHead (null: empty chain); gives the copy.
  Image* AppendCopyTo(Image** chainHead) const;
  // Copies all rows into dest (same depth) with the bottom-left pixel at column x of memory
  // row y. No clipping: the caller makes it fit.
  void PasteInto(Image* dest, int32_t x, int32_t y) const;
  // 1, 4 or 8 bits to 24 bits. Another depth: unchanged, "%ld bit bitmaps unsupported" is
  // drawn on the active window.
  void ConvertTo24();
  // 24 bits only. reserveWhite: near-white (all >= 254) becomes (253, 253, 253);
  // else pixels within KeyTolerance of KeyColour become white (transparent).
  void ApplyKey(bool reserveWhite);
  void Fill(int32_t red, int32_t green, int32_t blue);
  // Nearest colour-table entry among 0..254 (never 255); the first of equals wins.
  int32_t NearestIndex(int32_t red, int32_t green, int32_t blue) const;
  void OpaqueExtent(OpaqueBox* box) const;
  // The box is known for the present contents: OpaqueExtent gives it without a scan.
  void KnowOpaqueExtent(const OpaqueBox& box) {
    KnownBox = box;
    KnownBoxOf = Id;
  }

  // ------------------------------------------------------------ BMP reading (bmp.cpp)
  // See bmp.h for the rules. Called on an empty working picture.
  Image* ReadBmp(ByteSource* file, Image** chainHead, const char* name, const Reporter& report);
  Image* ReadNamedBmp(ByteSource* file, Image** chainHead, const Reporter& report);

  // ------------------------------------------------------------ palettes (palette.cpp)
  // 24 bits onto the Omnipalette by dithering; an 8-bit picture is left unchanged.
  // OmnipaletteMissing (the picture unchanged) when the table may not be used.
  Reason MapToOmnipalette();
  // The same, with white and the key colour going to the transparent index 255.
  Reason MapToOmnipaletteKeyed();

  // ------------------------------------------------------------ blits (blit.cpp)
  // This picture is the destination; codes in blit.h. Top-down coordinates, x1/y1 exclusive.
  // BlitCode8Bit (nothing drawn) for a code an 8-bit picture does not offer.
  Reason Blit(Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX, int32_t srcY, int32_t code);
  // Paints the picture onto a device context (width/height 0: the picture's own). srcY is
  // top-down. Only a plain copy (SRCCOPY) is offered; other raster operations copy as well.
  void DrawToDC(DeviceContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX, int32_t srcY,
                uint32_t rop);

  // ------------------------------------------------------------ transforms (transform.cpp)
  // ScaleDepth (the picture unchanged) at a depth other than 8 or 24 bits.
  Reason ScaleTo(int32_t width, int32_t height);
  void Rotate(int32_t degrees);
  void MirrorLeftRight();
  void MirrorTopBottom();
};

// The buffers of a picture that is remade every frame (a draw item's shown picture), so that
// remaking it reuses them: how many bytes the pixel buffer and the header block at Pixels and
// Info hold (and the name's), valid while the picture still has exactly those buffers. Only the functions taking
// a reserve may change such a picture's buffers.
struct PixelReserve {
  const uint8_t* Pixels = nullptr;
  uint64_t PixelBytes = 0;
  const void* Info = nullptr;
  uint64_t InfoBytes = 0;
  const char* Name = nullptr;
  size_t NameBytes = 0;
  uint64_t Least = 0;  // pixel bytes to make room for when a buffer is made (the largest frame)
};

// dest becomes what dest->Free() and src->CopyTo(dest) give (dest empty when src has no
// pixels or memory runs out), in dest's own buffers whenever they are large enough.
int CopyReusing(const Image* src, Image* dest, PixelReserve* reserve);

// Null-safe accessors: 0 for a missing or empty picture.
inline int32_t ImageWidth(const Image* p) { return p ? p->Width() : 0; }
inline int32_t ImageHeight(const Image* p) { return p ? p->Height() : 0; }
inline int32_t ImageBitsPerPixel(const Image* p) { return p ? p->BitsPerPixel() : 0; }

// Row stride of a width at a depth: whole 32-bit words (depth <= 8), ((3w + 3) div 4) x 4 at
// 24 bits; 0 for a negative width or an unknown depth. 64-bit so that no size overflows.
int64_t StrideFor(int32_t depth, int64_t width);

// Frees a chain of pictures linked through Next (each freed and deleted); *head becomes null.
void FreeImageChain(Image** head);

// Test hooks, process-wide so that a test reaches them through any picture's operation.
struct ImagingHooks {
  bool OmnipaletteUnavailable = false;  // LoadOmnipalette() fails as if the table were missing
  // Keyed blits use the portable rows where vector rows exist, so that both can be compared with
  // a reference on one machine.
  bool PortableKeyedRows = false;
};
extern ImagingHooks ImagingTestHooks;

// Resets the imaging subsystem's process-wide state (the scratch buffers, the test hooks).
// Tests call it.
void ResetImagingGlobals();
