// An animated GIF written frame by frame, each frame mapped onto the movie's own palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/portable/run_files.h"

struct GifFileType;

class GifWriter {
 public:
  // 1 when giflib is in this build.
  static int Available();

  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() { Drop(); }

  // Starts a looping GIF of width x height pixels (0: errno tells why).
  int Open(const std::string& path, int width, int height);
  // Appends one frame: top-down RGB rows, width * 3 bytes each.
  int Add(const uint8_t* rgb);
  int Frames() const { return frames_; }
  // Finishes the file and puts it in place; 1 when it was open and is complete (0: nothing is
  // left of it, errno tells why).
  int Close();
  // Forgets the file: nothing of it is left.
  void Drop();

 private:
  uint8_t Index(int r, int g, int b);

  GifFileType* file_ = nullptr;
  PartialFile out_;
  int width_ = 0, height_ = 0, frames_ = 0;
  std::vector<uint8_t> line_;
  std::vector<int32_t> cache_;
};
