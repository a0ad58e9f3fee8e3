// Reading Windows BMP pictures (uncompressed, 1, 4, 8 or 24 bits) from the current position
// of a project or actor file.
//
// Image::ReadBmp(file, chainHead, name, report), called on an empty working picture, checks the BMP
// field by field and on success loads it into the working picture (at its stored depth,
// colour table included), appends a 24-bit copy to the chain *chainHead and gives that copy;
// the file is then left at start + bfOffBits + pixel bytes, where the caller's next record
// begins. On a refusal it tells the reporter exactly one reason (the name as its detail) and
// gives null; a picture loaded with missing pixel bytes is told as a notice. The caller frees
// the working picture afterwards, whatever the outcome.
//
// Reasons (platform/message.h) and whether they CLOSE THE FILE (ByteSource::Close):
//   BmpTooShort       "Invalid BMP File (too short)"        error   closed
//   BmpWrongHeader    "Invalid BMP File (wrong header)"     error   left open
//   BmpOs2            the OS/2 notice                       notice  closed
//   BmpNotWindows     "... (neither OS/2 nor Windows)"      error   closed
//   BmpCompressed     the compressed-bitmap notice          notice  left open
//   BmpWrongBitcount  "Invalid BMP File (wrong bitcount)"   error   closed (also biClrUsed
//                                                                   above 1 << biBitCount)
//   BmpTooLarge       "Invalid BMP File (too large)"        error   closed (width or height
//                                                                   above 32768, pixels above
//                                                                   256 MiB, negative width)
//   BmpIncomplete     "BMP file may be incomplete ..."      notice  open; the picture is
//                                                                   loaded, missing bytes zero
// Only a few pixel bytes may be missing (BmpMissingBytesTolerated): a picture whose pixel rows
// are mostly absent is damaged, refused as "too short" (closed) before its pixels are made, so
// that a few header bytes can never stand for a picture of any size.
// A colour table that does not fit in what remains of the file counts as "too short".
// A negative biHeight is a top-down picture: it is stored bottom-up with a positive height.
//
// Image::ReadNamedBmp(file, chainHead, report) reads a u32 length L and L name bytes (the name with
// its terminating zero, at most 256 bytes), then the BMP. L above 256, or a file that ends
// inside the length or name, is refused as "Invalid BMP File (too short)" (file closed).
#pragma once
#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "platform/message.h"

constexpr int BmpNameCapacity = 256;
// The most pixel bytes a picture may lack and still load (made up with zeros): one row, or
// 1 KiB for narrow pictures. Writers that drop the last row's padding or a few bytes stay
// readable.
constexpr uint64_t BmpMissingBytesFloor = 1024;
inline uint64_t BmpMissingBytesTolerated(uint64_t rowStride) {
  return rowStride > BmpMissingBytesFloor ? rowStride : BmpMissingBytesFloor;
}

// Convenience for callers holding a whole BMP in memory (the built-in picture, tests):
// reads it into *out (emptied first) at its stored depth without touching any chain.
// Returns 1 on success; reasons go to the reporter as ReadBmp gives them.
int ReadBmpFromMemory(const void* data, size_t size, const char* name, Image* out, const Reporter& report);
