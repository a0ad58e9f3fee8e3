// A command's options as one table that both reads its command line and writes its --help.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Whether an option is followed by a value.
enum class OptionValue {
  None,      // a switch
  Required,  // --name VALUE or --name=VALUE (-n VALUE for the short name)
  Joined,    // optional, and then only as --name=VALUE: --window or --window=640x480
};

// One option. Long is spelt without its dashes; an option with neither Long nor Short is a line
// of the help only (a word the command reads itself, such as a screen-saver switch).
struct OptionSpec {
  int Id;            // the command's own number for it
  const char* Long;  // "frames" for --frames, or nullptr
  char Short;        // 'o' for -o, or 0
  OptionValue Takes;
  const char* ValueName;        // "N" in the help, or nullptr
  const char* Help;             // wrapped at blanks to 100 columns in the help; '\n' breaks a line
  bool OneDash = false;         // also spelt -frames, as xscreensaver passes its hacks' options
  const char* Shown = nullptr;  // the help's spelling when it is not the one Long and Short give
};

// A command's table and the prose of its help around the options.
struct OptionTable {
  const char* Command;  // "vev render": the first word of its messages
  const OptionSpec* Options;
  size_t Count;
  const char* Usage;    // the help's opening, from "usage: ..." on; its first line is the synopsis
  const char* Heading;  // the line above the options ("options:"), or nullptr for none
  const char* Footer;   // the help's closing, or nullptr
};

// What the next word (or two) of a command line was.
enum class ArgKind { Option, Operand, Error, End };

struct Arg {
  ArgKind Kind = ArgKind::End;
  int Id = 0;                   // the option's (Kind Option)
  const char* Value = nullptr;  // the option's value, or the operand (nullptr for a switch)
  int First = 0, Last = 0;      // the words of argv it took, both included
};

// Reads argv[1..argc-1] (argv[0] is the command's own name) against a table. Options and
// operands may come in any order; "--" ends the options. A value is the next word whatever it
// is, so that "--out -dir" names a folder "-dir".
class ArgReader {
 public:
  ArgReader(const OptionTable& table, int argc, char** argv);
  Arg Next();
  // The next word while options are still read, for a command that reads some words itself;
  // nullptr at the end or after "--". Take() passes over it.
  const char* PeekWord() const;
  const char* Take();
  // Why the last Next() was an error: "unknown option --x", "--frames needs a value (N)".
  const std::string& Error() const { return error_; }

 private:
  const OptionSpec* Find(const char* word, size_t length, bool oneDash) const;
  Arg Fail(const std::string& why);
  const OptionTable& table_;
  int argc_;
  char** argv_;
  int next_ = 1;
  bool optionsEnded_ = false;
  std::string error_;
};

// The help: the usage prose, the options (name and value, then their help wrapped beside them)
// and the footer.
std::string OptionHelp(const OptionTable& table);
void PrintOptionHelp(const OptionTable& table, FILE* out);
// "COMMAND: what" and the synopsis (the usage's first line) on standard error; answers 2.
int OptionUsageError(const OptionTable& table, const std::string& what);
