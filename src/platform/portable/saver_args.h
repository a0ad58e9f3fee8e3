// The screen-saver command line: which of the four runs the system asked for, and the
// argument list the core sees. The one parser of every back end.
#pragma once
#include <cstddef>
#include <cstdint>

enum class SaverMode { Run, Preview, Config, Password };

struct SaverCommand {
  SaverMode mode = SaverMode::Config;
  uintptr_t window = 0;  // preview parent, dialog owner or password owner (0: none)
};

// tail is the command line after the program's name. Leading slashes, dashes and blanks are
// skipped; the switch letter counts in either case: s run, p (or l) preview of the window
// whose number follows, c settings with an optional ":owner", a password change, nothing at
// all the settings. Anything else opens the settings too.
SaverCommand ParseSaverCommandLine(const char* tail);
// The same for a command line already split into words (argv[0] is the program), as a shell
// hands it over: the words after the program, joined by blanks.
SaverCommand ParseSaverArguments(int argc, const char* const* argv);

// The part of a full command line after the program's name (quoted or not) and its blanks.
const char* SkipProgramName(const char* commandLine);

// Splits tail at blanks (double quotes group, and are removed) into argv, copying the words
// into storage. Returns the count; words that do not fit in storage or argv are dropped.
int SplitArguments(const char* tail, char* storage, size_t size, const char** argv, int maxArgs);
