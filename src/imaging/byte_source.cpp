/*
 * Serves bytes from a caller's memory or from an open file behind one interface. Each read is cut
 * at a length taken when the source was made or opened, and the position moves by the number of
 * bytes really delivered. The integer helpers stand on the virtual Read, so they behave alike over
 * both sources. A file source gives nothing until OpenPath has succeeded.
 */
#include "imaging/byte_source.h"

#include <cstring>

#include "common/input_file.h"

int ByteSource::ReadU16(uint16_t* v) {
  uint8_t b[2];
  // A short read leaves *v untouched, but the position has already moved past the byte that did
  // arrive.
  if (Read(b, 2) != 2) return 0;
  *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return 1;
}

int ByteSource::ReadU32(uint32_t* v) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return 0;
  *v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
       (static_cast<uint32_t>(b[3]) << 24);
  return 1;
}

size_t MemorySource::Read(void* out, size_t count) {
  if (!Open || Position >= Length) return 0;
  uint64_t left = Length - Position;
  size_t n = count < left ? count : static_cast<size_t>(left);
  if (n) std::memcpy(out, Data + Position, n);
  Position += n;
  return n;
}

int MemorySource::Seek(uint64_t position) {
  if (!Open || position > Length) return 0;
  Position = position;
  return 1;
}

int FileSource::OpenPath(const char* path) {
  Close();
  Status = InputFileMissing;
  if (!path) return 0;
  int64_t size = 0;
  InputFileStatus status = InputFileMissing;
  File = OpenInputFile(path, &status, &size);
  Status = status;
  if (!File) return 0;
  if (size < 0) {
    Close();
    return 0;
  }
  Length = static_cast<uint64_t>(size);
  Position = 0;
  return 1;
}

size_t FileSource::Read(void* out, size_t count) {
  if (!File || Position >= Length) return 0;
  uint64_t left = Length - Position;
  size_t want = count < left ? count : static_cast<size_t>(left);
  // fread may deliver less than want, so Position follows n and not the request.
  size_t n = want ? std::fread(out, 1, want, File) : 0;
  Position += n;
  return n;
}

int FileSource::Seek(uint64_t position) {
  if (!File || position > Length) return 0;
#if defined(_WIN32)
  if (_fseeki64(File, static_cast<int64_t>(position), SEEK_SET) != 0) return 0;
#else
  if (fseeko(File, static_cast<off_t>(position), SEEK_SET) != 0) return 0;
#endif
  Position = position;
  return 1;
}

void FileSource::Close() {
  if (File) std::fclose(File);
  File = nullptr;
}
