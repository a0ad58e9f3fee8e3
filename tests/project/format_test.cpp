// The movie format model, and the vev tool's round trip: unpack then make gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <zlib.h>

#include "project/fixtures.h"
#include "project/movie_format.h"

namespace fs = std::filesystem;

namespace {

// The settings block by index reaches the field of the same name, as the file's word.
TEST(PlaySettingsBlock, EachIndexIsTheNamedFieldInFileOrder) {
  // Pairs a setting's name with a function that reads the member directly, so the index operator
  // is checked against the struct itself and not against its own table.
  struct Field {
    const char* name;
    int64_t (*get)(const PlaySettings&);
  };
// One argument gives both the text and the member access, so the two cannot drift apart. Every
// value widens to int64_t, which keeps a signed -1 and an unsigned 0xFFFFFFFF distinct when they
// are compared.
#define FIELD(n)                                           \
  {                                                        \
#n, [](const PlaySettings& s) { return int64_t(s.n); } \
  }
  // The order here is the file order, and a row's position is its index: Heading is 2,
  // BackgroundColour is 18, RotateActors is 20. A row too many would not compile, but a row too
  // few would leave a null get at the end.
  const Field fields[SettingCount] = {
      FIELD(MoverCount),     FIELD(SizePercent),    FIELD(Heading),       FIELD(PickBias),         FIELD(Lifetime),
      FIELD(SceneLifetime),  FIELD(EntryDelay),     FIELD(SizeVariation), FIELD(HeadingVariation), FIELD(Speed),
      FIELD(SpeedVariation), FIELD(TurnRate),       FIELD(SpinRate),      FIELD(PauseChance),      FIELD(ReverseChance),
      FIELD(MotionStyle),    FIELD(BackgroundMode), FIELD(RandomPick),    FIELD(BackgroundColour), FIELD(DoubleSpeed),
      FIELD(RotateActors),   FIELD(FaceDirection)};
#undef FIELD
  for (int i = 0; i < SettingCount; ++i) {
    EXPECT_STREQ(SettingNames[i], fields[i].name);
    // A fresh block for each index means a value found in the inner loop can only come from the
    // one write just made.
    PlaySettings s;
    s[i] = uint32_t(1000 + i);
    // Reading all the fields back, not just the one written, also catches an index that lands on a
    // neighbour. With i = 2, Heading must read 1002 and the rest 0.
    for (int j = 0; j < SettingCount; ++j)
      EXPECT_EQ(fields[j].get(s), j == i ? 1000 + i : 0) << "setting " << i << " reached " << fields[j].name;
    // These three flags belong to the block but have no index, so a write through an index must
    // leave them at zero.
    EXPECT_EQ(s.Embedded + s.OverDesktop + s.LoopBackground, 0u);
    // The const reference forces the read through the const form of the operator, which has to
    // agree with the writing form used above.
    const PlaySettings& read = s;
    EXPECT_EQ(read[i], uint32_t(1000 + i));
  }
  // Signed settings read the word as two's complement; the colour stays unsigned.
  PlaySettings s;
  s[2] = 0xFFFFFFFFu;
  s[18] = 0xFFFFFFFFu;
  EXPECT_EQ(s.Heading, -1);
  EXPECT_EQ(s.BackgroundColour, 0xFFFFFFFFu);
}

// Files that stretch what a manifest must carry: names that are not text, flags other than
// 0 and 1, pictures of other kinds, a frame cut short at the end of an actor file.
std::vector<std::pair<std::string, Bytes>> VariedFiles() {
  // Each entry is a file name with its content. The extension matters: the parse test below picks
  // the actor or the project parser by it.
  std::vector<std::pair<std::string, Bytes>> files;
  files.push_back({"plain.vev", WriteProject(MakeProject({MakeActor("bird", 3), MakeActor("ball", 1)}))});

  // The explicit length of 3 takes in the bytes 0xE9 and 0x01. Together they are not valid UTF-8,
  // so a manifest cannot carry this name as plain text.
  StoredProject odd = MakeProject({MakeActor(std::string("n\xE9\x01", 3), 2)});
  odd.Edition = -1;
  odd.Settings.Embedded = 7;
  odd.Settings.OverDesktop = 0x80000000u;
  // The length 9 counts the zero in the middle (4 + 1 + 4). Without it the string would end at
  // "with" and the case would be lost.
  odd.SoundName[1] = std::string("with\0zero", 9);
  odd.Settings.LoopBackground = 2;
  odd.TracksFlag = 5;
  odd.Tracks[0].Absent = 0;
  odd.Tracks[0].Data = {'M', 'T', 'h', 'd', 0};
  // Absent is neither 0 nor 1 here. The exact word has to survive, not just whether it is zero.
  odd.Tracks[1].Absent = 9;
  odd.Tracks[3].Absent = 0;
  odd.Tracks[3].Data = {1, 2, 3};
  odd.BackdropFlag = 3;
  odd.Backdrop.Kind = 4;
  odd.Preview.Absent = 1;
  odd.Settings[18] = 0xFFFFFFFFu;
  odd.Actors[0].Frames[0].Name = "no terminating zero";
  odd.Actors[0].Version = -3;
  odd.Actors[0].Reserved = 77;
  files.push_back({"odd.vev", WriteProject(odd)});

  StoredProject names = MakeProject({});
  names.Settings.Embedded = 0;
  // Three endings of a stored name: 7 characters plus a zero, no zero at all, and nothing but the
  // zero. A round trip that tidied up the terminator would change the bytes.
  names.ActorFiles = {std::string("a\\b.act\0", 8), "no-zero.act", std::string("\0", 1)};
  names.TracksFlag = 1;
  names.Tracks[0].Absent = 0;
  files.push_back({"names.vev", WriteProject(names)});

  StoredActor cut = MakeActor("cut", 2, 5, 5);
  // The actor is written whole and shortened afterwards, because the cut has to be in the bytes
  // and not in the model.
  Bytes actor = WriteActor(cut);
  actor.resize(actor.size() - 7);
  files.push_back({"cut.act", actor});
  files.push_back({"still.act", WriteActor(MakeActor("still", 1))});
  return files;
}

// Comparing bytes instead of fields means that anything the parser drops or normalises shows up as
// a difference, without listing the fields here.
TEST(MovieFormat, ParseThenWriteGivesTheSameBytes) {
  for (auto& f : VariedFiles()) {
    std::string error;
    // The length test comes first because size() - 4 is unsigned: for a shorter name it would wrap
    // and substr would throw.
    if (f.first.size() > 4 && f.first.substr(f.first.size() - 4) == ".act") {
      StoredActor a;
      ASSERT_EQ(ParseActor(f.second, &a, &error), 1) << f.first << ": " << error;
      EXPECT_EQ(WriteActor(a), f.second) << f.first;
    } else {
      StoredProject p;
      ASSERT_EQ(ParseProject(f.second, &p, &error), 1) << f.first << ": " << error;
      EXPECT_EQ(WriteProject(p), f.second) << f.first;
    }
  }
}

TEST(MovieFormat, DamagedFilesAreRefusedWithAReason) {
  Bytes good = WriteProject(MakeProject({MakeActor("a", 2)}));
  // Cuts are sampled every 17 bytes, starting with an empty file. The last 40 bytes are left out
  // because a cut near the end can fall in the last frame's pixels, which the parser accepts, as
  // cut.act shows.
  for (size_t n = 0; n + 40 < good.size(); n += 17) {
    StoredProject p;
    std::string error;
    EXPECT_EQ(ParseProject(Bytes(good.begin(), good.begin() + long(n)), &p, &error), 0) << n;
    EXPECT_FALSE(error.empty());
  }
  // One byte too many is refused as well: the parser has to end exactly at the end of the file.
  Bytes extra = good;
  extra.push_back(0);
  StoredProject p;
  std::string error;
  EXPECT_EQ(ParseProject(extra, &p, &error), 0);
}

#if defined(VEV_TOOL) && defined(VEV_SAMPLES)
// Returns what std::system gives, which is not a plain exit code on every platform, so callers
// compare it with zero only. The tool's own output is thrown away.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class RoundTrip : public InTempFolder {
 protected:
  // Unpacks the file, makes it again from the manifest and compares the bytes. The tag keeps the
  // output of several checks in one test apart. A failing ASSERT leaves only this method, so the
  // caller's loop goes on with the next file.
  void Check(const std::string& file, const std::string& tag) {
    std::string dir = Path("unpacked-" + tag), again = Path("again-" + tag);
    ASSERT_EQ(Shell(std::string(VEV_TOOL) + " unpack '" + file + "' '" + dir + "'"), 0) << file;
    ASSERT_EQ(Shell(std::string(VEV_TOOL) + " make '" + dir + "/movie.json' -o '" + again + "'"), 0) << file;
    EXPECT_EQ(ReadBytesOf(again), ReadBytesOf(file)) << file;
  }
};

TEST_F(RoundTrip, VariedFiles) {
  for (auto& f : VariedFiles()) {
    WriteBytes(f.first, f.second);
    Check(Path(f.first), f.first);
  }
}

TEST_F(RoundTrip, EverySampleAndItsActorFiles) {
  // Only what the build made: movies played elsewhere unpack files beside the samples.
  int checked = 0;
  // The iterator does not descend into subfolders, so "separate" is listed by name; the empty
  // string stands for the sample folder itself.
  for (const char* folder : {"", "separate"}) {
    for (auto& entry : fs::directory_iterator(fs::path(VEV_SAMPLES) / folder)) {
      std::string ext = entry.path().extension().string();
      std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || (ext != ".vev" && ext != ".act")) continue;
      // packed.vev has its own test below, where make is given --packed; Check does not pass that
      // option.
      if (name == "packed.vev" || name == "TSNxxx.vev") continue;
      Check(entry.path().string(), std::to_string(checked++));
    }
  }
  // Without a lower bound, an empty or misplaced sample folder would pass with nothing checked.
  EXPECT_GE(checked, 9);
}

TEST_F(RoundTrip, ToolRefusesBadInputWithAMessage) {
  WriteBytes("junk.vev", Bytes{1, 2, 3});
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " info junk.vev"), 0);
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " unpack junk.vev out"), 0);
  WriteBytes("bad.json", Bytes{'{', 'x'});
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " make bad.json -o out.vev"), 0);
  // Well-formed JSON whose format is a number and not a string, so the refusal has to come from
  // checking the manifest and not from the JSON syntax.
  WriteBytes("wrong.json", Bytes{'{', '"', 'f', 'o', 'r', 'm', 'a', 't', '"', ':', '3', '}'});
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " make wrong.json -o out.vev"), 0);
  const char* manifest =
      R"({"format": "project", "embedded": false, "actors": ["../x.act"], "pack_files": ["../../etc/passwd"]})";
  WriteBytes("evil.json", Bytes(manifest, manifest + std::strlen(manifest)));
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " make evil.json --packed -o out.vev"), 0);
  EXPECT_NE(Shell(std::string(VEV_TOOL) + " bogus"), 0);
  EXPECT_EQ(Shell(std::string(VEV_TOOL) + " make --help"), 0);
  // Checked after all the failed runs, so none of them may leave an output file behind.
  EXPECT_FALSE(fs::exists("out.vev"));
}

TEST_F(RoundTrip, UnpackRefusesADamagedArchiveAndNeverTakesAStaleProject) {
  StoredProject stale = MakeProject({});
  const std::string tool = std::string(VEV_TOOL) + " unpack ";
  struct Case {
    const char* what;
    Bytes archive;
  } cases[] = {
      {"bad CRC", PackedWithBadCrc()},
      {"cut directory", WithCutDirectory(WritePackedProject({{"TSNxxx.vev", WriteProject(MakeProject({})), 1}}))},
      {"no project inside", WritePackedProject({{"other.bin", Bytes{1, 2, 3}, 0}})},
  };
  for (const Case& c : cases) {
    // Each round starts with a valid project already lying in out under the name the archive
    // should deliver. A tool that only looked for that file after a failed unpack would write a
    // manifest from it.
    fs::remove_all("out");
    fs::create_directory("out");
    WriteBytes("out/TSNxxx.vev", WriteProject(stale));
    WriteBytes("movie.vev", c.archive);
    EXPECT_NE(Shell(tool + "movie.vev out"), 0) << c.what;
    EXPECT_FALSE(fs::exists("out/movie.json")) << c.what;
  }
  // A whole archive still unpacks over a stale project, and its own project is the one written.
  StoredProject own = MakeProject({});
  // The backdrop name marks this project, so finding it in the manifest shows that the archive's
  // project was read and not the one lying in out.
  own.BackdropName = "own-backdrop.bmp";
  WriteBytes("movie.vev", WritePackedProject({{"TSNxxx.vev", WriteProject(own), 1}}));
  EXPECT_EQ(Shell(tool + "movie.vev out"), 0);
  Bytes manifest = ReadBytesOf("out/movie.json");
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("own-backdrop.bmp"), std::string::npos);
}

// A 2 x 2 RGBA PNG: red, fully transparent, green, blue.
Bytes TinyPng() {
  // PNG stores its numbers with the most significant byte first: 2 becomes 0, 0, 0, 2.
  auto be32 = [](Bytes& o, uint32_t v) {
    for (int i = 3; i >= 0; --i) o.push_back(uint8_t(v >> (8 * i)));
  };
  // The length counts the data alone, while the CRC covers the type and the data. That is why body
  // joins those two before crc32 runs.
  auto chunk = [&](Bytes& o, const char* type, const Bytes& data) {
    be32(o, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    o.insert(o.end(), body.begin(), body.end());
    be32(o, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, 2);
  be32(ihdr, 2);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(png, "IHDR", ihdr);
  // Each row starts with a filter byte of 0, so the size is 2 x (1 + 2 x 4) = 18. The transparent
  // pixel has the colour 9, 9, 9, which must not show up in the result.
  Bytes raw = {0, 255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255};
  Bytes packed(compressBound(uLong(raw.size())));
  // n goes in as the room available and comes back as the bytes used; the buffer is then trimmed
  // to it, as compressBound only gives an upper limit.
  uLongf n = uLongf(packed.size());
  compress(packed.data(), &n, raw.data(), uLong(raw.size()));
  packed.resize(n);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

TEST_F(RoundTrip, PngFramesAreStoredAsBmp) {
  WriteBytes("frame.png", TinyPng());
  const char* manifest = R"({"format": "actor", "name": "p", "frames": ["frame.png"]})";
  WriteBytes("actor.json", Bytes(manifest, manifest + std::strlen(manifest)));
  ASSERT_EQ(Shell(std::string(VEV_TOOL) + " make actor.json -o p.act"), 0);
  StoredActor a;
  std::string error;
  ASSERT_EQ(ParseActor(ReadBytesOf("p.act"), &a, &error), 1) << error;
  ASSERT_EQ(a.Frames.size(), 1u);
  // The extension is changed to match the stored format, and the terminating zero is part of the
  // name: 9 characters plus 1.
  EXPECT_EQ(a.Frames[0].Name, std::string("frame.bmp\0", 10));
  const StoredBmp& b = a.Frames[0].Picture;
  EXPECT_EQ(b.Width, 2);
  EXPECT_EQ(b.Height, 2);
  EXPECT_EQ(b.BitCount, 24);
  // Bottom-up rows of 8 bytes: the bottom row (green, blue) first, then red and transparent-as-white.
  Bytes pixels(b.Bytes.begin() + 54, b.Bytes.end());
  // Each pixel is blue, green, red, and 2 x 3 = 6 bytes are padded to 8. Green is 0, 255, 0 and
  // blue 255, 0, 0, then two zeros; red is 0, 0, 255 and the transparent pixel 255, 255, 255, then
  // two zeros.
  Bytes expected = {0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  EXPECT_EQ(pixels, expected);
}

TEST_F(RoundTrip, PackedSampleUnpacksInsideTheFolderOnly) {
  std::string packed = std::string(VEV_SAMPLES) + "/packed.vev";
  ASSERT_EQ(Shell(std::string(VEV_TOOL) + " info " + packed), 0);
  ASSERT_EQ(Shell(std::string(VEV_TOOL) + " unpack " + packed + " out"), 0);
  EXPECT_TRUE(fs::exists("out/TSNxxx.vev"));
  EXPECT_TRUE(fs::exists("out/movie.json"));
  EXPECT_TRUE(fs::exists("out/packed/spark.act"));
  // Built again from its manifest, packed, it holds the same project.
  ASSERT_EQ(Shell(std::string(VEV_TOOL) + " make out/movie.json --packed -o again.vev"), 0);
  ASSERT_EQ(Shell(std::string(VEV_TOOL) + " unpack again.vev again"), 0);
  // The extracted files are compared and not the two archives, so the check does not depend on how
  // the entries were compressed.
  EXPECT_EQ(ReadBytesOf("again/TSNxxx.vev"), ReadBytesOf("out/TSNxxx.vev"));
  EXPECT_EQ(ReadBytesOf("again/packed/star.act"), ReadBytesOf("out/packed/star.act"));
}
#endif

}  // namespace
