// SDL back end: the stop signals. SIGTERM, SIGINT and SIGHUP set the flag the message loop
// checks, which closes the saver in order, and wake the watchdog, which ends the process if
// that has not happened within the grace: a load, a message box or a teardown may keep the
// loop from the flag for longer.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "common/exit_codes.h"
#include "common/runtime.h"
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

// Memory that runs out where nothing can do without it (a thread that cannot be made among
// them) ends the run with one line and its files removed, not with an abort.
[[noreturn]] void OnTerminate() { EndOnUncaughtException("vevsaver"); }

void* StopWatchdog(void*) {
  char c;
  while (::read(StopPipe.read, &c, 1) < 0 && errno == EINTR) {
  }
  // A second signal ends the wait at once.
  pollfd p{StopPipe.read, POLLIN, 0};
  while (poll(&p, 1, StopGraceMs) < 0 && errno == EINTR) {
  }
  RemoveRunFilesNow();
  _exit(FinalStatus(0));
  return nullptr;
}

// Xlib calls this from inside whatever request found the connection gone, on any of the
// run's connections, and ends the process itself if it returns: nothing may be torn down in
// order (SDL and the sound threads would talk to the dead server or wait), only the files.
// Xlib also gives up a connection that is alive when memory runs out inside it: where not even
// a megabyte of address space is left, that is what the line says.
bool AddressSpaceExhausted() {
  const size_t probe = size_t(1) << 20;
  void* p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return true;
  munmap(p, probe);
  return false;
}

int OnDisplayLost(::Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  char line[256];
  const int n =
      std::snprintf(line, sizeof line,
                    AddressSpaceExhausted() ? "vevsaver: out of memory (the connection to the display %s gave up)\n"
                                            : "vevsaver: the connection to the display %s was lost\n",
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

int FinalStatus(int code) {
  if (code != 0) return code;
  if (ErrorBoxesShown()) return 1;
  if (DrawingFailed()) return 1;  // nothing could be shown: said when it happened
  // A start that failed without a box (the screen's surfaces or an actor could not be made, as
  // when memory is short) plays nothing until it is closed: say so, and do not end with success.
  if (LastExitRequest() == ExitStartFailed) {
    std::fprintf(stderr,
                 "vevsaver: the movie could not start (exit code 1): its screen or an actor could not be made\n");
    return 1;
  }
  return 0;
}

}  // namespace sdlb

using namespace sdlb;

void SdlCatchStopSignals() {
  // The watchdog thread reads the host: it exists before the thread starts.
  Host();
  if (StopPipe.caught) return;
  StopPipe.caught = true;
  RemoveStaleRunFolders();
  // A library that ends the process itself on a failure (exit, as a thread that cannot be made
  // may) must not leave the run's files behind.
  std::atexit(&RemoveRunFilesNow);
  std::set_terminate(&OnTerminate);
  int ends[2];
  if (pipe(ends) == 0) {
    for (int fd : ends) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    // The watchdog needs little stack; a thread that cannot be made (little memory) leaves the
    // signals to the message loop alone.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    StopPipe.read = ends[0];
    pthread_t watchdog;
    if (pthread_create(&watchdog, &attr, &StopWatchdog, nullptr) == 0) {
      StopPipe.write = ends[1];
    } else {
      StopPipe.read = -1;
      close(ends[0]);
      close(ends[1]);
    }
    pthread_attr_destroy(&attr);
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A write to a display server that has just died must fail, not kill the saver before Xlib
  // can tell it the connection is gone (and its files are removed).
  signal(SIGPIPE, SIG_IGN);
}
