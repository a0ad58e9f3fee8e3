// Win32 back end: the screen-saver host (its one host object, the entry point, the command
// line, the saver window, closing on input, the settings dialog) and the window message roles.
#include <cstdlib>
#include <cstring>

#include "platform/portable/saver_args.h"
#include "platform/win32/win32_host.h"

namespace win32b {
namespace {
// Process-wide by necessity: Win32 hands the window procedures only a window, and the roles
// of platform.h take no host, so they all reach the one host of the process through this.
Win32Host* TheHost = nullptr;
}  // namespace

Win32Host& Host() {
  if (!TheHost) TheHost = new Win32Host();
  return *TheHost;
}

void FreeHost() {
  if (!TheHost || TheHost->dcPool.AnyUsed()) return;
  FreeScreenCopy(TheHost->copy);
  FreeFrames(TheHost->frames);
  delete TheHost;
  TheHost = nullptr;
}
}  // namespace win32b

using win32b::Host;
using win32b::Win32Host;

namespace {
constexpr char SaverClass[] = "WindowsScreenSaverClass";
constexpr char RunningMutex[] = "VevFullScreenSaverRunning";
// A mouse that moves further than this from where it was when the saver started ends it.
constexpr int MouseThreshold = 4;

void LoadArgs() {
  win32b::CommandLine& c = Host().commandLine;
  if (c.count >= 0) return;
  // Wide at the edge, UTF-8 inside: a module in a folder of any script keeps its name.
  win32b::WidePath wide;
  DWORD n = GetModuleFileNameW(nullptr, wide.text, win32b::WidePath::Size - 1);
  wide.text[n < win32b::WidePath::Size - 1 ? n : win32b::WidePath::Size - 1] = 0;
  if (n == 0 || !Win32Utf8(wide.text, c.modulePath, sizeof c.modulePath)) c.modulePath[0] = 0;
  c.args[0] = c.modulePath;
  char line[sizeof c.storage];
  if (!Win32Utf8(GetCommandLineW(), line, sizeof line)) line[0] = 0;
  c.count =
      1 + SplitArguments(SkipProgramName(line), c.storage, sizeof c.storage, c.args + 1, win32b::CommandLine::MaxArgs);
}

void CloseSaver(HWND window) {
  bool& closing = Host().saver.closing;
  if (closing) return;
  closing = true;
  PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The core must know its screen window from the first message on: WM_CREATE already draws.
  Win32Host& host = Host();
  if (message == WM_NCCREATE && host.saver.mode == SaverMode::Run && !host.saver.window) {
    host.saver.window = window;
  }
  if (!host.entries.SaverProc) return DefWindowProcA(window, message, wParam, lParam);
  return static_cast<LRESULT>(host.entries.SaverProc(window, message, wParam, lParam));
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
  const WindowProc proc = Host().entries.DialogProc;
  return proc ? static_cast<INT_PTR>(proc(dialog, message, wParam, lParam)) : FALSE;
}

int RegisterSaverClass() {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = SaverWindowProc;
  wc.hInstance = Host().instance;
  wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(Win32IconResource));
  wc.hCursor = nullptr;        // hidden over the saver
  wc.hbrBackground = nullptr;  // the saver paints everything itself (see WM_ERASEBKGND)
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
  win32b::SaverRun& saver = Host().saver;
  saver.haveStartCursor = GetCursorPos(&saver.startCursor) != FALSE;
  const Win32ScreenMap& screen = Win32Screen();
  ShowCursor(FALSE);
  // One window over the whole virtual screen: every monitor shows the movie.
  HWND window =
      CreateWindowExA(WS_EX_TOPMOST, SaverClass, "Screen Saver", WS_POPUP | WS_VISIBLE, screen.originX, screen.originY,
                      screen.desktopWidth, screen.desktopHeight, nullptr, nullptr, Host().instance, nullptr);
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
                                rc.bottom - rc.top, parent, nullptr, Host().instance, nullptr);
  return window ? MessageLoop() : 0;
}

int RunSettings(HWND owner) {
  const Win32Host& host = Host();
  if (!host.entries.DialogProc) return 0;
  if (host.entries.RegisterDialogClasses && !host.entries.RegisterDialogClasses(host.instance)) return 0;
  if (owner && !IsWindow(owner)) owner = nullptr;
  INT_PTR r = DialogBoxParamA(host.instance, MAKEINTRESOURCEA(host.entries.DialogTemplate), owner, DialogThunk, 0);
  return r == -1 ? 0 : 0;
}

int RunMode(const SaverCommand& command) {
  HWND window = reinterpret_cast<HWND>(command.window);
  switch (command.mode) {
    case SaverMode::Run: return RunFullScreen();
    case SaverMode::Preview: return RunPreview(window);
    case SaverMode::Password: return 0;  // no password of our own to change
    case SaverMode::Config:
    default: return RunSettings(window);
  }
}
}  // namespace

HINSTANCE Win32Instance() {
  const HINSTANCE instance = Host().instance;
  return instance ? instance : GetModuleHandleA(nullptr);
}
void Win32SetInstance(HINSTANCE instance) { Host().instance = instance; }
HWND Win32SaverWindow() { return Host().saver.window; }
void Win32SetSaverWindow(HWND window) { Host().saver.window = window; }

int Win32SaverMain(HINSTANCE instance, const Win32SaverEntries& entries) {
  Win32Host& host = Host();
  host.entries = entries;
  host.instance = instance;
  LoadArgs();
  const SaverCommand command = ParseSaverCommandLine(SkipProgramName(GetCommandLineA()));
  host.saver.mode = command.mode;
  const int code = RunMode(command);
  win32b::FreeHost();
  return code;
}

// ---------------------------------------------------------------- saver host roles
int PlatformArgCount() {
  LoadArgs();
  return Host().commandLine.count;
}

const char* PlatformArg(int index) {
  LoadArgs();
  const win32b::CommandLine& c = Host().commandLine;
  return (index >= 0 && index < c.count) ? c.args[index] : nullptr;
}

intptr_t DefScreenSaverProc(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND window = static_cast<HWND>(handle);
  win32b::SaverRun& saver = Host().saver;
  if (saver.mode != SaverMode::Run || window != saver.window)
    return static_cast<intptr_t>(DefWindowProcA(window, message, wParam, lParam));
  switch (message) {
    case WM_SETCURSOR: SetCursor(nullptr); return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (saver.wasActive) CloseSaver(window);
      } else {
        saver.wasActive = true;
      }
      break;
    case WM_ACTIVATEAPP:
      if (!wParam) {
        if (saver.wasActive) CloseSaver(window);
      } else {
        saver.wasActive = true;
      }
      break;
    case WM_MOUSEMOVE: {
      POINT p;
      if (!GetCursorPos(&p)) break;
      if (!saver.haveStartCursor) {
        saver.startCursor = p;
        saver.haveStartCursor = true;
      } else if (std::abs(p.x - saver.startCursor.x) > MouseThreshold ||
                 std::abs(p.y - saver.startCursor.y) > MouseThreshold) {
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
    case WM_MOUSEWHEEL: CloseSaver(window); break;
    case WM_ERASEBKGND:
      // Only the bars around a scaled screen: the movie itself is never wiped.
      Win32PaintBars(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      const Win32PresentHooks* hooks = Win32GetPresentHooks();
      if (hooks && hooks->Repaint)
        hooks->Repaint();  // every monitor, itself
      else
        Win32PresentScreen(true);
      return 0;
    }
    case WM_SYSCOMMAND:
      // No second saver, no menu over this one.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_DISPLAYCHANGE: {
      // A new mode, or a monitor came or went: cover them all again, each with its own fit.
      Win32RefitMonitors();
      const Win32ScreenMap& map = Win32Screen();
      SetWindowPos(window, HWND_TOPMOST, map.originX, map.originY, map.desktopWidth, map.desktopHeight, SWP_NOACTIVATE);
      InvalidateRect(window, nullptr, TRUE);
      break;
    }
    case WM_DESTROY: PostQuitMessage(0); break;
    default: break;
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
  Host().lastMessage = msg;
  if (out) {
    out->window = msg.hwnd;
    out->message = msg.message;
    out->wParam = msg.wParam;
    out->lParam = msg.lParam;
  }
  return 1;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  MSG msg = Host().lastMessage;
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

void PlatformExitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

WindowHandle PlatformActiveWindow() { return GetActiveWindow(); }

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  HWND hwnd = static_cast<HWND>(window);
  if (hwnd && hwnd == Win32SaverWindow() && out) {
    // The saver window is the core's screen, whatever the real one measures.
    *out = Rect{0, 0, Win32Screen().width, Win32Screen().height};
    return 1;
  }
  RECT r;
  if (!hwnd || !GetWindowRect(hwnd, &r)) return 0;
  if (out) *out = Rect{r.left, r.top, r.right, r.bottom};
  return 1;
}
