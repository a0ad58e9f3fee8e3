#include "common/runtime.h"

namespace {
// Process-wide: an exit request ends the process, whichever run made it.
int32_t LastExit = -1;
}  // namespace

void RecordExitRequest(int32_t code) { LastExit = code; }

int32_t LastExitRequest() { return LastExit; }

void ForgetExitRequest() { LastExit = -1; }
