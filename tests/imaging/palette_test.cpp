#include <gtest/gtest.h>

#include <memory>

#include "common/runtime.h"
#include "fixtures.h"
#include "imaging/palette.h"
#include "platform/headless/headless.h"

using namespace fixture;

namespace {

struct PaletteTest : ::testing::Test {
  void SetUp() override {
    ResetImagingGlobals();
    ForgetExitRequest();
    HeadlessResetMessageBoxes();
  }
  void TearDown() override {
    ResetImagingGlobals();
    ForgetExitRequest();
  }
};

Image* Picture24(int w, int h, Bgr fill) {
  Image* p = new Image();
  p->Create(24, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set24(*p, x, y, fill);
  return p;
}

TEST_F(PaletteTest, TableIsBlueGreenRedZero) {
  ASSERT_TRUE(LoadOmnipalette());
  const uint8_t* first = Omnipalette;
  EXPECT_TRUE(LoadOmnipalette());
  EXPECT_EQ(Omnipalette, first) << "made once";
  const uint8_t white[4] = {255, 255, 255, 0}, entry1[4] = {0, 0, 128, 0}, entry9[4] = {0xF0, 0xC8, 0xA4, 0};
  EXPECT_EQ(0, std::memcmp(Omnipalette + 4 * 255, white, 4));
  EXPECT_EQ(0, std::memcmp(Omnipalette + 4 * 1, entry1, 4));
  EXPECT_EQ(0, std::memcmp(Omnipalette + 4 * 9, entry9, 4));
}

TEST_F(PaletteTest, SplitTablesMatchTheirDefinition) {
  std::unique_ptr<DitherState> state(new DitherState);
  ASSERT_TRUE(LoadOmnipalette());
  state->Prepare(Omnipalette);
  struct Case {
    int e, a, b, c, d;
  } cases[] = {
      {16, 1, 3, 5, 7}, {-16, 0, -2, -5, -9}, {255, 16, 48, 80, 111}, {-255, -15, -47, -79, -114}, {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(state->SplitA[c.e + 255], c.a) << c.e;
    EXPECT_EQ(state->SplitB[c.e + 255], c.b) << c.e;
    EXPECT_EQ(state->SplitC[c.e + 255], c.c) << c.e;
    EXPECT_EQ(state->SplitD[c.e + 255], c.d) << c.e;
  }
  for (int e = -255; e <= 255; ++e)
    ASSERT_EQ(state->SplitA[e + 255] + state->SplitB[e + 255] + state->SplitC[e + 255] + state->SplitD[e + 255], e);
}

TEST_F(PaletteTest, NearestCacheKeepsTheFirstAnswerOfACell) {
  ASSERT_TRUE(LoadOmnipalette());
  std::unique_ptr<DitherState> state(new DitherState);
  state->Prepare(Omnipalette);
  EXPECT_EQ(state->Nearest(200, 0, 0), 30);
  EXPECT_EQ(state->Nearest(207, 7, 7), 30);
  // (red 0, green 0, blue 8) and (7, 7, 15) share a cell; alone, the second is nearest to 81.
  EXPECT_EQ(state->Nearest(0, 0, 8), 0);
  EXPECT_EQ(state->Nearest(7, 7, 15), 0);
  // Prepare empties the cache; asked in the other order, the same cell now answers 81. Mapped
  // pixels therefore depend on the order in which colours are looked up.
  state->Prepare(Omnipalette);
  EXPECT_EQ(state->Nearest(7, 7, 15), 81);
  EXPECT_EQ(state->Nearest(0, 0, 8), 81);
}

TEST_F(PaletteTest, MapsPlainPictures) {
  struct Case {
    Bgr colour;
    int index;
  } cases[] = {{{255, 255, 255}, 255}, {{0, 0, 0}, 0}, {{16, 16, 16}, 10}};
  for (const Case& c : cases) {
    std::unique_ptr<Image> p(Picture24(5, 3, c.colour));
    // Nothing loads the table beforehand, as the mapping does that itself.
    p->MapToOmnipalette();
    ASSERT_EQ(p->BitsPerPixel(), 8);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Get8(*p, x, y), c.index) << int(c.colour.r) << " at " << x << "," << y;
    EXPECT_EQ(0, std::memcmp(p->Colours, Omnipalette, 1024));
    EXPECT_EQ(p->Pixels[5], 0) << "row padding";
  }
}

TEST_F(PaletteTest, ErrorsDiffuseRightAndDown) {
  // Expected indices worked out by hand from the diffusion rules; without diffusion the
  // third pixel of the bottom row would be 19 and the middle of the top row 12.
  const Bgr rows[2][3] = {{{20, 20, 20}, {30, 90, 200}, {100, 100, 100}}, {{50, 60, 70}, {33, 33, 33}, {200, 10, 10}}};
  // Both arrays start with memory row 0, the bottom line. The 234 and 108 stand where plain
  // matching gives 19 and 12.
  const int expected[2][3] = {{11, 40, 234}, {15, 108, 80}};
  Image p;
  p.Create(24, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Set24(p, x, y, rows[y][x]);
  p.MapToOmnipalette();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get8(p, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(PaletteTest, MapTakesOverAsANewPicture) {
  std::unique_ptr<Image> p(Picture24(2, 2, {1, 2, 3}));
  Image other;
  p->Name = new char[2]{'n', 0};
  p->Next = &other;
  p->KeepWidth = 1;
  p->Turns[0] = std::make_unique<Image>();
  p->MapToOmnipalette();
  EXPECT_EQ(p->Name, nullptr);
  EXPECT_EQ(p->Next, nullptr);
  EXPECT_EQ(p->First, p.get());
  EXPECT_EQ(p->KeepWidth, 0);
  EXPECT_EQ(p->Turns[0], nullptr);
  EXPECT_EQ(+p->FileHeader->bfOffBits, 1078u);
}

TEST_F(PaletteTest, KeyedMapKeepsFrameFieldsAndMarksKeyTransparent) {
  std::unique_ptr<Image> white(Picture24(3, 2, {255, 255, 255}));
  white->MapToOmnipaletteKeyed();
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Get8(*white, x, 1), 255);
  EXPECT_EQ(0, std::memcmp(white->Colours + 4 * 255, "\xFF\xFF\xFF\x00", 4)) << "entry 255 is white again";

  // During the run white goes to the highest light entry at the least distance.
  std::unique_ptr<DitherState> state(new DitherState);
  ASSERT_TRUE(LoadOmnipalette());
  uint8_t table[1024];
  std::memcpy(table, Omnipalette, 1024);
  // A dark colour in entry 255 keeps white from finding its exact match, so ordinary pixels do not
  // end up with the transparent index.
  table[4 * 255 + 0] = 0x12;
  table[4 * 255 + 1] = 0x34;
  table[4 * 255 + 2] = 0x56;
  state->Prepare(table);
  EXPECT_EQ(state->Nearest(255, 255, 255), 173);

  Image frame;
  frame.Create(24, 3, 1);
  Set24(frame, 0, 0, {10, 20, 30});  // the key
  Set24(frame, 1, 0, {14, 24, 34});  // within tolerance 4
  Set24(frame, 2, 0, {0, 0, 0});
  Image head;
  frame.Name = new char[2]{'f', 0};
  frame.First = &head;
  frame.FrameIndex = 3;
  frame.FrameCount = 7;
  frame.KeyColour[0] = 10;
  frame.KeyColour[1] = 20;
  frame.KeyColour[2] = 30;
  frame.KeyTolerance = 4;
  frame.KeepWidth = 1;
  // Key pixels get 255; tolerance 4 includes 14, 24, 34, which lies exactly 4 away in each
  // channel.
  frame.MapToOmnipaletteKeyed();
  ASSERT_EQ(frame.BitsPerPixel(), 8);
  EXPECT_EQ(Get8(frame, 0, 0), 255);
  EXPECT_EQ(Get8(frame, 1, 0), 255);
  EXPECT_EQ(Get8(frame, 2, 0), 0);
  EXPECT_STREQ(frame.Name, "f");
  EXPECT_EQ(frame.First, &head);
  EXPECT_EQ(frame.FrameIndex, 3);
  EXPECT_EQ(frame.FrameCount, 7);
  EXPECT_EQ(frame.KeyTolerance, 4);
  EXPECT_EQ(frame.KeepWidth, 1);

  Image exact;  // tolerance 0: only white is keyed, the key colour is dithered like any other
  exact.Create(24, 1, 1);
  Set24(exact, 0, 0, {0, 0, 0});
  exact.KeyTolerance = 0;
  exact.MapToOmnipaletteKeyed();
  EXPECT_EQ(Get8(exact, 0, 0), 0);
}

TEST_F(PaletteTest, EightBitPicturesAreLeftAlone) {
  Image p;
  p.Create(8, 3, 3);
  Pattern(p);
  Image q;
  p.CopyTo(&q);
  p.MapToOmnipalette();
  p.MapToOmnipaletteKeyed();
  EXPECT_EQ(0, std::memcmp(p.Pixels, q.Pixels, q.ByteSize()));
  EXPECT_EQ(0, std::memcmp(p.Info, q.Info, 40 + 1024));
}

TEST_F(PaletteTest, MissingTableIsReportedAndPicturesStay24Bit) {
  ImagingTestHooks.OmnipaletteUnavailable = true;
  std::unique_ptr<Image> p(Picture24(2, 2, {5, 5, 5}));
  EXPECT_EQ(p->MapToOmnipalette().Code, ReasonCode::OmnipaletteMissing);
  EXPECT_EQ(p->BitsPerPixel(), 24);
  EXPECT_EQ(p->MapToOmnipaletteKeyed().Code, ReasonCode::OmnipaletteMissing);
  EXPECT_EQ(p->BitsPerPixel(), 24);
  Reason why;
  EXPECT_EQ(MakeOmnipalette(8, &why), nullptr);
  EXPECT_EQ(why.Code, ReasonCode::OmnipaletteMissing);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0) << "the caller shows the reason";
  ShowReason(why);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()),
            "[Error] Cannot locate Omnipalette file (omni.pal) : no images can be displayed until this is restored");
}

TEST_F(PaletteTest, PaletteObjectOnlyOnPaletteDepths) {
  EXPECT_EQ(MakeOmnipalette(24), nullptr);
  PaletteObject* palette = MakeOmnipalette(8);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->count, 256);
  EXPECT_EQ(palette->rgb[1][0], 0x80);
  EXPECT_EQ(palette->rgb[9][2], 0xF0);
  PlatformDeletePalette(palette);
}

TEST_F(PaletteTest, DitherRefusesMismatchedPictures) {
  std::unique_ptr<DitherState> state(new DitherState);
  Image src, dst;
  src.Create(24, 2, 2);
  dst.Create(8, 3, 2);
  // The first pair differs in width, 2 against 3; the swapped one also has an 8-bit source.
  // Prepare has not run, so the refusal must come before the tables are used.
  EXPECT_FALSE(state->Run(&src, &dst));
  EXPECT_FALSE(state->Run(&dst, &src));
  EXPECT_FALSE(state->Run(nullptr, &dst));
}

}  // namespace
