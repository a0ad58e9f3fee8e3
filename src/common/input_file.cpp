#include "common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
std::FILE* Refuse(InputFileStatus* status, InputFileStatus why) {
  if (status) *status = why;
  return nullptr;
}
}  // namespace

std::FILE* OpenInputFile(const char* path, InputFileStatus* status, int64_t* size) {
  if (status) *status = InputFileMissing;
  if (!path || !*path) return nullptr;
#if defined(_WIN32)
  // Through fopen, which the Windows build routes to the wide API (paths are UTF-8 inside);
  // opening a named pipe or a device does not wait there, and the type is still checked.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return Refuse(status, InputFileMissing);
  struct _stat64 s;
  if (_fstat64(_fileno(f), &s) != 0 || (s.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(f);
    return Refuse(status, InputFileNotRegular);
  }
#else
#if defined(__EMSCRIPTEN__)
  // Its file system on the host's files drops O_NONBLOCK, so opening a FIFO would wait: the type
  // is looked at before opening as well (the check on the open file stays).
  struct stat named;
  if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) return Refuse(status, InputFileNotRegular);
#endif
  // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refuse(status, InputFileMissing);
  struct stat s;
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    close(fd);
    return Refuse(status, InputFileNotRegular);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    close(fd);
    return Refuse(status, InputFileMissing);
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return Refuse(status, InputFileMissing);
  }
#endif
  if (size) *size = static_cast<int64_t>(s.st_size);
  if (status) *status = InputFileOpened;
  return f;
}
