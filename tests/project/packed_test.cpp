#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/runtime.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "platform/headless/host.h"
#include "project/fixtures.h"
#include "project/packed.h"
#include "project/project_loader.h"

namespace fs = std::filesystem;

namespace {

class PackedTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    ResetRuntimeGlobals();
  }
};

TEST(PackedSpace, FreeSpaceArithmetic) {
  struct Case {
    uint32_t spc, bps, clusters, declared;
    int enough;
    int64_t available, required;
  } cases[] = {
      {8, 512, 97, 0, 1, 388, 97},         // a 0-byte trailer still needs 97k
      {2, 512, 96, 0, 0, 96, 97},
      {2, 512, 1074, 1000000, 1, 1074, 1074},  // exactly R kilobytes
      {2, 512, 1073, 1000000, 0, 1073, 1074},  // R - 1
      {1, 512, 100, 0, 0, 0, 97},          // clusters below 1k count for nothing (truncated)
      // 64 KiB clusters on a large disk: the 32-bit product would wrap.
      {128, 512, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 64ll * 0xFFFFFFFFll, (0xFFFFFFFFll + 100000) / 1024},
  };
  for (const Case& c : cases) {
    int64_t a = 0, r = 0;
    EXPECT_EQ(EnoughSpaceForUnpack(c.spc, c.bps, c.clusters, c.declared, &a, &r), c.enough) << c.clusters;
    EXPECT_EQ(a, c.available);
    EXPECT_EQ(r, c.required);
  }
}

TEST(PackedPaths, WorkingFolder) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"C:\\SAVERS\\DANCE.vev", "C:\\SAVERS\\"}, {"/tmp/x/movie.vev", "/tmp/x/"}, {"movie.vev", ""},
               {"C:movie.vev", "C:"}, {"a/b\\c.vev", "a/b\\"}};
  for (const Case& c : cases) {
    char out[256];
    WorkingFolderOf(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.folder) << c.path;
  }
}

Bytes PackedMovie() {
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.ActorFiles = {std::string("cast\\bird.act\0", 14)};
  return WritePackedProject({{"TSNxxx.vev", WriteProject(p), 1},
                             {"cast/bird.act", WriteActor(MakeActor("bird", 2)), 1},
                             {"../outside.txt", Bytes{1}, 0}});
}

TEST_F(PackedTest, UnpacksIntoTheArchivesFolderAndLoads) {
  fs::create_directory("saver");
  WriteBytes("saver/DANCE.vev", PackedMovie());
  fs::path before = fs::current_path();
  // The cast is named relative to the current folder at load time: run from the saver's folder.
  fs::current_path("saver");
  ProjectLoad load;
  std::snprintf(load.ProjectPath, sizeof load.ProjectPath, "%s", (fs::current_path() / "DANCE.vev").string().c_str());
  ASSERT_EQ(LoadProject(&load), ProjectLoadDone);
  EXPECT_EQ(load.Packed, 1);
  EXPECT_EQ(fs::path(load.ProjectPath), fs::current_path() / "TSNxxx.vev");
  EXPECT_TRUE(fs::exists("TSNxxx.vev"));
  EXPECT_TRUE(fs::exists("cast/bird.act"));
  EXPECT_FALSE(fs::exists(before / "outside.txt"));
  ASSERT_NE(load.Actors, nullptr);
  EXPECT_STREQ(load.Actors->Name, "cast\\bird.act");
  ReleaseProjectLoad(&load);
  fs::current_path(before);
}

TEST_F(PackedTest, TheCurrentFolderIsTheSameAfterUnpacking) {
  fs::create_directories("a/b");
  WriteBytes("a/b/movie.vev", PackedMovie());
  fs::path here = fs::current_path();
  EXPECT_EQ(Unpack("a/b/movie.vev"), 0);
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_TRUE(fs::exists("a/b/TSNxxx.vev"));
  EXPECT_TRUE(fs::exists("a/b/cast/bird.act"));
  EXPECT_FALSE(fs::exists("a/outside.txt"));
  // An archive whose directory cannot be read: 1, nothing written, folder unchanged.
  WriteBytes("a/broken.vev", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0});
  EXPECT_EQ(Unpack("a/broken.vev"), 1);
  EXPECT_EQ(fs::current_path(), here);
}

TEST_F(PackedTest, ArchiveWithoutTheProjectFailsToLoad) {
  WriteBytes("movie.vev", WritePackedProject({{"other.vev", Bytes{1, 2}, 0}}));
  ProjectLoad load;
  std::snprintf(load.ProjectPath, sizeof load.ProjectPath, "movie.vev");
  EXPECT_EQ(LoadProject(&load), ProjectLoadFailed);
  EXPECT_EQ(load.Packed, 1);
  EXPECT_STREQ(load.ProjectPath, "TSNxxx.vev");
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);  // only the trace "File is invalid"
}

TEST_F(PackedTest, TheDeclaredSizeLimitsWhatIsWritten) {
  Bytes zip = WritePackedProject({{"TSNxxx.vev", Bytes(500, 1), 1}, {"big.bin", Bytes(5000, 2), 1}});
  // Declare only 600 bytes: the first entry fits, the second would exceed it.
  zip[zip.size() - 4] = 600 & 0xFF;
  zip[zip.size() - 3] = 600 >> 8;
  zip[zip.size() - 2] = zip[zip.size() - 1] = 0;
  WriteBytes("movie.vev", zip);
  char path[256] = "movie.vev";
  int32_t packed = 0;
  PackedProjectStep(path, &packed);
  EXPECT_EQ(packed, 1);
  EXPECT_TRUE(fs::exists("TSNxxx.vev"));
  EXPECT_FALSE(fs::exists("big.bin"));
}

TEST_F(PackedTest, NotEnoughSpaceShowsTheBoxAndEndsWithExitZero) {
  WriteBytes("movie.vev", PackedMovie());
  uint32_t declared = 0;
  Bytes b = ReadBytesOf("movie.vev");
  for (int i = 0; i < 4; ++i) declared |= uint32_t(b[b.size() - 4 + i]) << (8 * i);
  uint64_t requiredK = (uint64_t(declared) + 100000) / 1024;
  std::string expected = "\\[Information\\] There is not enough free disc space to load/decompress your selected "
                         "Tessarin Screensaver: required: " +
                         std::to_string(declared / 1024) + "k; available: " + std::to_string(requiredK - 1) +
                         "k\n.*box icon 0";
  EXPECT_EXIT(
      {
        // The box is a plain OK box, unlike the notices with their information icon.
        HeadlessSetExitHook([](int) { std::fprintf(stderr, "box icon %d\n", HeadlessLastMessageBoxIcon()); });
        HeadlessSetFreeDiskBytes((requiredK - 1) * 1024);
        char path[256] = "movie.vev";
        int32_t packed = 0;
        PackedProjectStep(path, &packed);
      },
      ::testing::ExitedWithCode(0), expected);
  EXPECT_FALSE(fs::exists("TSNxxx.vev"));
  // With exactly the required space it unpacks.
  HeadlessSetFreeDiskBytes(requiredK * 1024);
  char path[256] = "movie.vev";
  int32_t packed = 0;
  PackedProjectStep(path, &packed);
  EXPECT_TRUE(fs::exists("TSNxxx.vev"));
}

TEST_F(PackedTest, PlainProjectsAreNotPacked) {
  WriteBytes("movie.vev", WriteProject(MakeProject({})));
  char path[256] = "movie.vev";
  int32_t packed = 7;
  PackedProjectStep(path, &packed);
  EXPECT_EQ(packed, 0);
  EXPECT_STREQ(path, "movie.vev");
}

}  // namespace
