// xscreensaver's hack list in the user's ~/.xscreensaver: Debian's xscreensaver builds a fresh
// user's list from its own app-defaults file alone (one programs resource, no folder that other
// packages may add to), so a hack installed later is listed only by the user's file.
#pragma once
#include <string>

// The user's programs resource gets the line `"Vev Movie"  COMMAND`, first, unless an entry named
// so is there already; every other byte of the file stays as it was, and the file as it was is
// kept as PATH.bak. A missing file is made with the system's list after ours, so that a fresh
// user keeps every other hack. Returns 0, or 1 with the reason on standard error.
int AddToXscreensaverList(const std::string& path, const std::string& command, const std::string& systemDefaults);

// Where the user's file is ($HOME/.xscreensaver; empty without HOME).
std::string UserXscreensaverFile();
