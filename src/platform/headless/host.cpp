// Headless back end: the saver host (command line, windows, the message queue, quitting,
// process exit, frame counting and scripted input) and the system it runs on (free space, the
// clock). Folders come from the portable pieces shared with the SDL back end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/host.h"
#include "platform/headless/screen.h"
#include "platform/headless/sound.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/portable/run_files.h"
#include "platform/portable/saver_args.h"

namespace {
// Process-wide by necessity: the host every platform function of this back end works on, and
// the host the process starts with (made on first use, never destroyed, selected again when
// the selected one goes).
struct {
  HeadlessHost* own = nullptr;
  HeadlessHost* selected = nullptr;
} Hosts;

HeadlessHostPart& H() { return CurrentHeadlessHost().host; }

HeadlessWindow* Find(WindowHandle handle) {
  if (!handle) return nullptr;
  for (auto& w : H().windows)
    if (w.get() == handle) return w.get();
  return nullptr;
}

HeadlessWindow* FindAlive(WindowHandle handle) {
  HeadlessWindow* w = Find(handle);
  return (w && w->alive) ? w : nullptr;
}

// A preview window whose queue has run dry has been painted: the display settings now close it.
bool EndIdlePreview(WindowHandle handle) {
  HeadlessWindow* w = FindAlive(handle);
  if (!w || !w->preview || !w->created || w->idleHandled) return false;
  w->idleHandled = true;
  HeadlessHostPart& h = H();
  if (h.previewHook) h.previewHook(handle, h.previewHookUser);
  if (w->alive) PlatformPostMessage(handle, VWM_CLOSE, 0, 0);
  return true;
}
}  // namespace

// ---------------------------------------------------------------- hosts
HeadlessHost& CurrentHeadlessHost() {
  if (!Hosts.selected) Hosts.selected = HeadlessProcessHost();
  return *Hosts.selected;
}

HeadlessHost* HeadlessProcessHost() {
  if (!Hosts.own) Hosts.own = new HeadlessHost();
  return Hosts.own;
}

HeadlessHost* HeadlessCreateHost() { return new HeadlessHost(); }

void HeadlessDestroyHost(HeadlessHost* host) {
  if (!host || host == Hosts.own) return;
  if (host == Hosts.selected) Hosts.selected = nullptr;
  delete host;
}

HeadlessHost* HeadlessSelectHost(HeadlessHost* host) {
  HeadlessHost* previous = &CurrentHeadlessHost();
  if (host) Hosts.selected = host;
  return previous;
}

// ---------------------------------------------------------------- command line
void HeadlessSetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string>& args = H().args;
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv && argv[i] ? argv[i] : "");
}

int PlatformArgCount() { return static_cast<int>(H().args.size()); }

const char* PlatformArg(int index) {
  const std::vector<std::string>& args = H().args;
  if (index < 0 || index >= static_cast<int>(args.size())) return nullptr;
  return args[static_cast<size_t>(index)].c_str();
}

// ---------------------------------------------------------------- windows
void HeadlessSetPreviewSize(int width, int height) {
  H().previewWidth = width > 0 ? width : 152;
  H().previewHeight = height > 0 ? height : 112;
}

WindowHandle HeadlessCreateWindow(WindowProc proc, bool preview) {
  HeadlessHostPart& h = H();
  auto w = std::make_unique<HeadlessWindow>();
  w->proc = proc;
  w->preview = preview;
  if (preview)
    w->rect = Rect{0, 0, h.previewWidth, h.previewHeight};
  else
    w->rect = Rect{0, 0, PlatformScreenWidth(), PlatformScreenHeight()};
  w->alive = true;
  HeadlessWindow* raw = w.get();
  h.windows.push_back(std::move(w));
  h.lastWindow = raw;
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
  HeadlessWindow* w = FindAlive(handle);
  if (!w) return;
  if (w->proc) w->proc(handle, VWM_DESTROY, 0, 0);
  w->alive = false;
  QueueDropWindow(H().queue, handle);
}

int HeadlessWindowExists(WindowHandle window) { return FindAlive(window) ? 1 : 0; }

int HeadlessWindowIsPreview(WindowHandle window) {
  HeadlessWindow* w = Find(window);
  return w && w->preview ? 1 : 0;
}

WindowHandle HeadlessSaverWindow() {
  HeadlessWindow* last = H().lastWindow;
  return last && last->alive ? last : nullptr;
}

WindowHandle PlatformActiveWindow() {
  // The saver window becomes active once it has been created and shown.
  HeadlessWindow* last = H().lastWindow;
  if (last && last->alive && last->created && !last->preview) return last;
  return nullptr;
}

int PlatformGetWindowRect(WindowHandle window, Rect* out) {
  HeadlessWindow* w = FindAlive(window);
  if (!w || !out) return 0;
  *out = w->rect;
  return 1;
}

intptr_t DefScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case VWM_CLOSE: HeadlessDestroyWindow(window); return 0;
    case VWM_DESTROY: PlatformPostQuit(0); return 0;
    case VWM_ERASEBKGND: return 1;  // the headless saver window has no background brush
    default: return 0;
  }
}

// ---------------------------------------------------------------- message queue
int PlatformPeekMessage(WindowHandle window, PlatformMessage* out) {
  MessageQueue& queue = H().queue;
  if (QueueTake(queue, window, out)) return 1;
  // A preview's queue running dry ends it; what that posts is taken at once.
  if (window && EndIdlePreview(window) && QueueTake(queue, window, out)) return 1;
  return 0;
}

intptr_t PlatformDispatchMessage(const PlatformMessage& message) {
  HeadlessWindow* w = FindAlive(message.window);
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
  return QueuePost(H().queue, window, message, wParam, lParam) ? 1 : 0;
}

void PlatformPostQuit(int code) { QueuePostQuit(H().queue, code); }

int HeadlessQuitPosted(int* code) {
  const MessageQueue& queue = H().queue;
  if (queue.quitPosted && code) *code = queue.quitCode;
  return queue.quitPosted ? 1 : 0;
}

int HeadlessQueuedMessageCount() { return static_cast<int>(H().queue.messages.size()); }

void HeadlessSetExitHook(HeadlessExitHook hook) { H().exitHook = hook; }

void PlatformExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (H().exitHook) H().exitHook(code);
  std::exit(code);
}

int HeadlessRunSaver(int argc, const char* const* argv, WindowProc proc) {
  HeadlessSetCommandLine(argc, argv);
  const SaverCommand command = ParseSaverArguments(argc, argv);
  // A preview needs the window it is drawn into.
  const bool preview = command.mode == SaverMode::Preview && command.window != 0;
  if (command.mode != SaverMode::Run && !preview) return 0;
  HeadlessCreateWindow(proc, preview);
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
int HeadlessFrameNumber() { return H().frameNumber; }

void HeadlessBeginFrame() {
  ++H().frameNumber;
  H().inFrame = true;
}

void HeadlessSetFrameHook(HeadlessFrameHook hook, void* user) {
  H().frameHook = hook;
  H().frameHookUser = user;
}

void HeadlessSetPreviewHook(HeadlessPreviewHook hook, void* user) {
  H().previewHook = hook;
  H().previewHookUser = user;
}

void PlatformEndOfFrame() {
  HeadlessHostPart& h = H();
  if (!h.inFrame) ++h.frameNumber;  // a frame nobody announced still counts
  h.inFrame = false;
  HeadlessSoundEndOfFrame();
  if (h.frameHook) h.frameHook(h.frameNumber, h.frameHookUser);
  if (h.scheduledPress >= 2 && !h.scheduledPressDone && h.frameNumber >= h.scheduledPress - 1) {
    h.scheduledPressDone = true;
    HeadlessPressKey();
  }
}

void HeadlessScheduleKeyPress(int beforeFrame) {
  H().scheduledPress = beforeFrame < 0 ? -1 : beforeFrame;
  H().scheduledPressDone = false;
}

void HeadlessPressKey() {
  HeadlessSetKeyState(HeadlessScriptedScanCode, INT16_MIN);
  for (auto& w : H().windows)
    if (w->alive && !w->preview) PlatformPostMessage(w.get(), VWM_CLOSE, 0, 0);
}

void HeadlessResetHost() {
  H() = HeadlessHostPart();
  HeadlessInputReset();
}

// ---------------------------------------------------------------- signals
void HeadlessCatchStopSignals() {
  RemoveStaleRunFolders();
  RemoveRunFilesOnStopSignals();
}

// ---------------------------------------------------------------- free space
void HeadlessSetFreeDiskBytes(uint64_t bytes) { CurrentHeadlessHost().freeBytesOverride = bytes; }

int PlatformDiskFreeSpace(const char* path, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                          uint32_t* freeClusters, uint64_t* freeBytes) {
  uint64_t bytes = CurrentHeadlessHost().freeBytesOverride;
  if (bytes == UINT64_MAX && !FreeBytesOfFolderHolding(path, &bytes)) return 0;
  ReportAsClusters(bytes, sectorsPerCluster, bytesPerSector, freeClusters, freeBytes);
  return 1;
}

// ---------------------------------------------------------------- clock
void HeadlessSetClock(int64_t seconds) { CurrentHeadlessHost().clockOverride = seconds; }
int64_t PlatformTimeSeconds() {
  const int64_t fixed = CurrentHeadlessHost().clockOverride;
  return fixed >= 0 ? fixed : static_cast<int64_t>(std::time(nullptr));
}
