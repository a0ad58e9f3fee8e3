// VIEWER.SCR: the entry point and the two procedures the module exports under their
// Windows signatures, each handing over to the system's own.
#include "display/ddraw/ddraw_host.h"
#include "platform/win32/win32.h"
#include "shell/settings_dialog.h"
#include "shell/viewer.h"

namespace {
// The DirectDraw surfaces present through this module's saver host.
const DirectDrawHost Host = {Win32Screen, Win32MapRect, Win32SaverWindow, Win32PaintBars, Win32SetPresentHooks};
const int HostGiven = (DirectDrawSetHost(&Host), 1);
}  // namespace

extern "C" __declspec(dllexport) LRESULT WINAPI
    ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return static_cast<LRESULT>(::ScreenSaverProc(static_cast<WindowHandle>(window), static_cast<uint32_t>(message),
                                                static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam)));
}

extern "C" __declspec(dllexport) BOOL WINAPI
    ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::ScreenSaverConfigureDialog(static_cast<WindowHandle>(dialog), static_cast<uint32_t>(message),
                                      static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam))
             ? TRUE
             : FALSE;
}

// The entry point: our own screen-saver host, running this module's procedures.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  (void)HostGiven;
  UseChosenMovie(true);  // started by the system: the settings dialog's movie, when there is one
  const Win32SaverEntries entries = {::ScreenSaverProc, ::ScreenSaverConfigureDialog, SettingsDialogTemplate,
                                     RegisterDialogClasses};
  return Win32SaverMain(instance, entries);
}
