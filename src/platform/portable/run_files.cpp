// The run's private folders and partial outputs, remembered in fixed storage for the signal
// handlers; the sweep of folders left by killed runs; outputs written beside and renamed.
#include "platform/portable/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
constexpr int MaxEntries = 16;
constexpr int PathBytes = 4096;

// A slot is written only while the stop signals are blocked, and read by their handlers: the
// flag says whether the path in it is complete.
struct Slot {
  volatile sig_atomic_t used = 0;
  char path[PathBytes] = {};
};
// Process-wide by necessity: the stop signals' handlers remove what these name.
struct RunEntries {
  Slot folders[MaxEntries];
  Slot files[MaxEntries];
};
RunEntries Entries;
Slot* const Folders = Entries.folders;
Slot* const Files = Entries.files;

#if !defined(_WIN32)
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};
#else
struct SignalsHeld {
  SignalsHeld() {}  // no signals to hold; user-provided so that a held scope is no unused variable
  ~SignalsHeld() {}
};
#endif

int Remember(Slot* slots, const char* path) {
  if (!path || std::strlen(path) >= static_cast<size_t>(PathBytes)) return 0;
  SignalsHeld held;
  for (int i = 0; i < MaxEntries; ++i) {
    if (slots[i].used) continue;
    std::memcpy(slots[i].path, path, std::strlen(path) + 1);
    slots[i].used = 1;
    return 1;
  }
  return 0;
}

int Forget(Slot* slots, const char* path) {
  if (!path) return 0;
  SignalsHeld held;
  for (int i = 0; i < MaxEntries; ++i) {
    if (slots[i].used && std::strcmp(slots[i].path, path) == 0) {
      slots[i].used = 0;
      return 1;
    }
  }
  return 0;
}

int Count(const Slot* slots) {
  int n = 0;
  for (int i = 0; i < MaxEntries; ++i) n += slots[i].used ? 1 : 0;
  return n;
}

#if !defined(_WIN32)
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// Empties the folder open as fd, sub-folders too (depth levels), with raw system calls only:
// readdir may allocate, and this runs inside signal handlers.
void EmptyFolder(int fd, int depth) {
  alignas(8) char buffer[4096];
  // Removing entries while reading the folder may skip some: read it again until a pass
  // removes nothing.
  for (int pass = 0; pass < 8; ++pass) {
    int removed = 0;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
#if defined(__EMSCRIPTEN__)
      // No raw system calls there; its getdents fills the same 64-bit records.
      const long n = getdents(fd, reinterpret_cast<struct dirent*>(buffer), sizeof buffer);
#else
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
#endif
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        at += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (unlinkat(fd, name, 0) == 0) {
          ++removed;
          continue;
        }
        if (depth <= 0 || (errno != EISDIR && errno != EPERM)) continue;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        EmptyFolder(sub, depth - 1);
        close(sub);
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) ++removed;
      }
    }
    if (!removed) break;
  }
}

void RemoveTree(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  EmptyFolder(fd, 8);
  close(fd);
  rmdir(path);
}

// The pid a folder's pid file names, or 0.
long PidOfFolder(int folderFd) {
  const int fd = openat(folderFd, RunFolderPidFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  long pid = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    pid = pid * 10 + (text[i] - '0');
    if (pid > 0x7FFFFFFFL) return 0;
  }
  return pid;
}

void OnStopSignal(int signalNumber) {
  const int saved = errno;
  RemoveRunFilesNow();
  errno = saved;
  // The handler was reset on entry: the same signal now ends the process as it would have.
  raise(signalNumber);
}
#endif
}  // namespace

int RememberRunFolder(const char* path) {
  if (!Remember(Folders, path)) return 0;
#if defined(_WIN32)
  return 1;
#else
  std::string pidPath = std::string(path) + "/" + RunFolderPidFile;
  const int fd = open(pidPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(getpid()));
  const int ok = n > 0 && write(fd, text, static_cast<size_t>(n)) == n;
  return close(fd) == 0 && ok;
#endif
}

int MakeRunFolder(char* pattern) {
#if defined(_WIN32)
  (void)pattern;
  return 0;
#else
  // Made and remembered with the stop signals held: a signal between the two would leave it.
  SignalsHeld held;
  if (!mkdtemp(pattern)) return 0;
  if (!RememberRunFolder(pattern)) {
    ForgetRunFolder(pattern);
    rmdir(pattern);
    return 0;
  }
  return 1;
#endif
}

void ForgetRunFolder(const char* path) {
  if (!Forget(Folders, path)) return;
  std::string pidPath = std::string(path) + "/" + RunFolderPidFile;
  std::remove(pidPath.c_str());
}

int RememberRunFile(const char* path) { return Remember(Files, path); }
void ForgetRunFile(const char* path) { Forget(Files, path); }
int RememberedRunFolders() { return Count(Folders); }
int RememberedRunFiles() { return Count(Files); }

void RemoveRunFilesNow() {
  for (int i = 0; i < MaxEntries; ++i) {
    if (!Files[i].used) continue;
#if defined(_WIN32)
    std::remove(Files[i].path);
#else
    unlink(Files[i].path);
#endif
    Files[i].used = 0;
  }
  for (int i = 0; i < MaxEntries; ++i) {
    if (!Folders[i].used) continue;
#if !defined(_WIN32)
    RemoveTree(Folders[i].path);
#endif
    Folders[i].used = 0;
  }
}

int RemoveStaleRunFolders() {
#if defined(_WIN32)
  return 0;
#else
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  DIR* dir = opendir(base.c_str());
  if (!dir) return 0;
  int removed = 0;
  const uid_t me = getuid();
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "vev-", 4) != 0) continue;
    const std::string path = base + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const long pid = PidOfFolder(fd);
    close(fd);
    if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RemoveTree(path.c_str());
    ++removed;
  }
  closedir(dir);
  return removed;
#endif
}

void RemoveRunFilesOnStopSignals() {
#if !defined(_WIN32)
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
#endif
}

// ---------------------------------------------------------------- partial files
int PartialFileOpen(PartialFile* p, const char* target) {
  if (!p || !target || !*target) {
    errno = EINVAL;
    return 0;
  }
  *p = PartialFile();
#if defined(_WIN32)
  const long pid = static_cast<long>(_getpid());
#else
  const long pid = static_cast<long>(getpid());
#endif
  const int n = std::snprintf(p->temp, sizeof p->temp, "%s.%ld.vev-part", target, pid);
  if (n <= 0 || n >= static_cast<int>(sizeof p->temp) || std::strlen(target) >= sizeof p->target) {
    errno = ENAMETOOLONG;
    return 0;
  }
  std::memcpy(p->target, target, std::strlen(target) + 1);
#if defined(_WIN32)
  const int fd = _open(p->temp, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  // Remembered before it exists, so that no moment leaves it unknown to the handlers.
  if (!RememberRunFile(p->temp)) {
    errno = EMFILE;
    return 0;
  }
  const int fd = open(p->temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    const int saved = errno;
    ForgetRunFile(p->temp);
    errno = saved;
    return 0;
  }
#if defined(_WIN32)
  RememberRunFile(p->temp);
#endif
  p->file = fdopen(fd, "wb");
  if (!p->file) {
    const int saved = errno;
    close(fd);
    PartialFileDrop(p);
    errno = saved;
    return 0;
  }
  return 1;
}

int PartialFileDuplicate(PartialFile* p) {
  if (!p || !p->file) return -1;
  std::fflush(p->file);
  return dup(fileno(p->file));
}

int PartialFileCommit(PartialFile* p) {
  if (!p || !p->temp[0]) {
    errno = EINVAL;
    return 0;
  }
  int ok = 1, saved = 0;
  if (p->file) {
    if (std::fflush(p->file) != 0 || std::ferror(p->file)) {
      ok = 0;
      saved = errno ? errno : EIO;
    }
    if (std::fclose(p->file) != 0 && ok) {
      ok = 0;
      saved = errno;
    }
    p->file = nullptr;
  }
#if defined(_WIN32)
  if (ok) std::remove(p->target);  // rename does not replace a file there
#endif
  if (ok && std::rename(p->temp, p->target) != 0) {
    ok = 0;
    saved = errno;
  }
  if (!ok) std::remove(p->temp);
  ForgetRunFile(p->temp);
  p->temp[0] = 0;
  errno = saved;
  return ok;
}

void PartialFileDrop(PartialFile* p) {
  if (!p) return;
  if (p->file) std::fclose(p->file);
  p->file = nullptr;
  if (p->temp[0]) {
    std::remove(p->temp);
    ForgetRunFile(p->temp);
  }
  p->temp[0] = 0;
}

namespace {
bool MemoryRanOut() {
  std::exception_ptr p = std::current_exception();
  if (!p) return false;
  try {
    std::rethrow_exception(p);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::system_error& e) {
    return e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory;
  } catch (...) {
  }
  return false;
}

void WriteError(const char* text) {
  const ssize_t n = write(2, text, std::strlen(text));
  (void)n;
}
}  // namespace

void EndOnUncaughtException(const char* program) {
  const bool memory = MemoryRanOut();
  RemoveRunFilesNow();
  WriteError(program);
  WriteError(memory ? ": out of memory\n" : ": stopped by an internal error\n");
  _exit(1);
}
