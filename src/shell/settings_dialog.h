// The settings dialog: the procedure that the screen-saver host runs on dialog 2003, and the
// hook it calls before opening it. Platform-neutral: it reaches the controls through platform.h,
// so the Windows, SDL and headless hosts share it. Also the two stored settings as the runs
// read them.
#pragma once
#include <cstdint>

#include "platform/platform.h"

constexpr int SettingsDialogTemplate = 2003;
constexpr int SettingsPictureControl = 1006;  // static frame the built-in picture is painted into
constexpr int SettingsCaptionControl = 1007;
constexpr int SettingsSoundBox = 1010;      // "Sound Effects"
constexpr int SettingsMovieField = 1011;    // the chosen movie's path; empty: the module's own movie
constexpr int SettingsMovieBrowse = 1012;   // "Movie...": the system's file picker (none under SDL)
constexpr int SettingsMovieDefault = 1013;  // "Default": empties the field

// The profile entry that holds the sound setting ("Y" or "N"; missing means "Y").
constexpr const char* SoundSection = "EnableSound";
constexpr const char* SoundKey = "SoundsOn";
// The profile entry that holds the chosen movie: a full path in UTF-8; missing or empty means
// the movie named after the module.
constexpr const char* MovieSection = "VevMovie";
constexpr const char* MovieKey = "Path";

// Returns 1 (TRUE) when the message was handled, 0 (FALSE) to let default handling go on.
intptr_t ScreenSaverConfigureDialog(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Called by the host before the dialog opens; the dialog needs no window classes of its own.
int RegisterDialogClasses(void* instance);

// The stored setting read the way the dialog and the run both read it: on unless the value's
// first character is an upper-case N.
int StoredSoundsOn();

enum class MovieChoice {
  None,     // nothing stored (or an empty value): the module's movie
  Chosen,   // out holds the stored path, and the file opens
  Gone,     // a path is stored but no movie file opens there (moved, deleted, a folder)
  TooLong,  // the stored path does not fit in size, nor in a run's path
};
// The stored movie choice; out (size bytes) gets the path only for Chosen, else "".
MovieChoice StoredMovie(char* out, int size);

// The text a user gave for a movie made into what is stored: blanks around it and one pair of
// enclosing double quotes dropped, and a relative path made absolute against the current
// folder (a run may start elsewhere). 1 when done; 0 when the result does not fit in size or
// a run's path; -1 when it holds a control character (a line break), which the profile cannot.
int NormaliseMoviePath(const char* text, char* out, int size);
