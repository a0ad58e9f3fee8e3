// vevsaver --add-to-xscreensaver: the user's programs resource, edited as text.
#include "xscreensaver_list.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* EntryName = "\"Vev Movie\"";
constexpr long MaxFileBytes = 4L << 20;  // a settings file; anything larger is not one

int Refuse(const std::string& path, const char* why) {
  std::fprintf(stderr, "vevsaver: cannot add the hack to %s: %s\n", path.c_str(), why);
  return 1;
}

// The whole file in *text; 0 when it is missing (errno tells), -1 when it cannot be read.
int ReadAll(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  text->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text->append(buffer, n);
    if (long(text->size()) > MaxFileBytes) {
      std::fclose(f);
      return -1;
    }
  }
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  return bad ? -1 : 1;
}

// Writes text to path through a file beside it, renamed over it only once whole.
bool WriteWhole(const std::string& path, const std::string& text, mode_t mode) {
  const std::string temp = path + ".vev-new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && chmod(temp.c_str(), mode) == 0 && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Where the programs resource starts (a line "programs:" or "*programs:"), or npos.
size_t FindPrograms(const std::string& text, size_t* valueEnd) {
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    size_t k = at;
    while (k < eol && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k < eol && text[k] == '*') ++k;
    if (text.compare(k, 9, "programs:") == 0) {
      // The value goes on while a line ends with a backslash.
      size_t end = eol;
      while (end > at && end < text.size() && text[end - 1] == '\\') {
        size_t next = text.find('\n', end + 1);
        end = next == std::string::npos ? text.size() : next;
      }
      *valueEnd = end;
      return at;
    }
    at = eol + 1;
  }
  return std::string::npos;
}

// The value lines of the system's programs resource (after "programs:"), or empty.
std::string SystemPrograms(const std::string& defaults) {
  size_t end = 0;
  const size_t at = FindPrograms(defaults, &end);
  if (at == std::string::npos) return "";
  const size_t colon = defaults.find(':', at);
  return defaults.substr(colon + 1, end - colon - 1);
}

}  // namespace

std::string UserXscreensaverFile() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.xscreensaver" : std::string();
}

int AddToXscreensaverList(const std::string& path, const std::string& command, const std::string& systemDefaults) {
  if (path.empty()) return Refuse("~/.xscreensaver", "HOME is not set");
  const std::string entry = std::string("\t") + EntryName + "  " + command + " \\n\\\n";
  std::string text;
  const int read = ReadAll(path, &text);
  if (read < 0) return Refuse(path, "it cannot be read (or is no settings file)");
  if (read == 0) {
    // A fresh user: the system's list is what they see today, and stays, after ours.
    std::string fresh = "programs:\t\t\t\t\t\t\t\t      \\\n" + entry;
    const std::string system = SystemPrograms(systemDefaults);
    size_t from = system.find('\n');
    fresh += from == std::string::npos ? std::string("\n") : system.substr(from + 1) + "\n";
    if (!WriteWhole(path, fresh, 0644)) return Refuse(path, "it cannot be written");
    std::printf("vevsaver: made %s, listing \"Vev Movie\" first\n", path.c_str());
    return 0;
  }
  size_t end = 0;
  const size_t at = FindPrograms(text, &end);
  if (at != std::string::npos && text.substr(at, end - at).find(EntryName) != std::string::npos) {
    std::printf("vevsaver: %s lists \"Vev Movie\" already\n", path.c_str());
    return 0;
  }
  std::string changed;
  if (at == std::string::npos) {
    changed = text;
    if (!changed.empty() && changed.back() != '\n') changed += '\n';
    changed += "programs:\t\t\t\t\t\t\t\t      \\\n" + entry + "\n";
  } else {
    // Our line goes right after "programs:", and what followed it there moves to a line of its own.
    const size_t colon = text.find(':', at);
    changed = text.substr(0, colon + 1) + "\t\\\n" + entry + "\t\t" + text.substr(colon + 1);
  }
  struct stat st {};
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (!WriteWhole(path + ".bak", text, mode)) return Refuse(path, "its backup .bak cannot be written");
  if (!WriteWhole(path, changed, mode)) return Refuse(path, "it cannot be written");
  std::printf("vevsaver: \"Vev Movie\" added to %s (the file as it was: %s.bak)\n", path.c_str(), path.c_str());
  return 0;
}
