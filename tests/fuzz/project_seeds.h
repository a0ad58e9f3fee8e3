// Seeds for the project, actor and ZIP harnesses, made with the format writer so that no
// binary files live in the source tree.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "project/bmp_bytes.h"
#include "project/movie_format.h"

// Builds small actors and projects in memory, serialises them with the format writer and saves
// them as starting inputs. The kind passed in picks which files are written. Pictures go into
// actors, and actors into one embedded project, from which the variant that names its actors is
// copied.
enum SeedKind { SeedKindProject, SeedKindActor, SeedKindZip };

inline std::vector<uint8_t> SeedBmp24(int w, int h) {
  std::vector<uint8_t> b = MakeBmp24(w, h, 0, 0, 0);
  // Pixel data starts after the 14-byte file header and 40-byte info header; row padding is
  // patterned too. Byte 54 becomes 54 * 31 = 1674, which wraps to 138.
  for (size_t i = 54; i < b.size(); ++i) b[i] = uint8_t(i * 31);
  return b;
}

inline StoredActor SeedActor(const char* name, int frames) {
  StoredActor a;
  a.Name = name;
  a.Tolerance = 12;
  for (int i = 0; i < frames; ++i) {
    StoredFrame f;
    // The name keeps its final zero byte as part of its length: frame 0 gives 7 bytes. One digit
    // is added, so counts above 10 run past '9'.
    f.Name = std::string("frame") + char('0' + i) + std::string(1, '\0');
    // Sizes grow with the index, 3x2 then 4x3, so an actor's frames differ.
    f.Picture.Bytes = SeedBmp24(3 + i, 2 + i);
    a.Frames.push_back(f);
  }
  return a;
}

inline void WriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline void WriteProjectSeeds(const char* folder, SeedKind kind) {
  StoredProject p;
  p.Settings.Embedded = 1;
  p.SoundName[0] = "a.wav";
  p.TracksFlag = 1;
  p.Tracks[0].Absent = 0;
  p.Tracks[0].Data = {'R', 'I', 'F', 'F', 0, 0};
  p.BackdropFlag = 1;
  p.Backdrop.Absent = 0;
  p.Backdrop.Picture.Bytes = SeedBmp24(4, 3);
  p.Preview.Absent = 0;
  p.Preview.Picture.Bytes = SeedBmp24(2, 2);
  p.Settings[0] = 5;
  p.Settings[20] = 1;  // turned copies
  p.Actors = {SeedActor("one", 2), SeedActor("two", 1)};
  StoredProject named = p;
  named.Settings.Embedded = 0;
  named.Actors.clear();
  // The explicit length 6 keeps the zero byte; a plain literal would stop before it. The same name
  // is listed twice on purpose of the data: duplicates reach the loader.
  named.ActorFiles = {std::string("x.act\0", 6), std::string("x.act\0", 6)};
  switch (kind) {
    case SeedKindProject:
      WriteSeed(folder, "embedded.vev", WriteProject(p));
      WriteSeed(folder, "named.vev", WriteProject(named));
      break;
    case SeedKindActor:
      WriteSeed(folder, "two.act", WriteActor(SeedActor("two", 2)));
      WriteSeed(folder, "none.act", WriteActor(SeedActor("none", 0)));
      break;
    case SeedKindZip:
      WriteSeed(
          folder, "packed.vev",
          WritePackedProject({{"TSNxxx.vev", WriteProject(p), 1}, {"sub/x.act", WriteActor(SeedActor("x", 1)), 0}}));
      // Covers an entry that is only a folder, with no bytes.
      WriteSeed(folder, "stored.zip", WritePackedProject({{"a", {1, 2, 3}, 0}, {"dir/", {}, 0}}));
      break;
  }
}
