/*
 * Reads a command line word by word against a table of options and formats the same table into
 * help text. A caller loops on Next(), which steps an index through argv, looks names up with
 * Find() and hands back an option, an operand, an error or the end; the reason for a failure stays
 * in Error() until the next failure. The help side measures the spelled options, sets one column
 * from the widest and wraps each option's text beside it.
 */
#include "apps/options/options.h"

#include <algorithm>
#include <cstring>

namespace {

// The help's options start in this column at most: a longer name puts its help on the next line.
constexpr size_t HelpColumnLimit = 26;
constexpr size_t HelpWidth = 100;

// A row without a name must not match a word, so Find() passes over it; OptionHelp() still prints
// it.
bool Named(const OptionSpec& o) { return o.Long || o.Short; }

// How the help spells an option and its value: "-o, --output FILE", "--window[=WxH]".
std::string Spelling(const OptionSpec& o) {
  std::string s;
  if (o.Shown) {
    s = o.Shown;
  } else {
    if (o.Short) s = std::string("-") + o.Short;
    if (o.Short && o.Long) s += ", ";
    if (o.Long) s += std::string("--") + o.Long;
  }
  if (o.ValueName && o.Takes == OptionValue::Required) s += std::string(" ") + o.ValueName;
  if (o.ValueName && o.Takes == OptionValue::Joined) s += std::string("[=") + o.ValueName + "]";
  return s;
}

// Appends text wrapped at blanks to lines of HelpWidth that start in column; '\n' breaks a line
// where the table wants one. The first line continues what out already holds on it.
void AppendWrapped(std::string* out, const char* text, size_t column, size_t used) {
  const std::string indent(column, ' ');
  const char* p = text;
  while (*p) {
    if (*p == '\n') {
      *out += "\n" + indent;
      used = column;
      ++p;
      continue;
    }
    const size_t word = std::strcspn(p, " \n");
    // A used above column means that a word already stands on this line. With 90 columns used a
    // 9-letter word still fits (90 + 1 + 9 = 100) and a 10-letter one wraps. The first word of a
    // line is put down whatever its length.
    if (used > column && used + 1 + word > HelpWidth) {
      *out += "\n" + indent;
      used = column;
    } else if (used > column) {
      *out += ' ';
      ++used;
    }
    out->append(p, word);
    used += word;
    p += word;
    while (*p == ' ') ++p;
  }
  *out += '\n';
}

}  // namespace

// The table is kept by reference and argv by pointer, so both must outlive the reader; the values
// it hands out point into argv too.
ArgReader::ArgReader(const OptionTable& table, int argc, char** argv) : table_(table), argc_(argc), argv_(argv) {}

const OptionSpec* ArgReader::Find(const char* word, size_t length, bool oneDash) const {
  for (size_t i = 0; i < table_.Count; ++i) {
    const OptionSpec& o = table_.Options[i];
    // A long name behind one dash counts only where its row asks for it, and -ab is not split into
    // -a and -b.
    if (!Named(o) || (oneDash && !o.OneDash)) continue;
    if (length == 1 && !oneDash && o.Short == word[0]) return &o;
    if (o.Long && std::strlen(o.Long) == length && std::strncmp(o.Long, word, length) == 0) return &o;
  }
  return nullptr;
}

Arg ArgReader::Fail(const std::string& why) {
  error_ = why;
  Arg a;
  a.Kind = ArgKind::Error;
  // The bad word is stepped over, so a caller may go on calling Next() after an error.
  a.First = a.Last = next_;
  ++next_;
  return a;
}

const char* ArgReader::PeekWord() const {
  if (next_ >= argc_ || optionsEnded_) return nullptr;
  const char* w = argv_[next_];
  return w && std::strcmp(w, "--") != 0 ? w : nullptr;
}

// Hands over the raw word, even "--", and does not end the options there; PeekWord() first tells
// whether it is an ordinary word.
const char* ArgReader::Take() { return next_ < argc_ ? argv_[next_++] : nullptr; }

Arg ArgReader::Next() {
  // Only the first "--" is dropped: optionsEnded_ then stops the loop, and a second one comes back
  // as an operand.
  while (next_ < argc_ && !optionsEnded_ && argv_[next_] && std::strcmp(argv_[next_], "--") == 0) {
    optionsEnded_ = true;
    ++next_;
  }
  Arg a;
  if (next_ >= argc_) return a;
  const char* word = argv_[next_] ? argv_[next_] : "";
  a.First = a.Last = next_;
  // A lone "-" is an operand, and so is every word after "--".
  if (optionsEnded_ || word[0] != '-' || word[1] == 0) {
    a.Kind = ArgKind::Operand;
    a.Value = word;
    ++next_;
    return a;
  }
  // --name[=value], -n, or -name where the table allows it.
  const bool twoDashes = word[1] == '-';
  const char* name = word + (twoDashes ? 2 : 1);
  const char* equals = std::strchr(name, '=');
  const size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
  // Stays null for --x with a single letter and for -o=FILE, which are then reported as unknown; a
  // short name takes its value from the next word.
  const OptionSpec* o = nullptr;
  if (twoDashes && length > 1)
    o = Find(name, length, false);
  else if (!twoDashes && length == 1 && !equals)
    o = Find(name, 1, false);
  else if (!twoDashes && length > 1)
    o = Find(name, length, true);
  const std::string shown(word, static_cast<size_t>(name - word) + length);
  if (!o) return Fail("unknown option " + shown);
  a.Kind = ArgKind::Option;
  a.Id = o->Id;
  if (equals) {
    if (o->Takes == OptionValue::None) return Fail(shown + " takes no value");
    a.Value = equals + 1;
  } else if (o->Takes == OptionValue::Required) {
    const std::string what = o->ValueName ? std::string(" (") + o->ValueName + ")" : std::string();
    if (next_ + 1 >= argc_ || !argv_[next_ + 1]) return Fail(shown + " needs a value" + what);
    a.Value = argv_[next_ + 1];
    a.Last = next_ + 1;
  }
  // Last is one further when the value was a word of its own, so this moves on by one word or by
  // two.
  next_ = a.Last + 1;
  return a;
}

std::string OptionHelp(const OptionTable& table) {
  std::string out = table.Usage ? table.Usage : "";
  if (table.Heading) out += std::string(table.Heading) + "\n";
  size_t column = 0;
  // The 4 is two blanks before the spelling and at least two after it: "-o, --output FILE" has 17
  // characters and asks for column 21. A 23-character spelling asks for 27, is held to 26 and gets
  // its help on the next line.
  for (size_t i = 0; i < table.Count; ++i) column = std::max(column, Spelling(table.Options[i]).size() + 4);
  column = std::min(column, HelpColumnLimit);
  for (size_t i = 0; i < table.Count; ++i) {
    const OptionSpec& o = table.Options[i];
    std::string line = "  " + Spelling(o);
    if (line.size() + 2 > column) {
      out += line + "\n" + std::string(column, ' ');
    } else {
      out += line + std::string(column - line.size(), ' ');
    }
    AppendWrapped(&out, o.Help ? o.Help : "", column, column);
  }
  if (table.Footer) out += table.Footer;
  return out;
}

void PrintOptionHelp(const OptionTable& table, FILE* out) { std::fputs(OptionHelp(table).c_str(), out); }

int OptionUsageError(const OptionTable& table, const std::string& what) {
  const char* usage = table.Usage ? table.Usage : "";
  // Only the usage's first line is printed. Usage may be null here, but Command has to be set.
  const size_t synopsis = std::strcspn(usage, "\n");
  std::fprintf(stderr, "%s: %s\n%.*s\n", table.Command, what.c_str(), static_cast<int>(synopsis), usage);
  return 2;
}
