// The screen-saver command line.
#include "platform/portable/saver_args.h"

namespace {
int IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Stops at the terminator at the latest, so the result still points into the caller's string.
const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

// A window number: decimal, or hexadecimal after 0x. Stops at the first other character;
// saturates rather than wrapping on absurd lengths.
uintptr_t ParseNumber(const char* p) {
  uintptr_t v = 0;
  // While v is at or below this, one more digit in either base cannot wrap; above it, a further
  // digit makes the result 0, the same as no number.
  const uintptr_t limit = ~static_cast<uintptr_t>(0) / 16;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2;; ++p) {
      int d;
      if (*p >= '0' && *p <= '9')
        d = *p - '0';
      else if (*p >= 'a' && *p <= 'f')
        d = *p - 'a' + 10;
      else if (*p >= 'A' && *p <= 'F')
        d = *p - 'A' + 10;
      else
        break;
      if (v > limit) return 0;
      v = v * 16 + static_cast<uintptr_t>(d);
    }
    return v;
  }
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v > limit) return 0;
    v = v * 10 + static_cast<uintptr_t>(*p - '0');
  }
  return v;
}
}  // namespace

SaverCommand ParseSaverCommandLine(const char* tail) {
  SaverCommand c;
  if (!tail) return c;
  const char* p = tail;
  while (*p == '/' || *p == '-' || IsBlank(*p)) ++p;
  char letter = *p;
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  // At the end of the text p stays on the terminator; stepping past it would make the loop below
  // read beyond the string.
  if (letter) ++p;
  // The window number follows after blanks or a colon.
  while (*p == ':' || IsBlank(*p)) ++p;
  // "/p 1234" gives Preview with window 1234. In "/preview 12" the number is looked for at
  // "review", so window is 0.
  switch (letter) {
    case 's': c.mode = SaverMode::Run; break;
    case 'p':
    case 'l':
      c.mode = SaverMode::Preview;
      c.window = ParseNumber(p);
      break;
    case 'a':
      c.mode = SaverMode::Password;
      c.window = ParseNumber(p);
      break;
    case 'c':
      c.mode = SaverMode::Config;
      c.window = ParseNumber(p);
      break;
    default: c.mode = SaverMode::Config; break;
  }
  return c;
}

SaverCommand ParseSaverArguments(int argc, const char* const* argv) {
  // Only the switch and the number after it matter: what does not fit is never read.
  char tail[256];
  size_t used = 0;
  // The spare byte in both bounds is kept for the terminator, so used is at most 255 afterwards.
  for (int i = 1; argv && i < argc && used + 1 < sizeof tail; ++i) {
    if (!argv[i]) continue;
    // Keeps "-p" and "1234" apart; nothing is put before the first word copied.
    if (used) tail[used++] = ' ';
    for (const char* p = argv[i]; *p && used + 1 < sizeof tail; ++p) tail[used++] = *p;
  }
  tail[used] = 0;
  return ParseSaverCommandLine(tail);
}

// The result points into commandLine, or to an empty literal for null. An unclosed quote takes the
// rest of the line as the name.
const char* SkipProgramName(const char* commandLine) {
  if (!commandLine) return "";
  const char* p = SkipBlanks(commandLine);
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && !IsBlank(*p)) ++p;
  }
  return SkipBlanks(p);
}

// The argv entries point into storage, which must outlive them.
int SplitArguments(const char* tail, char* storage, size_t size, const char** argv, int maxArgs) {
  if (!tail || !storage || size == 0 || !argv || maxArgs <= 0) return 0;
  int count = 0;
  size_t used = 0;
  const char* p = SkipBlanks(tail);
  while (*p && count < maxArgs) {
    const size_t start = used;
    int quoted = 0, fits = 1;
    // Quotes may open inside a word: a"b c"d becomes the single word ab cd.
    for (; *p && (quoted || !IsBlank(*p)); ++p) {
      if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      if (used + 1 < size)
        storage[used++] = *p;
      else
        fits = 0;
    }
    // An empty quoted word copies nothing, so fits stays 1 even when storage is already full; the
    // second test catches that.
    if (fits && used < size) {
      storage[used++] = 0;
      argv[count++] = storage + start;
    } else {
      // Gives the space back for later words: with size 4, "abcdef xy" drops the first word and
      // still stores xy.
      used = start;
    }
    p = SkipBlanks(p);
  }
  return count;
}
