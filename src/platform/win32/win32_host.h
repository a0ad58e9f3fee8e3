// What the files of the Win32 back end share among themselves: the one host object that holds
// everything the back end keeps for the saver it runs, and the screen helpers more than one
// file draws with. Windows builds only.
#pragma once
#include <cstdint>

#include "platform/portable/saver_args.h"
#include "platform/win32/win32.h"

namespace win32b {

// The command line as the core sees it (host.cpp).
struct CommandLine {
  static constexpr int MaxArgs = 32;
  char storage[8192];
  // UTF-8 of up to 32767 UTF-16 units: whole, so that even a module path too long to play is
  // named when the load fails.
  char modulePath[3 * 32768];
  const char* args[MaxArgs + 1];
  int count = -1;  // not read yet
};

// The full-screen saver window and the input that ends it (host.cpp).
struct SaverRun {
  SaverMode mode = SaverMode::Config;
  HWND window = nullptr;  // null: none yet, or a preview / dialog run
  POINT startCursor = {0, 0};
  bool haveStartCursor = false;
  bool wasActive = false;
  bool closing = false;
};

// The core's notify window classes: Win32 hands the shared window procedure only the window,
// whose class name leads to the core's procedure (system.cpp).
struct NotifyClasses {
  struct Entry {
    char name[64];
    WindowProc proc;
  };
  static constexpr int Max = 8;
  Entry entry[Max];
  int count = 0;
};

// The off-screen copy of the core's screen: a 32-bit top-down DIB section, what of it the
// window has not shown yet, and the palette the core last realised on it (screen.cpp).
struct ScreenCopy {
  HDC dc = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;
  RECT dirty = {0, 0, 0, 0};
  bool hasDirty = false;
  bool presentAll = true;  // the window has not shown the copy yet
  // Kept for every present on palette screens.
  HPALETTE palette = nullptr;
};

// Device contexts are handed out from a small pool: presents take one every frame (dc.cpp).
struct DcPool {
  static constexpr int Size = 8;
  alignas(Win32DC) unsigned char bytes[Size][sizeof(Win32DC)];
  bool used[Size] = {};
  bool AnyUsed() const {
    for (bool u : used)
      if (u) return true;
    return false;
  }
};

// The frame count, the frame dump and hold settings, and the pacing to the refresh (frame.cpp).
struct Frames {
  int number = 0;
  long dumpFrame = -1;
  long holdFrame = -1;
  bool settingsRead = false;
  typedef HRESULT(WINAPI* DwmFlushFn)();
  DwmFlushFn dwmFlush = nullptr;
  bool dwmLooked = false;
  LARGE_INTEGER frequency = {};
  bool finerTimer = false;  // timeBeginPeriod(1) is in force
  int64_t nextFrameAt = 0;  // performance-counter time of the next frame when pacing by sleep
};

// Everything the Win32 back end keeps for the saver it runs: one object, made on first use,
// freed by Win32SaverMain when the run is over.
struct Win32Host {
  Win32SaverEntries entries = {};
  HINSTANCE instance = nullptr;  // set by WinMain; GetModuleHandle(NULL) before
  CommandLine commandLine;
  SaverRun saver;
  MSG lastMessage = {};  // the last one peeked, handed back whole at its dispatch
  NotifyClasses notify;
  Win32ScreenMap map = {};
  bool mapReady = false;
  ScreenCopy copy;
  // The DirectDraw back end's, while it presents (null: GDI).
  const Win32PresentHooks* presentHooks = nullptr;
  DcPool dcPool;
  Frames frames;
};

// The host (host.cpp), and its end (the run's, in Win32SaverMain): the GDI objects it made are
// deleted. A host whose device contexts are still out is left as it is, for the process's end.
Win32Host& Host();
void FreeHost();
// Each part's own cleanup, for FreeHost.
void FreeScreenCopy(ScreenCopy& copy);  // screen.cpp
void FreeFrames(Frames& frames);        // frame.cpp

// The screen (screen.cpp).
// Makes the off-screen copy if it is not there yet; 1 when it is.
int EnsureCopy();
// Adds a rectangle of the core's screen to what the next present shows.
void AddDirty(int x, int y, int w, int h);
// Keeps the entries of a palette realised on the core's screen for the presents.
void KeepPresentPalette(HPALETTE from);
// Copies (x, y, w, h) of a context into a bottom-up 24-bit buffer, stretching from the real
// rectangle src when it is not null.
int ReadInto24(HDC from, int x, int y, int w, int h, const RECT* src, uint8_t* bits, int stride);

// Wide paths on the stack: the longest a wide call takes, with its zero.
struct WidePath {
  static constexpr int Size = 32768;
  wchar_t text[Size];
  // 1 when utf8 converts (see Win32WidePath).
  int From(const char* utf8) { return Win32WidePath(utf8, text, Size) != 0; }
};

}  // namespace win32b
