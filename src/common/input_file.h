// Opening a file the system reads but did not write (movie, actor, track, profile, picture):
// only plain files, and never a wait on a pipe or a device.
#pragma once
#include <cstdint>
#include <cstdio>

enum InputFileStatus {
  InputFileOpened = 0,
  InputFileMissing = 1,     // cannot be opened (no such file, no permission)
  InputFileNotRegular = 2,  // a folder, pipe, device or socket: refused without reading
};

// Opens path for reading in binary mode. The open itself cannot block (a pipe without a writer
// would wait for ever), and the file is refused unless it is a regular file; reads afterwards
// block normally. Null on refusal; *status says why, *size gets the length when opened.
std::FILE* OpenInputFile(const char* path, InputFileStatus* status = nullptr, int64_t* size = nullptr);
