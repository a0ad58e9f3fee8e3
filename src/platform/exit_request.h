// The exit request: how code anywhere in the run asks for its end with an exit code (the
// numbers are in common/exit_codes.h).
#pragma once
#include <cstdint>

// Traces "Exiting with code %ld\n", notes the code (LastExitRequest in common/runtime.h),
// posts the quit message with the code, and returns; the caller carries on.
void RequestExit(int32_t code);
