// SDL back end: the stop signals. SIGTERM, SIGINT and SIGHUP set the flag the message loop
// checks, which closes the saver in order, and wake the watchdog, which ends the process if
// that has not happened within the grace: a load, a message box or a teardown may keep the
// loop from the flag for longer.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/portable/run_files.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {
namespace {

constexpr int StopGraceMs = 500;

// Process-wide by necessity: a signal handler can reach nothing else. The flag it sets and
// the pipe it writes to wake the watchdog (-1 until the signals are caught).
volatile sig_atomic_t StopSignal = 0;
struct StopPipeEnds {
  int read = -1;
  int write = -1;
  bool caught = false;  // the handlers are in place (SdlCatchStopSignals is idempotent)
};
StopPipeEnds StopPipe;

void OnStopSignal(int) {
  const int saved = errno;
  StopSignal = 1;
  if (StopPipe.write >= 0) {
    const ssize_t n = ::write(StopPipe.write, "s", 1);
    (void)n;
  }
  errno = saved;
}

void StopWatchdog() {
  char c;
  while (::read(StopPipe.read, &c, 1) < 0 && errno == EINTR) {
  }
  // A second signal ends the wait at once.
  pollfd p{StopPipe.read, POLLIN, 0};
  while (poll(&p, 1, StopGraceMs) < 0 && errno == EINTR) {
  }
  RemoveRunFilesNow();
  _exit(ErrorBoxesShown() ? 1 : 0);
}

// Xlib calls this from inside whatever request found the connection gone, on any of the
// run's connections, and ends the process itself if it returns: nothing may be torn down in
// order (SDL and the sound threads would talk to the dead server or wait), only the files.
int OnDisplayLost(::Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  char line[256];
  const int n = std::snprintf(line, sizeof line, "vevsaver: the connection to the display %s was lost\n",
                              name && *name ? name : "server");
  if (n > 0) {
    const ssize_t written = ::write(2, line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    (void)written;
  }
  RemoveRunFilesNow();
  _exit(1);
}

}  // namespace

void WatchDisplayConnection() { XSetIOErrorHandler(OnDisplayLost); }

bool StopRequested() { return StopSignal != 0; }

int FinalStatus(int code) { return code == 0 && ErrorBoxesShown() ? 1 : code; }

}  // namespace sdlb

using namespace sdlb;

void SdlCatchStopSignals() {
  // The watchdog thread reads the host: it exists before the thread starts.
  Host();
  if (StopPipe.caught) return;
  StopPipe.caught = true;
  RemoveStaleRunFolders();
  int ends[2];
  if (pipe(ends) == 0) {
    for (int fd : ends) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    StopPipe.write = ends[1];
    StopPipe.read = ends[0];
    std::thread(StopWatchdog).detach();
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}
