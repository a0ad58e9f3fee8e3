/*
 * Wraps stdio streams and file system calls so that callers see the same results on Windows and
 * POSIX systems. The integer readers all go through ReadBytes and build their values byte by byte,
 * so the host's byte order does not matter. StreamRemaining rests on StreamSize, which moves the
 * stream's position for a moment and puts it back. FolderOfPath and JoinPath work on text alone
 * and never touch the disk.
 */
#include "project/file_util.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#endif

int64_t StreamTell(FILE* f) {
  if (!f) return -1;
#if defined(_WIN32)
  return _ftelli64(f);
#else
  return static_cast<int64_t>(ftello(f));
#endif
}

int StreamSeek(FILE* f, int64_t position) {
  if (!f || position < 0) return 0;
#if defined(_WIN32)
  return _fseeki64(f, position, SEEK_SET) == 0 ? 1 : 0;
#else
  return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0 ? 1 : 0;
#endif
}

int64_t StreamSize(FILE* f) {
  if (!f) return -1;
  int64_t here = StreamTell(f);
  if (here < 0) return -1;
#if defined(_WIN32)
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
#endif
  int64_t end = StreamTell(f);
  // If the old position cannot be restored the size is withheld, as the caller's next read would
  // start at the wrong place.
  if (!StreamSeek(f, here)) return -1;
  return end;
}

int64_t StreamRemaining(FILE* f) {
  int64_t here = StreamTell(f);
  int64_t size = StreamSize(f);
  // A position beyond the end counts as nothing left: at 120 in a file of 100 bytes the result is
  // 0, not -20.
  if (here < 0 || size < 0 || size < here) return 0;
  return size - here;
}

int ReadBytes(FILE* f, void* out, size_t n) {
  if (!f) return 0;
  // Reading nothing succeeds even at the end of the file, and out is not touched.
  if (n == 0) return 1;
  return std::fread(out, 1, n, f) == n ? 1 : 0;
}

int ReadU16(FILE* f, uint16_t* v) {
  uint8_t b[2];
  // On a short read *v keeps its old value. The bytes 34 12 (hex) give 0x1234.
  if (!ReadBytes(f, b, 2)) return 0;
  *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return 1;
}

int ReadI16(FILE* f, int16_t* v) {
  uint16_t u;
  if (!ReadU16(f, &u)) return 0;
  *v = static_cast<int16_t>(u);
  return 1;
}

int ReadU32(FILE* f, uint32_t* v) {
  uint8_t b[4];
  // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would
  // otherwise reach the sign bit of an int.
  if (!ReadBytes(f, b, 4)) return 0;
  *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return 1;
}

int ReadI32(FILE* f, int32_t* v) {
  uint32_t u;
  if (!ReadU32(f, &u)) return 0;
  *v = static_cast<int32_t>(u);
  return 1;
}

#if defined(_WIN32)
using StatRecord = struct _stat64;
static int StatPath(const char* path, StatRecord* s) { return _stat64(path, s); }
#define VEV_IS_DIR(m) (((m)&_S_IFMT) == _S_IFDIR)
#define VEV_IS_REG(m) (((m)&_S_IFMT) == _S_IFREG)
#else
using StatRecord = struct stat;
static int StatPath(const char* path, StatRecord* s) { return stat(path, s); }
#define VEV_IS_DIR(m) S_ISDIR(m)
#define VEV_IS_REG(m) S_ISREG(m)
#endif

int RegularFileSize(const char* path, int64_t* size) {
  if (!path || !*path) return 0;
  StatRecord s;
  if (StatPath(path, &s) != 0) return 0;
  if (!VEV_IS_REG(s.st_mode)) return 0;
  if (size) *size = static_cast<int64_t>(s.st_size);
  return 1;
}

int PathIsFolder(const char* path) {
  if (!path || !*path) return 0;
  StatRecord s;
  return StatPath(path, &s) == 0 && VEV_IS_DIR(s.st_mode) ? 1 : 0;
}

int MakeFolder(const char* path) {
  if (!path || !*path) return 0;
  // Only the last folder of the path is made, so its parent must exist already.
  if (PathIsFolder(path)) return 1;
#if defined(_WIN32)
  return _mkdir(path) == 0 ? 1 : 0;
#else
  return mkdir(path, 0755) == 0 ? 1 : 0;
#endif
}

int RemoveFile(const char* path) { return path && std::remove(path) == 0 ? 1 : 0; }

int ReplaceFile(const char* from, const char* to) {
#if defined(_WIN32)
  // rename does not replace an existing file on Windows.
  std::remove(to);
#endif
  return std::rename(from, to) == 0 ? 1 : 0;
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  // A drive without a folder still names the drive's current folder.
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return std::string();
}

int JoinPath(const char* folder, char separator, const char* name, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (!folder || !name) return 0;
  const size_t a = std::strlen(folder), b = std::strlen(name);
  // Counts the separator and the ending zero: "ab" and "c" need 5 bytes. The separator is added
  // even when folder already ends in one.
  if (a + 1 + b + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, folder, a);
  out[a] = separator;
  std::memcpy(out + a + 1, name, b + 1);
  return 1;
}
