// A bounded, seekable stream of bytes: what every file reader of the system works from.
// Lengths are checked against what remains before anything is allocated or read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to count bytes at the current position; gives the number read (0 once closed).
  virtual size_t Read(void* out, size_t count) = 0;
  // Moves to an absolute position; 1 on success, 0 (position unchanged) beyond the end or
  // once closed. Seeking to exactly the end succeeds.
  virtual int Seek(uint64_t position) = 0;
  virtual uint64_t Tell() const = 0;
  virtual uint64_t Size() const = 0;
  // Closes the stream (readers close it on the refusals that say so); idempotent.
  virtual void Close() = 0;
  virtual int IsOpen() const = 0;

  uint64_t Remaining() const {
    uint64_t size = Size(), at = Tell();
    return at < size ? size - at : 0;
  }
  // Little-endian helpers: 1 when all bytes arrived.
  int ReadU16(uint16_t* v);
  int ReadU32(uint32_t* v);
};

// Over a buffer the caller keeps alive. Close only stops reading.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : Data(static_cast<const uint8_t*>(data)), Length(size) {}
  size_t Read(void* out, size_t count) override;
  int Seek(uint64_t position) override;
  uint64_t Tell() const override { return Position; }
  uint64_t Size() const override { return Length; }
  void Close() override { Open = 0; }
  int IsOpen() const override { return Open; }

 private:
  const uint8_t* Data;
  size_t Length;
  uint64_t Position = 0;
  int Open = 1;
};

// Over a regular file, opened for reading in binary mode without ever waiting on a pipe or a
// device (OpenInputFile); its length is taken at open time.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override { Close(); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  int OpenPath(const char* path);  // 1 on success
  // Why the last OpenPath failed: InputFileMissing or InputFileNotRegular (common/input_file.h).
  int OpenFailure() const { return Status; }
  size_t Read(void* out, size_t count) override;
  int Seek(uint64_t position) override;
  uint64_t Tell() const override { return Position; }
  uint64_t Size() const override { return Length; }
  void Close() override;
  int IsOpen() const override { return File != nullptr; }

 private:
  std::FILE* File = nullptr;
  int Status = 0;
  uint64_t Length = 0;
  uint64_t Position = 0;
};
