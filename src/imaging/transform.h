// Geometry of Images in place: Image::ScaleTo (nearest pixel, integer accumulators),
// Image::Rotate (about the centre onto a square white canvas, 16.16 tables),
// Image::MirrorLeftRight and Image::MirrorTopBottom; plus the helpers below.
#pragma once
#include <cstdint>

#include "imaging/image.h"
#include "platform/message.h"

// 2 x trunc(sqrt((width^2 + height^2) div 4)): the side of the canvas a picture turns on.
int32_t DiagonalSide(int32_t width, int32_t height);

// Turning tables, 16.16 fixed point: entry i = trunc(sin(i x 0.0174532925) x 65536) and the
// same for cosine (turning_tables.cpp; a test checks them against the formula).
extern const int32_t SinTable[360];
extern const int32_t CosTable[360];

// Pictures remade every frame, in the buffers they already have (see PixelReserve). Each gives
// exactly what the plain steps give: ScaleCopyInto is src->CopyTo(dest) then
// dest->ScaleTo(width, height); TurnCopyInto is src->CopyTo(dest), then MirrorLeftRight when
// mirror, MirrorTopBottom when flip, then Rotate(degrees). 1, or 0 with dest empty. A source
// ScaleTo would refuse is copied as it is, and *why (when given) says ScaleDepth.
int ScaleCopyInto(const Image* src, Image* dest, int32_t width, int32_t height, PixelReserve* reserve,
                  Reason* why = nullptr);
int TurnCopyInto(const Image* src, Image* dest, bool mirror, bool flip, int32_t degrees, PixelReserve* reserve);

// dest becomes a picture put together from kept parts: the name and chain fields of fieldsOf (as
// CopyTo gives them), the file header (none when null), the header block of infoBytes (the
// 40-byte header and its colour table) and pixelBytes of pixels; in dest's own buffers whenever
// they are large enough. 1, or 0 with dest empty.
int AssembleReusing(const Image* fieldsOf, const BitmapFileHeader* fileHeader, const uint8_t* info, uint64_t infoBytes,
                    const uint8_t* pixels, uint64_t pixelBytes, Image* dest, PixelReserve* reserve);
// The same without the pixels: dest's pixel buffer of pixelBytes, left for the caller to fill
// (or to stand aside for pixels kept elsewhere); null with dest empty.
uint8_t* AssembleHeadersReusing(const Image* fieldsOf, const BitmapFileHeader* fileHeader, const uint8_t* info,
                                uint64_t infoBytes, uint64_t pixelBytes, Image* dest, PixelReserve* reserve);

// Makes the turning canvas and the scaling column table ready for pictures up to side x side
// (and canvases of that side), so that remaking such pictures every frame allocates nothing.
void ReserveTransformScratch(int32_t side);

// The opaque extent of a picture as a free function, null-safe (a missing picture gives an
// all-zero box).
void OpaqueExtent(const Image* picture, OpaqueBox* box);
