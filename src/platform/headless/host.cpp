// Headless back end: the saver host (command line, windows, the message queue, quitting,
// process exit, frame counting and scripted input) and the system it runs on (free space, the
// clock). Folders come from the portable pieces shared with the SDL back end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/host.h"
#include "platform/headless/screen.h"
#include "platform/headless/sound.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/portable/run_files.h"
#include "platform/portable/saver_args.h"

// Declared in input.cpp: the scripted press during the load waits for the first snapshot.
void HeadlessInputReset();

namespace {
struct HostWindow {
  WindowProc proc = nullptr;
  int preview = 0;
  Rect rect{0, 0, 0, 0};
  bool alive = false;
  bool created = false;      // WM_CREATE has returned
  bool idleHandled = false;  // a preview's end has been arranged
};

// Windows are kept until the host is reset so that a stale handle is never reused.
std::vector<std::unique_ptr<HostWindow>> Windows;
std::deque<PlatformMessage> Queue;
std::vector<std::string> Args;
bool QuitPosted = false;
int QuitCode = 0;
HeadlessExitHook ExitHook = nullptr;
HeadlessFrameHook FrameHook = nullptr;
void* FrameHookUser = nullptr;
HeadlessPreviewHook PreviewHook = nullptr;
void* PreviewHookUser = nullptr;
int FrameNumber = 0;
bool InFrame = false;
int PreviewWidth = 152;
int PreviewHeight = 112;
HostWindow* LastWindow = nullptr;

HostWindow* Find(WindowHandle handle) {
  if (!handle) return nullptr;
  for (auto& w : Windows)
    if (w.get() == handle) return w.get();
  return nullptr;
}

HostWindow* FindAlive(WindowHandle handle) {
  HostWindow* w = Find(handle);
  return (w && w->alive) ? w : nullptr;
}

// A preview window whose queue has run dry has been painted: the display settings now close it.
bool EndIdlePreview(WindowHandle handle) {
  HostWindow* w = FindAlive(handle);
  if (!w || !w->preview || !w->created || w->idleHandled) return false;
  w->idleHandled = true;
  if (PreviewHook) PreviewHook(handle, PreviewHookUser);
  if (w->alive) PlatformPostMessage(handle, VWM_CLOSE, 0, 0);
  return true;
}
}  // namespace

// The scripted key press before a given frame; kept here so frames and input agree.
int HeadlessScheduledPress = -1;
bool HeadlessScheduledPressDone = false;

// ---------------------------------------------------------------- command line
void HeadlessSetCommandLine(int argc, const char* const* argv) {
  Args.clear();
  for (int i = 0; i < argc; ++i) Args.emplace_back(argv && argv[i] ? argv[i] : "");
}

int PlatformArgCount() { return static_cast<int>(Args.size()); }

const char* PlatformArg(int index) {
  if (index < 0 || index >= static_cast<int>(Args.size())) return nullptr;
  return Args[static_cast<size_t>(index)].c_str();
}

// ---------------------------------------------------------------- windows
void HeadlessSetPreviewSize(int width, int height) {
  PreviewWidth = width > 0 ? width : 152;
  PreviewHeight = height > 0 ? height : 112;
}

WindowHandle HeadlessCreateWindow(WindowProc proc, int preview) {
  auto w = std::make_unique<HostWindow>();
  w->proc = proc;
  w->preview = preview ? 1 : 0;
  if (preview)
    w->rect = Rect{0, 0, PreviewWidth, PreviewHeight};
  else
    w->rect = Rect{0, 0, PlatformScreenWidth(), PlatformScreenHeight()};
  w->alive = true;
  HostWindow* raw = w.get();
  Windows.push_back(std::move(w));
  LastWindow = raw;
  if (proc) proc(raw, VWM_CREATE, 0, 0);
  if (!raw->alive) return nullptr;
  raw->created = true;
  if (!raw->preview) HeadlessScreenShowSaver();
  // Showing a preview window erases its background, which the saver answers by painting again.
  if (raw->preview && proc) {
    DeviceContext* dc = PlatformGetDC(raw);
    proc(raw, VWM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0);
    if (dc) PlatformReleaseDC(raw, dc);
  }
  return raw->alive ? raw : nullptr;
}

void HeadlessDestroyWindow(WindowHandle handle) {
  HostWindow* w = FindAlive(handle);
  if (!w) return;
  if (w->proc) w->proc(handle, VWM_DESTROY, 0, 0);
  w->alive = false;
  for (auto it = Queue.begin(); it != Queue.end();) {
    if (it->window == handle)
      it = Queue.erase(it);
    else
      ++it;
  }
}

int HeadlessWindowExists(WindowHandle window) { return FindAlive(window) ? 1 : 0; }

int HeadlessWindowIsPreview(WindowHandle window) {
  HostWindow* w = Find(window);
  return w && w->preview ? 1 : 0;
}

WindowHandle HeadlessSaverWindow() { return LastWindow && LastWindow->alive ? LastWindow : nullptr; }

WindowHandle PlatformActiveWindow() {
  // The saver window becomes active once it has been created and shown.
  if (LastWindow && LastWindow->alive && LastWindow->created && !LastWindow->preview) return LastWindow;
  return nullptr;
}

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  HostWindow* w = FindAlive(window);
  if (!w || !out) return 0;
  *out = w->rect;
  return 1;
}

intptr_t DefScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case VWM_CLOSE:
      HeadlessDestroyWindow(window);
      return 0;
    case VWM_DESTROY:
      PlatformPostQuit(0);
      return 0;
    case VWM_ERASEBKGND:
      return 1;  // the headless saver window has no background brush
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- message queue
int PlatformPeekMessage(WindowHandle window, PlatformMessage* out) {
  for (int round = 0; round < 2; ++round) {
    for (auto it = Queue.begin(); it != Queue.end(); ++it) {
      if (window == nullptr || it->window == window) {
        if (out) *out = *it;
        Queue.erase(it);
        return 1;
      }
    }
    // The quit is not a queued message: only an unfiltered peek sees it, after the queue.
    if (window == nullptr && QuitPosted) {
      QuitPosted = false;
      if (out) *out = PlatformMessage{nullptr, VWM_QUIT, static_cast<uintptr_t>(QuitCode), 0};
      return 1;
    }
    if (round == 0 && !(window && EndIdlePreview(window))) break;
  }
  return 0;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  HostWindow* w = FindAlive(message.window);
  if (!w) {
    // Not a saver window: perhaps a notify window of the sound back end.
    intptr_t result = 0;
    if (message.window && HeadlessDispatchNotifyWindow(message, &result)) return result;
    return 0;
  }
  if (!w->proc) return 0;
  return w->proc(message.window, message.message, message.wParam, message.lParam);
}

int PlatformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A destroyed saver window takes no more messages; other windows (notify windows) belong to
  // other parts of the back end and are checked when the message is dispatched.
  if (window && Find(window) && !FindAlive(window)) return 0;
  Queue.push_back(PlatformMessage{window, message, wParam, lParam});
  return 1;
}

void PlatformPostQuit(int code) {
  QuitPosted = true;
  QuitCode = code;
}

int HeadlessQuitPosted(int* code) {
  if (QuitPosted && code) *code = QuitCode;
  return QuitPosted ? 1 : 0;
}

int HeadlessQueuedMessageCount() { return static_cast<int>(Queue.size()); }

void HeadlessSetExitHook(HeadlessExitHook hook) { ExitHook = hook; }

void PlatformExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (ExitHook) ExitHook(code);
  std::exit(code);
}

int HeadlessRunSaver(int argc, const char* const* argv, WindowProc proc) {
  HeadlessSetCommandLine(argc, argv);
  const SaverCommand command = ParseSaverArguments(argc, argv);
  // A preview needs the window it is drawn into.
  const bool preview = command.mode == SaverMode::Preview && command.window != 0;
  if (command.mode != SaverMode::Run && !preview) return 0;
  WindowHandle window = HeadlessCreateWindow(proc, preview);
  (void)window;
  int idle = 0;
  for (;;) {
    PlatformMessage m;
    if (PlatformPeekMessage(nullptr, &m)) {
      idle = 0;
      if (m.message == VWM_QUIT) return static_cast<int>(m.wParam);
      PlatformDispatchMessage(m);
      continue;
    }
    // Nothing queued and no quit: a real library would wait for the user. Headless, the user
    // presses a key once; if even that brings nothing, the run is over.
    WindowHandle saver = HeadlessSaverWindow();
    if (!saver || ++idle > 1) return 0;
    if (HeadlessWindowIsPreview(saver))
      PlatformPostMessage(saver, VWM_CLOSE, 0, 0);
    else
      HeadlessPressKey();
  }
}

// ---------------------------------------------------------------- frames
int HeadlessFrameNumber() { return FrameNumber; }

void HeadlessBeginFrame() {
  ++FrameNumber;
  InFrame = true;
}

void HeadlessSetFrameHook(HeadlessFrameHook hook, void* user) {
  FrameHook = hook;
  FrameHookUser = user;
}

void HeadlessSetPreviewHook(HeadlessPreviewHook hook, void* user) {
  PreviewHook = hook;
  PreviewHookUser = user;
}

void PlatformEndOfFrame() {
  if (!InFrame) ++FrameNumber;  // a frame nobody announced still counts
  InFrame = false;
  HeadlessSoundEndOfFrame();
  if (FrameHook) FrameHook(FrameNumber, FrameHookUser);
  if (HeadlessScheduledPress >= 2 && !HeadlessScheduledPressDone && FrameNumber >= HeadlessScheduledPress - 1) {
    HeadlessScheduledPressDone = true;
    HeadlessPressKey();
  }
}

void HeadlessScheduleKeyPress(int beforeFrame) {
  HeadlessScheduledPress = beforeFrame < 0 ? -1 : beforeFrame;
  HeadlessScheduledPressDone = false;
}

void HeadlessPressKey() {
  HeadlessSetKeyState(HeadlessScriptedScanCode, INT16_MIN);
  for (auto& w : Windows)
    if (w->alive && !w->preview) PlatformPostMessage(w.get(), VWM_CLOSE, 0, 0);
}

void HeadlessResetHost() {
  Windows.clear();
  Queue.clear();
  Args.clear();
  QuitPosted = false;
  QuitCode = 0;
  ExitHook = nullptr;
  FrameHook = nullptr;
  FrameHookUser = nullptr;
  PreviewHook = nullptr;
  PreviewHookUser = nullptr;
  FrameNumber = 0;
  InFrame = false;
  PreviewWidth = 152;
  PreviewHeight = 112;
  LastWindow = nullptr;
  HeadlessScheduledPress = -1;
  HeadlessScheduledPressDone = false;
  HeadlessInputReset();
}

// ---------------------------------------------------------------- signals
void HeadlessCatchStopSignals() {
  RemoveStaleRunFolders();
  RemoveRunFilesOnStopSignals();
}

// ---------------------------------------------------------------- free space
static uint64_t FreeBytesOverride = UINT64_MAX;
void HeadlessSetFreeDiskBytes(uint64_t bytes) { FreeBytesOverride = bytes; }

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = FreeBytesOverride;
  if (bytes == UINT64_MAX && !FreeBytesOfFolderHolding(path, &bytes)) return 0;
  ReportAsClusters(bytes, sectorsPerCluster, bytesPerSector, freeClusters, freeBytes);
  return 1;
}

// ---------------------------------------------------------------- clock
static int64_t ClockOverride = -1;
void HeadlessSetClock(int64_t seconds) { ClockOverride = seconds; }
int64_t PlatformTimeSeconds() {
  return ClockOverride >= 0 ? ClockOverride : static_cast<int64_t>(std::time(nullptr));
}
