// What the core needs from an operating system, by role. The core (everything outside
// src/platform/) includes only this header; each back end (headless/, sdl/, win32/)
// implements it. Numeric message values are those the saver's window procedure sees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/rect.h"

// ---------------------------------------------------------------- windows and messages
using WindowHandle = void*;  // opaque: a window of the back end (null: none / the whole screen)

constexpr uint32_t VWM_CREATE = 0x0001;
constexpr uint32_t VWM_DESTROY = 0x0002;
constexpr uint32_t VWM_PAINT = 0x000F;
constexpr uint32_t VWM_CLOSE = 0x0010;
constexpr uint32_t VWM_QUIT = 0x0012;
constexpr uint32_t VWM_ERASEBKGND = 0x0014;
constexpr uint32_t VWM_INITDIALOG = 0x0110;
constexpr uint32_t VWM_COMMAND = 0x0111;
constexpr uint32_t VWM_USER = 0x0400;
constexpr uint32_t VWM_RUNLOOP = VWM_USER + 1;  // the saver's private message 1025
constexpr uint32_t VMM_MCINOTIFY = 0x03B9;      // MIDI sequencer completion notice

struct PlatformMessage {
  WindowHandle window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---------------------------------------------------------------- saver host
// The command line as the saver sees it: argument 0 is the module's own path.
int PlatformArgCount();
const char* PlatformArg(int index);  // null past the end

// Default handling of the saver window (closing on input is the host's business).
intptr_t DefScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Removes the next message for window (null: any window of this thread); 1 if one was taken.
int PlatformPeekMessage(WindowHandle window, PlatformMessage* out);
// Translates and dispatches to the window's procedure; returns its result.
intptr_t PlatformDispatchMessage(const PlatformMessage& message);
int PlatformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Asks the host's message loop to end with this code (takes effect when it next has control).
void PlatformPostQuit(int code);
// Ends the process at once.
[[noreturn]] void PlatformExitProcess(int code);

WindowHandle PlatformActiveWindow();
// The window's rectangle in screen pixels; 0 if there is no such window.
int PlatformGetWindowRect(WindowHandle window, Rect* out);

// Called by the shell once after every frame: presentation pacing (wait for the display's
// refresh where there is one), frame counting and scripted input in the headless back end.
void PlatformEndOfFrame();

// ---------------------------------------------------------------- bitmaps and device contexts
#pragma pack(push, 1)
// The 40-byte information header of a device-independent bitmap, laid out as BMP files store it.
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: bottom-up rows
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40, "BMP information header is 40 bytes");

// A 256-colour palette object, as selected into a device context on palette screens.
struct PaletteObject {
  uint8_t rgb[256][3];  // red, green, blue
  int count = 0;
};
PaletteObject* PlatformCreatePalette(const uint8_t* bgrxTable, int count);  // 4 bytes per entry: b, g, r, 0
void PlatformDeletePalette(PaletteObject* palette);

// A drawing target. Off-screen ones are the core's own (a software context over an Image);
// the screen's is the platform's. Colours are 0x00BBGGRR.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;
  // Copies a bottom-up DIB (info = 40-byte header followed by its colour table at 8 bits)
  // from source rectangle (sx, sy, sw, sh) to (dx, dy, dw, dh), stretching when sizes differ.
  // sy counts from the bottom of the DIB, as StretchDIBits does. Returns the lines copied.
  virtual int StretchDIBits(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                            const BitmapInfoHeader* info) = 0;
  virtual void SetPixel(int x, int y, uint32_t colour) = 0;
  virtual uint32_t GetPixel(int x, int y) = 0;
  // Copies (x, y, w, h) of this context into a bottom-up 24-bit buffer of w x h pixels
  // with the given row stride (the BitBlt of a capture). Returns 1 on success.
  virtual int CaptureTo24(int x, int y, int w, int h, uint8_t* bits, int stride) = 0;
  // Returns the previously selected palette (may be null).
  virtual PaletteObject* SelectPalette(PaletteObject* palette, int forceBackground) = 0;
  virtual int RealizePalette() = 0;
  virtual void TextOut(int x, int y, const char* text) = 0;
};

// The device context of a window (null: the whole screen). Give it back with PlatformReleaseDC.
DeviceContext* PlatformGetDC(WindowHandle window);
void PlatformReleaseDC(WindowHandle window, DeviceContext* dc);

// ---------------------------------------------------------------- screen
int PlatformScreenWidth();
int PlatformScreenHeight();
int PlatformScreenBitsPerPixel();
int PlatformScreenIsPaletteDevice();  // RC_PALETTE

// ---------------------------------------------------------------- input
int PlatformMapScanCodeToVirtualKey(int scanCode);  // MapVirtualKey, map type 1
int16_t PlatformGetAsyncKeyState(int virtualKey);
void PlatformGetCursorPos(int32_t* x, int32_t* y);

// ---------------------------------------------------------------- profile
// Copies the value (or the default) into out, at most size - 1 characters; returns its length.
int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out, int size);
int PlatformWriteProfileString(const char* section, const char* key, const char* value);

// ---------------------------------------------------------------- dialogs
constexpr int BoxIconStop = 0x10;
constexpr int BoxIconInformation = 0x40;
// Shows a modal box with an OK button; the headless back end writes "[Error] text" or
// "[Information] text" as one line on standard error.
int PlatformMessageBox(WindowHandle owner, const char* text, const char* title, int icon);

// ---------------------------------------------------------------- settings dialog
// The settings dialog's controls, as the dialog procedure (shell/settings_dialog.h) reaches
// them. dialog is the window the back end passed to the procedure with VWM_INITDIALOG.
constexpr int DialogIdOk = 1;      // IDOK: the default push button
constexpr int DialogIdCancel = 2;  // IDCANCEL: Esc or the close box
// Ticks (checked != 0) or clears a check box of the dialog; 1 on success.
int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked);
// 1 when the check box is ticked, else 0.
int PlatformIsDlgButtonChecked(WindowHandle dialog, int id);
// Closes the modal dialog once its procedure returns; the dialog's result is result.
int PlatformEndDialog(WindowHandle dialog, intptr_t result);
// The control with this id (null: none).
WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id);
// Sets the text (UTF-8) of an edit control of the dialog; 1 on success.
int PlatformSetDlgItemText(WindowHandle dialog, int id, const char* text);
// Copies an edit control's text (UTF-8) into out; 1 when all of it fitted in size - 1 bytes,
// else 0 with out empty: a cut path would name another file.
int PlatformGetDlgItemText(WindowHandle dialog, int id, char* out, int size);
// The system's file picker for a movie, opened on path (may be empty); 1 when the user chose a
// file, whose path (UTF-8) then replaces path; 0 when cancelled, or on a back end without a
// picker; -1 when the chosen path does not fit in size (path is left as it was).
int PlatformBrowseForMovie(WindowHandle dialog, char* path, int size);
// Paints the built-in picture (bitmap 102) stretched over the whole of window (a control, or a
// preview window): its rectangle, its device context, a stretched copy, everything given back.
void PlatformPaintBuiltinPicture(WindowHandle window);

// ---------------------------------------------------------------- files
// Free space of the drive or file system holding path, in the terms of a FAT drive.
int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes);
int PlatformGetCurrentDirectory(char* out, int size);
int PlatformSetCurrentDirectory(const char* path);
// Makes a new private folder (mode 0700, unique name) in the user's temporary folder.
int PlatformMakePrivateTempDir(char* out, int size);
int PlatformRemoveDirectory(const char* path);
char PlatformPathSeparator();

// ---------------------------------------------------------------- resources
// The built-in 152 x 112, 16-colour picture, as the bytes of a BMP file.
const uint8_t* PlatformBuiltinPicture(size_t* size);

// ---------------------------------------------------------------- clock
int64_t PlatformTimeSeconds();  // seconds since the epoch

// ---------------------------------------------------------------- sound: waves
// The wave player (sndPlaySoundA; SDL_mixer channel). Flag values are the Win32 ones.
constexpr uint32_t VSND_ASYNC = 0x0001;  // return at once (every call the core makes has it)
constexpr uint32_t VSND_LOOP = 0x0008;   // repeat until the next start or the end of the process
// Starts playing the named wave file and returns at once. A new start cuts off whatever an
// earlier start is still playing. fileName null: stops the sound that is playing. Returns 1
// when the sound started (a machine without sound output plays nothing and still returns 1),
// 0 when the file could not be read or is no wave (nothing is played then).
int PlatformPlaySound(const char* fileName, uint32_t flags);

// ---------------------------------------------------------------- sound: MIDI sequencer
// The MIDI sequencer (midiOut* and the MCI "sequencer" device; SDL_mixer music). One device
// is open per file; every call returns 1 on success and 0 on failure.
//
// Completion notice: when a play started with a notify window ends (it ran to its end, was
// stopped, or was cut off by another play), the back end POSTS the message VMM_MCINOTIFY to
// that window through this thread's message queue, with wParam = one of the VMCI_NOTIFY_*
// codes and lParam = the device id. It never calls into the core from another thread (SDL:
// the music-finished hook only posts). A play without a notify window sends no notice.
constexpr uintptr_t VMCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr uintptr_t VMCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr uintptr_t VMCI_NOTIFY_ABORTED = 0x0004;
constexpr uintptr_t VMCI_NOTIFY_FAILURE = 0x0008;

// Number of MIDI outputs (midiOutGetNumDevs); 0: no MIDI on this machine.
int PlatformMidiOutputCount();
// Fills caps (the 52-byte MIDIOUTCAPSA record) for the MIDI mapper (device -1); 1 on success.
// Back ends without such a record fill zeros (and may put a product name at offset 8).
int PlatformMidiMapperCaps(uint8_t caps[52]);
// Opens a sequencer device on the MIDI file (MCI_OPEN, type "sequencer", element fileName).
// On success *deviceId is the new device's id, never 0.
int PlatformMidiOpen(const char* fileName, uint32_t* deviceId);
// Prepares an open device for playing: time format milliseconds (MCI_SET), the output port's
// status (MCI_STATUS MCI_SEQ_STATUS_PORT, answer unused), then *lengthMs = the length of
// track 1 (MCI_STATUS MCI_STATUS_LENGTH, MCI_TRACK 1). Fails when any of the three fails.
int PlatformMidiLength(uint32_t deviceId, int32_t* lengthMs);
// Plays the range from .. to milliseconds (from 0: the beginning; to -1: the end) and returns
// at once; the notice goes to notifyWindow (null: none) when the play ends.
int PlatformMidiPlay(uint32_t deviceId, int32_t from, int32_t to, WindowHandle notifyWindow);
// Stops a play; the device stays open (MCI_STOP).
int PlatformMidiStop(uint32_t deviceId);
// Closes the device (MCI_CLOSE); wait != 0: MCI_WAIT, return only once it is closed.
int PlatformMidiClose(uint32_t deviceId, int wait);

// ---------------------------------------------------------------- notify windows
// Hidden top-level windows that only receive notices (the MIDI player's window of class
// "VAZIVIZ"): no title, style 0, position and size 0, no parent, no menu.
//
// Their messages come through this thread's one message queue like every other window's: a
// loop that peeks only the saver window's messages never sees them, so the run loop also takes
// the notify window's (or peeks with a null window).
//
// Registers a window class whose procedure is proc (RegisterClassA: every field zero but the
// procedure and the module instance). Registering the same class with the same procedure
// again (a second player in one process) succeeds. 1 on success.
int PlatformRegisterWindowClass(const char* className, WindowProc proc);
// Creates a notify window of a registered class and stores userData in it (GWL_USERDATA);
// null on failure.
WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData);
// The user data stored in the window (null: none, or no such window).
void* PlatformGetWindowUserData(WindowHandle window);
// Destroys a notify window; messages still queued for it are dropped.
void PlatformDestroyNotifyWindow(WindowHandle window);
// Default handling for the messages a notify window's procedure does not handle (DefWindowProcA).
intptr_t PlatformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
