// The reporter the harnesses read with: every reason is formatted as a tool would print it, so
// that the formatting sees every detail a hostile file can give (and no box is shown).
#pragma once
#include <cstdlib>
#include <cstring>

#include "platform/message.h"

inline void FormatFuzzedReason(void*, const Reason& reason) {
  char line[4096 + 512];
  FormatReason(reason, line, sizeof line);
  if (!line[0] || std::strlen(line) >= sizeof line) std::abort();
}

inline Reporter FuzzReporter() {
  Reporter r;
  r.Tell = &FormatFuzzedReason;
  return r;
}
