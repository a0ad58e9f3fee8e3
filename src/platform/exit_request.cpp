/*
 * Traces the exit code and records it before posting the quit message.
 */
#include "platform/exit_request.h"

#include "common/runtime.h"
#include "common/trace.h"
#include "platform/platform.h"

void RequestExit(int32_t code) {
  Trace("Exiting with code %ld\n", static_cast<long>(code));
  RecordExitRequest(code);
  PlatformPostQuit(code);
}
