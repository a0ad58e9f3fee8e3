// The settings dialog: the procedure that the screen-saver host runs on dialog 2003, and the
// hook it calls before opening it. Platform-neutral: it reaches the controls through platform.h,
// so the Windows, SDL and headless hosts share it.
#pragma once
#include <cstdint>

#include "platform/platform.h"

constexpr int SettingsDialogTemplate = 2003;
constexpr int SettingsPictureControl = 1006;  // static frame the built-in picture is painted into
constexpr int SettingsCaptionControl = 1007;
constexpr int SettingsSoundBox = 1010;  // "Sound Effects"

// The profile entry that holds the user's one setting ("Y" or "N"; missing means "Y").
constexpr const char* SoundSection = "EnableSound";
constexpr const char* SoundKey = "SoundsOn";

// Returns 1 (TRUE) when the message was handled, 0 (FALSE) to let default handling go on.
intptr_t ScreenSaverConfigureDialog(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Called by the host before the dialog opens; the dialog needs no window classes of its own.
int RegisterDialogClasses(void* instance);

// The stored setting read the way the dialog and the run both read it: on unless the value's
// first character is an upper-case N.
int StoredSoundsOn();
