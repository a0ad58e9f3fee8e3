/*
 * Builds actor files as byte vectors, feeds them to the reader and checks the result, the record
 * left behind and the error text shown. Most reading tests run from memory, damaging a good file
 * at fixed byte offsets, so they depend on the exact layout that WriteActor produces. Error text
 * is held in shared headless state, so it is reset before a read whose message matters. The last
 * two tests leave files aside and check frame numbering and name lookup on hand-linked images.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "project/actor.h"
#include "project/fixtures.h"

namespace {

class ActorTest : public InTempFolder {};

int Read(const Bytes& bytes, ActorRecord* record) {
  MemorySource source(bytes.data(), bytes.size());
  // The bytes come from memory, so "actor.act" serves only as the name that damage messages quote.
  return ReadActor(record, &source, BoxReporter(), "actor.act");
}

TEST_F(ActorTest, HeaderChecksInOrder) {
  Bytes good = WriteActor(MakeActor("a", 1));
  struct Case {
    int byte;
    uint8_t value;
    int ok;
    const char* box;
  } cases[] = {
      {0, 0x00, 0, "[Error] File is not valid Tessarin Actor"},
      {2, 0, 1, ""},  // version 0
      {2, 2, 0,
       "[Error] Version Conflict: This Actor file was created by a later version of Tessarin,\nand contains features "
       "unsupported by release"},
      {4, 1, 0, "[Error] File is not valid Tessarin Actor"},  // a project is not an actor
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one byte differs from the good file.
    Bytes b = good;
    b[c.byte] = c.value;
    // Without this reset, the version 0 case, which expects no box, would see the text left by the
    // case before it.
    HeadlessResetMessageBoxes();
    ActorRecord r;
    EXPECT_EQ(Read(b, &r), c.ok) << c.byte;
    EXPECT_EQ(std::string(HeadlessLastMessageBox()), c.box) << c.byte;
  }
  HeadlessResetMessageBoxes();
  ActorRecord empty;
  // A file of one byte gets the "not valid" message, whereas a cut at 20 bytes counts as damage.
  EXPECT_EQ(Read(Bytes{0x34}, &empty), 0);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), "[Error] File is not valid Tessarin Actor");
}

TEST_F(ActorTest, ReadsKeyNameAndFramesLeavingTheStreamBehindTheLast) {
  StoredActor a = MakeActor("walker", 3);
  a.KeepWidth = 7;
  Bytes b = WriteActor(a);
  b.push_back(0xAB);  // the caller's next record
  MemorySource source(b.data(), b.size());
  ActorRecord r;
  ASSERT_EQ(ReadActor(&r, &source, BoxReporter(), "x"), 1);
  // Only the extra byte may remain unread, so a caller can go on reading from the same source.
  EXPECT_EQ(source.Tell(), b.size() - 1);
  EXPECT_STREQ(r.Name, "walker");
  EXPECT_EQ(r.FrameCount, 3u);
  int n = 0;
  for (Image* f = r.Frames; f; f = f->Next, ++n) {
    EXPECT_EQ(f->KeyColour[1], 255);
    EXPECT_EQ(f->KeyTolerance, 10);
    EXPECT_EQ(f->KeepWidth, 7);
    EXPECT_EQ(f->FrameCount, 0);  // numbered only when appended to the cast
  }
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(r.Frames->Name, "walker-frame1");
}

TEST_F(ActorTest, DamagedActorsAreRefusedWithTheFileName) {
  Bytes good = WriteActor(MakeActor("a", 2));
  std::vector<std::pair<std::string, Bytes>> cases;
  Bytes manyFrames = good;
  manyFrames[6] = 0xFF;
  manyFrames[7] = 0xFF;
  manyFrames[8] = 0xFF;
  cases.push_back({"frame count", manyFrames});
  Bytes longName = good;
  // The low byte comes first: 0 + 1 * 256 = 256.
  longName[34] = 0;  // name length 256
  longName[35] = 1;
  cases.push_back({"name length", longName});
  cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 20)});
  // 38 bytes reach past the name length at offset 34; the 20-byte cut stops before it.
  cases.push_back({"cut in the name", Bytes(good.begin(), good.begin() + 38)});
  for (auto& c : cases) {
    HeadlessResetMessageBoxes();
    ActorRecord r;
    EXPECT_EQ(Read(c.second, &r), 0) << c.first;
    EXPECT_EQ(std::string(HeadlessLastMessageBox()), "[Error] File is damaged or truncated (actor.act)") << c.first;
    EXPECT_EQ(HeadlessMessageBoxCount(), 1) << c.first;
  }
  // A refused frame keeps the frames read so far in the record (freed with it).
  Bytes badSecond = good;
  // Counts back over the last frame: 4 bytes of name length, 9 for "a-frame2" with its NUL, a
  // 54-byte BMP header and 3 rows of 12 bytes (4 pixels * 3). The assertion below catches a layout
  // change before the wrong byte is damaged.
  size_t second = good.size() - (4 + 9 + 54 + 12 * 3);
  ASSERT_EQ(badSecond[second + 4 + 9], 'B');
  badSecond[second + 4 + 9 + 1] = 'X';
  ActorRecord r;
  HeadlessResetMessageBoxes();
  EXPECT_EQ(Read(badSecond, &r), 0);
  // A bad picture is reported under its frame's name, not the file's.
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), "[Error] Invalid BMP File (wrong header) (a-frame2)");
  ASSERT_NE(r.Frames, nullptr);
  EXPECT_EQ(r.Frames->Next, nullptr);
}

TEST_F(ActorTest, OpenActorReadsAFileAndNamesItWhenItCannot) {
  // The relative path works because the fixture makes its temporary folder the current one.
  WriteBytes("one.act", WriteActor(MakeActor("one", 1)));
  ActorRecord r;
  EXPECT_EQ(OpenActor(&r, "one.act", BoxReporter()), 1);
  EXPECT_EQ(r.FrameCount, 1u);
  ActorRecord missing;
  HeadlessResetMessageBoxes();
  EXPECT_EQ(OpenActor(&missing, "none.act", BoxReporter()), 0);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()),
            "[Error] Unable to open actor file: file may be corrupt or in use (none.act)");
}

TEST_F(ActorTest, NumberFramesStampsOnlyTheNewestActor) {
  Image* chain = nullptr;
  Image* images[8];
  for (int i = 0; i < 8; ++i) {
    images[i] = new Image();
    if (i) images[i - 1]->Next = images[i];
  }
  chain = images[0];
  NumberFrames(images[0]);  // all 8 unnumbered: one actor of 8
  EXPECT_EQ(images[7]->FrameCount, 8);
  // Start again: three frames, then five appended.
  for (Image* p = chain; p; p = p->Next) p->FrameCount = 0;
  // Cut the chain so the first call sees three frames; linked, all eight would again be numbered
  // as one actor.
  images[2]->Next = nullptr;
  NumberFrames(images[0]);
  images[2]->Next = images[3];
  // Indexes restart at the new actor's first frame, so images[3] to images[7] get 0 to 4 and a
  // count of 5.
  NumberFrames(images[3]);
  EXPECT_EQ(images[0]->FrameCount, 3);
  EXPECT_EQ(images[2]->FrameIndex, 2);
  for (int i = 3; i < 8; ++i) {
    EXPECT_EQ(images[i]->FrameIndex, i - 3);
    EXPECT_EQ(images[i]->FrameCount, 5);
    EXPECT_EQ(images[i]->First, images[3]);
  }
  // Called on an earlier frame it still numbers only what is unnumbered.
  NumberFrames(images[0]);
  EXPECT_EQ(images[0]->First, images[0]);
  FreeChain(&chain);
  EXPECT_EQ(chain, nullptr);
}

TEST_F(ActorTest, FindByNameMatchesExactBytesAndSkipsUnnamedImages) {
  Image a, b, c;
  a.Next = &b;
  b.Next = &c;
  char bird[] = "Bird";
  // Four letters and the terminating NUL.
  b.Name = new char[5];
  std::memcpy(b.Name, bird, 5);
  EXPECT_EQ(FindByName("Bird", &a), &b);
  EXPECT_EQ(FindByName("bird", &a), nullptr);
  EXPECT_EQ(FindByName("Bird", nullptr), nullptr);
  EXPECT_EQ(FindByName("", &a), nullptr);
}

}  // namespace
