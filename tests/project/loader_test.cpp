/*
 * Builds movie files in memory, writes them to a temporary folder, runs LoadProject on them and
 * checks the result, the filled load and the messages shown. The fixture keeps one load: LoadFile
 * releases and resets it before each run, and TearDown releases the last one. Tests that need
 * another option set it on a new load by hand, because LoadFile would reset it. Message boxes are
 * recorded by the headless platform outside the load, so a test that loads several times clears
 * them in between.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "common/exit_codes.h"
#include "common/input_file.h"
#include "common/runtime.h"
#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "project/actor.h"
#include "project/fixtures.h"
#include "project/project_loader.h"
#include "project/zip_reader.h"

namespace fs = std::filesystem;

namespace {

class LoaderTest : public InTempFolder {
 protected:
  // The exit request lives outside the load and would carry over from an earlier test, so it is
  // cleared before each one.
  void SetUp() override {
    InTempFolder::SetUp();
    ForgetExitRequest();
  }
  // The load is released before the base class takes the folder down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    ReleaseProjectLoad(&Load);
    InTempFolder::TearDown();
  }
  // Writes the bytes under the name and loads that file. The previous result is released first:
  // the assignment after it overwrites the pointers to the old pictures and tracks. Because Load
  // starts anew here, options set on it before the call are lost, apart from the preview flag
  // passed in.
  ProjectLoadResult LoadFile(const std::string& name, const Bytes& bytes, int preview = 0) {
    WriteBytes(name, bytes);
    ReleaseProjectLoad(&Load);
    Load = BoxedLoad();
    Load.Preview = preview;
    std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "%s", name.c_str());
    return LoadProject(&Load);
  }
  // The frames of the whole cast hang on one list through Next, so this counts frames and not
  // actors: a bird of 3 and a fish of 2 give 5.
  int CountFrames() const {
    int n = 0;
    for (Image* p = Load.Actors; p; p = p->Next) ++n;
    return n;
  }
  // The text starts with the kind in square brackets and ends with the file or resource name in
  // round ones. It is empty when no box was shown since the last reset.
  std::string LastBox() const { return HeadlessLastMessageBox(); }
  ProjectLoad Load = BoxedLoad();
};

TEST_F(LoaderTest, ReadsEveryFieldOfAnEmbeddedProject) {
  StoredProject p = MakeProject({MakeActor("bird", 3), MakeActor("fish", 2)});
  p.Settings.OverDesktop = 1;
  p.Settings.LoopBackground = 1;
  p.TracksFlag = 1;
  p.Tracks[0].Absent = 0;
  p.Tracks[0].Data = {'R', 'I', 'F', 'F', 1, 2};
  p.Tracks[2].Absent = 0;  // an empty but present track
  p.SoundName[3] = "effect.wav";
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  EXPECT_FALSE(Load.Packed);
  EXPECT_EQ(Load.Settings.Embedded, 1);
  EXPECT_EQ(Load.Settings.OverDesktop, 1);
  EXPECT_EQ(Load.Settings.LoopBackground, 1);
  EXPECT_STREQ(Load.SoundName[0], "music.wav");
  EXPECT_STREQ(Load.SoundName[3], "effect.wav");
  ASSERT_NE(Load.SoundData[0], nullptr);
  EXPECT_EQ(Load.SoundSize[0], 6u);
  EXPECT_EQ(std::memcmp(Load.SoundData[0], "RIFF", 4), 0);
  // An absent track is a null pointer. A present one without data, like track 2, is a non-null
  // pointer with size 0, so the pointer and not the size tells them apart.
  EXPECT_EQ(Load.SoundData[1], nullptr);
  EXPECT_NE(Load.SoundData[2], nullptr);
  EXPECT_EQ(Load.SoundSize[2], 0u);
  EXPECT_STREQ(Load.BackdropName, "backdrop.bmp");
  ASSERT_NE(Load.BackdropPicture, nullptr);
  EXPECT_EQ(Load.BackdropPicture->Width(), 1024);
  EXPECT_EQ(Load.BackdropPicture->Height(), 768);
  EXPECT_EQ(Load.BackdropPicture->BitsPerPixel(), 24);
  EXPECT_EQ(Load.PreviewPicture, nullptr);  // a full-screen run drops it
  // Settings 18 to 39 in file order.
  EXPECT_EQ(Load.Settings.MoverCount, 100);
  EXPECT_EQ(Load.Settings.SizePercent, 101);
  // The fixture's settings are 100 plus their index, so ReverseChance at index 14 reads 114.
  EXPECT_EQ(Load.Settings.ReverseChance, 114);
  EXPECT_EQ(Load.Settings.MotionStyle, 115);
  EXPECT_EQ(Load.Settings.BackgroundMode, 116);
  EXPECT_EQ(Load.Settings.RandomPick, 117);
  EXPECT_EQ(Load.Settings.BackgroundColour, 118u);
  EXPECT_EQ(Load.Settings.DoubleSpeed, 119);
  // Index 20 breaks the pattern of 100 plus the index: it is 0 here, and so no turned copies are
  // made and Turns stays null below.
  EXPECT_EQ(Load.Settings.RotateActors, 0);
  EXPECT_EQ(Load.Settings.FaceDirection, 121);
  // The cast: frames in order, numbered per actor, the first frame named after its actor.
  ASSERT_EQ(CountFrames(), 5);
  // The names count frames from 2, as the first one carries the actor's name alone, while
  // FrameIndex counts from 0: the fish's second frame has index 1.
  Image* f = Load.Actors;
  EXPECT_STREQ(f->Name, "bird");
  EXPECT_STREQ(f->Next->Name, "bird-frame2");
  // Three steps pass the bird's three frames. First, checked below, points to the first frame of
  // the same actor and not to the head of the list.
  Image* fish = f->Next->Next->Next;
  EXPECT_STREQ(fish->Name, "fish");
  EXPECT_EQ(fish->FrameCount, 2);
  EXPECT_EQ(fish->Next->FrameIndex, 1);
  EXPECT_EQ(fish->Next->First, fish);
  EXPECT_EQ(f->Next->Next->First, f);
  EXPECT_EQ(f->FrameCount, 3);
  // Prepared: 24 bits, key applied (green within 10 of 250 went white), KeepWidth set.
  for (Image* q = Load.Actors; q; q = q->Next) {
    EXPECT_EQ(q->BitsPerPixel(), 24);
    EXPECT_EQ(q->KeepWidth, 1);
    EXPECT_EQ(q->KeyTolerance, 10);
    EXPECT_EQ(q->Turns[0], nullptr);
  }
  EXPECT_EQ(f->Pixels[0], 255);
  EXPECT_EQ(Load.ProjectStream, nullptr);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

// Patches one byte of a good file at a time. Bytes 0 and 1 are the file mark, 2 and 3 the edition
// with the low byte first, and 4 tells a project from other kinds. Each group has its own message.
TEST_F(LoaderTest, HeaderChecks) {
  Bytes good = WriteProject(MakeProject({MakeActor("a", 1)}));
  struct Case {
    int byte;
    uint8_t value;
    ProjectLoadResult result;
    const char* box;
  } cases[] = {
      {0, 0x35, ProjectLoadFailed, "[Error] File is not valid Tessarin file (movie.vev)"},
      {1, 0x13, ProjectLoadFailed, "[Error] File is not valid Tessarin file (movie.vev)"},
      {2, 2, ProjectLoadFailed,
       "[Error] This project was created by a later edition of Tessarin,\nand contains features unsupported by this "
       "release (movie.vev)"},
      {2, 0, ProjectLoadDone, ""},     // edition 0
      {2, 0xFF, ProjectLoadDone, ""},  // with byte 3 below: edition 0xFFFF is -1
      {4, 2, ProjectLoadFailed, "[Error] File is not valid Tessarin Project file (movie.vev)"},
      {4, 0, ProjectLoadFailed, "[Error] File is not valid Tessarin Project file (movie.vev)"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    b[c.byte] = c.value;
    // Both edition bytes must be 0xFF to give 0xFFFF. Read as signed that is -1 and accepted; read
    // as unsigned it would be 65535 and refused as a later edition.
    if (c.byte == 2 && c.value == 0xFF) b[3] = 0xFF;
    // Without the reset, a case that expects no box would still see the text of the case before
    // it.
    HeadlessResetMessageBoxes();
    EXPECT_EQ(LoadFile("movie.vev", b), c.result) << c.byte << "=" << int(c.value);
    EXPECT_EQ(LastBox(), c.box);
  }
  HeadlessResetMessageBoxes();
  // A file that ends inside the mark gets the message of a wrong mark, not the one for a damaged
  // file.
  EXPECT_EQ(LoadFile("movie.vev", Bytes{0x34}), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] File is not valid Tessarin file (movie.vev)");
}

TEST_F(LoaderTest, MissingFileFailsWithoutABox) {
  // LoadFile is not used here because it would create the very file that has to be missing.
  Load = BoxedLoad();
  std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "nothing-here.vev");
  EXPECT_EQ(LoadProject(&Load), ProjectLoadFailed);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

TEST_F(LoaderTest, PreviewStopsAfterThePreviewPicture) {
  StoredProject p = MakeProject({MakeActor("a", 1)});
  Bytes b = WriteProject(p);
  // Everything after field 17 is cut away: a preview does not read it.
  size_t settings = b.size() - WriteProject(MakeProject({})).size();
  // The variable settings holds the length of the actor's record: a movie with one actor less a
  // movie with none. Taking off that, the 4 bytes of the actor count and 22 settings of 4 bytes
  // (88) leaves a file that ends just before the settings.
  size_t cut = b.size() - settings - 4 - 4 * SettingCount;
  b.resize(cut);
  ASSERT_EQ(LoadFile("movie.vev", b, 1), ProjectLoadDone);
  ASSERT_NE(Load.PreviewPicture, nullptr);
  EXPECT_EQ(Load.PreviewPicture->Width(), 5);  // unscaled
  EXPECT_EQ(Load.Actors, nullptr);
  // The setting is still 0 and not the fixture's 100, so the load ended before reaching the
  // settings block.
  EXPECT_EQ(Load.Settings.MoverCount, 0);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  // The same file in a full-screen run is damaged.
  EXPECT_EQ(LoadFile("movie.vev", b, 0), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] File is damaged or truncated (movie.vev)");
}

TEST_F(LoaderTest, PicturesOfAnotherKindOrAbsentAreLeftOut) {
  StoredProject p = MakeProject({MakeActor("a", 1)});
  p.Backdrop.Kind = 4;  // nothing follows a picture that is not of kind 0
  p.Preview.Absent = 1;
  // Loaded as a preview, since a full-screen run drops the preview picture anyway and its null
  // pointer would show nothing.
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p), 1), ProjectLoadDone);
  EXPECT_EQ(Load.BackdropPicture, nullptr);
  EXPECT_EQ(Load.PreviewPicture, nullptr);
  p.BackdropFlag = 0;  // no backdrop block at all
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  EXPECT_EQ(Load.BackdropPicture, nullptr);
  // One frame shows that the reader still stood at the right place after the missing block; a
  // wrong step would misread the settings and the cast.
  EXPECT_EQ(CountFrames(), 1);
}

TEST_F(LoaderTest, NoTracksFlagMeansNoSoundAndNoBlocks) {
  StoredProject p = MakeProject({MakeActor("a", 1)});
  p.TracksFlag = 0;
  p.Tracks[0].Absent = 0;
  p.Tracks[0].Data = {1, 2, 3};  // not written: the flag is 0
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  // The track is marked present in the model, but the flag decides both for the writer and for the
  // loader, so no block is looked for.
  for (auto* d : Load.SoundData) EXPECT_EQ(d, nullptr);
}

TEST_F(LoaderTest, SeparateFilesAreReadFromTheCurrentFolderWithEitherSeparator) {
  fs::create_directory("cast");
  WriteBytes("cast/bird.act", WriteActor(MakeActor("stored-name", 2)));
  WriteBytes("cast/theme.wav", Bytes{'R', 'I', 'F', 'F', 9});
  // A folder with the name of a sound file: the name exists but cannot be read as a track.
  fs::create_directory("folder.wav");
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.SoundName[0] = "cast\\theme.wav";
  p.SoundName[1] = "missing.wav";
  p.SoundName[2] = "folder.wav";
  p.TracksFlag = 1;
  // The movie is not embedded, so a present track means a file to read by name. Track 3 is marked
  // absent and is left alone.
  for (auto& t : p.Tracks) t.Absent = 0;
  p.Tracks[3].Absent = 1;
  p.ActorFiles = {std::string("cast\\bird.act\0", 14), std::string("cast/bird.act\0", 14)};
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  ASSERT_NE(Load.SoundData[0], nullptr);
  EXPECT_EQ(Load.SoundSize[0], 5u);
  EXPECT_EQ(Load.SoundData[1], nullptr);     // missing: absent, no message
  EXPECT_EQ(Load.SoundData[2], nullptr);     // a folder: absent
  EXPECT_EQ(Load.BackdropPicture, nullptr);  // not embedded: pictures are not loaded
  // Duplicates are found by the name as it is spelled, not by the file it leads to, so the same
  // file is loaded twice: 2 x 2 frames.
  ASSERT_EQ(CountFrames(), 4);               // two spellings are two names
  // An actor from a separate file is named after the path in the project, backslash included, and
  // not after the name stored inside the file.
  EXPECT_STREQ(Load.Actors->Name, "cast\\bird.act");
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

TEST_F(LoaderTest, DuplicateActorsGiveANoticeAndOneCopy) {
  WriteBytes("bird.act", WriteActor(MakeActor("bird", 2)));
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.ActorFiles = {std::string("bird.act\0", 9), std::string("bird.act\0", 9)};
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  // Two frames and not four: the second copy is left out, and the load still counts as done.
  EXPECT_EQ(CountFrames(), 2);
  EXPECT_EQ(HeadlessMessageBoxCount(), 1);
  EXPECT_EQ(LastBox(), "[Information] Actor bird.act has already been loaded (bird.act)");

  // Embedded: a later actor named like an earlier actor's frame is taken for a duplicate.
  StoredActor second = MakeActor("first-frame2", 3);
  HeadlessResetMessageBoxes();
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(MakeProject({MakeActor("first", 2), second, MakeActor("x", 1)}))),
            ProjectLoadDone);
  EXPECT_EQ(CountFrames(), 3);
  EXPECT_EQ(LastBox(), "[Information] Actor has already been loaded (first-frame2)");
  // The third actor follows directly on the first one's frames, so dropping an actor leaves no gap
  // in the list.
  EXPECT_STREQ(Load.Actors->Next->Next->Name, "x");
}

TEST_F(LoaderTest, ActorWithoutFramesAddsNothing) {
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(MakeProject({MakeActor("empty", 0), MakeActor("one", 1)}))),
            ProjectLoadDone);
  ASSERT_EQ(CountFrames(), 1);
  EXPECT_STREQ(Load.Actors->Name, "one");
  EXPECT_EQ(Load.Actors->FrameCount, 1);
  // The actor without frames must not become the start of the next one: First and FrameCount
  // belong to "one" alone.
  EXPECT_EQ(Load.Actors->First, Load.Actors);
}

TEST_F(LoaderTest, UnreadableActorRequestsExitOne) {
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.ActorFiles = {std::string("gone.act\0", 9)};
  EXPECT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] Unable to open actor file: file may be corrupt or in use (gone.act)");
  // Besides failing, the load leaves an exit request for the program. SetUp cleared the old one,
  // so the code seen here comes from this load.
  EXPECT_EQ(LastExitRequest(), ExitStartFailed);
}

TEST_F(LoaderTest, RotateActorsMakesSixteenTurnsPerFrame) {
  StoredProject p = MakeProject({MakeActor("a", 2, 6, 6)});
  // Index 20 is RotateActors in the file order.
  p.Settings[20] = 1;
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  EXPECT_EQ(Load.Settings.RotateActors, 1);
  for (Image* f = Load.Actors; f; f = f->Next)
    for (int k = 0; k < 16; ++k) {
      ASSERT_NE(f->Turns[k], nullptr) << k;
      // A square of 6 x 6 standing on its corner would need more than 8 pixels. The copies keep
      // the frame's width all the same.
      EXPECT_EQ(f->Turns[k]->Width(), 6);  // KeepWidth: as wide as the frame
    }
}

TEST_F(LoaderTest, EightBitDisplaysGetMappedFrames) {
  WriteBytes("movie.vev", WriteProject(MakeProject({MakeActor("a", 1)})));
  Load = BoxedLoad();
  // The depth is set after BoxedLoad, which starts the load anew; LoadFile would undo it.
  Load.ColourDepth = 8;
  std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "movie.vev");
  ASSERT_EQ(LoadProject(&Load), ProjectLoadDone);
  EXPECT_EQ(Load.Actors->BitsPerPixel(), 8);
  EXPECT_EQ(Load.Actors->Pixels[0], 255);  // the keyed pixel is the transparent index
}

int Polls = 0;
// Answers no twice and yes from the third call on. The count is a global because the loader takes
// a plain function pointer.
int InputAfterTwoFrames(void*) { return ++Polls > 2; }

TEST_F(LoaderTest, InputDuringPreparationStopsTheLoadQuietly) {
  WriteBytes("movie.vev", WriteProject(MakeProject({MakeActor("a", 5)})));
  Load = BoxedLoad();
  Load.InputChanged = InputAfterTwoFrames;
  // Being global, the count would otherwise go on from an earlier run of this test.
  Polls = 0;
  std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "movie.vev");
  EXPECT_EQ(LoadProject(&Load), ProjectLoadStopped);
  // Exactly three polls for five frames: the loader asks while preparing them and stops at the
  // first yes without asking again.
  EXPECT_EQ(Polls, 3);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

TEST_F(LoaderTest, EveryTruncationIsRefusedWithOneMessage) {
  StoredProject p = MakeProject({MakeActor("a", 2)});
  p.TracksFlag = 1;
  p.Tracks[1].Absent = 0;
  // Seven bytes of track data give the cuts a place inside a track as well as between fields.
  p.Tracks[1].Data = Bytes(7, 1);
  Bytes full = WriteProject(p);
  // Every length is tried up to 200 bytes, where the small fields lie close together, and then
  // every 13th to keep the run short. The last cut tried is at least two bytes short of the whole
  // file.
  for (size_t n = 0; n + 1 < full.size(); n += (n < 200 ? 1 : 13)) {
    HeadlessResetMessageBoxes();
    ProjectLoadResult r = LoadFile("movie.vev", Bytes(full.begin(), full.begin() + long(n)));
    // A file cut inside the last frame's pixels still loads (the BMP reader tolerates it).
    if (r == ProjectLoadDone) {
      // A cut file may load only if the cut is within the last 40 bytes. Any earlier success means
      // a missing field went unnoticed.
      EXPECT_GT(n, full.size() - 40) << n;
      continue;
    }
    EXPECT_EQ(r, ProjectLoadFailed) << n;
    EXPECT_GE(HeadlessMessageBoxCount(), 1) << n;
    EXPECT_LE(HeadlessMessageBoxCount(), 2) << n;  // at most the notice of a short picture, then the refusal
  }
}

TEST_F(LoaderTest, DeclaredSizesBeyondTheFileAreRefusedBeforeAllocating) {
  StoredProject p = MakeProject({MakeActor("a", 1)});
  p.TracksFlag = 1;
  p.Tracks[0].Absent = 0;
  p.Tracks[0].Data = {1, 2, 3, 4};
  Bytes b = WriteProject(p);
  // Adds up the fields before the size: 14 bytes of header and flags, a length word with the 9
  // letters of "music.wav", and six more words, 14 + 13 + 24 = 51.
  size_t trackSize = 2 + 2 + 2 + 4 + 4 + (4 + 9) + 4 + 4 + 4 + 4 + 4 + 4;  // up to the first track's size
  // Guards the sum above: the stored size of the 4-byte track must be found there. If the layout
  // changes, the test stops here instead of patching some other field.
  ASSERT_EQ(b[trackSize], 4);
  // Each case overwrites one length word. The track size is chosen near the 32-bit limit: added to
  // the data's position, 55, it would wrap to 39 in 32 bits and seem to fit. The name lengths try
  // the first value over the limit and the largest one.
  struct Case {
    size_t at;
    uint32_t value;
  } cases[] = {
      {trackSize, 0xFFFFFFF0u},  // track size
      {14, 256},                 // first sound name longer than 255
      {14, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Bytes d = b;
    // Writes the word with its low byte first, as the file stores it: 256 becomes 0, 1, 0, 0.
    for (int i = 0; i < 4; ++i) d[c.at + i] = uint8_t(c.value >> (8 * i));
    HeadlessResetMessageBoxes();
    EXPECT_EQ(LoadFile("movie.vev", d), ProjectLoadFailed) << c.at;
    EXPECT_EQ(LastBox(), "[Error] File is damaged or truncated (movie.vev)") << c.at;
  }
  // The actor count is the last field before the cast.
  StoredProject q = MakeProject({});
  Bytes e = WriteProject(q);
  // With an empty cast the count is the last four bytes of the file, so it now promises actors
  // that no data follows.
  for (int i = 0; i < 4; ++i) e[e.size() - 4 + i] = 0xFF;
  HeadlessResetMessageBoxes();
  EXPECT_EQ(LoadFile("movie.vev", e), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] File is damaged or truncated (movie.vev)");
}

// The loader shows nothing itself: every reason goes to its reporter, notices and then the
// refusal that ends the load, in the order they arise.
TEST_F(LoaderTest, ReasonsReachTheReporterInOrderAndNoBoxIsShown) {
  StoredActor broken = MakeActor("broken", 2);
  // Spoils the second byte of the picture's header in the second frame, which is why the message
  // names broken-frame2.
  broken.Frames[1].Picture.Bytes[1] = 'X';
  const Bytes file = WriteProject(MakeProject({MakeActor("first", 2), MakeActor("first-frame2", 1), broken}));
  WriteBytes("movie.vev", file);
  std::vector<std::string> told;
  // A plain load and not one from BoxedLoad, so the reasons go only to the function set below.
  ProjectLoad load;
  load.Report.User = &told;
  // The function captures nothing, so it converts to a plain pointer; the list it fills reaches it
  // through User. The line is copied into a string because the buffer ends with the call.
  load.Report.Tell = [](void* user, const Reason& r) {
    char line[512];
    FormatReason(r, line, sizeof line);
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(ReasonIsNotice(r.Code) ? "notice " : "error ") +
                                                            line);
  };
  std::snprintf(load.ProjectPath, sizeof load.ProjectPath, "movie.vev");
  HeadlessResetMessageBoxes();
  EXPECT_EQ(LoadProject(&load), ProjectLoadFailed);
  // This load is local, so the fixture's TearDown does not release it.
  ReleaseProjectLoad(&load);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  // The duplicate comes before the broken actor in the cast, so its notice comes first. Being a
  // notice, it does not end the load; the error does.
  const std::vector<std::string> expected = {"notice Actor has already been loaded (first-frame2)",
                                             "error Invalid BMP File (wrong header) (broken-frame2)"};
  EXPECT_EQ(told, expected);
}

TEST_F(LoaderTest, BadEmbeddedPictureFailsWithTheReadersMessage) {
  StoredProject p = MakeProject({MakeActor("a", 1)});
  p.Backdrop.Picture.Bytes[0] = 'X';
  EXPECT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] Invalid BMP File (wrong header) (EmbeddedBackdropResource)");
  // The picture reader's message is the only one: no second box about a damaged file is added. The
  // picture has no file name, so the message names a resource instead.
  EXPECT_EQ(HeadlessMessageBoxCount(), 1);
}

}  // namespace

namespace {

// A frame record whose BMP declares a wide picture but stores almost none of its pixels.
StoredActor WideFrameActor(int width, int frames) {
  StoredActor a = MakeActor("wide", 0);
  for (int i = 0; i < frames; ++i) {
    StoredFrame f;
    f.Name = std::string("w\0", 2);
    Bytes bmp = MakeBmp24(1, 1, 0, 0, 0);
    // A BMP keeps its width at byte 18 and its height at 22, low byte first. 12000 is 0x2EE0,
    // stored as 0xE0, 0x2E. Only two bytes are set, so the width must stay below 65536.
    bmp[18] = uint8_t(width);
    bmp[19] = uint8_t(width >> 8);
    bmp[22] = 1;  // height 1
    f.Picture = Picture(bmp);
    a.Frames.push_back(f);
  }
  return a;
}

TEST_F(LoaderTest, SmallFilesCannotAskForUnboundedPictureMemory) {
  // Actor files of a few bytes whose one frame declares 8000 x 8000 pixels (192 MB each): the
  // rows are missing, so the picture is damaged and refused before any pixel is made.
  Bytes bmp = MakeBmp24(1, 1, 0, 0, 0);
  // 0x40, 0x1F is 0x1F40, or 8000, for the width and then for the height. The data behind the
  // header is still that of a single pixel.
  bmp[18] = 0x40;
  bmp[19] = 0x1F;
  bmp[22] = 0x40;
  bmp[23] = 0x1F;
  StoredProject named = MakeProject({});
  named.Settings.Embedded = 0;
  for (int i = 0; i < 8; ++i) {
    StoredActor a = MakeActor("big", 0);
    a.Frames.push_back(StoredFrame{std::string("f\0", 2), Picture(bmp)});
    std::string file = "big" + std::to_string(i) + ".act";
    WriteBytes(file, WriteActor(a));
    // The name in the project carries its terminating zero, while the file on disk is written
    // without it.
    named.ActorFiles.push_back(file + std::string(1, '\0'));
  }
  EXPECT_EQ(LoadFile("movie.vev", WriteProject(named)), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] Invalid BMP File (too short) (f)");
  EXPECT_EQ(LastExitRequest(), ExitStartFailed);

  // Whole pictures draw on one budget: the frame that would overdraw it refuses its actor.
  StoredProject whole = MakeProject({MakeActor("a", 2, 64, 64), MakeActor("b", 2, 64, 64)});
  WriteBytes("whole.vev", WriteProject(whole));
  ReleaseProjectLoad(&Load);
  Load = BoxedLoad();
  // A frame of 64 x 64 takes 12288 bytes of pixels, counted here with 1024 more, so the budget of
  // 39936 covers three. The movie has four, so it cannot fit.
  Load.PictureBudget = 3 * (64 * 64 * 3 + 1024);
  std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "whole.vev");
  HeadlessResetMessageBoxes();
  EXPECT_EQ(LoadProject(&Load), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] File is damaged or truncated (whole.vev)");

  // One wide, one-line frame with turned copies: sixteen squares as wide as the frame.
  StoredProject p = MakeProject({WideFrameActor(12000, 1)});
  // Sixteen squares of 12000 x 12000 at 3 bytes a pixel come to about 6.9 GB, from a frame whose
  // single row is 36000 bytes. LoadFile starts the load anew, so the small budget above is no
  // longer in force.
  p.Settings[20] = 1;
  HeadlessResetMessageBoxes();
  EXPECT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadFailed);
  EXPECT_EQ(LastBox(), "[Error] File is damaged or truncated (movie.vev)");
}

#if !defined(_WIN32)
// A pipe or a folder named as any input is refused at once: opening a pipe for reading would
// otherwise wait for a writer for ever.
TEST_F(LoaderTest, PipesAndFoldersAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  fs::create_directory("folder");
  for (const char* name : {"pipe", "folder"}) {
    // Starts as the opposite of what is expected, so the check passes only if the call sets it.
    InputFileStatus status = InputFileOpened;
    EXPECT_EQ(OpenInputFile(name, &status), nullptr) << name;
    EXPECT_EQ(status, InputFileNotRegular) << name;
    FileSource file;
    EXPECT_EQ(file.OpenPath(name), 0) << name;
    EXPECT_EQ(file.OpenFailure(), InputFileNotRegular) << name;
    EXPECT_EQ(ZipReadDirectory(name), nullptr) << name;
    ActorRecord record;
    HeadlessResetMessageBoxes();
    // Each way of opening an input is tried on the same name: the plain opener, the byte source,
    // the archive reader and the actor reader.
    EXPECT_EQ(OpenActor(&record, name, BoxReporter()), 0) << name;
    EXPECT_EQ(LastBox(), std::string("[Error] ") + ReasonText(ReasonCode::ActorCannotOpen) + " (" + name + ")");
  }
  // The movie itself, and a track named by a movie.
  ReleaseProjectLoad(&Load);
  // LoadFile would first write to the name, and opening a pipe for writing waits for a reader.
  Load = BoxedLoad();
  std::snprintf(Load.ProjectPath, sizeof Load.ProjectPath, "pipe");
  EXPECT_EQ(LoadProject(&Load), ProjectLoadFailed);
  StoredProject p = MakeProject({});
  p.Settings.Embedded = 0;
  p.SoundName[0] = "pipe";
  p.TracksFlag = 1;
  p.Tracks[0].Absent = 0;
  // A track that is a pipe is treated like a missing one: the movie loads without it.
  ASSERT_EQ(LoadFile("movie.vev", WriteProject(p)), ProjectLoadDone);
  EXPECT_EQ(Load.SoundData[0], nullptr);
  // A plain file still opens, with its length.
  int64_t size = 0;
  // The status may be left out by passing null. The file handed back belongs to the caller, who
  // closes it.
  std::FILE* f = OpenInputFile("movie.vev", nullptr, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, static_cast<int64_t>(fs::file_size("movie.vev")));
  std::fclose(f);
}
#endif

}  // namespace
