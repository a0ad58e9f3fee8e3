// The project and actor file formats as plain data, for tools and tests: a strict parser that
// keeps every stored byte (so that writing the model back gives the same file) and a writer.
// The player itself reads files with the loader (project_loader.h), not with this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "project/play_settings.h"

// A BMP as stored inside a movie file: its bytes from "BM" to the end of its pixel rows.
struct StoredBmp {
  std::vector<uint8_t> Bytes;
  // Decoded from the headers by the parser (or DescribeBmp).
  int32_t Width = 0, Height = 0, BitCount = 0;
  uint32_t ColourCount = 0;
  int Truncated = 0;  // the file ended inside the pixel rows
};

struct StoredFrame {
  std::string Name;  // the stored bytes of the name (frame names normally end with a zero)
  StoredBmp Picture;
};

struct StoredActor {
  int16_t Version = 1;
  uint32_t KeepWidth = 0;
  uint32_t Reserved = 0;
  uint32_t Key[3] = {255, 255, 255};  // compared with blue, green, red
  uint32_t Tolerance = 0;
  std::string Name;  // stored bytes
  std::vector<StoredFrame> Frames;
};

struct StoredTrack {
  uint32_t Absent = 1;        // 0: the track exists
  std::vector<uint8_t> Data;  // embedded data (only when the project is embedded)
};

struct StoredPicture {
  uint32_t Absent = 1;
  uint32_t Kind = 0;  // 0: a BMP follows (embedded projects)
  StoredBmp Picture;
};

struct StoredProject {
  // A new model is embedded; everything else starts at 0.
  static PlaySettings StoredDefaults() {
    PlaySettings s;
    s.Embedded = 1;
    return s;
  }

  int16_t Edition = 1;
  // Embedded, OverDesktop, LoopBackground and the block of fields 18 to 39, as stored.
  PlaySettings Settings = StoredDefaults();
  std::string SoundName[4];
  uint32_t TracksFlag = 0;
  StoredTrack Tracks[4];
  std::string BackdropName;
  uint32_t BackdropFlag = 0;
  StoredPicture Backdrop;
  std::string PreviewName;
  StoredPicture Preview;
  std::vector<StoredActor> Actors;      // embedded projects
  std::vector<std::string> ActorFiles;  // other projects: stored names (with their zero)
};

// Each returns 1, or 0 with a one-line reason in *error.
int ParseProject(const std::vector<uint8_t>& bytes, StoredProject* out, std::string* error);
int ParseActor(const std::vector<uint8_t>& bytes, StoredActor* out, std::string* error);
std::vector<uint8_t> WriteProject(const StoredProject& project);
std::vector<uint8_t> WriteActor(const StoredActor& actor);
// Fills the decoded fields of a BMP from its bytes; 0 with a reason when it is not one the
// player reads.
int DescribeBmp(StoredBmp* bmp, std::string* error);

// The packed-project trailer and archive writing, for `vev make --packed` and tests.
struct PackedEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  int Deflate = 1;
};
// A ZIP archive of the entries (deflated where it pays) whose last 4 bytes hold the total
// unpacked size, little-endian (kept inside the archive's comment so that it stays a valid ZIP).
std::vector<uint8_t> WritePackedProject(const std::vector<PackedEntry>& entries);
