#include "common/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Process-wide: the trace is the process's one diagnostic stream, whichever run writes it.
TraceSink Sink = nullptr;

void StderrSink(const char* line) {
  size_t n = std::strlen(line);
  std::fputs(line, stderr);
  if (n == 0 || line[n - 1] != '\n') std::fputc('\n', stderr);
}
}  // namespace

void Trace(const char* format, ...) {
  if (!Sink) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 characters plus the terminator.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Sink(buffer);
}

void SetTraceSink(TraceSink sink) { Sink = sink; }
void TraceToStandardError() { Sink = StderrSink; }
