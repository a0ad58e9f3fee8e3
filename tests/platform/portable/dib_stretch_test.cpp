// The shared DIB stretch on its own: which source pixel each target pixel gets, what an index
// past the colour table shows, and what counts as a line drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/portable/dib_stretch.h"

namespace {

// Records every span as the source columns' first bytes (indices, or blue of each colour).
struct Recorder : DibTarget {
  std::vector<std::vector<int>> rows;
  std::vector<int> ys, firstColumns;
  void Span(const DibSpan& s) override {
    std::vector<int> row;
    for (int i = 0; i < s.x1 - s.x0; ++i) row.push_back(s.indices ? s.indices[i] : s.colours[i * s.step]);
    rows.push_back(row);
    ys.push_back(s.y);
    firstColumns.push_back(s.x0);
  }
};

struct Header {
  BitmapInfoHeader info{};
  uint8_t table[16][4] = {};
};

Header MakeHeader(int depth, int w, int h, uint32_t colours) {
  Header d;
  d.info.biSize = 40;
  d.info.biWidth = w;
  d.info.biHeight = h;
  d.info.biPlanes = 1;
  d.info.biBitCount = static_cast<uint16_t>(depth);
  d.info.biClrUsed = colours;
  for (int i = 0; i < 16; ++i) d.table[i][0] = d.table[i][1] = d.table[i][2] = static_cast<uint8_t>(10 * (i + 1));
  return d;
}

DibStretchArgs Args(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, DibSampling sampling) {
  DibStretchArgs a;
  a.dx = dx, a.dy = dy, a.dw = dw, a.dh = dh;
  a.sx = sx, a.sy = sy, a.sw = sw, a.sh = sh;
  a.clipRight = 100;
  a.clipBottom = 100;
  a.sampling = sampling;
  return a;
}

TEST(DibStretch, SamplingPicksCornersOrCentres) {
  // One row of four 8-bit pixels 0, 1, 2, 3, stretched over 6 and shrunk to 3.
  Header h = MakeHeader(8, 4, 1, 4);
  const uint8_t bits[4] = {0, 1, 2, 3};
  DibSource src;
  ASSERT_EQ(DibOpen(&h.info, bits, &src), 1);
  struct Case {
    int dw;
    DibSampling sampling;
    std::vector<int> want;
  } cases[] = {
      {6, DibSampling::Corners, {0, 0, 1, 2, 2, 3}}, {6, DibSampling::Centres, {0, 1, 1, 2, 3, 3}},
      {3, DibSampling::Corners, {0, 1, 2}},          {3, DibSampling::Centres, {0, 2, 3}},
      {4, DibSampling::Corners, {0, 1, 2, 3}},       {4, DibSampling::Centres, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(DibStretch(src, Args(0, 0, c.dw, 1, 0, 0, 4, 1, c.sampling), &r), 1);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], c.want) << c.dw;
  }
}

TEST(DibStretch, LowDepthsUnpackMostSignificantFirstAndPastTheTableIsBlack) {
  Header h = MakeHeader(4, 3, 1, 2);           // two colours in the table, indices up to 15 possible
  const uint8_t bits[4] = {0x1F, 0x00, 0, 0};  // 1, 15, 0
  DibSource src;
  ASSERT_EQ(DibOpen(&h.info, bits, &src), 1);
  Recorder r;
  DibStretch(src, Args(0, 0, 3, 1, 0, 0, 3, 1, DibSampling::Corners), &r);
  EXPECT_EQ(r.rows[0], (std::vector<int>{1, 15, 0}));
  EXPECT_EQ(src.tableCount, 2);
  EXPECT_EQ(src.table256[4 * 1], 20);
  EXPECT_EQ(src.table256[4 * 15] | src.table256[4 * 15 + 1] | src.table256[4 * 15 + 2], 0);

  Header one = MakeHeader(1, 10, 1, 0);
  const uint8_t mono[4] = {0xA0, 0x40, 0, 0};  // 1 0 1 0 0 0 0 0 | 0 1
  ASSERT_EQ(DibOpen(&one.info, mono, &src), 1);
  Recorder m;
  DibStretch(src, Args(0, 0, 10, 1, 0, 0, 10, 1, DibSampling::Corners), &m);
  EXPECT_EQ(m.rows[0], (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(DibStretch, OnlyRowsThatGetPixelsCountAndClipsHold) {
  Header h = MakeHeader(24, 4, 4, 0);
  std::vector<uint8_t> bits(4 * 12);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) bits[static_cast<size_t>(row) * 12 + 3 * x] = static_cast<uint8_t>(10 * row + x);
  DibSource src;
  ASSERT_EQ(DibOpen(&h.info, bits.data(), &src), 1);
  Recorder r;
  // Source columns all past the picture: nothing drawn, no line.
  EXPECT_EQ(DibStretch(src, Args(0, 0, 4, 4, 10, 0, 4, 4, DibSampling::Corners), &r), 0);
  EXPECT_TRUE(r.rows.empty());
  // Source rows 2 and 3 from the bottom lie past the picture's top: two lines, the lower ones.
  EXPECT_EQ(DibStretch(src, Args(0, 0, 4, 4, 0, 2, 4, 4, DibSampling::Corners), &r), 2);
  EXPECT_EQ(r.ys, (std::vector<int>{2, 3}));
  EXPECT_EQ(r.rows[0], (std::vector<int>{30, 31, 32, 33}));
  // The clip and the origin: target columns 98 and 99 only, of row 51.
  Recorder c;
  DibStretchArgs a = Args(0, 0, 4, 1, 0, 3, 4, 1, DibSampling::Corners);
  a.originX = 98;
  a.originY = 51;
  EXPECT_EQ(DibStretch(src, a, &c), 1);
  EXPECT_EQ(c.firstColumns, (std::vector<int>{98}));
  EXPECT_EQ(c.ys, (std::vector<int>{51}));
  EXPECT_EQ(c.rows[0], (std::vector<int>{30, 31}));
}

TEST(DibStretch, HeadersThatCannotBeReadAreRefused) {
  Header h = MakeHeader(24, 4, 4, 0);
  const uint8_t bits[64] = {};
  DibSource src;
  EXPECT_EQ(DibOpen(&h.info, bits, &src), 1);
  struct Bad {
    const char* what;
    void (*spoil)(BitmapInfoHeader*);
  } bad[] = {
      {"depth 16", [](BitmapInfoHeader* i) { i->biBitCount = 16; }},
      {"compressed", [](BitmapInfoHeader* i) { i->biCompression = 1; }},
      {"short header", [](BitmapInfoHeader* i) { i->biSize = 12; }},
      {"no width", [](BitmapInfoHeader* i) { i->biWidth = 0; }},
      {"no height", [](BitmapInfoHeader* i) { i->biHeight = 0; }},
      {"height INT32_MIN", [](BitmapInfoHeader* i) { i->biHeight = INT32_MIN; }},
  };
  for (const Bad& b : bad) {
    Header spoilt = h;
    b.spoil(&spoilt.info);
    EXPECT_EQ(DibOpen(&spoilt.info, bits, &src), 0) << b.what;
  }
  EXPECT_EQ(DibOpen(nullptr, bits, &src), 0);
  EXPECT_EQ(DibOpen(&h.info, nullptr, &src), 0);
  Recorder r;
  ASSERT_EQ(DibOpen(&h.info, bits, &src), 1);
  EXPECT_EQ(DibStretch(src, Args(0, 0, 0, 4, 0, 0, 4, 4, DibSampling::Corners), &r), 0);
  EXPECT_EQ(DibStretch(src, Args(0, 0, 4, 4, 0, 0, 4, -1, DibSampling::Corners), &r), 0);
  DibStretchRelease();
}

}  // namespace
