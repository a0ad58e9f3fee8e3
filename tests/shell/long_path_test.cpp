// Movies in deep folders: a movie, its actor and track files, its packed extraction folder and
// its temporary sound files at paths far past 255 bytes play exactly as at a short path; a path
// past the capacity is refused with the load-failure message naming it whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/runtime.h"
#include "platform/headless/headless.h"
#include "project/fixtures.h"
#include "project/movie_format.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace fs = std::filesystem;

namespace {

const char* const LoadFailed = "[Error] Errors occurred while loading the screensaver file: program will terminate";

// A folder under base whose movie path (folder + "/" + a name ending ".vev") is exactly length
// bytes long, made of folders of 200 characters.
std::string MoviePathOfLength(const std::string& base, size_t length) {
  std::string folder = base;
  while (folder.size() + 201 + 10 <= length) folder += "/" + std::string(200, 'd');
  const size_t name = length - folder.size() - 1;
  return folder + "/" + std::string(name - 4, 'm') + ".vev";
}

StoredProject SeparateFilesProject() {
  StoredProject p;
  p.Settings.Embedded = 0;
  p.Settings.MoverCount = 4;
  p.Settings.SizePercent = 100;
  p.Settings.Lifetime = 1000;
  p.Settings.SceneLifetime = 1000;
  p.Settings.Speed = 100;
  p.Settings.BackgroundMode = 2;
  p.Settings.BackgroundColour = 0x204060;
  p.SoundName[0] = "music.wav";
  p.TracksFlag = 1;
  p.Tracks[0].Absent = 0;
  for (int i = 1; i < 4; ++i) p.Tracks[i].Absent = 1;
  p.ActorFiles = {std::string("hero.act\0", 9), std::string("side.act\0", 9)};
  return p;
}

Bytes Wave() {
  Bytes w = {'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',
             16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,    0,
             1,   0,   8,   0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   0x80, 0x80, 0x80, 0x80};
  return w;
}

// Writes the movie at path: plain, with both actors and the track beside it, or packed, with
// "hero.act" inside the archive and the rest beside it.
void WriteMovie(const std::string& path, bool packed) {
  const std::string folder = fs::path(path).parent_path().string();
  fs::create_directories(folder);
  const Bytes project = WriteProject(SeparateFilesProject());
  const Bytes hero = WriteActor(MakeActor("hero", 2, 12, 10));
  if (packed) {
    WriteBytes(path, WritePackedProject({{"TSNxxx.vev", project, 1}, {"hero.act", hero, 1}}));
  } else {
    WriteBytes(path, project);
    WriteBytes(folder + "/hero.act", hero);
  }
  WriteBytes(folder + "/side.act", WriteActor(MakeActor("side", 1, 9, 9)));
  WriteBytes(folder + "/music.wav", Wave());
}

// What a run shows and keeps: the screen after some frames and the run's own paths.
struct MovieRun {
  bool started = false;
  std::vector<uint8_t> screen;
  int movers = 0;
  std::string projectPath, tempFolder;
  bool soundFileWritten = false;
  bool trackRead = false;
  int boxes = 0;
};

MovieRun Play(const std::string& path) {
  MovieRun run;
  HeadlessMovieOptions options;
  options.width = 320;
  options.height = 240;
  options.clock = 1000;
  Viewer* v = HeadlessOpenMovie(path.c_str(), options);
  run.boxes = HeadlessMessageBoxCount();
  if (!v) return run;
  run.started = true;
  HeadlessPlayFrames(40);
  run.movers = v->MoversCount;
  run.projectPath = v->ProjectPath;
  run.tempFolder = v->Tracks.TempFolder;
  run.trackRead = v->Tracks.SoundData[0] != nullptr;
  run.soundFileWritten = !run.tempFolder.empty() && fs::exists(run.tempFolder + "/temp1.wav");
  const uint8_t* rgb = HeadlessScreenPixelsRGB();
  run.screen.assign(rgb, rgb + size_t(options.width) * size_t(options.height) * 3);
  HeadlessCloseMovie();
  return run;
}

class LongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vev-long-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(&pattern[0]));
    base_ = pattern;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp) savedTmp_ = tmp;
    hadTmp_ = tmp != nullptr;
  }
  void TearDown() override {
    HeadlessCloseMovie();
    ResetHeadlessProcess();
    if (hadTmp_)
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // Nothing of a run is left in its temporary folder: no unpacked files, no sound folder.
  static bool HoldsRunLeftovers(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("vev-", 0) == 0) return true;
    return false;
  }
  std::string base_, savedTmp_;
  bool hadTmp_ = false;
};

TEST_F(LongPathTest, DeepMoviesPlayAsAtAShortPath) {
  for (bool packed : {false, true}) {
    // The same movie at a short path, its temporary files in the base folder.
    const std::string shortPath = base_ + "/short" + (packed ? "p" : "") + "/movie.vev";
    WriteMovie(shortPath, packed);
    setenv("TMPDIR", base_.c_str(), 1);
    const MovieRun reference = Play(shortPath);
    ASSERT_TRUE(reference.started) << HeadlessLastMessageBox();
    ASSERT_GT(reference.movers, 0);

    struct Case {
      size_t length;
      bool deepTemp;  // the temporary folder is the movie's own deep folder
    } cases[] = {{300, true}, {1000, true}, {size_t(PathCapacity) - 1, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(packed ? "packed, " : "plain, ") + std::to_string(c.length) + " bytes");
      const std::string path =
          MoviePathOfLength(base_ + "/" + std::to_string(c.length) + (packed ? "p" : ""), c.length);
      ASSERT_EQ(path.size(), c.length);
      WriteMovie(path, packed);
      const std::string temp = c.deepTemp ? fs::path(path).parent_path().string() : base_;
      setenv("TMPDIR", temp.c_str(), 1);
      const MovieRun run = Play(path);
      ASSERT_TRUE(run.started) << HeadlessLastMessageBox();
      EXPECT_EQ(run.boxes, 0) << HeadlessLastMessageBox();
      EXPECT_EQ(run.projectPath, path);
      EXPECT_TRUE(run.trackRead) << "the track beside the movie is read";
      EXPECT_TRUE(run.soundFileWritten) << run.tempFolder;
      if (c.deepTemp) {
        EXPECT_EQ(run.tempFolder.rfind(temp + "/vev-", 0), 0u) << "the sound files sit in the deep folder";
      }
      EXPECT_EQ(run.movers, reference.movers);
      EXPECT_TRUE(run.screen == reference.screen) << "the same frames as at a short path";
      EXPECT_FALSE(HoldsRunLeftovers(temp)) << "unpacked and sound files are removed";
    }
  }
}

TEST_F(LongPathTest, PathsPastTheCapacityAreRefusedNamingTheFile) {
  // The saver's own path gives the movie's: one byte past the capacity, and far past it.
  for (size_t length : {size_t(PathCapacity), size_t(PathCapacity) * 3}) {
    SCOPED_TRACE(length);
    ResetHeadlessProcess();
    const std::string movie = base_ + "/" + std::string(length - base_.size() - 5, 'x') + ".vev";
    const std::string module = movie.substr(0, movie.size() - 3) + "SCR";
    const char* argv[] = {module.c_str(), "/s"};
    HeadlessSetCommandLine(2, argv);
    HeadlessCreateWindow(&ScreenSaverProc, 0);
    EXPECT_EQ(HeadlessMessageBoxCount(), 1);
    EXPECT_EQ(std::string(HeadlessLastMessageBox()), std::string(LoadFailed) + " (" + movie + ")");
    EXPECT_TRUE(HeadlessQuitPosted(nullptr));
    EXPECT_EQ(HeadlessQueuedMessageCount(), 0) << "no run loop";
    DestroyTheViewer();
  }
}

TEST_F(LongPathTest, ATemporaryFolderTooDeepToUnpackIntoFailsCleanly) {
  // The movie's path fits, but no private folder fits under the temporary folder: the movie is
  // not unpacked (nor cut short somewhere else), and the failure names it.
  const std::string path = base_ + "/movie.vev";
  WriteMovie(path, true);
  setenv("TMPDIR", (base_ + "/" + std::string(size_t(PathCapacity) - base_.size() - 4, 't')).c_str(), 1);
  const MovieRun run = Play(path);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), std::string(LoadFailed) + " (" + path + ")");
  EXPECT_EQ(run.boxes, 2) << "the folder's own message first";
  EXPECT_FALSE(HoldsRunLeftovers(base_));
}

}  // namespace
