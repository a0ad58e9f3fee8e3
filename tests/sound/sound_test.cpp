// Sound tracks, wave effects and the MIDI player over the headless wave player and sequencer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "common/exit_codes.h"
#include "common/runtime.h"
#include "platform/headless/sound.h"
#include "platform/platform.h"
#include "sound/midi_player.h"
#include "common/run_state.h"
#include "sound/sound_effects.h"
#include "sound/sound_tracks.h"

namespace {

// The temporary folder the back end makes its private folders in: TMPDIR, or TEMP on Windows.
#if defined(_WIN32)
constexpr const char* TempVariable = "TEMP";
// A null value is turned into an empty one, and on Windows setting a variable to an empty string
// removes it, so null means "unset" here just as in the POSIX version.
void SetVariable(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }
int MakeDir(const std::string& path) { return _mkdir(path.c_str()); }
int RemoveDir(const std::string& path) { return _rmdir(path.c_str()); }
std::string MakeTestDir() {
  const char* temp = std::getenv("TEMP");
  // _mkdir fails on a name that already exists, so a clash with a leftover folder only moves on to
  // the next random number. After 1000 failures the result is an empty string, which SetUp turns
  // into a failed test.
  for (int i = 0; i < 1000; ++i) {
    std::string p = std::string(temp && *temp ? temp : ".") + "\\vev-sound-test-" + std::to_string(std::rand());
    if (MakeDir(p) == 0) return p;
  }
  return "";
}
#else
constexpr const char* TempVariable = "TMPDIR";
void SetVariable(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}
int MakeDir(const std::string& path) { return mkdir(path.c_str(), 0700); }
int RemoveDir(const std::string& path) { return rmdir(path.c_str()); }
std::string MakeTestDir() {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable local array.
  // The returned string copies it before the array goes away.
  char pattern[] = "/tmp/vev-sound-test-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}
#endif

std::vector<std::string> Lines() {
  std::vector<std::string> out;
  std::string all = HeadlessSoundRecord();
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // A last line without a newline is still taken whole; a record that does end in a newline
    // yields no extra empty line, because pos then equals the size and the loop stops.
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    // Drop the frame number: these tests run no frames.
    size_t blank = line.find(' ');
    out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    pos = end + 1;
  }
  return out;
}

// Ends each line with a newline, the last one included, so expected texts must end in "\n" and an
// empty record compares equal to "".
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a check for
// contents also proves that the file is there.
std::string ReadFile(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// What a run hands the sound functions: its tracks, its MIDI player and two settings.
struct SoundRun {
  SoundTracks tracks;
  MidiPlayer midi;
  int32_t soundsOn = 1;
  uint32_t loopBackground = 0;
  PendingSounds pending;
  // The body runs before the members are destroyed, so tracks is still valid here. Entries that
  // StartSoundTracks dropped must be null by now, or they would be freed twice; deleting a null
  // entry does nothing.
  ~SoundRun() {
    for (uint8_t* data : tracks.SoundData) delete[] data;
  }
  void Start() { StartSoundTracks(&tracks, &midi, soundsOn, loopBackground); }
  void PlayEffects() { PlayPendingEffects(&tracks, &pending); }
  // The pending flags still set (0 after every PlayEffects).
  int PendingCount() const { return pending.Bounce + pending.Appear + pending.Restart; }
  void End() { EndSoundTracks(&tracks, &midi); }
};

// Gives the run its own copy of the bytes, replacing data the track already had. Track 0 is the
// background and 1 to 3 are the bounce, appear and restart effects. SoundSize counts only the
// given bytes, not the extra one allocated, and a name too long for its array is cut short.
void SetTrack(SoundRun* v, int track, const char* name, const std::string& bytes) {
  SoundTracks& t = v->tracks;
  delete[] t.SoundData[track];
  t.SoundData[track] = new uint8_t[bytes.size() + 1];
  std::memcpy(t.SoundData[track], bytes.data(), bytes.size());
  t.SoundSize[track] = static_cast<uint32_t>(bytes.size());
  std::snprintf(t.SoundName[track], sizeof t.SoundName[track], "%s", name);
}

// Points the temporary folder variable at a new empty folder for each test, so whatever a run
// writes can be found and checked there. The headless sound state and settings outlive a test,
// hence the resets both before and after.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHeadlessSound();
    ResetHeadlessSoundSettings();
    ForgetExitRequest();
    base = MakeTestDir();
    ASSERT_FALSE(base.empty());
    // The old value is copied into a string before the variable changes, since the pointer from
    // getenv may not survive that. hadTmp keeps a variable that was unset apart from one that was
    // set but empty.
    const char* old = std::getenv(TempVariable);
    oldTmp = old ? old : "";
    hadTmp = old != nullptr;
    SetVariable(TempVariable, base.c_str());
  }
  void TearDown() override {
    SetVariable(TempVariable, hadTmp ? oldTmp.c_str() : nullptr);
    RemoveDir(base);  // empty when the run cleaned up after itself
    ResetHeadlessSound();
    ResetHeadlessSoundSettings();
  }
  // A run with every track present: a background of the given name and three effects.
  std::unique_ptr<SoundRun> MakeRun(const char* background, int loop = 0) {
    auto v = std::make_unique<SoundRun>();
    // With a null name track 0 stays without data, which gives a run that has effects and no
    // background.
    if (background) SetTrack(v.get(), 0, background, "background-bytes");
    SetTrack(v.get(), 1, "boing.wav", "bounce");
    SetTrack(v.get(), 2, "pop.wav", "appear");
    SetTrack(v.get(), 3, "whoosh.wav", "restart");
    v->loopBackground = static_cast<uint32_t>(loop);
    return v;
  }
  std::string base, oldTmp;
  bool hadTmp = false;
};

// The table fixes the rule: the last dot decides, case is ignored, and a dot in a folder name does
// not count. A name that is nothing but ".wav" is not a wave, yet "dir\.wav" is, so only a dot at
// the very start of the whole string is refused.
TEST(TrackNameTest, WaveOrMidiByExtension) {
  struct Case {
    const char* name;
    int wave;
  } cases[] = {
      {"music.wav", 1}, {"music.WAV", 1},  {"C:\\snd\\m.WaV", 1}, {"a.b.wav", 1}, {"music", 0},  {"dir.x\\music", 0},
      {".wav", 0},      {"music.wave", 0}, {"music.mid", 0},      {"", 0},        {"music.", 0}, {"dir\\.wav", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWaveTrackName(c.name), c.wave) << c.name;
  EXPECT_EQ(IsWaveTrackName(nullptr), 0);
}

// With sounds off, Start must release the track data and not merely keep quiet. The pending flags
// still have to be cleared, otherwise they would stay set for the rest of the run.
TEST_F(SoundTest, SoundsOffDropsEveryTrackAndPlaysNothing) {
  auto v = MakeRun("music.wav");
  v->soundsOn = 0;
  v->Start();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(v->tracks.SoundData[t], nullptr);
    EXPECT_EQ(v->tracks.SoundSize[t], 0u);
  }
  EXPECT_EQ(v->tracks.TempFolder[0], 0) << "no file may be written";
  v->pending = PendingSounds{true, true, true};
  v->PlayEffects();
  EXPECT_EQ(v->PendingCount(), 0);
  EXPECT_EQ(std::string(HeadlessSoundRecord()), "");
  v->End();
}

// A wave background takes the only wave voice, so Start drops the three effects: their data is
// gone, their files are never written and their flags are cleared without a sound. The number
// ending the wave line is 9 for a looping background and 1 for a single play.
TEST_F(SoundTest, WaveBackgroundPlaysFromPrivateFolderAndSilencesEffects) {
  for (int loop : {0, 1}) {
    ResetHeadlessSound();
    auto v = MakeRun("music.WAV", loop);
    v->Start();
    ASSERT_NE(v->tracks.TempFolder[0], 0);
    // Copied because End empties TempFolder, and the path is needed afterwards to check that the
    // folder is gone.
    std::string folder = v->tracks.TempFolder;
    // rfind with position 0 can match only at the start, so this tests that the folder lies under
    // the test's own temporary folder.
    EXPECT_EQ(folder.rfind(base + PlatformPathSeparator(), 0), 0u) << folder;
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
#if !defined(_WIN32)
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    EXPECT_EQ(ReadFile(folder + "/temp1.wav"), "background-bytes");
    for (const char* f : {"temp1.mid", "temp2.wav", "temp3.wav", "temp4.wav"})
      EXPECT_FALSE(Exists(folder + "/" + f)) << f;
    for (int t = 1; t < 4; ++t) EXPECT_EQ(v->tracks.SoundData[t], nullptr);
    v->pending = PendingSounds{true, true, true};
    v->PlayEffects();
    EXPECT_EQ(v->PendingCount(), 0);
    EXPECT_EQ(Lines(Lines()), loop ? "wave temp1.wav 9\n" : "wave temp1.wav 1\n");
    v->End();
    EXPECT_FALSE(Exists(folder)) << "the files and the folder are removed";
    EXPECT_EQ(v->tracks.TempFolder[0], 0);
  }
}

// The name has a dot only in its folder part, so it counts as MIDI and the background goes to
// temp1.mid. MIDI leaves the wave player free, so the effects are kept, and track t is written to
// the file numbered t + 1.
TEST_F(SoundTest, MidiBackgroundKeepsEffectsAndOneSoundPerTick) {
  auto v = MakeRun("dir.x\\music");
  v->Start();
  std::string folder = v->tracks.TempFolder;
  EXPECT_EQ(ReadFile(folder + "/temp1.mid"), "background-bytes");
  EXPECT_EQ(ReadFile(folder + "/temp2.wav"), "bounce");
  EXPECT_EQ(ReadFile(folder + "/temp3.wav"), "appear");
  EXPECT_EQ(ReadFile(folder + "/temp4.wav"), "restart");
  // The numbers of a play line are the device, the start and the end, where -1 stands for playing
  // to the end of the track.
  EXPECT_EQ(Lines(Lines()), "midi open temp1.mid\nmidi play 1 0 -1\n");
  EXPECT_EQ(v->midi.playsLeft, 0) << "a single play leaves no plays to come";

  // Each tick: flags set -> the sound heard is the last one started.
  struct Tick {
    int bounce, appear, restart;
    const char* heard;
  } ticks[] = {
      {1, 0, 0, "wave temp2.wav 1\n"},
      {1, 1, 0, "wave temp2.wav 1\nwave temp3.wav 1\n"},
      {1, 1, 1, "wave temp2.wav 1\nwave temp3.wav 1\nwave temp4.wav 1\n"},
      {0, 1, 1, "wave temp3.wav 1\nwave temp4.wav 1\n"},
      {0, 0, 0, ""},
  };
  for (const Tick& t : ticks) {
    // Clears the record, so that each tick is compared with its own lines only. Effects start in
    // the fixed order bounce, appear, restart: with the first two flags set, temp2.wav is followed
    // by temp3.wav.
    ResetHeadlessSound();
    v->pending = PendingSounds{t.bounce != 0, t.appear != 0, t.restart != 0};
    v->PlayEffects();
    EXPECT_EQ(Lines(Lines()), t.heard);
    EXPECT_EQ(v->PendingCount(), 0);
  }
  v->End();
  EXPECT_FALSE(Exists(folder));
}

// Clearing the flags must not depend on there being anything to play: it is checked for a run
// without tracks and then for a null tracks pointer.
TEST_F(SoundTest, FlagsClearedWithoutEffectTracks) {
  auto v = std::make_unique<SoundRun>();
  v->Start();
  EXPECT_EQ(v->tracks.TempFolder[0], 0) << "nothing to write, no folder";
  v->pending = PendingSounds{true, true, true};
  v->PlayEffects();
  EXPECT_EQ(v->PendingCount(), 0);
  PendingSounds pending{true, true, true};
  PlayPendingEffects(nullptr, &pending);
  EXPECT_FALSE(pending.Bounce || pending.Appear || pending.Restart);
  EXPECT_EQ(std::string(HeadlessSoundRecord()), "");
  v->End();
}

TEST_F(SoundTest, SoundLogFileHasOneLinePerCall) {
  // Without the in-memory record (as vev render plays) the log holds the same lines.
  std::string kept;
  // The first pass keeps the record in memory and saves the log's text; the second turns the
  // record off and must produce the same text. The order matters, because the second pass compares
  // with what the first one kept.
  for (int keep : {1, 0}) {
    ResetHeadlessSound();
    std::string log = base + "/sound.log";
    ASSERT_EQ(HeadlessSetSoundLog(log.c_str()), 1);
    auto v = MakeRun("music.mid");
    HeadlessKeepSoundRecord(keep);
    v->Start();
    v->pending.Restart = true;
    v->PlayEffects();
    v->End();
    // Logging is ended before the file is read back and deleted. The deletion matters too, as
    // TearDown can remove the test folder only when it is empty.
    HeadlessSetSoundLog(nullptr);
    std::string text = ReadFile(log);
    std::remove(log.c_str());
    EXPECT_EQ(HeadlessSoundRecord(), keep ? text : std::string()) << keep;
    if (keep)
      kept = text;
    else
      EXPECT_EQ(text, kept);
    // These are searches and not whole comparisons because the log's lines still carry the frame
    // number that Lines() strips.
    EXPECT_NE(text.find("midi open temp1.mid\n"), std::string::npos) << text;
    EXPECT_NE(text.find("wave temp4.wav 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("midi stop 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("midi close 1 1\n"), std::string::npos) << text;
    // Switches the record on again for the tests that follow, which read their results from it.
    HeadlessKeepSoundRecord(1);
  }
  EXPECT_EQ(HeadlessSetSoundLog((base + "/no/such/dir/log").c_str()), 0);
}

#if !defined(_WIN32)
TEST_F(SoundTest, PlantedFileIsNeverWrittenThrough) {
  // Exclusive creation: a name that exists already counts as a file that cannot be made.
  auto v = MakeRun("music.wav");
  // The folder is made here, ahead of Start, so that a link can already be waiting under the name
  // Start will use for the background.
  ASSERT_TRUE(PlatformMakePrivateTempDir(v->tracks.TempFolder, sizeof v->tracks.TempFolder));
  std::string victim = base + "/victim";
  {
    FILE* f = std::fopen(victim.c_str(), "wb");
    std::fputs("keep", f);
    std::fclose(f);
  }
  std::string planted = std::string(v->tracks.TempFolder) + "/temp1.wav";
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  // EXPECT_EXIT runs Start in a child process, so the exit does not end the test program and this
  // process's run stays unstarted. The 16 bytes of the background come to 0 whole kilobytes, hence
  // "0k".
  EXPECT_EXIT(v->Start(), ::testing::ExitedWithCode(0), "re-save background soundtrack; please free at least 0k");
  EXPECT_EQ(ReadFile(victim), "keep");
  // The link and its target go first, since the folder can be removed only once it is empty.
  // Clearing the name then leaves the run with no folder on record.
  std::remove(planted.c_str());
  std::remove(victim.c_str());
  PlatformRemoveDirectory(v->tracks.TempFolder);
  v->tracks.TempFolder[0] = 0;
}

// The file system refuses every byte beyond the limit: a real short write.
void StartWithFileSizeLimit(SoundRun* v, rlim_t bytes) {
  // By default SIGXFSZ kills a process that writes past the limit. Ignoring it makes the write
  // fail with an error instead, which is the case under test. The limit holds for the whole
  // process and its hard value is lowered too, so this may be called only inside an EXPECT_EXIT
  // child.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
  v->Start();
}

TEST_F(SoundTest, ShortWritesShowTheMessageAndEnd) {
  // No temporary folder can be made, missing or read-only: the message says so, not that
  // space is short.
  for (const char* folder : {"/missing", "/read-only"}) {
    auto v = MakeRun("music.mid");
    SetTrack(v.get(), 0, "music.mid", std::string(5500, 'm'));
    const bool readOnly = std::string(folder) == "/read-only";
    if (readOnly) {
      // Mode 0500 lets the owner list and enter the folder but not create anything in it.
      ASSERT_EQ(mkdir((base + folder).c_str(), 0500), 0);
    }
    SetVariable(TempVariable, (base + folder).c_str());
    if (!readOnly || getuid() != 0) {  // the superuser writes into read-only folders
      EXPECT_EXIT(v->Start(), ::testing::ExitedWithCode(0),
                  "\\[Information\\] Tessarin screensaver cannot create a folder for its soundtracks in the temporary "
                  "folder; please check that the temporary folder exists and can be written");
    }
    // The good folder is put back before the next round. RemoveDir simply fails for the folder
    // that was never made, and that result is not looked at.
    SetVariable(TempVariable, base.c_str());
    RemoveDir(base + folder);
  }
  // A real short write of an effect track: the file system refuses beyond 4000 bytes.
  {
    // Without a background the effects are written straight away. The 6 bytes of the bounce track
    // fit under the limit, so the first write to fail is that of the appear track.
    auto v = MakeRun(nullptr);
    SetTrack(v.get(), 2, "pop.wav", std::string(10999, 'p'));
    // Of 10999 bytes 4000 fit, which leaves 6999, or 6 whole kilobytes: the message names what is
    // still lacking, not the size of the track.
    EXPECT_EXIT(StartWithFileSizeLimit(v.get(), 4000), ::testing::ExitedWithCode(0),
                "re-save a .wav soundtrack; please free at least 6k");
  }
  // The dying runs removed what they had written.
  EXPECT_EQ(RemoveDir(base), 0) << "the test folder should be empty";
  // Checking for emptiness removed the folder, so it is made again for TearDown to find.
  ASSERT_EQ(MakeDir(base), 0);
}

#endif  // POSIX: links, file size limits

// ---------------------------------------------------------------- MidiPlayer
class MidiTest : public SoundTest {
 protected:
  // Writes a file holding just the four header letters, which is enough for the headless sequencer
  // to open it. The path is remembered so that TearDown can delete the file.
  std::string MidiFile(const char* name) {
    std::string p = base + "/" + name;
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("MThd", f);
    std::fclose(f);
    files.push_back(p);
    return p;
  }
  void TearDown() override {
    // The files must go before the base TearDown runs, because that removes the folder only if it
    // is empty.
    for (const std::string& f : files) std::remove(f.c_str());
    SoundTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) HeadlessSoundEndOfFrame();
  }
  std::vector<std::string> files;
};

TEST_F(MidiTest, ConstructionMakesTheNotifyWindowOnlyWithMidi) {
  {
    MidiPlayer player;
    EXPECT_EQ(player.deviceCount, 1);
    ASSERT_NE(player.notifyWindow, nullptr);
    // The window holds the address of its player, so a player has to stay at that address for as
    // long as its window exists.
    EXPECT_EQ(PlatformGetWindowUserData(player.notifyWindow), &player);
    EXPECT_EQ(HeadlessNotifyWindowCount(), 1);
    EXPECT_EQ(LastExitRequest(), -1);
  }
  EXPECT_EQ(HeadlessNotifyWindowCount(), 0) << "destruction destroys the window";

  // The number of outputs is set before the player is built, because the constructor is what reads
  // it and decides whether to make a window.
  HeadlessSetMidiOutputs(0);
  MidiPlayer silent;
  EXPECT_EQ(silent.deviceCount, 0);
  EXPECT_EQ(silent.notifyWindow, nullptr);
  EXPECT_EQ(HeadlessNotifyWindowCount(), 0);
  EXPECT_FALSE(silent.Open(MidiFile("a.mid").c_str())) << "no sequencer: Open fails quietly";
  EXPECT_EQ(LastExitRequest(), -1);
}

// A failure in the constructor is recorded as an exit request and the player is still built,
// without a window, so the code can be read afterwards. The request is forgotten in each round so
// that one case cannot pass on the other's code.
TEST_F(MidiTest, WindowFailuresRequestTheirExitCodes) {
  struct Case {
    int registerFails, createFails;
    int32_t code;
  } cases[] = {{1, 0, ExitNoNotifyClass}, {0, 1, ExitNoNotifyWindow}};
  for (const Case& c : cases) {
    ResetHeadlessSound();
    ForgetExitRequest();
    HeadlessSetNotifyWindowFailures(c.registerFails, c.createFails);
    MidiPlayer player;
    EXPECT_EQ(LastExitRequest(), c.code);
    EXPECT_EQ(player.notifyWindow, nullptr);
    EXPECT_EQ(HeadlessNotifyWindowCount(), 0);
  }
}

TEST_F(MidiTest, WindowProcedureRunsOnNotifyOnlyForTheNotice) {
  MidiPlayer player;
  ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
  ASSERT_TRUE(player.Play(1, 0, -1));
  // This message carries the same device number as the real notice below, so the message number
  // alone must keep the player from acting on it.
  PlatformMessage other{player.notifyWindow, VWM_PAINT, 0, static_cast<intptr_t>(player.deviceId)};
  intptr_t result = -1;
  ASSERT_EQ(HeadlessDispatchNotifyWindow(other, &result), 1);
  EXPECT_EQ(player.deviceId, 1u) << "other messages go to the default handling";
  // The notice is recognised on the low 16 bits of the message number.
  PlatformMessage notice{player.notifyWindow, 0x10000u | VMM_MCINOTIFY, VMCI_NOTIFY_SUCCESSFUL,
                         static_cast<intptr_t>(player.deviceId)};
  ASSERT_EQ(HeadlessDispatchNotifyWindow(notice, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(player.deviceId, 0u) << "a single play closes on its notice";
  // No notify window belongs to a null handle, so the dispatcher reports 0 for not handled.
  PlatformMessage foreign{nullptr, VMM_MCINOTIFY, 0, 0};
  EXPECT_EQ(HeadlessDispatchNotifyWindow(foreign, &result), 0);
}

TEST_F(MidiTest, OncePlaysOnceRepeatingPlaysUntilStopped) {
  // A play lasts five frames here: after four it is still going, and the fifth brings the notice
  // that closes the device. The 20 frames that follow would show up any unwanted restart.
  HeadlessSetMidiPlayFrames(5);
  MidiPlayer player;
  ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
  EXPECT_EQ(player.length, 60000);
  ASSERT_TRUE(player.Play(1, 0, -1));
  Frames(4);
  EXPECT_EQ(HeadlessMidiPlayingDevices(), 1);
  Frames(1);
  EXPECT_EQ(HeadlessMidiOpenDevices(), 0) << "closed when its notice arrived";
  EXPECT_EQ(player.deviceId, 0u);
  EXPECT_EQ(player.playing, 0);
  Frames(20);
  EXPECT_EQ(Lines(Lines()), "midi open a.mid\nmidi play 1 0 -1\nmidi close 1 1\n");

  ResetHeadlessSound();
  // Set again because the reset just above may not leave the earlier value in place. In 15 frames
  // three plays of five frames end, and each end starts another, which makes four play lines with
  // the first.
  HeadlessSetMidiPlayFrames(5);
  MidiPlayer looping;
  ASSERT_TRUE(looping.Open(MidiFile("b.mid").c_str()));
  ASSERT_TRUE(looping.Play(-1, 0, -1));
  Frames(15);
  EXPECT_EQ(Lines(Lines()),
            "midi open b.mid\nmidi play 1 0 -1\nmidi play 1 0 -1\nmidi play 1 0 -1\nmidi play 1 0 -1\n");
  // The value -1 means without end and is not counted down, however many plays have finished.
  EXPECT_EQ(looping.playsLeft, -1);
  looping.Stop();
  EXPECT_EQ(looping.playing, 0);
  Frames(20);  // the stopped play's notice arrives and must not start it again
  EXPECT_EQ(HeadlessMidiPlayingDevices(), 0);
  EXPECT_EQ(HeadlessMidiOpenDevices(), 1) << "Stop leaves the device open";
  EXPECT_EQ(Lines().back(), "midi stop 1");
}

TEST_F(MidiTest, CountedPlaysAndRanges) {
  HeadlessSetMidiPlayFrames(2);
  MidiPlayer player;
  ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
  ASSERT_TRUE(player.Play(3, 1000, 5000));
  // The length is that of the range played: 5000 - 1000 = 4000. With an open end it runs to the
  // end of the 60000 long track, so a start at 2000 gives 58000 further down.
  EXPECT_EQ(player.length, 4000);
  // Three plays of two frames take six frames; the other four show that nothing follows the close.
  // After closing itself the player can be opened again.
  Frames(10);
  EXPECT_EQ(Lines(Lines()),
            "midi open a.mid\nmidi play 1 1000 5000\nmidi play 1 1000 5000\nmidi play 1 1000 5000\nmidi close 1 1\n");
  ASSERT_TRUE(player.Open(MidiFile("b.mid").c_str()));
  ASSERT_TRUE(player.Play(1, 2000, -1));
  EXPECT_EQ(player.length, 58000);
}

// Open closes whatever device the player still holds, playing or stopped, before it opens the
// next, so at most one is open at a time. Each Open gets a new device number (1, 2, 3), which is
// how a late notice can be told from a current one.
TEST_F(MidiTest, OpenClosesThePreviousDevice) {
  MidiPlayer player;
  ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
  ASSERT_TRUE(player.Play(-1, 0, -1));
  ASSERT_TRUE(player.Open(MidiFile("b.mid").c_str()));
  EXPECT_EQ(HeadlessMidiOpenDevices(), 1);
  EXPECT_EQ(player.deviceId, 2u);
  EXPECT_EQ(player.playing, 0);
  // Opened but stopped: the next Open closes it as well.
  player.Stop();
  ASSERT_TRUE(player.Open(MidiFile("c.mid").c_str()));
  EXPECT_EQ(HeadlessMidiOpenDevices(), 1);
  EXPECT_EQ(Lines(Lines()),
            "midi open a.mid\nmidi play 1 0 -1\nmidi close 1 1\nmidi open b.mid\nmidi stop 2\nmidi close 2 1\n"
            "midi open c.mid\n");
  // A late notice of a closed device does not touch the current one.
  player.Play(-1, 0, -1);
  // The last value names device 1, closed long ago, while the player is on device 3. Acting on
  // this notice would close or restart the wrong track.
  PlatformMessage stale{player.notifyWindow, VMM_MCINOTIFY, VMCI_NOTIFY_ABORTED, 1};
  HeadlessDispatchNotifyWindow(stale, nullptr);
  EXPECT_EQ(Lines().back(), "midi play 3 0 -1");
}

TEST_F(MidiTest, OnlyACompletedPlayRepeats) {
  struct Case {
    uintptr_t code;
    int stillPlaying;  // 1: the track goes on (replayed or untouched)
    const char* last;
  } cases[] = {
      {VMCI_NOTIFY_SUCCESSFUL, 1, "midi play 1 0 -1"},
      {VMCI_NOTIFY_SUPERSEDED, 1, "midi play 1 0 -1"},
      {VMCI_NOTIFY_ABORTED, 1, "midi play 1 0 -1"},
      {VMCI_NOTIFY_FAILURE, 0, "midi close 1 1"},
  };
  for (const Case& c : cases) {
    ResetHeadlessSound();
    MidiPlayer player;
    ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
    ASSERT_TRUE(player.Play(-1, 0, -1));
    // The notice is sent by hand in place of running frames, so each code can be tried. Device
    // number 1 is right in every round because the reset starts the numbering afresh.
    PlatformMessage notice{player.notifyWindow, VMM_MCINOTIFY, c.code, 1};
    HeadlessDispatchNotifyWindow(notice, nullptr);
    EXPECT_EQ(player.playing, c.stillPlaying) << c.code;
    EXPECT_EQ(Lines().back(), c.last) << c.code;
    // The last line cannot tell a replay from a track left alone, as both end in a play line, so
    // the count does: open, play, play is 3 after success; open, play, close is 3 after failure;
    // open, play is 2 for the codes that are ignored.
    EXPECT_EQ(Lines().size(), c.code == VMCI_NOTIFY_SUCCESSFUL ? 3u
                              : c.code == VMCI_NOTIFY_FAILURE  ? 3u
                                                               : 2u)
        << c.code;
  }
}

TEST_F(MidiTest, FailuresCloseWhatWasOpened) {
  MidiPlayer player;
  EXPECT_FALSE(player.Open((base + "/missing.mid").c_str()));
  EXPECT_EQ(player.deviceId, 0u);
  EXPECT_FALSE(player.Play(1, 0, -1)) << "nothing open";
  EXPECT_EQ(player.playing, 0);
  // Stop and Close must be harmless with nothing open, since a failed Open leaves the player in
  // just this state.
  player.Stop();
  player.Close();
  EXPECT_EQ(HeadlessMidiOpenDevices(), 0);
}

TEST_F(MidiTest, DestroyedPlayerIsSilent) {
  HeadlessSetMidiPlayFrames(3);
  {
    MidiPlayer player;
    ASSERT_TRUE(player.Open(MidiFile("a.mid").c_str()));
    ASSERT_TRUE(player.Play(-1, 0, -1));
  }
  EXPECT_EQ(HeadlessMidiOpenDevices(), 0);
  EXPECT_EQ(HeadlessNotifyWindowCount(), 0);
  // Ten frames are well past the three a play lasts, so a play that had outlived its player would
  // have ended and left another line after the close.
  Frames(10);
  EXPECT_EQ(Lines().back(), "midi close 1 1");
}

TEST_F(SoundTest, TeardownStopsMidiAndRemovesFiles) {
  HeadlessSetMidiPlayFrames(2);
  // The name has no extension, so the background is MIDI, and the loop setting reaches the player
  // as -1 plays. Six frames cover three plays of two frames, and one must still be sounding after
  // them.
  auto v = MakeRun("music", 1);
  v->Start();
  std::string folder = v->tracks.TempFolder;
  EXPECT_EQ(v->midi.playsLeft, -1);
  for (int i = 0; i < 6; ++i) HeadlessSoundEndOfFrame();
  EXPECT_EQ(HeadlessMidiPlayingDevices(), 1) << "repeating";
  v->End();
  EXPECT_EQ(HeadlessMidiOpenDevices(), 0);
  EXPECT_FALSE(Exists(folder));
  // Runs on past the time of another play, to show that no notice starts the music again after
  // End.
  for (int i = 0; i < 6; ++i) HeadlessSoundEndOfFrame();
  EXPECT_EQ(HeadlessMidiPlayingDevices(), 0);
}

}  // namespace
