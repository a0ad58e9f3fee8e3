// Headless back end: host controls for vev render and the tests.
//
// The headless saver host plays the part of the screen-saver library: it parses the command
// line, creates the saver window (the whole screen) or a preview child window, runs the one
// message queue, counts frames and sends scripted input. Input works as the library's does:
// a key press makes the host post WM_CLOSE to a full-screen saver window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// ---------------------------------------------------------------- hosts
// Everything the headless back end emulates (windows, the queue, the screen, input, sound and
// its log, boxes, the dialog, frames, the profile path, free space and the clock) belongs to
// one host. A process starts with one; more can be made to run several movies side by side,
// each on its own screen. Every function of the back end works on the selected host, and the
// reset functions reset that one.
struct HeadlessHost;
// A fresh host, as at process start (not selected).
HeadlessHost* HeadlessCreateHost();
// Destroys a host (its sound log, if still open, is dropped). Destroying the selected host
// leaves the process's own host selected in its place; the process's own is never destroyed.
void HeadlessDestroyHost(HeadlessHost* host);
// Makes host the one the platform functions use and returns the one used until now (null:
// changes nothing, only returns the selected one).
HeadlessHost* HeadlessSelectHost(HeadlessHost* host);
// The host the process starts with (selected until another is).
HeadlessHost* HeadlessProcessHost();

// ---------------------------------------------------------------- command line
// Copies the command line the saver sees (argument 0: the module's own path).
void HeadlessSetCommandLine(int argc, const char* const* argv);

// ---------------------------------------------------------------- windows
// Size of the preview child window the library makes for "/p" (default 152 x 112).
void HeadlessSetPreviewSize(int width, int height);

// Creates a window and sends it WM_CREATE before returning, as CreateWindow does. A preview
// window is a child of the display settings' window at the top-left of the screen; a saver
// window covers the whole screen. Returns null if the window was destroyed during creation.
WindowHandle HeadlessCreateWindow(WindowProc proc, bool preview);
// Sends WM_DESTROY and forgets the window and its queued messages (DestroyWindow).
void HeadlessDestroyWindow(WindowHandle window);
int HeadlessWindowExists(WindowHandle window);
int HeadlessWindowIsPreview(WindowHandle window);
WindowHandle HeadlessSaverWindow();  // the window HeadlessCreateWindow made last (null: none)

// Runs the saver as the library would: parses the command line (ParseSaverArguments,
// platform/portable/saver_args.h), creates the window for a run or a preview of a given window
// and runs the message loop until WM_QUIT; returns the quit code. The settings dialog and the
// password change are not offered headless, nor a preview without a window (returns 0 at once).
// A window procedure that ends the process (PlatformExitProcess) does not return here.
int HeadlessRunSaver(int argc, const char* const* argv, WindowProc proc);

// Called by PlatformExitProcess before the process ends; the hook may end the process itself
// with another code. Null: none.
using HeadlessExitHook = void (*)(int code);
void HeadlessSetExitHook(HeadlessExitHook hook);

// Quit state (PostQuitMessage): 1 and the code when a quit was posted and not yet taken.
int HeadlessQuitPosted(int* code);
int HeadlessQueuedMessageCount();

// ---------------------------------------------------------------- frames
// Frames are counted from 1: a frame starts with HeadlessBeginFrame (the shell's frame-start
// hook) and ends with PlatformEndOfFrame. 0 during start-up, then the number of the frame
// during or after which the call happens.
int HeadlessFrameNumber();
void HeadlessBeginFrame();
// Called at the end of every frame with its number, before any scripted input of that frame.
using HeadlessFrameHook = void (*)(int frame, void* user);
void HeadlessSetFrameHook(HeadlessFrameHook hook, void* user);
// Called once when a preview has been painted and its window has nothing more to do; the host
// then posts WM_CLOSE to the preview window, as closing the display settings would.
using HeadlessPreviewHook = void (*)(WindowHandle window, void* user);
void HeadlessSetPreviewHook(HeadlessPreviewHook hook, void* user);

// ---------------------------------------------------------------- scripted input
// A key press before frame N (after frame N - 1 has ended). N = 0 or 1: during the load, i.e.
// just after the first complete snapshot of the input (keys then cursor). -1: none.
void HeadlessScheduleKeyPress(int beforeFrame);
// Presses a key now: the key's state goes down and a full-screen saver window gets WM_CLOSE.
void HeadlessPressKey();
// Direct control of the input state (no message is posted).
constexpr int HeadlessScriptedScanCode = 0x1E;  // the key the scripted press uses ('A')
void HeadlessSetKeyState(int scanCode, int16_t state);
void HeadlessSetCursorPosition(int32_t x, int32_t y);

// ---------------------------------------------------------------- signals
// SIGTERM, SIGINT and SIGHUP end the process after removing the run's private folders and the
// outputs still being written (platform/portable/run_files.h), at any moment of the run; the
// process then ends by that signal. Before that, the folders of runs killed outright are swept.
void HeadlessCatchStopSignals();

// ---------------------------------------------------------------- the system
// Free space reported for every path (UINT64_MAX: the real file system's).
void HeadlessSetFreeDiskBytes(uint64_t bytes);
// Fixed clock for tests (-1: the real clock).
void HeadlessSetClock(int64_t seconds);

// Forgets windows, messages, quit state, hooks, frames, input and the command line.
void HeadlessResetHost();
