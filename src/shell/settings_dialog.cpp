// The settings dialog's procedure: a "Sound Effects" box over the program's picture, and the
// movie to play (a path, the system's file picker where there is one, and "Default").
#include "shell/settings_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/input_file.h"
#include "common/runtime.h"
#include "platform/message.h"

namespace {
const char* const MovieTooLongMessage = "The movie's path is too long";
const char* const MovieMissingMessage = "The movie cannot be opened";
const char* const MovieUnstorableMessage =
    "The movie's path cannot be stored: it holds a line break or a control character";

void PaintPicture(WindowHandle dialog) {
  PlatformPaintBuiltinPicture(PlatformGetDlgItem(dialog, SettingsPictureControl));
}

bool Opens(const char* path) {
  std::FILE* f = OpenInputFile(path);
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':';  // a drive letter
}

void ShowMovieBox(WindowHandle dialog, const char* text, const char* detail) {
  char box[PathCapacity + 64];
  FormatMessageText(box, sizeof box, text, detail);
  PlatformMessageBox(dialog, box, "Error", BoxIconStop);
}

// The field's movie made ready to store; 0 (and a box saying why) when it cannot be.
int MovieToStore(WindowHandle dialog, char* out, int size) {
  char text[PathCapacity + 1];
  const int normalised =
      PlatformGetDlgItemText(dialog, SettingsMovieField, text, sizeof text) ? NormaliseMoviePath(text, out, size) : 0;
  if (normalised != 1) {
    ShowMovieBox(dialog, normalised < 0 ? MovieUnstorableMessage : MovieTooLongMessage, nullptr);
    return 0;
  }
  if (out[0] && !Opens(out)) {
    ShowMovieBox(dialog, MovieMissingMessage, out);
    return 0;
  }
  return 1;
}

void Browse(WindowHandle dialog) {
  char path[PathCapacity] = {};  // a choice must fit a run's path
  if (!PlatformGetDlgItemText(dialog, SettingsMovieField, path, sizeof path)) path[0] = 0;
  const int chosen = PlatformBrowseForMovie(dialog, path, sizeof path);
  if (chosen == 1) {
    PlatformSetDlgItemText(dialog, SettingsMovieField, path);
  } else if (chosen < 0) {
    ShowMovieBox(dialog, MovieTooLongMessage, nullptr);
  }
}
}  // namespace

int StoredSoundsOn() {
  char value[256];
  PlatformGetProfileString(SoundSection, SoundKey, "Y", value, sizeof value);
  return value[0] != 'N';
}

MovieChoice StoredMovie(char* out, int size) {
  if (!out || size <= 0) return MovieChoice::TooLong;
  out[0] = 0;
  // One byte more than a run's path holds: a value cut to fit shows as too long.
  char value[PathCapacity + 1];
  const int n = PlatformGetProfileString(MovieSection, MovieKey, "", value, sizeof value);
  if (n <= 0) return MovieChoice::None;
  if (n >= PathCapacity || n >= size) return MovieChoice::TooLong;
  if (!Opens(value)) return MovieChoice::Gone;
  std::memcpy(out, value, static_cast<size_t>(n) + 1);
  return MovieChoice::Chosen;
}

int NormaliseMoviePath(const char* text, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  std::string path = text ? text : "";
  size_t first = 0, last = path.size();
  while (first < last && IsBlank(path[first])) ++first;
  while (last > first && IsBlank(path[last - 1])) --last;
  path = path.substr(first, last - first);
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  // The profile holds one line a value.
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return -1;
  if (!path.empty() && !IsAbsolute(path)) {
    char folder[PathCapacity];
    if (!PlatformGetCurrentDirectory(folder, sizeof folder)) return 0;
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += PlatformPathSeparator();
    path = base + path;
  }
  if (path.size() >= static_cast<size_t>(PathCapacity) || path.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

intptr_t ScreenSaverConfigureDialog(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case VWM_INITDIALOG: {
      // An untouched box means sound on: only a stored upper-case N clears it.
      PlatformCheckDlgButton(dialog, SettingsSoundBox, StoredSoundsOn());
      // The stored path as it is, gone or not, so that the user sees what the runs were told.
      char movie[PathCapacity + 1];
      const int n = PlatformGetProfileString(MovieSection, MovieKey, "", movie, sizeof movie);
      PlatformSetDlgItemText(dialog, SettingsMovieField, n < PathCapacity ? movie : "");
      return 1;
    }
    case VWM_COMMAND:
      switch (static_cast<int>(wParam & 0xFFFF)) {
        case DialogIdOk: {
          // OK writes both settings, changed or not; it is the only way out of the dialog. A
          // movie that would not play keeps the dialog open, so that it can be mended.
          char movie[PathCapacity];
          if (!MovieToStore(dialog, movie, sizeof movie)) return 1;
          PlatformWriteProfileString(SoundSection, SoundKey,
                                     PlatformIsDlgButtonChecked(dialog, SettingsSoundBox) ? "Y" : "N");
          PlatformWriteProfileString(MovieSection, MovieKey, movie);
          PlatformEndDialog(dialog, DialogIdOk);
          return 1;
        }
        case SettingsMovieBrowse: Browse(dialog); return 1;
        case SettingsMovieDefault: PlatformSetDlgItemText(dialog, SettingsMovieField, ""); return 1;
        case SettingsMovieField: return 0;  // each keystroke's notice: nothing to repaint
        default: break;
      }
      // Clicks on the box, Esc and the close box: repaint, and let the
      // default handling go on (which must not close the dialog: only OK does).
      PaintPicture(dialog);
      return 0;
    case VWM_PAINT: PaintPicture(dialog); return 0;
    default: return 0;
  }
}

int RegisterDialogClasses(void*) { return 1; }
