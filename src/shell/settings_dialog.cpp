// The settings dialog's procedure: a single "Sound Effects" box over the program's picture.
#include "shell/settings_dialog.h"

namespace {
void PaintPicture(WindowHandle dialog) {
  PlatformPaintBuiltinPicture(PlatformGetDlgItem(dialog, SettingsPictureControl));
}
}  // namespace

int StoredSoundsOn() {
  char value[256];
  PlatformGetProfileString(SoundSection, SoundKey, "Y", value, sizeof value);
  return value[0] != 'N';
}

intptr_t ScreenSaverConfigureDialog(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case VWM_INITDIALOG:
      // An untouched box means sound on: only a stored upper-case N clears it.
      PlatformCheckDlgButton(dialog, SettingsSoundBox, StoredSoundsOn());
      return 1;
    case VWM_COMMAND:
      if ((wParam & 0xFFFF) == static_cast<uintptr_t>(DialogIdOk)) {
        // OK always writes the setting, changed or not; it is the only way out of the dialog.
        PlatformWriteProfileString(SoundSection, SoundKey,
                                   PlatformIsDlgButtonChecked(dialog, SettingsSoundBox) ? "Y" : "N");
        PlatformEndDialog(dialog, DialogIdOk);
        return 1;
      }
      // Clicks on the box, Esc and the close box: repaint, and let the default handling go on
      // (which must not close the dialog: only OK does).
      PaintPicture(dialog);
      return 0;
    case VWM_PAINT: PaintPicture(dialog); return 0;
    default: return 0;
  }
}

int RegisterDialogClasses(void*) { return 1; }
