// Win32 back end: the screen-saver host (entry point, command line, saver window, closing on
// input, the settings dialog), the window message roles and the system it runs on (files,
// the clock).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <io.h>
#include <stdio.h>
#include <wchar.h>

#include "platform/portable/saver_args.h"
#include "platform/win32/win32.h"

namespace {
const char* const SaverClass = "WindowsScreenSaverClass";
const char* const RunningMutex = "VevFullScreenSaverRunning";
// A mouse that moves further than this from where it was when the saver started ends it.
constexpr int MouseThreshold = 4;

Win32SaverEntries Entries = {};
HINSTANCE Instance = nullptr;
HWND SaverWindow = nullptr;
SaverMode Mode = SaverMode::Config;
POINT StartCursor = {0, 0};
int HaveStartCursor = 0;
int WasActive = 0;
int Closing = 0;

// The command line as the core sees it.
constexpr int MaxArgs = 32;
char ArgStorage[8192];
// UTF-8 of up to 32767 UTF-16 units: whole, so that even a module path too long to play is
// named when the load fails.
char ModulePath[3 * 32768];
const char* Args[MaxArgs + 1];
int ArgCount = -1;

MSG LastMessage;

void LoadArgs() {
  if (ArgCount >= 0) return;
  // Wide at the edge, UTF-8 inside: a module in a folder of any script keeps its name.
  static wchar_t wide[32768];
  DWORD n = GetModuleFileNameW(nullptr, wide, 32767);
  wide[n < 32767 ? n : 32767] = 0;
  if (n == 0 || !Win32Utf8(wide, ModulePath, sizeof ModulePath)) ModulePath[0] = 0;
  Args[0] = ModulePath;
  static char line[sizeof ArgStorage];
  if (!Win32Utf8(GetCommandLineW(), line, sizeof line)) line[0] = 0;
  ArgCount = 1 + SplitArguments(SkipProgramName(line), ArgStorage, sizeof ArgStorage, Args + 1, MaxArgs);
}

void CloseSaver(HWND window) {
  if (Closing) return;
  Closing = 1;
  PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The core must know its screen window from the first message on: WM_CREATE already draws.
  if (message == WM_NCCREATE && Mode == SaverMode::Run && !SaverWindow) {
    SaverWindow = window;
  }
  if (!Entries.SaverProc) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<LRESULT>(Entries.SaverProc(window, message, wParam, lParam));
}

// Centres the dialog on the work area of its owner's monitor, or of the cursor's without an
// owner (a dialog template at 0, 0 opens at the top-left corner of the screen otherwise).
void CentreDialog(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  HMONITOR monitor = nullptr;
  if (owner && IsWindowVisible(owner)) {
    monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
  } else {
    POINT p = {0, 0};
    GetCursorPos(&p);
    monitor = MonitorFromPoint(p, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info;
  info.cbSize = sizeof info;
  RECT box;
  if (!monitor || !GetMonitorInfoA(monitor, &info) || !GetWindowRect(dialog, &box)) return;
  const RECT& area = info.rcWork;
  const int w = box.right - box.left, h = box.bottom - box.top;
  int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogThunk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) CentreDialog(dialog);
  return Entries.DialogProc ? static_cast<INT_PTR>(Entries.DialogProc(dialog, message, wParam, lParam)) : FALSE;
}

int RegisterSaverClass() {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = SaverWindowProc;
  wc.hInstance = Instance;
  wc.hIcon = LoadIconA(Instance, MAKEINTRESOURCEA(Win32IconResource));
  wc.hCursor = nullptr;         // hidden over the saver
  wc.hbrBackground = nullptr;   // the saver paints everything itself (see WM_ERASEBKGND)
  wc.lpszClassName = SaverClass;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int MessageLoop() {
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 0;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int RunFullScreen() {
  // One full-screen saver at a time: a second start while one runs ends at once.
  HANDLE running = CreateMutexA(nullptr, FALSE, RunningMutex);
  if (running && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;
  }
  if (!RegisterSaverClass()) return 0;
  HaveStartCursor = GetCursorPos(&StartCursor) ? 1 : 0;
  const Win32ScreenMap& screen = Win32Screen();
  ShowCursor(FALSE);
  // One window over the whole virtual screen: every monitor shows the movie.
  HWND window = CreateWindowExA(WS_EX_TOPMOST, SaverClass, "Screen Saver", WS_POPUP | WS_VISIBLE, screen.originX,
                                screen.originY, screen.desktopWidth, screen.desktopHeight, nullptr, nullptr, Instance,
                                nullptr);
  int code = 0;
  if (window) {
    SetForegroundWindow(window);
    SetFocus(window);
    code = MessageLoop();
  }
  ShowCursor(TRUE);
  if (running) CloseHandle(running);
  return code;
}

int RunPreview(HWND parent) {
  if (!parent || !IsWindow(parent)) return 0;
  if (!RegisterSaverClass()) return 0;
  RECT rc;
  GetClientRect(parent, &rc);
  HWND window = CreateWindowExA(0, SaverClass, "Preview", WS_CHILD | WS_VISIBLE, 0, 0, rc.right - rc.left,
                                rc.bottom - rc.top, parent, nullptr, Instance, nullptr);
  return window ? MessageLoop() : 0;
}

int RunSettings(HWND owner) {
  if (!Entries.DialogProc) return 0;
  if (Entries.RegisterDialogClasses && !Entries.RegisterDialogClasses(Instance)) return 0;
  if (owner && !IsWindow(owner)) owner = nullptr;
  INT_PTR r = DialogBoxParamA(Instance, MAKEINTRESOURCEA(Entries.DialogTemplate), owner, DialogThunk, 0);
  return r == -1 ? 0 : 0;
}
}  // namespace

HINSTANCE Win32Instance() { return Instance ? Instance : GetModuleHandleA(nullptr); }
void Win32SetInstance(HINSTANCE instance) { Instance = instance; }
HWND Win32SaverWindow() { return SaverWindow; }
void Win32SetSaverWindow(HWND window) { SaverWindow = window; }

int Win32SaverMain(HINSTANCE instance, const Win32SaverEntries& entries) {
  Entries = entries;
  Instance = instance;
  LoadArgs();
  SaverCommand command = ParseSaverCommandLine(SkipProgramName(GetCommandLineA()));
  Mode = command.mode;
  HWND window = reinterpret_cast<HWND>(command.window);
  switch (command.mode) {
    case SaverMode::Run:
      return RunFullScreen();
    case SaverMode::Preview:
      return RunPreview(window);
    case SaverMode::Password:
      return 0;  // no password of our own to change
    case SaverMode::Config:
    default:
      return RunSettings(window);
  }
}

// ---------------------------------------------------------------- saver host roles
int PlatformArgCount() {
  LoadArgs();
  return ArgCount;
}

const char* PlatformArg(int index) {
  LoadArgs();
  return (index >= 0 && index < ArgCount) ? Args[index] : nullptr;
}

intptr_t DefScreenSaverProc(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND window = static_cast<HWND>(handle);
  if (Mode != SaverMode::Run || window != SaverWindow)
    return static_cast<intptr_t>(DefWindowProcA(window, message, wParam, lParam));
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (WasActive) CloseSaver(window);
      } else {
        WasActive = 1;
      }
      break;
    case WM_ACTIVATEAPP:
      if (!wParam) {
        if (WasActive) CloseSaver(window);
      } else {
        WasActive = 1;
      }
      break;
    case WM_MOUSEMOVE: {
      POINT p;
      if (!GetCursorPos(&p)) break;
      if (!HaveStartCursor) {
        StartCursor = p;
        HaveStartCursor = 1;
      } else if (std::abs(p.x - StartCursor.x) > MouseThreshold || std::abs(p.y - StartCursor.y) > MouseThreshold) {
        CloseSaver(window);
      }
      break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
      CloseSaver(window);
      break;
    case WM_ERASEBKGND:
      // Only the bars around a scaled screen: the movie itself is never wiped.
      Win32PaintBars(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      const Win32PresentHooks* hooks = Win32GetPresentHooks();
      if (hooks && hooks->Repaint) {
        hooks->Repaint();
        Win32MirrorPrimary();
      } else
        Win32PresentScreen(1);
      return 0;
    }
    case WM_SYSCOMMAND:
      // No second saver, no menu over this one.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    default:
      break;
  }
  return static_cast<intptr_t>(DefWindowProcA(window, message, wParam, lParam));
}

int PlatformPeekMessage(WindowHandle window, PlatformMessage* out) {
  MSG msg;
  BOOL got;
  if (window) {
    got = PeekMessageA(&msg, static_cast<HWND>(window), 0, 0, PM_REMOVE);
  } else {
    // Every window of the thread, but never the quit message: it belongs to the host's own
    // loop, which must still see it when the run loop returns.
    got = PeekMessageA(&msg, nullptr, 0, WM_QUIT - 1, PM_REMOVE);
    if (!got) got = PeekMessageA(&msg, nullptr, WM_QUIT + 1, 0xFFFFFFFFu, PM_REMOVE);
  }
  if (!got) return 0;
  LastMessage = msg;
  if (out) {
    out->window = msg.hwnd;
    out->message = msg.message;
    out->wParam = msg.wParam;
    out->lParam = msg.lParam;
  }
  return 1;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  MSG msg = LastMessage;
  if (msg.hwnd != message.window || msg.message != message.message || msg.wParam != message.wParam ||
      msg.lParam != message.lParam) {
    std::memset(&msg, 0, sizeof msg);
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    msg.time = GetMessageTime();
  }
  TranslateMessage(&msg);
  return static_cast<intptr_t>(DispatchMessageA(&msg));
}

int PlatformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostMessageA(static_cast<HWND>(window), message, wParam, lParam) ? 1 : 0;
}

void PlatformPostQuit(int code) { PostQuitMessage(code); }

void PlatformExitProcess(int code) {
  ExitProcess(static_cast<UINT>(code));
}

WindowHandle PlatformActiveWindow() { return GetActiveWindow(); }

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  HWND hwnd = static_cast<HWND>(window);
  if (hwnd && hwnd == SaverWindow && out) {
    // The saver window is the core's screen, whatever the real one measures.
    *out = Rect{0, 0, Win32Screen().width, Win32Screen().height};
    return 1;
  }
  RECT r;
  if (!hwnd || !GetWindowRect(hwnd, &r)) return 0;
  if (out) *out = Rect{r.left, r.top, r.right, r.bottom};
  return 1;
}

// ---------------------------------------------------------------- notify windows
namespace {
struct NotifyClass {
  char name[64];
  WindowProc proc;
};
NotifyClass NotifyClasses[8];
int NotifyClassCount = 0;

WindowProc NotifyProcOf(HWND window) {
  char name[64];
  if (!GetClassNameA(window, name, sizeof name)) return nullptr;
  for (int i = 0; i < NotifyClassCount; ++i)
    if (std::strcmp(NotifyClasses[i].name, name) == 0) return NotifyClasses[i].proc;
  return nullptr;
}

LRESULT CALLBACK NotifyThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowProc proc = NotifyProcOf(window);
  if (!proc) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<LRESULT>(proc(window, message, wParam, lParam));
}
}  // namespace

int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc || std::strlen(className) >= sizeof NotifyClasses[0].name) return 0;
  for (int i = 0; i < NotifyClassCount; ++i)
    if (std::strcmp(NotifyClasses[i].name, className) == 0) return NotifyClasses[i].proc == proc ? 1 : 0;
  if (NotifyClassCount == static_cast<int>(sizeof NotifyClasses / sizeof NotifyClasses[0])) return 0;
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = NotifyThunk;
  wc.hInstance = Win32Instance();
  wc.lpszClassName = className;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
  std::strcpy(NotifyClasses[NotifyClassCount].name, className);
  NotifyClasses[NotifyClassCount].proc = proc;
  ++NotifyClassCount;
  return 1;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  HWND window = CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, nullptr, nullptr, Win32Instance(), nullptr);
  if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(userData));
  return window;
}

void* PlatformGetWindowUserData(WindowHandle window) {
  if (!window || !IsWindow(static_cast<HWND>(window))) return nullptr;
  return reinterpret_cast<void*>(GetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA));
}

void PlatformDestroyNotifyWindow(WindowHandle window) {
  if (window) DestroyWindow(static_cast<HWND>(window));
}

intptr_t PlatformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return static_cast<intptr_t>(DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam));
}

// ---------------------------------------------------------------- files
int Win32Utf8(const wchar_t* wide, char* out, int size) {
  if (!wide || !out || size <= 0) return 0;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, nullptr, nullptr);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  return n - 1;
}

int Win32WidePath(const char* utf8, wchar_t* out, int size) {
  if (!utf8 || !out || size <= 8) return 0;
  const int len = static_cast<int>(std::strlen(utf8));
  const bool drive = len > 2 && utf8[1] == ':' && (utf8[2] == '\\' || utf8[2] == '/');
  int at = 0;
  if (len >= MAX_PATH - 12 && drive) {
    // Past MAX_PATH only a \\?\ path works, and that takes back slashes only.
    std::memcpy(out, L"\\\\?\\", 4 * sizeof(wchar_t));
    at = 4;
  }
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out + at, size - at);
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  if (at)
    for (wchar_t* c = out + at; *c; ++c)
      if (*c == L'/') *c = L'\\';
  return at + n - 1;
}

// The module links with --wrap for these (see CMakeLists.txt): every file the core opens or
// removes by its UTF-8 name goes through the wide calls; a name that is not UTF-8 is handed
// to the C library as it is.
extern "C" FILE* __real_fopen(const char* path, const char* mode);
extern "C" int __real_remove(const char* path);
extern "C" int __real_rename(const char* from, const char* to);
namespace {
wchar_t WideA[32768], WideB[32768];
}
extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
  wchar_t wmode[16];
  if (!mode || !Win32WidePath(path, WideA, 32768) ||
      MultiByteToWideChar(CP_UTF8, 0, mode, -1, wmode, 16) <= 0)
    return __real_fopen(path, mode);
  return _wfopen(WideA, wmode);
}
extern "C" int __wrap_remove(const char* path) {
  if (!Win32WidePath(path, WideA, 32768)) return __real_remove(path);
  return _wremove(WideA);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
  if (!Win32WidePath(from, WideA, 32768) || !Win32WidePath(to, WideB, 32768)) return __real_rename(from, to);
  return _wrename(WideA, WideB);
}

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  // The folder that holds path ("." for a bare name), whatever its length.
  std::string folder = path && *path ? path : ".";
  const size_t cut = folder.find_last_of("\\/");
  if (cut != std::string::npos) folder.resize(cut + 1);
  else folder = ".\\";
  ULARGE_INTEGER available, total, totalFree;
  BOOL got = Win32WidePath(folder.c_str(), WideA, 32768)
                 ? GetDiskFreeSpaceExW(WideA, &available, &total, &totalFree)
                 : GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &totalFree);
  if (!got) return 0;
  const uint64_t bytes = available.QuadPart;
  // In the terms of a FAT drive: 1 KiB clusters of two sectors; the cluster count saturates.
  const uint64_t clusters = bytes / 1024;
  if (sectorsPerCluster) *sectorsPerCluster = 2;
  if (bytesPerSector) *bytesPerSector = 512;
  if (freeClusters) *freeClusters = clusters > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(clusters);
  if (freeBytes) *freeBytes = bytes;
  return 1;
}

int PlatformGetCurrentDirectory(char* out, int size) {
  if (!out || size <= 0) return 0;
  DWORD n = GetCurrentDirectoryW(32767, WideA);
  if (n == 0 || n >= 32767) {
    out[0] = 0;
    return 0;
  }
  return Win32Utf8(WideA, out, size);
}

int PlatformSetCurrentDirectory(const char* path) {
  if (!path) return 0;
  if (!Win32WidePath(path, WideA, 32768)) return SetCurrentDirectoryA(path) ? 1 : 0;
  return SetCurrentDirectoryW(WideA) ? 1 : 0;
}

int PlatformMakePrivateTempDir(char* out, int size) {
  if (!out || size <= 0) return 0;
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return 0;
  // A new folder under a name nobody else has: CreateDirectory fails on an existing one.
  const DWORD seed = GetCurrentProcessId() ^ GetTickCount();
  for (DWORD i = 0; i < 1000; ++i) {
    char path[MAX_PATH + 32];
    std::snprintf(path, sizeof path, "%svev-%08lx", base, static_cast<unsigned long>(seed + i * 7919u));
    if (std::strlen(path) + 1 > static_cast<size_t>(size)) return 0;
    if (CreateDirectoryA(path, nullptr)) {
      std::snprintf(out, static_cast<size_t>(size), "%s", path);
      return 1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

int PlatformRemoveDirectory(const char* path) {
  if (!path) return 0;
  if (!Win32WidePath(path, WideA, 32768)) return RemoveDirectoryA(path) ? 1 : 0;
  return RemoveDirectoryW(WideA) ? 1 : 0;
}
char PlatformPathSeparator() { return '\\'; }

// ---------------------------------------------------------------- clock
int64_t PlatformTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
