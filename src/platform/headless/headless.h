// Controls of the headless back end, for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

// Message boxes seen so far (each also went to standard error as one line).
int HeadlessMessageBoxCount();
const char* HeadlessLastMessageBox();  // "[Error] text" or "[Information] text"
void HeadlessResetMessageBoxes();
int HeadlessLastMessageBoxIcon();  // the icon flag the last box was shown with (0: a plain MB_OK box)

// The profile INI file (null or empty: $XDG_CONFIG_HOME/vev/headless-profile.ini).
void HeadlessSetProfilePath(const char* path);
const char* HeadlessProfilePath();

// Free space reported for every path (UINT64_MAX: the real file system's).
void HeadlessSetFreeDiskBytes(uint64_t bytes);

// Fixed clock for tests (-1: the real clock).
void HeadlessSetClock(int64_t seconds);

#include "platform/headless/dialog.h"
#include "platform/headless/host.h"
#include "platform/headless/screen.h"
#include "platform/headless/sound.h"
