// Small movie files made in code for the project tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "project/bmp_bytes.h"
#include "project/movie_format.h"
#include "project/project_loader.h"

// A load whose reasons are shown as boxes, as the shell shows them.
inline ProjectLoad BoxedLoad() {
  ProjectLoad load;
  load.Report = BoxReporter();
  return load;
}

inline StoredBmp Picture(const Bytes& bytes) {
  StoredBmp b;
  b.Bytes = bytes;
  return b;
}

inline StoredActor MakeActor(const std::string& name, int frames, int w = 4, int h = 3) {
  StoredActor a;
  a.Name = name;
  a.Key[0] = 0;
  a.Key[1] = 255;
  a.Key[2] = 0;
  a.Tolerance = 10;
  for (int i = 0; i < frames; ++i) {
    StoredFrame f;
    f.Name = name + "-frame" + std::to_string(i + 1) + std::string(1, '\0');
    f.Picture = Picture(MakeBmp24(w, h, uint8_t(10 * i), 250, 5));
    a.Frames.push_back(f);
  }
  return a;
}

// An embedded project with every setting numbered 100 + its place, and the given cast.
inline StoredProject MakeProject(std::vector<StoredActor> cast) {
  StoredProject p;
  p.Settings.Embedded = 1;
  p.SoundName[0] = "music.wav";
  p.BackdropName = "backdrop.bmp";
  p.BackdropFlag = 1;
  p.Backdrop.Absent = 0;
  p.Backdrop.Picture = Picture(MakeBmp24(8, 6, 1, 2, 3));
  p.PreviewName = "preview.bmp";
  p.Preview.Absent = 0;
  p.Preview.Picture = Picture(MakeBmp24(5, 4, 9, 8, 7));
  for (int i = 0; i < SettingCount; ++i) p.Settings[i] = uint32_t(100 + i);
  p.Settings[20] = 0;  // RotateActors
  p.Actors = std::move(cast);
  return p;
}

// A packed project whose one stored entry (an embedded project) fails its CRC check.
inline Bytes PackedWithBadCrc() {
  Bytes zip = WritePackedProject({{"TSNxxx.vev", WriteProject(MakeProject({})), 0}});
  const Bytes marker = {'b', 'a', 'c', 'k', 'd', 'r', 'o', 'p'};
  auto at = std::search(zip.begin(), zip.end(), marker.begin(), marker.end());
  if (at != zip.end()) *at ^= 1;
  return zip;
}

// The archive with its central directory cut short behind its first record's start; the
// 4-byte trailer is kept.
inline Bytes WithCutDirectory(Bytes zip) {
  const Bytes central = {'P', 'K', 1, 2};
  auto cd = std::search(zip.begin(), zip.end(), central.begin(), central.end());
  if (cd != zip.end() && zip.end() - cd > 14) zip.erase(cd + 10, zip.end() - 4);
  return zip;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline Bytes ReadBytesOf(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
  std::fclose(f);
  return out;
}

// Every test runs in a fresh private folder, which becomes the current folder.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[512];
    ASSERT_TRUE(PlatformMakePrivateTempDir(dir, sizeof dir));
    Folder = dir;
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
    HeadlessResetMessageBoxes();
    HeadlessSetFreeDiskBytes(UINT64_MAX);
  }
  void TearDown() override {
    std::filesystem::current_path(Previous);
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
    HeadlessSetFreeDiskBytes(UINT64_MAX);
  }
  std::string Path(const std::string& name) const { return (std::filesystem::path(Folder) / name).string(); }
  std::string Folder;
  std::filesystem::path Previous;
};
