// Sound through a whole headless run: the start-up after the first frame, completion notices
// between frames, effects once per tick, and the teardown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "project/movie_format.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {

// Plays a small generated project from start to finish in the headless host and checks which sound
// calls were made and at which frame. WriteMovie builds the project and writes it to the test's
// folder; a test then opens it, plays a number of frames, closes it and reads the sound record
// back. The record is read after the close, so that the teardown calls are in it. TMPDIR points
// into the same folder before the movie opens, which lets the final rmdir reveal temporary files
// that the run left behind.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An 8 x 8 24-bit BMP of one dark colour.
std::vector<uint8_t> SmallBmp() {
  std::vector<uint8_t> b = {'B', 'M'};
  // File size: 14 bytes of file header, 40 of info header and 8 rows of 24 bytes make 246. A row
  // is 8 pixels of 3 bytes, already a multiple of four, so it needs no padding.
  Put32(&b, 14 + 40 + 8 * 24);
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, 8);
  Put32(&b, 8);
  // Two 16-bit fields, low byte first: one plane, then 24 bits per pixel.
  b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(&b, 0);
  for (int i = 0; i < 64; ++i) b.push_back(40), b.push_back(80), b.push_back(120);
  return b;
}

// An unknown name gives -1, and WriteMovie uses the result directly as an index, so the names
// passed there must exist in SettingNames.
int SettingIndex(const char* name) {
  for (int i = 0; i < SettingCount; ++i)
    if (std::string(SettingNames[i]) == name) return i;
  return -1;
}

std::vector<std::string> RecordLines() {
  std::vector<std::string> out;
  std::string all = HeadlessSoundRecord();
  size_t pos = 0;
  // Relies on a newline at the end of the last line: stepping past it brings pos to all.size() and
  // ends the loop.
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    out.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

class SoundMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vev-sound-movie-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("TMPDIR", dir.c_str(), 1);
    ResetHeadlessSoundSettings();
  }
  void TearDown() override {
    // The first test writes no profile.ini; the failed remove is ignored. rmdir refuses a folder
    // that still holds something, which makes it the check for leftovers.
    for (const char* f : {"/movie.vev", "/profile.ini"}) std::remove((dir + f).c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "a file was left behind in " << dir;
    unsetenv("TMPDIR");
    ResetHeadlessSoundSettings();
  }
  std::string WriteMovie(const char* background, int loop) {
    StoredProject p;
    p.Settings.Embedded = 1;
    p.SoundName[0] = background;
    p.SoundName[1] = "boing.wav";
    p.SoundName[2] = "pop.wav";
    p.SoundName[3] = "whoosh.wav";
    p.Settings.LoopBackground = static_cast<uint32_t>(loop);
    p.TracksFlag = 1;
    for (int t = 0; t < 4; ++t) {
      p.Tracks[t].Absent = 0;
      // Filler of a different length and letter per track: 100 bytes of 'a' up to 103 bytes of
      // 'd'.
      p.Tracks[t].Data.assign(100 + t, static_cast<uint8_t>('a' + t));
    }
    p.Settings[SettingIndex("MoverCount")] = 6;
    p.Settings[SettingIndex("SizePercent")] = 30;
    p.Settings[SettingIndex("Speed")] = 80;
    p.Settings[SettingIndex("MotionStyle")] = 0;
    p.Settings[SettingIndex("BackgroundMode")] = 0;
    StoredActor actor;
    // Adding the character keeps the zero inside the string, so the stored name is four bytes
    // long, terminator included.
    actor.Name = std::string("dot") + '\0';
    StoredFrame frame;
    frame.Name = std::string("dot.bmp") + '\0';
    frame.Picture.Bytes = SmallBmp();
    actor.Frames.push_back(frame);
    p.Actors.push_back(actor);
    std::vector<uint8_t> bytes = WriteProject(p);
    std::string path = dir + "/movie.vev";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::string dir;
};

TEST_F(SoundMovieTest, RepeatingMidiWithEffects) {
  std::string movie = WriteMovie("music.mid", 1);
  // A play lasts 40 frames, so a track begun at frame 1 is started again at 41 and 81; the next
  // start, at 121, lies beyond this run.
  HeadlessSetMidiPlayFrames(40);
  HeadlessMovieOptions options;
  options.width = 640;
  options.height = 480;
  Viewer* v = HeadlessOpenMovie(movie.c_str(), options);
  ASSERT_NE(v, nullptr);
  // Copied into a string because the path is still needed after the movie is closed.
  std::string folder = v->Tracks.TempFolder;
  ASSERT_FALSE(folder.empty());
  HeadlessPlayFrames(99);
  HeadlessCloseMovie();

  std::vector<std::string> lines = RecordLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "1 midi open temp1.mid") << "the first frame is drawn before any sound";
  EXPECT_EQ(lines[1], "1 midi play 1 0 -1");
  std::vector<std::string> plays, effects;
  for (const std::string& l : lines) {
    if (l.find(" midi play ") != std::string::npos) plays.push_back(l);
    // Matching "wave temp" leaves out the "wave -" line that stops the sound. The frame number is
    // cut off, since which effect falls on which frame depends on the movers.
    if (l.find(" wave temp") != std::string::npos) effects.push_back(l.substr(l.find(' ') + 1));
  }
  EXPECT_EQ(plays, (std::vector<std::string>{"1 midi play 1 0 -1", "41 midi play 1 0 -1", "81 midi play 1 0 -1"}));
  for (const std::string& e : effects)
    EXPECT_TRUE(e == "wave temp2.wav 1" || e == "wave temp3.wav 1" || e == "wave temp4.wav 1") << e;
  EXPECT_FALSE(effects.empty()) << "six movers entering the stage make sounds";
  // Counted from the end because the number of effect lines before it is not fixed. Closing after
  // 99 played frames is recorded as frame 100.
  EXPECT_EQ(lines[lines.size() - 3], "100 midi stop 1");
  EXPECT_EQ(lines[lines.size() - 2], "100 midi close 1 1");
  struct stat st;
  EXPECT_NE(stat(folder.c_str(), &st), 0) << "the temporary files and their folder are gone";
}

TEST_F(SoundMovieTest, WaveBackgroundSilencesEffectsAndSoundsOffSilencesAll) {
  std::string movie = WriteMovie("Music.WAV", 0);
  HeadlessMovieOptions options;
  options.width = 640;
  options.height = 480;
  ASSERT_NE(HeadlessOpenMovie(movie.c_str(), options), nullptr);
  HeadlessPlayFrames(60);
  HeadlessCloseMovie();
  std::vector<std::string> lines = RecordLines();
  // Six movers are on the stage here too, yet the full record is one start and one stop: with a
  // wave background no effect is heard.
  EXPECT_EQ(lines, (std::vector<std::string>{"1 wave temp1.wav 1", "61 wave - 0"}));

  // Only an upper-case N switches sound off.
  std::string profile = dir + "/profile.ini";
  // The pointer stays valid for the loop because profile is not changed again; only the file
  // behind it is rewritten for each case.
  options.profile = profile.c_str();
  struct Case {
    const char* value;
    bool silent;
  } cases[] = {{"N", true}, {"No", true}, {"n", false}, {"", false}, {"Y", false}};
  for (const Case& c : cases) {
    FILE* f = std::fopen(profile.c_str(), "wb");
    std::fprintf(f, "[EnableSound]\nSoundsOn=%s\n", c.value);
    std::fclose(f);
    Viewer* v = HeadlessOpenMovie(movie.c_str(), options);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Tracks.TempFolder[0] == 0, c.silent) << "'" << c.value << "': no temporary file when silent";
    HeadlessPlayFrames(10);
    HeadlessCloseMovie();
    // Comparing the whole record also shows that opening a movie starts a fresh one, as no lines
    // of the previous case remain.
    EXPECT_EQ(std::string(HeadlessSoundRecord()), c.silent ? "" : "1 wave temp1.wav 1\n11 wave - 0\n")
        << "'" << c.value << "'";
  }
}

}  // namespace
