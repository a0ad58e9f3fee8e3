// vev thumbnail: the size it fits, its resampler, which picture of a movie it takes (preview,
// backdrop, a played frame; packed too) and what bad input leaves behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/vev/pictures.h"
#include "apps/vev/png.h"
#include "apps/vev/thumbnail.h"
#include "apps/vev/vev_tool.h"
#include "project/movie_format.h"
#include "project/packed.h"

namespace {

// The limits are tried on both sides: 15 and 1025 are refused where 16 and 1024 pass. A sign, a
// leading space, trailing text or a value too long for a long refuses the whole text, while
// leading zeros are read as decimal, so "000128" is 128.
TEST(ThumbnailSide, TakesOnlyWholeNumbersFrom16To1024) {
  const struct {
    const char* text;
    long want;  // 0: refused
  } cases[] = {{"16", 16},      {"256", 256}, {"1024", 1024}, {"15", 0},  {"1025", 0}, {"0", 0},
               {"", 0},         {"-20", 0},   {"+20", 0},     {"2x2", 0}, {" 64", 0},  {"99999999999999999999", 0},
               {"000128", 128}, {"12.5", 0}};
  for (const auto& c : cases) {
    long got = -1;
    const int ok = ParseThumbnailSide(c.text, &got);
    EXPECT_EQ(ok, c.want ? 1 : 0) << c.text;
    // The output is compared only for accepted texts; what a refused one leaves in got is not
    // pinned here.
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

// The shorter side is rounded to nearest: 152x112 into 256 gives 112 * 256 / 152 = 188.6, so 189.
// Rounding alone is not enough for thin pictures: 1x1000 into 16 gives 0.016, which has to come
// out as 1.
TEST(ThumbnailFit, KeepsTheShapeAndFillsTheLongerSide) {
  const struct {
    int w, h, side, wantW, wantH;
  } cases[] = {
      {1024, 768, 256, 256, 192}, {152, 112, 256, 256, 189},                        // small pictures grow to fit
      {100, 400, 256, 64, 256},   {300, 300, 16, 16, 16},    {1, 1000, 16, 1, 16},  // never 0 wide
      {4000, 3, 1024, 1024, 1},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    FitThumbnail(c.w, c.h, c.side, &w, &h);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " into " << c.side;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " into " << c.side;
  }
}

// Pixels are packed three bytes each with no padding between rows. The cast comes first so that
// the whole product is worked out in size_t.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
  }
  return rgb;
}

// The sizes cover shrinking, enlarging, an unchanged size and a single pixel. Equality is exact,
// so filter weights that do not add up to one, or a result cut down instead of rounded, show up as
// 199 in place of 200.
TEST(ThumbnailScale, KeepsAFlatColourFlatBothWays) {
  const std::vector<uint8_t> flat = Solid(37, 23, 200, 100, 7);
  for (const auto& size : {std::pair<int, int>{5, 3}, {256, 159}, {37, 23}, {1, 1}}) {
    const std::vector<uint8_t> out = ScaleRgb(flat, 37, 23, size.first, size.second);
    ASSERT_EQ(out.size(), size_t(size.first) * size.second * 3);
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_EQ(out[i], 200) << size.first;
      ASSERT_EQ(out[i + 1], 100) << size.first;
      ASSERT_EQ(out[i + 2], 7) << size.first;
    }
  }
}

TEST(ThumbnailScale, ShrinkingAveragesAndEnlargingBlends) {
  // A one-pixel checkerboard halved: every output pixel covers as much black as white. Taking
  // single pixels (nearest) would give pure black or white.
  std::vector<uint8_t> board(64 * 64 * 3);
  // Each 2x2 block holds two black and two white pixels, a mean of 127.5, hence 128 with a little
  // room below. The three channels are equal, so checking red is enough.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) board[(size_t(y) * 64 + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
  const std::vector<uint8_t> half = ScaleRgb(board, 64, 64, 32, 32);
  for (int y = 1; y < 31; ++y)  // the edges see one side of the filter only
    for (int x = 1; x < 31; ++x) ASSERT_NEAR(half[(size_t(y) * 32 + x) * 3], 128, 2) << x << "," << y;
  // A black and a white pixel side by side, made 16 wide: a ramp without a step back.
  std::vector<uint8_t> two = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> wide = ScaleRgb(two, 2, 1, 16, 1);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(wide[15 * 3], 255);
  // Counts the first pixel, then one more for each change between neighbours. As the ramp may not
  // fall, each change is a new value. Copying the nearest pixel would give only 2 values, so
  // asking for 8 proves blending.
  int distinct = 1;
  for (int x = 1; x < 16; ++x) {
    EXPECT_GE(wide[x * 3], wide[(x - 1) * 3]) << x;
    distinct += wide[x * 3] != wide[(x - 1) * 3];
  }
  EXPECT_GE(distinct, 8);
}

TEST(ThumbnailColours, CountsEachColourOnce) {
  std::vector<uint8_t> rgb = Solid(10, 10, 1, 2, 3);
  EXPECT_EQ(CountColours(rgb.data(), 100), 1);
  rgb[0] = 255;         // one pixel differs in red
  rgb[3 * 50 + 2] = 0;  // one in blue
  rgb[3 * 51 + 2] = 0;  // and the same colour again
  // The three are (1,2,3), (255,2,3) and (1,2,0); pixels 50 and 51 share the last one.
  EXPECT_EQ(CountColours(rgb.data(), 100), 3);
  // Black and white are the lowest and highest colour values, so a counter that used either as its
  // mark for an empty slot would miscount here.
  const uint8_t extremes[] = {0, 0, 0, 255, 255, 255};
  EXPECT_EQ(CountColours(extremes, 2), 2);
}

// ---------------------------------------------------------------- whole runs on fixtures
class ThumbnailRun : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vev_thumbnail_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer. dir_ is set
    // only on success; if it stays empty, TearDown finds nothing to list.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  // rmdir takes only an empty folder, so the files go first. The listing is not recursive: a test
  // that fills a sub-folder must clear it itself.
  void TearDown() override {
    for (const std::string& name : Listing()) std::remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Names come in the order readdir gives them, unsorted. The tests compare against no name or
  // one, where order does not matter.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    return names;
  }

  static StoredPicture Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    StoredPicture p;
    p.Absent = 0;
    p.Picture.Bytes = RgbToBmp(Solid(w, h, r, g, b).data(), w, h);
    std::string error;
    // DescribeBmp works on the bytes, so they must be set before it. This is EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(DescribeBmp(&p.Picture, &error)) << error;
    return p;
  }

  // An embedded movie without a cast on a plain colour, with the pictures asked for.
  static StoredProject Movie(bool preview, bool backdrop) {
    // Preview, backdrop and background are pure red, blue and green, so one pixel of the thumbnail
    // tells which of them was used. The background mode stays the same when a backdrop is stored.
    StoredProject p;
    p.Settings.BackgroundMode = 2;
    p.Settings.BackgroundColour = 0x00FF00;  // green
    p.Settings.Lifetime = p.Settings.SceneLifetime = 100;
    p.Settings.SizePercent = 10;
    if (preview) p.Preview = Picture(152, 112, 255, 0, 0);
    if (backdrop) {
      p.BackdropFlag = 1;
      p.Backdrop = Picture(64, 48, 0, 0, 255);
    }
    return p;
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(WriteWholeFile(Path(name), bytes, &error)) << error;
  }

  int Thumbnail(const std::string& movie, const std::string& out, const char* size = nullptr) {
    std::vector<std::string> args = {"thumbnail", Path(movie), Path(out)};
    if (size) {
      args.push_back("--size");
      args.push_back(size);
    }
    // The pointers lead into the strings of args, so they are taken only after the last push_back.
    // The closing null is not counted: argc is 3 without a size and 5 with one, and argv[0] is the
    // command's name.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return VevThumbnail(static_cast<int>(args.size()), argv.data());
  }

  // The PNG's size and the colour of its middle pixel.
  void ReadBack(const std::string& name, int* w, int* h, uint8_t middle[3]) {
    std::vector<uint8_t> bytes, rgb;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(Path(name), &bytes, &error)) << error;
    const uint8_t black[3] = {0, 0, 0};
    ASSERT_TRUE(ReadPng(bytes, black, &rgb, w, h, &error)) << error;
    // For a 256x189 picture this is row 94, column 128: (94 * 256 + 128) * 3 = 72576.
    const size_t at = (size_t(*h / 2) * *w + *w / 2) * 3;
    for (int c = 0; c < 3; ++c) middle[c] = rgb[at + c];
  }

  std::string dir_;
};

TEST_F(ThumbnailRun, TakesThePreviewThenTheBackdropThenAPlayedFrame) {
  if (!PngAvailable()) GTEST_SKIP() << "no PNG in this build";
  const struct {
    bool preview, backdrop;
    int wantW, wantH;
    uint8_t r, g, b;
  } cases[] = {
      {true, true, 256, 189, 255, 0, 0},    // the preview, 152x112
      {false, true, 256, 192, 0, 0, 255},   // the backdrop, 64x48
      {false, false, 256, 192, 0, 255, 0},  // the 640x480 screen on its green background
  };
  // The first case stores both pictures, which proves that the preview wins. Each pass writes over
  // the movie and the thumbnail of the pass before.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.preview) + std::to_string(c.backdrop));
    Write("movie.vev", WriteProject(Movie(c.preview, c.backdrop)));
    ASSERT_EQ(Thumbnail("movie.vev", "out.png"), 0);
    int w = 0, h = 0;
    uint8_t mid[3];
    ReadBack("out.png", &w, &h, mid);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(mid[0], c.r);
    EXPECT_EQ(mid[1], c.g);
    EXPECT_EQ(mid[2], c.b);
  }
}

TEST_F(ThumbnailRun, ReadsThePictureInsideAPackedMovieWhateverItsName) {
  if (!PngAvailable()) GTEST_SKIP() << "no PNG in this build";
  const std::vector<uint8_t> inner = WriteProject(Movie(true, false));
  const std::vector<uint8_t> packed = WritePackedProject({PackedEntry{PackedProjectName, inner, 1}});
  // A packed movie without a stored picture is played, under a name a saver would not play too.
  const std::vector<uint8_t> bare =
      WritePackedProject({PackedEntry{PackedProjectName, WriteProject(Movie(false, false)), 1}});
  Write("packed.vev", packed);
  Write("bare.zip", bare);
  ASSERT_EQ(Thumbnail("packed.vev", "p.png", "64"), 0);
  ASSERT_EQ(Thumbnail("bare.zip", "b.png", "64"), 0);
  int w = 0, h = 0;
  uint8_t mid[3];
  ReadBack("p.png", &w, &h, mid);
  EXPECT_EQ(w, 64);
  // The height also tells the source: 152x112 into 64 gives 47.2, so 47, while a played 640x480
  // screen gives 48.
  EXPECT_EQ(h, 47);
  EXPECT_EQ(mid[0], 255);
  ReadBack("b.png", &w, &h, mid);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(mid[1], 255);
}

TEST_F(ThumbnailRun, BadInputGivesThePlayersMessageAndLeavesNoFile) {
  if (!PngAvailable()) GTEST_SKIP() << "no PNG in this build";
  // A well-formed file of the wrong kind, which must get a message different from that for bytes
  // that are no Tessarin file at all.
  std::vector<uint8_t> actor = WriteActor(StoredActor{});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"text.vev", {'h', 'e', 'l', 'l', 'o', '\n'}, "[Error] File is not valid Tessarin file"},
      {"actor.vev", actor, "[Error] File is not valid Tessarin Project file"},
      {"empty.vev", {}, "File is not valid Tessarin file"},
      {"cut.vev", std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0}, "[Error]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Thumbnail(c.name, "out.png"), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // With the input gone, an empty listing proves that neither out.png nor a half-written file
    // stayed behind.
    std::remove(Path(c.name).c_str());
    EXPECT_EQ(Listing(), std::vector<std::string>{}) << "left behind";
  }
  // Nothing to read, and a folder that cannot be written: told, and still nothing left.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Thumbnail("missing.vev", "out.png"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
  // The movie is good here, so the failure can come only from the output path.
  Write("movie.vev", WriteProject(Movie(true, false)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Thumbnail("movie.vev", "no-such-folder/out.png"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write"), std::string::npos);
  EXPECT_EQ(Listing(), std::vector<std::string>{"movie.vev"});
}

// Status 2 marks a wrong command line, against 1 for input or output that fails. The movie is
// valid, so the size alone is at fault: one too small, one too large and one that is no number. No
// PNG support is asked for, as the refusal must come without it too.
TEST_F(ThumbnailRun, RefusesAWrongCommandLine) {
  Write("movie.vev", WriteProject(Movie(true, false)));
  for (const char* size : {"8", "2048", "big"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Thumbnail("movie.vev", "out.png", size), 2) << size;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--size needs a number from 16 to 1024"), std::string::npos);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"movie.vev"});
}

}  // namespace
