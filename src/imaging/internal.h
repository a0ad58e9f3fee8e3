// Shared between the imaging sources only.
#pragma once
#include <cstdint>

#include "common/scratch.h"

// The scratch the imaging keeps for the whole process, so that what runs every frame (the
// reveal effect's capture-under blit, scaling and turning the shown pictures) allocates
// nothing. Process-wide by design: one run per process draws through it, one call at a time.
struct ImagingScratch {
  Scratch<uint8_t> CaptureUnder;  // the capture-under blit's copy of its source
  Scratch<int32_t> ScaleColumns;  // a scale's source column of every destination column
  Scratch<uint8_t> TurnCanvas;    // the canvas a picture is turned from, four spare bytes
  void Release() {
    CaptureUnder.Release();
    ScaleColumns.Release();
    TurnCanvas.Release();
  }
};
extern ImagingScratch ProcessScratch;

// The stretch of the software device context keeps its column table between calls.
void ReleaseStretchColumns();

class Image;
// Moves headers, colour table and pixels of from into to, releasing to's own; from is left empty.
void MoveContents(Image* to, Image* from);
// The same, and to's turned copies are released too.
void AdoptContents(Image* to, Image* from);

struct PixelReserve;
// dest->Free(), and the reserve forgets its buffers.
void EmptyReserved(Image* dest, PixelReserve* reserve);
// The name and chain fields of src, as CopyTo gives them (turned copies released), into dest's
// own name buffer when it fits. 0 when memory runs out (dest is then empty).
int CopyFieldsReusing(const Image& src, Image* dest, PixelReserve* reserve);
// Everything of src but its pixels, as CopyTo gives it (turned copies released), into dest's
// own header block when it fits. 0 when memory runs out (dest is then empty).
int CopyHeadersReusing(const Image& src, Image* dest, PixelReserve* reserve);
// dest->Info of at least bytes (contents undefined when made anew; Colours not updated), or
// null when memory runs out (dest is then empty).
uint8_t* ReserveInfo(Image* dest, uint64_t bytes, PixelReserve* reserve);
// Gives dest a copy of fileHeader (none when null), reusing the one it has; on failure empties
// what dest reserved and returns 0.
int CopyFileHeaderReusing(const BitmapFileHeader* fileHeader, Image* dest, PixelReserve* reserve);
// dest->Pixels of at least bytes (contents undefined when made anew), or null when memory runs
// out (dest is then empty).
uint8_t* ReservePixels(Image* dest, uint64_t bytes, PixelReserve* reserve);
