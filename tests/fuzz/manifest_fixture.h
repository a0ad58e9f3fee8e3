// The folder a fuzzed manifest is read against: one picture of each imported form, a BMP, the
// sound tracks, and the fuzzer's own bytes under the names a manifest may give them. Shared by
// the manifest and watcher harnesses; made once a process, removed at its exit.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "apps/vev/pictures.h"
#include "fuzz/picture_seeds.h"
#include "platform/platform.h"

// The files every fuzzed manifest may name, beside the two that carry the input's own bytes.
inline const char* const FixtureFiles[] = {"frame.bmp", "alpha.png", "anim.gif", "photo.jpg", "pop.wav", "tune.mid"};
// The input's bytes as a picture (any format, sniffed) and as a track.
inline const char* const FixtureBlobs[] = {"blob.png", "blob.bin"};

inline void FixtureWrite(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

inline void FixtureWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  FixtureWrite(path, bytes.data(), bytes.size());
}

inline std::vector<uint8_t> FixtureWav() {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 44, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                            ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x11, 0x2B, 0,   0,   0x11, 0x2B,
                            0,   0,   1,   0,   8,  0, 'd', 'a', 't', 'a',  8,    0,   0,   0};
  for (int i = 0; i < 8; ++i) w.push_back(uint8_t(128 + i * 9));
  return w;
}

inline std::vector<uint8_t> FixtureMidi() {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
}

// The fixture folder (made on first use), ending without a separator.
inline const std::string& FixtureFolder() {
  static std::string folder;
  if (folder.empty()) {
    char dir[512];
    if (!PlatformMakePrivateTempDir(dir, sizeof dir)) std::abort();
    folder = dir;
    std::vector<uint8_t> rgb(5 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 29);
    FixtureWrite(folder + "/frame.bmp", RgbToBmp(rgb.data(), 5, 4));
    FixtureWrite(folder + "/alpha.png", SeedPng(6, 5, PNG_FORMAT_RGBA));
    FixtureWrite(folder + "/anim.gif", SeedAnimatedGif());
    FixtureWrite(folder + "/photo.jpg", SeedJpeg(8, 6, false, false));
    FixtureWrite(folder + "/pop.wav", FixtureWav());
    FixtureWrite(folder + "/tune.mid", FixtureMidi());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return folder;
}

inline void FixtureSetBlob(const uint8_t* data, size_t size) {
  for (const char* name : FixtureBlobs) FixtureWrite(FixtureFolder() + "/" + name, data, size);
}

// Seed manifests naming every fixture file, in the shapes vev unpack writes.
inline std::vector<std::string> FixtureManifests() {
  return {
      R"({"format": "project", "edition": 1, "embedded": true, "sound_names": ["tune.mid", "pop.wav", "", "blob.bin"],
 "loop_background": true, "tracks": [{"file": "tune.mid"}, {"file": "pop.wav"}, null, {"file": "blob.bin"}],
 "backdrop_name": "sky.bmp", "backdrop": {"file": "photo.jpg", "fit": "letterbox", "size": "640x480"},
 "preview_name": "preview.bmp", "preview": {"file": "frame.bmp"},
 "settings": {"MoverCount": 3, "MotionStyle": 2, "BackgroundMode": 3},
 "actors": [{"name": "bird", "key_bgr": [255, 255, 255], "tolerance": 8,
   "frames": [{"name": "a.bmp", "file": "alpha.png"}, "anim.gif", "frame.bmp", {"file": "blob.png", "name": "b.bmp"}]}]})",
      R"({"format": "actor", "name": "fish", "version": 1, "keep_width": 1, "key_bgr": [0, 0, 255], "tolerance": 3,
 "frames": ["anim.gif", "photo.jpg", {"file": "blob.png"}]})",
      R"({"embedded": 0, "actors": ["fish.act", {"hex": "41420043"}], "backdrop": {"absent": 1},
 "settings": {"MoverCount": "0x10"}})",
      R"({"backdrop": {"file": "alpha.png", "fit": "scale"}, "backdrop_flag": 1, "tracks": [null, null, null, null],
 "actors": [{"frames": ["blob.png"]}]})",
  };
}
