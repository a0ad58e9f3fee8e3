// Process-wide values that several subsystems share, and the exit request.
#pragma once
#include <cstdint>

// 8 on palette screens, else 24: the depth of every off-screen picture.
extern int32_t WorkingDepth;
// Non-zero: every actor frame carries 16 turned copies (a project setting).
extern int32_t RotateActors;

// Traces "Exiting with code %ld\n", posts the quit message with the code, and returns;
// the caller carries on.
void RequestExit(int32_t code);
int32_t LastExitRequest();  // the code of the last request, or -1 when none was made
void ResetRuntimeGlobals();
