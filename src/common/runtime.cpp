/*
 * Holds the shared process-wide settings and last exit code, with a reset to their starting
 * values.
 */
#include "common/runtime.h"

int32_t WorkingDepth = 24;
int32_t RotateActors = 0;

namespace {
int32_t LastExit = -1;
}

void RecordExitRequest(int32_t code) { LastExit = code; }

int32_t LastExitRequest() { return LastExit; }

void ResetRuntimeGlobals() {
  WorkingDepth = 24;
  RotateActors = 0;
  LastExit = -1;
}
