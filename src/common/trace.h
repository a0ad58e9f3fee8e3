// The trace function: silent unless a sink is attached (a debug log, or standard error).
#pragma once

void Trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

using TraceSink = void (*)(const char* line);
void SetTraceSink(TraceSink sink);  // null detaches
void TraceToStandardError();        // attaches a sink that writes each line to stderr
