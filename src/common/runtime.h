// Bounds every run shares, and the record of the last exit request.
#pragma once
#include <cstdint>

// What one run's pictures may take in memory together: the actors' frames, their turned copies
// and the display's item pictures and surfaces. Small files can declare large pictures and
// settings can ask for large sprites; past this the load fails or a sprite is not drawn.
constexpr uint64_t RunMemoryBudget = 384ull << 20;

// Paths on this machine (the movie, the module, temporary and unpacked files, a folder joined
// with a name) hold at most PathCapacity - 1 bytes. Longer ones are refused, never cut: a cut
// path could name another file. Names stored inside movie files keep their own 255-byte bound.
constexpr int PathCapacity = 4096;

// RequestExit (platform/exit_request.h) notes each code here. The record is process-wide, as
// the exit it asks for is.
void RecordExitRequest(int32_t code);
int32_t LastExitRequest();  // the code of the last request, or -1 when none was made
void ForgetExitRequest();   // back to -1 (tests, a new run in the same process)
