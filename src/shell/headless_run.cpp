// In-process headless runs of movies (tests and benchmarks).
#include "shell/headless_run.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/runtime.h"
#include "display/display.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "project/file_util.h"
#include "shell/viewer.h"

namespace {
// Process-wide: the movie of the one-movie form (HeadlessOpenMovie to HeadlessCloseMovie).
std::unique_ptr<HeadlessMovie> OnlyMovie;

// The host a movie plays on becomes the one the platform functions reach.
// Null is the process's own host.
void SelectHost(void* host) { HeadlessSelectHost(host ? static_cast<HeadlessHost*>(host) : HeadlessProcessHost()); }

bool CurrentFolder(std::string* out) {
  char cwd[4096];
  if (!PlatformGetCurrentDirectory(cwd, sizeof cwd)) return false;
  *out = cwd;
  return true;
}
}  // namespace

void ResetHeadlessProcess() {
  DestroyTheViewer();
  ForgetExitRequest();
  ResetImagingGlobals();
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
    std::string cwd;
    if (!CurrentFolder(&cwd)) return 0;
    path = cwd + PlatformPathSeparator() + path;
  }
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
    path = path.substr(0, dot + 1) + "SCR";
  else
    path += ".SCR";
  if (path.size() + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

HeadlessMovie* HeadlessOpenRun(const char* projectPath, const HeadlessMovieOptions& options, void* host) {
  Viewer* const previous = TheViewer;
  char module[4096];
  if (!SaverModulePath(projectPath, module, sizeof module)) return nullptr;
  auto movie = std::make_unique<HeadlessMovie>();
  movie->host = host;
  if (!CurrentFolder(&movie->startFolder)) movie->startFolder.clear();
  movie->folder = FolderOfPath(module);
  if (movie->folder.empty()) movie->folder = movie->startFolder.empty() ? "." : movie->startFolder;

  SelectHost(host);
  // A host of the movie's own starts afresh; the process's host is reset by the one-movie form.
  if (host) HeadlessResetHost();
  HeadlessSetScreen(options.width, options.height, options.depth);
  if (options.profile) HeadlessSetProfilePath(options.profile);
  HeadlessSetClock(options.clock);
  HeadlessSetPreviewSize(options.previewWidth, options.previewHeight);
  SetFrameStartHook(&HeadlessBeginFrame);
  if (!PlatformSetCurrentDirectory(movie->folder.c_str())) return nullptr;

  // The window procedure replaces the run it serves on WM_CREATE: the open ones must survive.
  TheViewer = nullptr;
  const char* argv[] = {module, options.preview ? "/p" : "/s", "1"};
  HeadlessSetCommandLine(options.preview ? 3 : 2, argv);
  movie->window = HeadlessCreateWindow(&ScreenSaverProc, options.preview);
  // The start-up succeeded when it posted the run loop's message.
  bool started = false;
  PlatformMessage m;
  while (movie->window && PlatformPeekMessage(movie->window, &m))
    if (m.message == RunLoopMessage) started = true;
  movie->viewer = TheViewer;
  if (!started || !movie->viewer) {
    DestroyTheViewer();
    if (movie->window && HeadlessWindowExists(movie->window)) HeadlessDestroyWindow(movie->window);
    if (!movie->startFolder.empty()) PlatformSetCurrentDirectory(movie->startFolder.c_str());
    TheViewer = previous;
    return nullptr;
  }
  return movie.release();
}

void HeadlessSelectRun(HeadlessMovie* movie) {
  if (!movie) {
    TheViewer = nullptr;
    return;
  }
  SelectHost(movie->host);
  if (TheViewer != movie->viewer && !movie->folder.empty()) PlatformSetCurrentDirectory(movie->folder.c_str());
  TheViewer = movie->viewer;
}

void HeadlessPlayRun(HeadlessMovie* movie, int32_t frames) {
  HeadlessSelectRun(movie);
  for (int32_t i = 0; i < frames && TheViewer; ++i) TheViewer->Tick();
  // A frame may end the run (WM_DESTROY): the movie must not keep a Viewer that is gone.
  movie->viewer = TheViewer;
}

void HeadlessCloseRun(HeadlessMovie* movie) {
  if (!movie) return;
  HeadlessSelectRun(movie);
  DestroyTheViewer();
  movie->viewer = nullptr;
  if (movie->window && HeadlessWindowExists(movie->window)) HeadlessDestroyWindow(movie->window);
  if (!movie->startFolder.empty()) PlatformSetCurrentDirectory(movie->startFolder.c_str());
  // The movie's host may be destroyed next: the process's own is the one left selected.
  SelectHost(nullptr);
  delete movie;
}

Viewer* HeadlessOpenMovie(const char* projectPath, const HeadlessMovieOptions& options) {
  OnlyMovie.reset();
  ResetHeadlessProcess();
  HeadlessMovie* movie = HeadlessOpenRun(projectPath, options, nullptr);
  if (!movie) {
    HeadlessResetHost();
    SetFrameStartHook(&HeadlessBeginFrame);
    return nullptr;
  }
  OnlyMovie.reset(movie);
  return movie->viewer;
}

// The one-movie form drives whatever run the window procedure serves, as the run loop would.
void HeadlessPlayFrames(int32_t frames) {
  for (int32_t i = 0; i < frames && TheViewer; ++i) TheViewer->Tick();
}

void HeadlessCloseMovie() {
  DestroyTheViewer();
  if (OnlyMovie && !OnlyMovie->startFolder.empty()) PlatformSetCurrentDirectory(OnlyMovie->startFolder.c_str());
  OnlyMovie.reset();
  HeadlessResetHost();
  SetFrameStartHook(&HeadlessBeginFrame);
}
