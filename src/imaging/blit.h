// Software blits between Images (Image::Blit) and painting an Image on a device context
// (Image::DrawToDC). Blit coordinates are top-down: row 0 is the top line on screen.
#pragma once
#include <cstdint>

#include "imaging/image.h"
#include "platform/message.h"

constexpr int32_t BlitCopy = -1;          // both depths
constexpr int32_t BlitTransparent = -2;   // white (or index 255) in the source is skipped
constexpr int32_t BlitSmoothKeyed = -3;   // 24 bits: pairwise average, near-white skipped
constexpr int32_t BlitSmooth = -4;        // 24 bits: pairwise average
constexpr int32_t BlitCaptureUnder = -5;  // the source becomes what lies under its visible pixels
// Any other code at 24 bits stamps the colour 0x00BBGGRR through the source as a mask; at
// 8 bits it is refused (ReasonCode::BlitCode8Bit, no detail), drawing nothing.

constexpr uint32_t RopSourceCopy = 0x00CC0020;  // SRCCOPY

// Where a keyed picture is opaque, row by row: the runs of pixels that are not the key (white,
// or index 255) inside one window of the picture, so that a keyed blit copies whole runs and
// never looks at the transparent pixels. Made from the pixels as they are; it describes them
// only until they change, so whoever changes them clears or rebuilds it.
class KeyRuns {
 public:
  KeyRuns() = default;
  ~KeyRuns();
  KeyRuns(const KeyRuns&) = delete;
  KeyRuns& operator=(const KeyRuns&) = delete;

  // Room for the runs of a width x height window (all it could have while that is small), so
  // that building allocates nothing.
  void Reserve(int32_t width, int32_t height);
  // The runs of the window (left, top, width, height), top-down, of an 8- or 24-bit picture.
  // 1, or 0 (and cleared) when the window is not inside the picture or memory runs out.
  int Build(const Image& picture, int32_t left, int32_t top, int32_t width, int32_t height);
  void Clear() { Valid = false; }
  // The runs as plain bytes (the window's size, then the runs from its corner), so that they can
  // be kept apart from the table: SavedSize() bytes, 0 when there are none.
  size_t SavedSize() const;
  void Save(uint8_t* to) const;
  // Runs saved from a window holding the same pixels, now describing the window of that size at
  // (left, top) of picture. 1, or 0 (and cleared) when they do not fit it or memory runs out.
  int Load(const Image& picture, int32_t left, int32_t top, const uint8_t* from, size_t size);
  // dest->Blit(source, x0, y0, x1, y1, srcX, srcY, BlitTransparent), copying the runs: the same
  // clipping and the same pixels when the runs describe source and cover the rectangle it reads
  // (otherwise the plain keyed blit runs).
  void Blit(Image* dest, const Image* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcX,
            int32_t srcY) const;

 private:
  const Image* Picture = nullptr;
  bool Valid = false;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t* RowStart = nullptr;  // Height + 1 entries into Spans
  size_t RowCapacity = 0;
  uint16_t* Spans = nullptr;  // pairs: first column, one past the last (picture columns)
  size_t SpanCapacity = 0;    // pairs
  bool GrowSpans(size_t spans);
  // The runs just written describe this window of picture: 1.
  int Describe(const Image& picture, int32_t left, int32_t top, int32_t width, int32_t height);
};
