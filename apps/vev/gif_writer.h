// An animated GIF written frame by frame, each frame mapped onto the movie's own palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

class GifWriter {
 public:
  // 1 when giflib is in this build.
  static int Available();

  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter() { Close(); }

  // Starts a looping GIF of width x height pixels.
  int Open(const std::string& path, int width, int height);
  // Appends one frame: top-down RGB rows, width * 3 bytes each.
  int Add(const uint8_t* rgb);
  int Frames() const { return frames_; }
  // Finishes the file; 1 when it was open and is complete.
  int Close();

 private:
  uint8_t Index(int r, int g, int b);

  GifFileType* file_ = nullptr;
  int width_ = 0, height_ = 0, frames_ = 0;
  std::vector<uint8_t> line_;
  std::vector<int32_t> cache_;
};
