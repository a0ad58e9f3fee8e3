/*
 * Follows a packed movie from the archive to the loaded cast: the free space test, unpacking into
 * a temporary folder, loading from there and removing that folder again. The load tests point the
 * variable for the temporary folder at a folder of their own and list it afterwards, where an
 * empty list means nothing was left behind. Listings taken before and after a load show whether
 * the files beside the archive changed. Lower steps, such as Unpack and PackedProjectStep, are
 * also called directly, to check their results and who has to clean up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/runtime.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "platform/headless/host.h"
#include "project/fixtures.h"
#include "project/packed.h"
#include "project/project_loader.h"
#include "project/zip_reader.h"

namespace fs = std::filesystem;

namespace {

class PackedTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    ForgetExitRequest();
  }
};

TEST(PackedSpace, FreeSpaceArithmetic) {
  // Available kilobytes are sectors per cluster times bytes per sector, divided by 1024 and then
  // times the clusters: 8 x 512 / 1024 = 4, and 4 x 97 = 388. Dividing first is why clusters of
  // 512 bytes give 0. Required is (declared + 100000) / 1024, rounded down: 0 gives 97 and 1000000
  // gives 1074.
  struct Case {
    uint32_t spc, bps, clusters, declared;
    int enough;
    int64_t available, required;
  } cases[] = {
      {8, 512, 97, 0, 1, 388, 97},  // a 0-byte trailer still needs 97k
      {2, 512, 96, 0, 0, 96, 97},
      {2, 512, 1074, 1000000, 1, 1074, 1074},  // exactly R kilobytes
      {2, 512, 1073, 1000000, 0, 1073, 1074},  // R - 1
      {1, 512, 100, 0, 0, 0, 97},              // clusters below 1k count for nothing (truncated)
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
  // The folder is everything up to and including the last slash, backslash or colon, so a file
  // name can be appended directly. A bare name gives an empty string.
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"C:\\SAVERS\\DANCE.vev", "C:\\SAVERS\\"},
               {"/tmp/x/movie.vev", "/tmp/x/"},
               {"movie.vev", ""},
               {"C:movie.vev", "C:"},
               {"a/b\\c.vev", "a/b\\"}};
  for (const Case& c : cases) {
    char out[256];
    WorkingFolderOf(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.folder) << c.path;
  }
}

Bytes PackedMovie() {
  // The project names its actor with a backslash while the archive stores it with a slash, so a
  // load works only if the two are matched. The third entry points outside the folder and must not
  // be written there.
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.ActorFiles = {std::string("cast\\bird.act\0", 14)};
  return WritePackedProject({{"TSNxxx.vev", WriteProject(p), 1},
                             {"cast/bird.act", WriteActor(MakeActor("bird", 2)), 1},
                             {"../outside.txt", Bytes{1}, 0}});
}

// Every name in a folder, sorted, with the sizes of files.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> out;
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it) {
    // The generic form has forward slashes on every platform, so listings compare the same
    // everywhere.
    std::string name = fs::relative(it->path(), folder).generic_string();
    if (it->is_regular_file()) name += " " + std::to_string(it->file_size());
    out.push_back(name);
  }
  // The order in which a folder is walked is not fixed, so two listings are comparable only when
  // sorted.
  std::sort(out.begin(), out.end());
  return out;
}

// The variable naming the temporary folder: TMPDIR, or TEMP on Windows. Null unsets it.
#if defined(_WIN32)
constexpr const char* TempVariable = "TEMP";
// On Windows an empty value removes the variable, which matches unsetenv in the other branch.
void SetTempVariable(const char* value) { _putenv_s(TempVariable, value ? value : ""); }
#else
constexpr const char* TempVariable = "TMPDIR";
void SetTempVariable(const char* value) {
  if (value)
    setenv(TempVariable, value, 1);
  else
    unsetenv(TempVariable);
}
#endif

// Packed projects unpack into a private folder of the temporary folder, which the tests point
// at their own "tmp" so that it can be seen empty again afterwards.
class PackedLoadTest : public PackedTest {
 protected:
  void SetUp() override {
    PackedTest::SetUp();
    const char* old = std::getenv(TempVariable);
    // Remembers whether the variable was set at all, as an empty value and no value are different
    // things to restore. The text is copied at once, because changing the variable can make the
    // pointer invalid.
    HadTmp = old != nullptr;
    if (old) OldTmp = old;
    fs::create_directory("tmp");
    // An absolute path, so the variable and the later listings mean the same folder whatever the
    // current one is.
    Tmp = fs::current_path() / "tmp";
    SetTempVariable(Tmp.string().c_str());
  }
  void TearDown() override {
    SetTempVariable(HadTmp ? OldTmp.c_str() : nullptr);
    PackedTest::TearDown();
  }
  // The caller makes the load and has to release it, so each test can look at it after the call.
  ProjectLoadResult LoadPath(const std::string& path, ProjectLoad* load) {
    std::snprintf(load->ProjectPath, sizeof load->ProjectPath, "%s", path.c_str());
    return LoadProject(load);
  }
  fs::path Tmp;
  std::string OldTmp;
  bool HadTmp = false;
};

TEST_F(PackedLoadTest, UnpacksIntoAPrivateFolderLoadsAndRemovesOnlyWhatItMade) {
  fs::create_directory("saver");
  WriteBytes("saver/DANCE.vev", PackedMovie());
  const auto before = Listing("saver");
  ProjectLoad load = BoxedLoad();
  // The cast is found in the unpacked folder, whatever the current folder is.
  ASSERT_EQ(LoadPath("saver/DANCE.vev", &load), ProjectLoadDone);
  EXPECT_TRUE(load.Packed);
  EXPECT_STREQ(load.ProjectPath, "saver/DANCE.vev");  // messages name what the user chose
  ASSERT_NE(load.Actors, nullptr);
  EXPECT_STREQ(load.Actors->Name, "cast\\bird.act");
  EXPECT_EQ(Listing("saver"), before);
  EXPECT_TRUE(Listing(Tmp).empty());
  EXPECT_FALSE(fs::exists("outside.txt"));
  // The folder is already gone and its name cleared when LoadProject returns; it does not wait for
  // the release.
  EXPECT_EQ(load.Extraction.Folder[0], 0);
  ReleaseProjectLoad(&load);
}

// The archive, and every file beside it, are the same after a run, whatever the archive holds
// or is called; a damaged archive is a failed load with its message, and a project lying
// beside it is never played instead.
TEST_F(PackedLoadTest, NoFileOfTheUsersIsReplacedOrRemoved) {
  StoredProject other = MakeProject({});
  const Bytes otherProject = WriteProject(other);
  Bytes good = PackedMovie();
  const Bytes crc = PackedWithBadCrc();
  const Bytes cut = WithCutDirectory(good);
  // Each case is a name for the archive, its bytes and the result expected. The first two are
  // whole archives whose entries clash with names in the folder; unpacked beside the archive, they
  // would overwrite it.
  struct Case {
    const char* what;
    const char* archive;
    Bytes bytes;
    ProjectLoadResult result;
  } cases[] = {
      {"named like the inner project", "TSNxxx.vev", good, ProjectLoadDone},
      {"an entry named like the archive", "movie.vev",
       WritePackedProject({{"TSNxxx.vev", otherProject, 1}, {"movie.vev", Bytes(27, 'x'), 0}}), ProjectLoadDone},
      {"a truncated directory", "movie.vev", cut, ProjectLoadFailed},
      {"an entry whose CRC fails", "movie.vev", crc, ProjectLoadFailed},
      {"no TSNxxx.vev inside", "movie.vev", WritePackedProject({{"other.vev", Bytes{1, 2}, 0}}), ProjectLoadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("saver");
    fs::create_directory("saver");
    const std::string archive = std::string("saver/") + c.archive;
    WriteBytes(archive, c.bytes);
    // Puts a playable project beside the archive, so a load that fell back on it would succeed
    // where a failure is expected. It is left out when the archive itself has that name, since it
    // would replace the archive.
    if (std::string(c.archive) != "TSNxxx.vev") WriteBytes("saver/TSNxxx.vev", otherProject);
    const auto before = Listing("saver");
    HeadlessResetMessageBoxes();
    ProjectLoad load = BoxedLoad();
    EXPECT_EQ(LoadPath(archive, &load), c.result);
    EXPECT_EQ(Listing("saver"), before);
    // A listing holds only names and sizes, so a change that kept the size would show only here.
    EXPECT_EQ(ReadBytesOf(archive), c.bytes);
    EXPECT_TRUE(Listing(Tmp).empty());
    if (c.result == ProjectLoadFailed) {
      // The message carries the path the user chose, not that of the temporary folder.
      EXPECT_EQ(HeadlessLastMessageBox(), "[Error] File is damaged or truncated (" + archive + ")");
      EXPECT_EQ(load.Actors, nullptr);
    }
    ReleaseProjectLoad(&load);
  }
}

#if !defined(_WIN32)
TEST_F(PackedLoadTest, PlaysFromAReadOnlyFolder) {
  fs::create_directory("shared");
  WriteBytes("shared/packed.vev", PackedMovie());
  // Read and execute allow listing and entering the folder but not creating files in it, so
  // unpacking beside the archive would fail.
  fs::permissions("shared", fs::perms::owner_read | fs::perms::owner_exec);
  ProjectLoad load = BoxedLoad();
  EXPECT_EQ(LoadPath("shared/packed.vev", &load), ProjectLoadDone);
  EXPECT_NE(load.Actors, nullptr);
  ReleaseProjectLoad(&load);
  // The rights are given back before the test ends, so the fixture can remove the folder.
  fs::permissions("shared", fs::perms::owner_all);
  EXPECT_EQ(Listing("shared"), std::vector<std::string>{"packed.vev " + std::to_string(PackedMovie().size())});
}

TEST_F(PackedLoadTest, NoTemporaryFolderIsAFailedLoadThatSaysSo) {
  // Names a folder that was never created. The load must fail with its own reason instead of
  // unpacking into the current folder, which the last check confirms.
  SetTempVariable((Tmp / "missing").string().c_str());
  WriteBytes("movie.vev", PackedMovie());
  ProjectLoad load = BoxedLoad();
  EXPECT_EQ(LoadPath("movie.vev", &load), ProjectLoadFailed);
  EXPECT_EQ(HeadlessLastMessageBox(), std::string("[Error] ") + ReasonText(ReasonCode::UnpackFolder) + " (movie.vev)");
  EXPECT_FALSE(fs::exists("TSNxxx.vev"));
}
#endif

TEST_F(PackedLoadTest, UnpackWritesIntoTheFolderGivenAndKeepsTheCurrentFolder) {
  fs::create_directories("a/b");
  fs::create_directories("out");
  WriteBytes("a/b/movie.vev", PackedMovie());
  fs::path here = fs::current_path();
  ZipExtractReport report;
  EXPECT_EQ(Unpack("a/b/movie.vev", "out", UnpackHardLimit, &report), 0);
  EXPECT_EQ(fs::current_path(), here);
  // The report counts as complete even though the entry pointing outside was left out.
  EXPECT_TRUE(report.Complete());
  EXPECT_TRUE(fs::exists("out/TSNxxx.vev"));
  EXPECT_TRUE(fs::exists("out/cast/bird.act"));
  EXPECT_FALSE(fs::exists("outside.txt"));
  EXPECT_FALSE(fs::exists("a/b/TSNxxx.vev"));
  // Only what the call made is reported, with names relative to the target: out existed before and
  // is not listed. Whoever cleans up can then remove these and nothing else.
  EXPECT_EQ(report.CreatedFolders, std::vector<std::string>{"cast"});
  EXPECT_EQ(report.CreatedFiles, (std::vector<std::string>{"TSNxxx.vev", "cast/bird.act"}));
  // An archive whose directory cannot be read: 1, nothing written, folder unchanged.
  WriteBytes("a/broken.vev", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0});
  EXPECT_EQ(Unpack("a/broken.vev", "out", UnpackHardLimit, &report), 1);
  EXPECT_EQ(fs::current_path(), here);
}

TEST_F(PackedLoadTest, MoreThanTheDeclaredSizeIsADamagedArchive) {
  // The last four bytes of a packed movie hold the declared size, low byte first: 600 is 0x0258,
  // stored as 0x58, 0x02, 0, 0. The first entry brings the total to 500 and the second to 5500.
  Bytes zip = WritePackedProject({{"TSNxxx.vev", Bytes(500, 1), 1}, {"big.bin", Bytes(5000, 2), 1}});
  // Declare only 600 bytes: the first entry fits, the second would exceed it.
  zip[zip.size() - 4] = 600 & 0xFF;
  zip[zip.size() - 3] = 600 >> 8;
  zip[zip.size() - 2] = zip[zip.size() - 1] = 0;
  WriteBytes("movie.vev", zip);
  bool packed = false;
  PackedExtraction x;
  EXPECT_EQ(PackedProjectStep("movie.vev", &packed, &x, BoxReporter()), 0);
  EXPECT_TRUE(packed);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), "[Error] File is damaged or truncated (movie.vev)");
  // The first entry fitted, yet nothing remains: a failed step clears its own folder.
  EXPECT_TRUE(Listing(Tmp).empty());
}

TEST_F(PackedLoadTest, NotEnoughSpaceShowsTheBoxAndEndsWithExitZero) {
  WriteBytes("movie.vev", PackedMovie());
  uint32_t declared = 0;
  Bytes b = ReadBytesOf("movie.vev");
  for (int i = 0; i < 4; ++i) declared |= uint32_t(b[b.size() - 4 + i]) << (8 * i);
  // The same sum as in the space test above, worked out from the size the archive declares, so the
  // expected text follows the fixture's content.
  uint64_t requiredK = (uint64_t(declared) + 100000) / 1024;
  // The required size shown is the one tested: the margin included.
  std::string expected =
      "\\[Information\\] There is not enough free disc space to load/decompress your selected "
      "Tessarin Screensaver: required: " +
      std::to_string(requiredK) + "k; available: " + std::to_string(requiredK - 1) + "k\n.*box icon 0";
  // The statement runs in a child process that ends with code 0. The free space set there does not
  // reach this process, so it is set again below. The expected text is a pattern, hence the
  // escaped brackets, and the exit hook adds the icon line at its end.
  EXPECT_EXIT(
      {
        // The box is a plain OK box, unlike the notices with their information icon.
        HeadlessSetExitHook([](int) { std::fprintf(stderr, "box icon %d\n", HeadlessLastMessageBoxIcon()); });
        HeadlessSetFreeDiskBytes((requiredK - 1) * 1024);
        bool packed = false;
        PackedExtraction x;
        PackedProjectStep("movie.vev", &packed, &x, BoxReporter());
      },
      ::testing::ExitedWithCode(0), expected);
  EXPECT_TRUE(Listing(Tmp).empty());
  // With exactly the required space it unpacks.
  HeadlessSetFreeDiskBytes(requiredK * 1024);
  bool packed = false;
  PackedExtraction x;
  // On success the folder stays for the caller, who loads from ProjectPath and then removes it
  // with RemovePackedExtraction.
  EXPECT_EQ(PackedProjectStep("movie.vev", &packed, &x, BoxReporter()), 1);
  EXPECT_TRUE(fs::exists(x.ProjectPath));
  RemovePackedExtraction(&x);
  EXPECT_TRUE(Listing(Tmp).empty());
}

TEST_F(PackedTest, PlainProjectsAreNotPacked) {
  WriteBytes("movie.vev", WriteProject(MakeProject({})));
  // Starts as true, so the check below holds only if the step writes the answer. A plain project
  // is a success that makes no folder.
  bool packed = true;
  PackedExtraction x;
  EXPECT_EQ(PackedProjectStep("movie.vev", &packed, &x, BoxReporter()), 1);
  EXPECT_FALSE(packed);
  EXPECT_EQ(x.Folder[0], 0);
}

}  // namespace
