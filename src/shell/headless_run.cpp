// In-process headless runs of a movie (tests and benchmarks).
#include "shell/headless_run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "actors/movers.h"
#include "common/random.h"
#include "common/runtime.h"
#include "display/display.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "project/file_util.h"
#include "shell/viewer.h"
#include "sound/sound_effects.h"

namespace {
// The folder HeadlessCloseMovie goes back to. Empty means there is nothing to restore.
std::string StartFolder;
}  // namespace

void ResetHeadlessProcess() {
  // This destroys a Viewer still alive, so it runs before the mover, sound and display state that
  // its teardown works with is reset.
  ResetShellGlobals();
  ResetMoverGlobals();
  ResetSoundGlobals();
  ResetDisplayGlobals();
  ResetImagingGlobals();
  ResetRuntimeGlobals();
  ResetRandom();
  HeadlessResetHost();
  ResetHeadlessSound();
  HeadlessResetMessageBoxes();
  HeadlessSetProfilePath(nullptr);
  HeadlessSetClock(-1);
  HeadlessSetFreeDiskBytes(UINT64_MAX);
  SetFrameStartHook(&HeadlessBeginFrame);
}

int SaverModulePath(const char* projectPath, char* out, int size) {
  if (!projectPath || !*projectPath || !out || size <= 0) return 0;
  std::string path = projectPath;
  if (path[0] != '/' && !(path.size() > 1 && path[1] == ':')) {
    char cwd[4096];
    if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) return 0;
    path = std::string(cwd) + PlatformPathSeparator() + path;
  }
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // The dot must lie beyond the first character of the file name: "/m/fish.vev" becomes
  // "/m/fish.SCR", but "/m.d/fish" and "/m/.fish" get ".SCR" appended.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
    path = path.substr(0, dot + 1) + "SCR";
  else
    path += ".SCR";
  if (path.size() + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

Viewer* HeadlessOpenMovie(const char* projectPath, const HeadlessMovieOptions& options) {
  ResetHeadlessProcess();
  HeadlessSetScreen(options.width, options.height, options.depth);
  // The options are applied after the reset, which would otherwise wipe the profile path and the
  // clock again.
  if (options.profile) HeadlessSetProfilePath(options.profile);
  HeadlessSetClock(options.clock);
  HeadlessSetPreviewSize(options.previewWidth, options.previewHeight);

  char module[4096];
  if (!SaverModulePath(projectPath, module, sizeof module)) return nullptr;
  char cwd[4096];
  StartFolder = PlatformGetCurrentDirectory(cwd, sizeof cwd) ? cwd : "";
  const std::string folder = FolderOfPath(module);
  if (!PlatformSetCurrentDirectory(folder.empty() ? "." : folder.c_str())) return nullptr;

  // ScreenSaverProc reads only the second letter of the option to choose preview, and "1" is
  // counted only for "/p".
  const char* argv[] = {module, options.preview ? "/p" : "/s", "1"};
  HeadlessSetCommandLine(options.preview ? 3 : 2, argv);
  WindowHandle window = HeadlessCreateWindow(&ScreenSaverProc, options.preview);
  // The start-up succeeded when it posted the run loop's message.
  bool started = false;
  PlatformMessage m;
  // Messages are taken off the queue but not dispatched. Dispatching RunLoopMessage would enter
  // RunLoop, which keeps control until VWM_CLOSE, and the caller could not drive the frames.
  while (window && PlatformPeekMessage(window, &m))
    if (m.message == RunLoopMessage) started = true;
  if (!started || !TheViewer) {
    HeadlessCloseMovie();
    return nullptr;
  }
  return TheViewer;
}

void HeadlessPlayFrames(int32_t frames) {
  for (int32_t i = 0; i < frames && TheViewer; ++i) TheViewer->Tick();
}

void HeadlessCloseMovie() {
  // The Viewer goes before the host is reset, because its destructor still destroys the MIDI
  // notify window through the platform.
  DestroyTheViewer();
  HeadlessResetHost();
  SetFrameStartHook(&HeadlessBeginFrame);
  if (!StartFolder.empty()) PlatformSetCurrentDirectory(StartFolder.c_str());
  // Cleared so that a second close does not change the folder again.
  StartFolder.clear();
}
