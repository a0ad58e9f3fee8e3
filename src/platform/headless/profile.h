// Headless back end: where the profile lives, for vev render and the tests.
#pragma once

// The profile INI file (null or empty: $XDG_CONFIG_HOME/vev/headless-profile.ini).
void HeadlessSetProfilePath(const char* path);
const char* HeadlessProfilePath();
