/*
 * Reads and writes single values of an INI text file. Both entry points load the file and walk it
 * line by line with the same helpers, so they agree on what a section and a key are. A write
 * rebuilds the text in memory around the one changed entry and then swaps it in through a
 * temporary file. Nothing is cached between calls, so each lookup sees the file as it is on disk.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/input_file.h"
#include "platform/portable/portable.h"

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace {
// The profile is a few lines; anything beyond this is not ours and is not read.
constexpr size_t ProfileLimit = 1 << 20;

// Folds only the letters A to Z, whatever the locale; other bytes must match exactly. Zero means
// equal.
int NoCaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
    int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// A file that cannot be opened gives the same empty string as an empty file, which is how a first
// write starts from nothing.
std::string ReadWhole(const char* path) {
  std::string s;
  FILE* f = OpenInputFile(path);  // a pipe named as the profile must not hold the run
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && s.size() < ProfileLimit) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Nothing is trimmed: a header followed by a space is an ordinary line.
bool IsSection(const std::string& line) { return line.size() >= 2 && line[0] == '[' && line.back() == ']'; }

// Accepts both line endings and strips them. After a last line without a newline, pos ends up one
// past the text's size, so callers must test pos < size before each call.
std::string NextLine(const std::string& text, size_t* pos) {
  size_t end = text.find('\n', *pos);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(*pos, end - *pos);
  *pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Everything before the first '=' is the name, spaces included: "Key =1" does not match "Key".
bool IsKeyLine(const std::string& line, const char* key) {
  size_t eq = line.find('=');
  return eq != std::string::npos && NoCaseCompare(line.substr(0, eq).c_str(), key) == 0;
}

// For "/a/b/c.ini" this makes "/a", then "/a/b". Results are ignored because existing folders fail
// too; a folder that is really missing shows up when the file is opened.
void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
#if defined(_WIN32)
    _mkdir(dir.c_str());
#else
    mkdir(dir.c_str(), 0700);
#endif
  }
}
}  // namespace

int IniFileGet(const char* path, const char* section, const char* key, const char* defaultValue, char* out, int size) {
  if (!out || size <= 0) return 0;
  std::string value = defaultValue ? defaultValue : "";
  if (path && section && key) {
    std::string ini = ReadWhole(path);
    std::string current;
    size_t pos = 0;
    while (pos < ini.size()) {
      std::string line = NextLine(ini, &pos);
      if (IsSection(line)) {
        current = line.substr(1, line.size() - 2);
      } else if (NoCaseCompare(current.c_str(), section) == 0 && IsKeyLine(line, key)) {
        // The first match wins. The value runs from the first '=' to the line's end, so "k=a=b"
        // yields "a=b", and "k=" yields an empty value, not the default.
        value = line.substr(line.find('=') + 1);
        break;
      }
    }
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", value.c_str());
  return static_cast<int>(std::strlen(out));
}

int IniFileSet(const char* path, const char* section, const char* key, const char* value) {
  if (!path || !section || !key || !value) return 0;
  if (std::strpbrk(value, "\r\n") || std::strpbrk(key, "\r\n=") || std::strpbrk(section, "\r\n]")) return 0;
  std::string ini = ReadWhole(path);
  std::string out;
  const std::string entry = std::string(key) + "=" + value + "\n";
  bool done = false, inSection = false;
  size_t pos = 0;
  while (pos < ini.size()) {
    std::string line = NextLine(ini, &pos);
    if (IsSection(line)) {
      // The section ends without the key, so the entry goes in just before the next header; any
      // later and it would belong to another section.
      if (inSection && !done) {
        out += entry;
        done = true;
      }
      inSection = NoCaseCompare(line.substr(1, line.size() - 2).c_str(), section) == 0;
    } else if (inSection && !done && IsKeyLine(line, key)) {
      out += entry;
      done = true;
      continue;
    }
    // Other lines are kept in order, but their endings become a plain "\n".
    out += line + "\n";
  }
  if (!done) {
    // If the walk ended inside the wanted section, its header is already there and the entry
    // simply follows.
    if (!inSection) out += std::string("[") + section + "]\n";
    out += entry;
  }
  MakeParents(path);
  const std::string temp = std::string(path) + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return 0;
  size_t n = std::fwrite(out.data(), 1, out.size(), f);
  // Buffered data may reach the disk only on closing, so a full disk can first show here; the
  // result is checked before the rename.
  int closed = std::fclose(f);
#if defined(_WIN32)
  std::remove(path);  // rename does not replace an existing file there
#endif
  if (n != out.size() || closed != 0 || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    return 0;
  }
  return 1;
}
