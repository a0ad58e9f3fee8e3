/*
 * Reads bitmap files that are built in memory, with single header fields changed, and checks the
 * pictures, messages and source positions that result. A read fills a working picture with the
 * file's own depth and table and, on success, appends a 24-bit copy to a chain. Most tests go
 * through the fixture's Read, which keeps the bytes and their source alive for the checks that
 * follow. A refusal must give no picture, one message and a source closed or left open as its rule
 * says. Named records, files on disk and the built-in picture are covered at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fixtures.h"
#include "imaging/bmp.h"
#include "platform/headless/headless.h"

using namespace fixture;

namespace {

struct BmpTest : ::testing::Test {
  Image work;
  // Owns the copies made by successful reads; TearDown frees them, and tests that loop free them
  // between cases.
  Image* chain = nullptr;
  void SetUp() override {
    ResetImagingGlobals();
    HeadlessResetMessageBoxes();
  }
  void TearDown() override { FreeImageChain(&chain); }
  // Returns the copy that was added to the chain, or null on refusal. The pointer handed out
  // through keep is borrowed and lasts only until the next Read replaces the source.
  Image* Read(const std::vector<uint8_t>& bytes, MemorySource** keep = nullptr) {
    // The source is given a pointer into these bytes, so they are kept in the fixture and not in a
    // temporary.
    Stored = bytes;
    Source.reset(new MemorySource(Stored.data(), Stored.size()));
    if (keep) *keep = Source.get();
    // Every read starts from an empty working picture, so nothing of an earlier case can pass for
    // a result.
    work.Free();
    return work.ReadBmp(Source.get(), &chain, "pic.bmp", BoxReporter());
  }
  std::vector<uint8_t> Stored;
  std::unique_ptr<MemorySource> Source;
};

std::string Box() { return HeadlessLastMessageBox(); }

TEST_F(BmpTest, RefusalsShowOneMessageAndCloseAsTheirRuleSays) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string box;
    bool closed;
  };
  std::vector<Case> cases;
  // Takes a plain function pointer, so the edits must be lambdas that capture nothing.
  auto with = [](void (*edit)(Bmp&)) {
    Bmp b = Bmp24(2, 2);
    edit(b);
    return b.Bytes();
  };
  std::vector<uint8_t> good = Bmp24(2, 2).Bytes();
  cases.push_back({"one byte", {'B'}, "[Error] Invalid BMP File (too short) (pic.bmp)", true});
  // 0x4D42 is BM in little-endian order, so this is one off in the second letter. Unlike most
  // refusals here, this one leaves the source open.
  cases.push_back(
      {"not BM", with([](Bmp& b) { b.type = 0x4D43; }), "[Error] Invalid BMP File (wrong header) (pic.bmp)", false});
  cases.push_back({"ends before offset 14", std::vector<uint8_t>(good.begin(), good.begin() + 12),
                   "[Error] Invalid BMP File (too short) (pic.bmp)", true});
  // The file header takes 14 bytes, so only two of the four bytes of the header size are there.
  cases.push_back({"ends inside the header size", std::vector<uint8_t>(good.begin(), good.begin() + 16),
                   "[Error] Invalid BMP File (too short) (pic.bmp)", true});
  cases.push_back({"OS/2", with([](Bmp& b) { b.infoSize = 12; }),
                   "[Information] Tessarin does not support OS/2-style bitmaps; please convert this file to Windows "
                   "Bitmap format (pic.bmp)",
                   true});
  cases.push_back({"v5 header", with([](Bmp& b) { b.infoSize = 124; }),
                   "[Error] Invalid BMP File (neither OS/2 nor Windows) (pic.bmp)", true});
  // The two headers take 14 + 40 = 54 bytes, and only 40 are present.
  cases.push_back({"ends inside the information header", std::vector<uint8_t>(good.begin(), good.begin() + 40),
                   "[Error] Invalid BMP File (too short) (pic.bmp)", true});
  cases.push_back({"RLE", with([](Bmp& b) { b.compression = 1; }),
                   "[Information] Tessarin does not support compressed bitmaps; please decompress this file (pic.bmp)",
                   false});
  cases.push_back(
      {"16 bits", with([](Bmp& b) { b.bitCount = 16; }), "[Error] Invalid BMP File (wrong bitcount) (pic.bmp)", true});
  cases.push_back(
      {"32 bits", with([](Bmp& b) { b.bitCount = 32; }), "[Error] Invalid BMP File (wrong bitcount) (pic.bmp)", true});
  cases.push_back(
      {"0 bits", with([](Bmp& b) { b.bitCount = 0; }), "[Error] Invalid BMP File (wrong bitcount) (pic.bmp)", true});
  // Four bits can name 16 colours, so 17 is one too many.
  cases.push_back({"17 colours at 4 bits", with([](Bmp& b) {
                     b.bitCount = 4;
                     b.clrUsed = 17;
                   }),
                   "[Error] Invalid BMP File (wrong bitcount) (pic.bmp)", true});
  cases.push_back({"width above 32768", with([](Bmp& b) { b.width = 32769; }),
                   "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  cases.push_back({"height above 32768", with([](Bmp& b) { b.height = 40000; }),
                   "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  // INT32_MIN has no positive counterpart in 32 bits, so the height must be bounded before its
  // sign is turned.
  cases.push_back({"top-down beyond the bound", with([](Bmp& b) { b.height = INT32_MIN; }),
                   "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  cases.push_back(
      {"negative width", with([](Bmp& b) { b.width = -5; }), "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  // Each side is within 32768, so only the product can refuse it: at 24 bits about 2.7 billion
  // bytes.
  cases.push_back({"over 256 MiB", with([](Bmp& b) {
                     b.width = 30000;
                     b.height = 30000;
                   }),
                   "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  // The file's own pixels would fit, 4096 bytes a row times 32768 rows being 128 MiB, but the
  // 24-bit copy needs 98304 bytes a row, 3 GiB in all.
  cases.push_back({"24-bit copy over 256 MiB", with([](Bmp& b) {
                     b.bitCount = 1;
                     b.width = 32768;
                     b.height = 32768;
                   }),
                   "[Error] Invalid BMP File (too large) (pic.bmp)", true});
  // The 200 entries alone would take 800 bytes, far more than what follows the headers.
  cases.push_back({"table longer than the file", with([](Bmp& b) {
                     b.bitCount = 8;
                     b.clrUsed = 200;
                     b.pixels.resize(8);
                   }),
                   "[Error] Invalid BMP File (too short) (pic.bmp)", true});
  for (const Case& c : cases) {
    HeadlessResetMessageBoxes();
    MemorySource* src = nullptr;
    EXPECT_EQ(Read(c.bytes, &src), nullptr) << c.what;
    EXPECT_EQ(HeadlessMessageBoxCount(), 1) << c.what;
    EXPECT_EQ(Box(), c.box) << c.what;
    EXPECT_EQ(src->IsOpen() == 0, c.closed) << c.what;
    // A refused picture must not be linked into the chain, not even as an empty entry.
    EXPECT_EQ(chain, nullptr) << c.what;
  }
}

TEST_F(BmpTest, WorkingPictureHoldsTheFileHeaderAfterALateRefusal) {
  Bmp b = Bmp24(2, 2);
  b.bitCount = 16;
  // The bit count is judged only after the file header has been stored, so the working picture
  // keeps that header although the read is refused.
  Read(b.Bytes());
  ASSERT_NE(work.FileHeader, nullptr);
  EXPECT_EQ(work.FileHeader->bfType, 0x4D42);
}

TEST_F(BmpTest, ReadsA24BitPictureAndLeavesTheFileBehindIt) {
  Bmp b = Bmp24(3, 2);
  b.gap = {9, 9, 9, 9, 9};  // whatever lies between header and pixels is skipped
  std::vector<uint8_t> bytes = b.Bytes();
  // One byte behind the pixels shows where reading stops: the position must be on it and the
  // source still open.
  bytes.push_back(0x77);
  MemorySource* src = nullptr;
  Image* copy = Read(bytes, &src);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  EXPECT_EQ(chain, copy);
  EXPECT_EQ(copy->BitsPerPixel(), 24);
  EXPECT_EQ(copy->Width(), 3);
  EXPECT_EQ(copy->Height(), 2);
  // The test pixels hold x, y and 100 + x + y, so column 2 of memory row 1 gives 2, 1, 103.
  EXPECT_EQ(Get24(*copy, 2, 1), (Bgr{2, 1, 103}));
  EXPECT_EQ(Get24(*copy, 0, 0), (Bgr{0, 0, 100}));
  EXPECT_STREQ(copy->Name, "pic.bmp");
  EXPECT_STREQ(work.Name, "pic.bmp");
  EXPECT_EQ(copy->First, copy) << "the copy must not point at the working picture";
  EXPECT_EQ(src->Tell(), bytes.size() - 1);
  EXPECT_TRUE(src->IsOpen());
  // Three pixels take 9 bytes, padded to 12, times two rows.
  EXPECT_EQ(work.Info->biSizeImage, 24u) << "replaced by the computed size";
}

TEST_F(BmpTest, IndexedPicturesReadTheirTables) {
  // A colour count of 0 means a full table, 256, 2 or 16 entries here. Pixel bytes include padding
  // to four bytes a row: 10 pixels at 1 bit need 2 bytes, stored as 4, times 3 rows is 12.
  struct Case {
    int depth, width, height;
    uint32_t clrUsed;
    int entries, pixelBytes;
  } cases[] = {{8, 2, 2, 0, 256, 8}, {8, 2, 2, 16, 16, 8}, {1, 10, 3, 0, 2, 12}, {4, 3, 1, 0, 16, 4}};
  for (const Case& c : cases) {
    Bmp b;
    b.bitCount = static_cast<uint16_t>(c.depth);
    b.width = c.width;
    b.height = c.height;
    b.clrUsed = c.clrUsed;
    b.table.assign(4 * c.entries, 0);
    // Entries are four bytes with red third. The value wraps at 256, so the last entry of a full
    // 8-bit table holds 0, and the later check casts the same way.
    for (int i = 0; i < c.entries; ++i) b.table[4 * i + 2] = static_cast<uint8_t>(i + 1);  // red = i + 1
    b.pixels.assign(c.pixelBytes, 0);
    // The leftmost pixel sits in the highest bits of its byte, so index 1 is 0x10 at 4 bits and
    // 0x80 at 1 bit.
    b.pixels[0] = c.depth == 8 ? 1 : (c.depth == 4 ? 0x10 : 0x80);  // first pixel: entry 1
    Image* copy = Read(b.Bytes());
    ASSERT_NE(copy, nullptr) << c.depth;
    EXPECT_EQ(work.BitsPerPixel(), c.depth);
    EXPECT_EQ(work.ColourCount(), c.entries);
    EXPECT_EQ(work.Colours[4 * (c.entries - 1) + 2], static_cast<uint8_t>(c.entries));
    EXPECT_EQ(copy->BitsPerPixel(), 24);
    // Entry 1 has red 2, so finding it shows that the index went through the table on the way to
    // 24 bits.
    EXPECT_EQ(Get24(*copy, 0, 0), (Bgr{0, 0, 2})) << c.depth;
    EXPECT_EQ(HeadlessMessageBoxCount(), 0);
    FreeImageChain(&chain);
  }
  Bmp one;
  one.bitCount = 1;
  one.width = 10;
  one.height = 3;
  one.table.assign(8, 0);
  one.pixels.assign(12, 0);
  ASSERT_NE(Read(one.Bytes()), nullptr);
  // The copy has 10 pixels of 3 bytes, 30 in all, padded to 32.
  EXPECT_EQ(chain->RowStride(-1), 32);
}

TEST_F(BmpTest, ShortPixelDataIsLoadedWithZeros) {
  Bmp b = Bmp24(4, 4);  // 48 pixel bytes
  std::vector<uint8_t> bytes = b.Bytes();
  // Ten of the 48 pixel bytes go, so bytes 0 to 37 must come from the file and 38 to 47 must be
  // zero.
  bytes.resize(bytes.size() - 10);
  Image* copy = Read(bytes);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Box(), "[Information] BMP file may be incomplete (loaded it anyway) (pic.bmp)");
  for (int i = 38; i < 48; ++i) EXPECT_EQ(copy->Pixels[i], 0) << i;
  EXPECT_EQ(copy->Pixels[37], b.pixels[37]);

  HeadlessResetMessageBoxes();
  Bmp far = Bmp24(2, 2);
  // Not one pixel byte can be read, yet so small a picture still loads, with a message, and the
  // position stops at the end of the source.
  far.offBits = 5000;  // beyond the end
  MemorySource* src = nullptr;
  ASSERT_NE(Read(far.Bytes(), &src), nullptr);
  EXPECT_EQ(HeadlessMessageBoxCount(), 1);
  EXPECT_EQ(src->Tell(), src->Size());
}

// A few missing pixel bytes are made up; a picture whose rows are mostly absent is damaged and
// refused before its pixels are made, so a header of a few bytes cannot stand for any size.
TEST_F(BmpTest, MostlyMissingPixelDataIsDamaged) {
  // The cases fix the largest gap that still loads: one row or 1 KiB, whichever is more. A row of
  // 400 pixels is 1200 bytes, so 1200 may be missing and 1201 not; rows of 4 pixels are only 12
  // bytes, so there 1024 is the limit.
  struct Case {
    const char* what;
    int bits, width, height;
    size_t cut;  // pixel bytes missing at the end
    bool loads;
  } cases[] = {
      {"one row of a wide picture", 24, 400, 10, 1200, true},
      {"a row and a byte", 24, 400, 10, 1201, false},
      {"every row of a small picture", 1, 10, 3, 12, true},
      {"1 KiB of a narrow picture", 24, 4, 400, 1024, true},
      {"beyond 1 KiB of a narrow picture", 24, 4, 400, 1025, false},
      {"the rows of a header-only 1-bit picture", 1, 8212, 2540, 1028 * 2540, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessResetMessageBoxes();
    Bmp b;
    b.bitCount = c.bits;
    b.width = c.width;
    b.height = c.height;
    if (c.bits == 1) b.table.assign(8, 0);
    // Rows are padded to four bytes: 8212 pixels at 1 bit give (8212 + 31) / 32 * 4 = 1028, the
    // figure used in the last case.
    const size_t stride = c.bits == 24 ? (3 * size_t(c.width) + 3) / 4 * 4 : (size_t(c.width) + 31) / 32 * 4;
    b.pixels.assign(stride * size_t(c.height), 7);
    std::vector<uint8_t> bytes = b.Bytes();
    bytes.resize(bytes.size() - c.cut);
    MemorySource* src = nullptr;
    Image* copy = Read(bytes, &src);
    EXPECT_EQ(copy != nullptr, c.loads);
    // One message either way, the notice about an incomplete file or the refusal.
    EXPECT_EQ(HeadlessMessageBoxCount(), 1);
    if (c.loads) {
      EXPECT_EQ(Box(), "[Information] BMP file may be incomplete (loaded it anyway) (pic.bmp)");
    } else {
      EXPECT_EQ(Box(), "[Error] Invalid BMP File (too short) (pic.bmp)");
      EXPECT_FALSE(src->IsOpen());
    }
    FreeImageChain(&chain);
  }
}

TEST_F(BmpTest, SizeImageAndFileSizeAreIgnored) {
  Bmp b = Bmp24(2, 2);
  // Both size fields are wrong on purpose; the length of the pixels has to follow from width,
  // height and depth, or the second picture would not be found.
  b.sizeImage = 0;
  b.size = 3;
  std::vector<uint8_t> bytes = b.Bytes();
  Bmp second = Bmp24(1, 1);
  second.sizeImage = 9999;
  std::vector<uint8_t> more = second.Bytes();
  bytes.insert(bytes.end(), more.begin(), more.end());
  MemorySource src(bytes.data(), bytes.size());
  ASSERT_NE(work.ReadBmp(&src, &chain, "a", BoxReporter()), nullptr);
  // A second working picture, as the first still holds what it read.
  Image second_work;
  Image* two = second_work.ReadBmp(&src, &chain, "b", BoxReporter());
  ASSERT_NE(two, nullptr) << "back to back: the second starts where the first's pixels end";
  EXPECT_EQ(two->Width(), 1);
  EXPECT_EQ(chain->Next, two);
  EXPECT_EQ(src.Tell(), bytes.size());
}

TEST_F(BmpTest, AppendsToTheEndOfALongerChain) {
  Image seed;
  seed.Create(24, 1, 1);
  // Three entries already in the chain, so the new copy must be the fourth and not merely follow
  // the head.
  for (int i = 0; i < 3; ++i) seed.AppendCopyTo(&chain);
  Image* copy = Read(Bmp24(2, 1).Bytes());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(chain->Next->Next->Next, copy);
}

TEST_F(BmpTest, TopDownPicturesAreStoredBottomUp) {
  Bmp b = Bmp24(2, 3);
  b.height = -3;  // the same bytes, now meaning the first row is the top line
  Image* copy = Read(b.Bytes());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Height(), 3);
  // The negative height is turned positive in the working picture as well, so later code meets
  // only bottom-up pictures.
  EXPECT_EQ(work.Info->biHeight, 3);
  EXPECT_EQ(Get24(*copy, 1, 2), (Bgr{1, 0, 101})) << "file row 0 is the top, memory row 2";
  EXPECT_EQ(Get24(*copy, 1, 0), (Bgr{1, 2, 103}));
}

TEST_F(BmpTest, ZeroSizedPicturesRead) {
  Bmp b;
  b.width = 0;
  b.height = 5;
  Image* copy = Read(b.Bytes());
  // A width of 0 is valid: the read gives a picture without pixel bytes and reports nothing.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Width(), 0);
  EXPECT_EQ(copy->ByteSize(), 0);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

TEST_F(BmpTest, NamedRecords) {
  // A named record is a four-byte length, low byte first, then the name, then an ordinary bitmap.
  std::vector<uint8_t> bytes = Named("frame1", Bmp24(1, 1).Bytes());
  MemorySource src(bytes.data(), bytes.size());
  Image* copy = work.ReadNamedBmp(&src, &chain, BoxReporter());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->Name, "frame1");

  // The length counts the closing zero, and 256 is the most allowed, so 255 letters pass and 256
  // do not. A name stored without its zero still reads whole. The huge length is refused although
  // hardly any bytes follow it.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    std::string name;
  } cases[] = {
      {"256 bytes with the zero", Named(std::string(255, 'x'), Bmp24(1, 1).Bytes()), true, std::string(255, 'x')},
      {"257 bytes", Named(std::string(256, 'x'), Bmp24(1, 1).Bytes()), false, ""},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, ""},
      {"no terminating zero", Named("abc", Bmp24(1, 1).Bytes(), false), true, "abc"},
      {"ends inside the length", {3, 0}, false, ""},
      {"ends inside the name", {9, 0, 0, 0, 'a', 'b'}, false, ""},
  };
  for (const Case& c : cases) {
    FreeImageChain(&chain);
    HeadlessResetMessageBoxes();
    Image w;
    MemorySource s(c.bytes.data(), c.bytes.size());
    Image* got = w.ReadNamedBmp(&s, &chain, BoxReporter());
    EXPECT_EQ(got != nullptr, c.ok) << c.what;
    if (c.ok && got) {
      EXPECT_EQ(std::string(got->Name), c.name) << c.what;
    } else {
      // No name has been read when these fail, so the message has none in brackets.
      EXPECT_EQ(Box(), "[Error] Invalid BMP File (too short)") << c.what;
      EXPECT_FALSE(s.IsOpen()) << c.what;
    }
  }
}

TEST_F(BmpTest, FileSourceReadsFromDisk) {
  std::string path = ::testing::TempDir() + "imaging_file_source.bmp";
  std::vector<uint8_t> bytes = Bmp24(2, 2).Bytes();
  bytes.push_back(42);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  FileSource src;
  ASSERT_TRUE(src.OpenPath(path.c_str()));
  EXPECT_EQ(src.Size(), bytes.size());
  ASSERT_NE(work.ReadBmp(&src, &chain, "disk", BoxReporter()), nullptr);
  // The byte added behind the pixels must be the next one read, as with the memory source.
  uint8_t next = 0;
  EXPECT_EQ(src.Read(&next, 1), 1u);
  EXPECT_EQ(next, 42);
  // A position past the end is refused, and after Close a read gives 0 bytes.
  EXPECT_FALSE(src.Seek(bytes.size() + 1));
  src.Close();
  EXPECT_EQ(src.Read(&next, 1), 0u);
  std::remove(path.c_str());
  FileSource missing;
  EXPECT_FALSE(missing.OpenPath((path + ".none").c_str()));
}

TEST_F(BmpTest, BuiltinPictureReadsFromMemory) {
  size_t size = 0;
  const uint8_t* bytes = PlatformBuiltinPicture(&size);
  ASSERT_NE(bytes, nullptr);
  // This way fills the working picture only, without a chain, so the picture keeps the 4 bits of
  // its file.
  ASSERT_TRUE(ReadBmpFromMemory(bytes, size, "102", &work, BoxReporter()));
  EXPECT_EQ(work.Width(), 152);
  EXPECT_EQ(work.Height(), 112);
  EXPECT_EQ(work.BitsPerPixel(), 4);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

}  // namespace
