// The SDL2 back end's controls for the vevsaver executable: how the saver is hosted (which
// window, which command line the core sees) and its pure helpers. What the core sees of a
// modern display is the shared virtual screen (platform/portable/virtual_screen.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class SdlHostMode {
  Window,      // an ordinary window of a given size (the default)
  Fullscreen,  // a borderless window over the whole desktop
  Root,        // xscreensaver: $XSCREENSAVER_WINDOW, or the root window
  WindowId,    // a foreign X11 window given by its id
  Preview,     // the preview picture painted into a foreign window
};

struct SdlHostOptions {
  SdlHostMode mode = SdlHostMode::Window;
  int windowWidth = 800;
  int windowHeight = 600;
  uint64_t windowId = 0;  // WindowId and Preview
  // The command line the core sees: argument 0 names the module (its last three characters
  // become "vev" to give the project path), argument 1 is "/s" or "/p", argument 2 the window.
  std::vector<std::string> coreArgs;
  // Close on a key, a button or (full screen only) a movement of the mouse; xscreensaver
  // closes its hacks itself.
  bool closeOnInput = true;
  bool closeOnMouseMove = true;
  // Test hook: after this many frames the picture stays as it is until the saver is closed.
  long stopAfterFrames = 0;
  // Test hook: the depth the core is told (0: the display's own).
  int forcedDepth = 0;
  // Runs just before the process ends, however it ends (temporary links of the executable).
  void (*atExit)() = nullptr;
  // vevsaver --watch: a file whose text, while it has any, is shown as a banner over the
  // window's picture (never in what the movie draws); looked at twice a second.
  std::string bannerFile;
};

// SIGTERM, SIGINT and SIGHUP close the saver in order, or, when that does not happen within
// half a second (a load, a message box), end the process after removing the run's private
// folders. Sweeps the folders of killed runs first. SdlRunSaver calls it; call it earlier to
// cover what is made before (a temporary link to the movie). Idempotent.
void SdlCatchStopSignals();

// Runs the saver: creates or adopts the window, sends the window procedure its creation
// message and runs the message loop until the quit message or the window's destruction.
// Returns the exit code (the procedure may also end the process itself).
int SdlRunSaver(const SdlHostOptions& options, WindowProc proc);

// The settings dialog: a modal window drawn with SDL2_ttf that drives dialogProc with the
// messages of a dialog. Returns 1 when closed through OK, 0 when it could not be shown.
int SdlRunSettingsDialog(WindowProc dialogProc);

// ---------------------------------------------------------------- pure helpers (tested)
// Parses "WxH" (each 1..16384); 1 on success.
int SdlParseSize(const char* text, int* width, int* height);
// Parses a window id in decimal or 0x hexadecimal; 1 on success.
int SdlParseWindowId(const char* text, uint64_t* id);

// Windows-style virtual-key codes for PC set-1 scan codes (US layout), 0 when none.
int SdlScanCodeToVirtualKey(int scanCode);
// The SDL scan code (an SDL_Scancode value) for a virtual-key code, 0 when none.
int SdlVirtualKeyToSdlScancode(int virtualKey);

// The font files the dialog's text may be drawn in, best first, each an existing file:
// $VEVSAVER_FONT, fontconfig's sans-serif face, then the fixed DejaVu paths. Empty: none.
std::vector<std::string> SdlDialogFontCandidates();

// The profile file: $XDG_CONFIG_HOME/vev/vevsaver.ini, else ~/.config/vev/vevsaver.ini.
std::string SdlProfilePath();
void SdlSetProfilePath(const char* path);  // tests; null or empty: the default
