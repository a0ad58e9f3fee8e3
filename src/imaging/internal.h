// Shared between the imaging sources only.
#pragma once
#include <cstdint>

// The capture-under blit keeps one scratch buffer for the whole process so that the reveal
// effect does not allocate on every frame; the reset gives it back.
void ReleaseBlitScratch();
// The stretch of the software device context keeps its column table between calls.
void ReleaseStretchColumns();

class Image;
// Moves headers, colour table and pixels of from into to, releasing to's own; from is left empty.
void MoveContents(Image* to, Image* from);
// The same, and to's turned copies are released too.
void AdoptContents(Image* to, Image* from);
