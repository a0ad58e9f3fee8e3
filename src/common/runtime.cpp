#include "common/runtime.h"

#include "common/trace.h"
#include "platform/platform.h"

int32_t WorkingDepth = 24;
int32_t RotateActors = 0;

namespace {
int32_t LastExit = -1;
}

void RequestExit(int32_t code) {
  Trace("Exiting with code %ld\n", static_cast<long>(code));
  LastExit = code;
  PlatformPostQuit(code);
}

int32_t LastExitRequest() { return LastExit; }

void ResetRuntimeGlobals() {
  WorkingDepth = 24;
  RotateActors = 0;
  LastExit = -1;
}
