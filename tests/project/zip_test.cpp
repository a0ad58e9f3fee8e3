/*
 * Builds small ZIP archives in memory, writes them to a temporary folder and checks how the reader
 * lists, extracts or refuses them. A typical test packs entries with WritePackedProject, patches
 * header bytes at fixed ZIP offsets, reads the directory back and extracts into the current
 * folder. The patches rely on the layout the packer gives: local entries, central directory, a
 * 22-byte end record and four trailing bytes. A directory that was read must be freed once after
 * its last use, and reports are checked together with the files left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "project/fixtures.h"
#include "project/zip_reader.h"

namespace fs = std::filesystem;

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads a little-endian 32-bit value, the byte order of ZIP fields. There is no bounds check, so
// at + 3 must lie inside b. Each byte is widened before its shift, so a top byte of 0x80 or more
// cannot shift into an int's sign bit.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// Offset of the central directory record of entry i.
size_t CentralRecord(const Bytes& zip, int index) {
  // The end record is 22 bytes when it has no comment, and four more bytes follow it. This holds
  // only while nothing has been appended to or cut from the packed archive.
  size_t end = zip.size() - 22 - 4;
  // Offset 16 of the end record holds where the central directory starts.
  size_t at = Get32(zip, end + 16);
  for (int i = 0; i < index; ++i) {
    // The lengths of the name, extra field and comment vary per record, so entry i is reached only
    // by walking the ones before it. A record named "link" with no extra field or comment takes 46
    // + 4 = 50 bytes.
    size_t n = zip[at + 28] | (zip[at + 29] << 8), e = zip[at + 30] | (zip[at + 31] << 8),
           c = zip[at + 32] | (zip[at + 33] << 8);
    at += 46 + n + e + c;
  }
  return at;
}

class ZipTest : public InTempFolder {};

TEST_F(ZipTest, ExtractsStoredAndDeflatedEntriesIntoTheCurrentFolder) {
  std::string big(20000, 'a');
  // Every seventh byte varies, such as 'h' at index 7, so the text deflates well but a misplaced
  // block would still show in the comparison.
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  // The last value of each entry selects the packing: 0 stores the bytes (method 0), 1 deflates
  // them (method 8).
  Bytes zip = WritePackedProject({{"small.txt", Text("hello"), 0}, {"sub/big.txt", Text(big), 1}, {"empty", {}, 1}});
  WriteBytes("a.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("a.zip");
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(dir->Entries.size(), 3u);
  EXPECT_EQ(dir->Entries[0].Method, 0);
  EXPECT_EQ(dir->Entries[1].Method, 8);
  EXPECT_EQ(dir->Entries[1].UncompressedSize, 20000u);
  fs::create_directory("out");
  // Extraction writes relative to the current folder, so the archive is read first, while its
  // relative name still resolves.
  fs::current_path("out");
  ZipExtractReport r;
  EXPECT_EQ(ZipExtractAll(dir, 1 << 20, &r), 3);
  ZipFreeDirectory(dir);
  EXPECT_EQ(ReadBytesOf("small.txt"), Text("hello"));
  EXPECT_EQ(ReadBytesOf("sub/big.txt"), Text(big));
  EXPECT_TRUE(fs::exists("empty"));
  // 5 + 20000 + 0 bytes: the empty entry gives a file but adds nothing.
  EXPECT_EQ(r.BytesKept, 20005u);
  EXPECT_FALSE(fs::exists("sub/big.txt.vev-part"));
}

TEST_F(ZipTest, UnsafeNamesAreRefused) {
  // Backslash counts as a separator like the slash, and ".." is refused as a whole component, even
  // with trailing blanks, while "a..b" passes. Device names match on the full stem in either case:
  // "nul.txt" and "dir/CON" fail, "console.txt" and "com10" pass.
  struct Case {
    const char* name;
    int safe;
  } cases[] = {
      {"plain.vev", 1},
      {"dir/file.act", 1},
      {"dir\\file.act", 1},
      {"./x", 1},
      {"a..b", 1},
      {"/etc/passwd", 0},
      {"\\windows\\x", 0},
      {"C:\\x.vev", 0},
      {"c:x", 0},
      {"../up", 0},
      {"a/../../up", 0},
      {"a\\..\\up", 0},
      {"..", 0},
      {"a/.. /b", 0},
      {"a/... /b", 0},
      {"", 0},
      {"file.txt:stream", 0},
      {"tab\tname", 0},
      {"nul.txt", 0},
      {"dir/CON", 0},
      {"com1.act", 0},
      {"lpt9", 0},
      {"console.txt", 1},
      {"com10", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZipNameIsSafe(c.name), c.safe) << c.name;
  // The explicit length keeps the null byte inside the string; as a plain C string the name would
  // end after "a" and pass.
  EXPECT_EQ(ZipNameIsSafe(std::string("a\0b", 3)), 0);
}

TEST_F(ZipTest, NothingIsWrittenOutsideTheFolder) {
  // Two levels down, so names that climb with ".." would land in places the test can look at:
  // "../escaped.txt" would become in/escaped.txt.
  fs::create_directories("in/deep");
  Bytes zip = WritePackedProject({{"../escaped.txt", Text("x"), 0},
                                  {"/tmp/vev-zip-test-absolute.txt", Text("x"), 0},
                                  {"deep/../../escaped2.txt", Text("x"), 0},
                                  {"link", Text("../target"), 0},
                                  {"kept.txt", Text("ok"), 0}});
  // Mark "link" as a Unix symbolic link in its central record.
  size_t rec = CentralRecord(zip, 3);
  // The high byte of "version made by" names the host system, which decides how the upper half of
  // the attributes is read.
  zip[rec + 5] = 3;                      // made by Unix
  // Octal 0120777 is 0xA1FF, so bytes 40 and 41 of the record become 0xFF and 0xA1.
  zip[rec + 38 + 2] = 0xFF & (0120777);  // mode in the high half of the attributes
  zip[rec + 38 + 3] = (0120777 >> 8) & 0xFF;
  WriteBytes("evil.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("evil.zip");
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(ZipEntryIsLink(dir->Entries[3]));
  fs::current_path("in/deep");
  ZipExtractReport r;
  ZipExtractAll(dir, 1 << 20, &r);
  ZipFreeDirectory(dir);
  fs::current_path(Folder);
  // The climbing names count twice, the absolute path once and the link once; only kept.txt
  // remains.
  EXPECT_EQ(r.Unsafe, 4);
  EXPECT_EQ(r.Extracted, 1);
  EXPECT_TRUE(fs::exists("in/deep/kept.txt"));
  EXPECT_FALSE(fs::exists("in/escaped.txt"));
  EXPECT_FALSE(fs::exists("escaped2.txt"));
  EXPECT_FALSE(fs::exists("in/escaped2.txt"));
  EXPECT_FALSE(fs::exists("/tmp/vev-zip-test-absolute.txt"));
  EXPECT_FALSE(fs::exists("in/deep/link"));
}

TEST_F(ZipTest, EntriesFailingTheirCheckAreNotKeptAndDoNotReplaceAGoodFile) {
  Bytes zip = WritePackedProject(
      {{"a.txt", Text("new contents, long enough to deflate deflate deflate"), 1}, {"b.txt", Text("bbbb"), 0}});
  // Flip the stored CRC of a.txt in the central directory; damage b.txt's data.
  size_t rec = CentralRecord(zip, 0);
  // Only the central copy of the CRC changes; a.txt's data still inflates correctly, so the
  // mismatch shows only when the checksum is compared.
  zip[rec + 16] ^= 0x55;
  size_t local = Get32(zip, CentralRecord(zip, 1) + 42);
  // Skips the 30-byte local header and the five letters of "b.txt" to reach the first data byte,
  // turning 'b' into 'c'. Stored data has no structure of its own to break, so the CRC has to
  // catch it.
  zip[local + 30 + 5] ^= 0x01;
  WriteBytes("bad.zip", zip);
  WriteBytes("a.txt", Text("old"));
  ZipDirectory* dir = ZipReadDirectory("bad.zip");
  ASSERT_NE(dir, nullptr);
  ZipExtractReport r;
  EXPECT_EQ(ZipExtractAll(dir, 1 << 20, &r), 0);
  ZipFreeDirectory(dir);
  EXPECT_EQ(r.Damaged, 2);
  // The older file survives, so a failed entry must not touch the final name before its check has
  // passed.
  EXPECT_EQ(ReadBytesOf("a.txt"), Text("old"));
  EXPECT_FALSE(fs::exists("b.txt"));
  EXPECT_FALSE(fs::exists("a.txt.vev-part"));
}

TEST_F(ZipTest, ExtractionStopsAtTheByteLimitKeepingEarlierFiles) {
  Bytes zip = WritePackedProject({{"one", Bytes(600, 1), 1}, {"two", Bytes(600, 2), 1}, {"three", Bytes(10, 3), 1}});
  WriteBytes("l.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("l.zip");
  ASSERT_NE(dir, nullptr);
  ZipExtractReport r;
  // "one" uses 600 of the 1000 bytes and "two" would bring the total to 1200. "three" would still
  // fit with its 10 bytes, but extraction has ended by then.
  EXPECT_EQ(ZipExtractAll(dir, 1000, &r), 1);
  ZipFreeDirectory(dir);
  EXPECT_EQ(r.StoppedByLimit, 1);
  EXPECT_TRUE(fs::exists("one"));
  EXPECT_FALSE(fs::exists("two"));
  EXPECT_FALSE(fs::exists("three"));
}

TEST_F(ZipTest, DeflateStreamLongerThanDeclaredIsDamaged) {
  Bytes zip = WritePackedProject({{"bomb", Bytes(100000, 0), 1}});
  // Declare a tiny size in both headers: the stream would write far more.
  size_t rec = CentralRecord(zip, 0);
  // Offset 24 holds the uncompressed size, low byte first, so the four bytes now read as 10.
  zip[rec + 24] = 10;
  zip[rec + 25] = zip[rec + 26] = zip[rec + 27] = 0;
  WriteBytes("b.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("b.zip");
  ASSERT_NE(dir, nullptr);
  ZipExtractReport r;
  // The limit is far above 100000 bytes, so it is the declared size, not the limit, that has to
  // end this entry.
  ZipExtractAll(dir, 1 << 30, &r);
  ZipFreeDirectory(dir);
  EXPECT_EQ(r.Damaged, 1);
  // Allows the declared size plus 64 KiB, 65546 bytes in all, which unpacking the full 100000
  // would exceed.
  EXPECT_LE(r.BytesWritten, 10u + 64 * 1024);
  EXPECT_FALSE(fs::exists("bomb"));
}

TEST_F(ZipTest, UnreadableArchivesGiveNoDirectory) {
  Bytes good = WritePackedProject({{"x", Text("data"), 0}});
  std::vector<Bytes> bad = {{}, Text("PK"), Text("not a zip at all, just some bytes here")};
  bad.push_back(Bytes(good.begin(), good.begin() + 20));  // cut inside the entry
  Bytes noEnd = good;
  // 30 bytes cover the four trailing bytes, the 22-byte end record and four bytes of the central
  // directory.
  noEnd.resize(noEnd.size() - 30);  // the end record is gone
  bad.push_back(noEnd);
  Bytes wrongCount = good;
  // Offsets 8 and 10 hold the entry count for this disk and in total. Both change, so they still
  // agree and only the directory's size contradicts them: 255 records need at least 255 * 46 =
  // 11730 bytes.
  wrongCount[wrongCount.size() - 4 - 22 + 10] = 0xFF;  // 255 entries in a tiny directory
  wrongCount[wrongCount.size() - 4 - 22 + 8] = 0xFF;
  bad.push_back(wrongCount);
  int i = 0;
  for (const Bytes& b : bad) {
    std::string name = "bad" + std::to_string(i++) + ".zip";
    WriteBytes(name, b);
    ZipDirectory* dir = ZipReadDirectory(name.c_str());
    EXPECT_EQ(dir, nullptr) << name;
    // The pointer is null here when the check above holds, so freeing must accept null.
    ZipFreeDirectory(dir);
  }
  EXPECT_EQ(ZipReadDirectory("missing.zip"), nullptr);
  // Extra bytes behind the end record (a trailer outside the comment) are tolerated.
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  WriteBytes("trailing.zip", trailing);
  ZipDirectory* dir = ZipReadDirectory("trailing.zip");
  EXPECT_NE(dir, nullptr);
  ZipFreeDirectory(dir);
}

TEST_F(ZipTest, PackedArchiveKeepsTheUnpackedSizeInItsLastFourBytes) {
  // 1234 + 66 = 1300: unpacked sizes are summed, whether the entry is deflated or stored.
  Bytes zip = WritePackedProject({{"a", Bytes(1234, 7), 1}, {"b", Bytes(66, 1), 0}});
  EXPECT_EQ(Get32(zip, zip.size() - 4), 1300u);
}

}  // namespace

namespace {

TEST_F(ZipTest, SizesFromTheDirectoryServeEntriesWrittenWithADataDescriptor) {
  Bytes zip = WritePackedProject({{"streamed.txt", Text("streamed entry data, streamed entry data"), 1}});
  // A streaming writer leaves the local header's CRC and sizes zero and sets flag bit 3.
  zip[6] |= 8;
  // The first local header starts at byte 0: its CRC is at 14, the packed size at 18 and the
  // unpacked size at 22. With these zeroed, the central directory is the only header that still
  // gives them.
  for (int i = 14; i < 26; ++i) zip[i] = 0;
  size_t rec = CentralRecord(zip, 0);
  zip[rec + 8] |= 8;
  WriteBytes("s.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("s.zip");
  ASSERT_NE(dir, nullptr);
  // The report is optional; a null pointer still gives the count.
  EXPECT_EQ(ZipExtractAll(dir, 1 << 20, nullptr), 1);
  ZipFreeDirectory(dir);
  EXPECT_EQ(ReadBytesOf("streamed.txt"), Text("streamed entry data, streamed entry data"));
}

TEST_F(ZipTest, EncryptedAndUnknownMethodsAreNotExtracted) {
  Bytes zip = WritePackedProject({{"locked", Text("x"), 0}, {"odd", Text("y"), 0}});
  // Bit 0 of the flags at offset 8 marks encryption; the method sits at offset 10.
  zip[CentralRecord(zip, 0) + 8] |= 1;   // encrypted
  zip[CentralRecord(zip, 1) + 10] = 12;  // bzip2
  WriteBytes("u.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("u.zip");
  ASSERT_NE(dir, nullptr);
  ZipExtractReport r;
  EXPECT_EQ(ZipExtractAll(dir, 1 << 20, &r), 0);
  ZipFreeDirectory(dir);
  EXPECT_EQ(r.Unsupported, 2);
  EXPECT_FALSE(fs::exists("locked"));
  EXPECT_FALSE(fs::exists("odd"));
}

}  // namespace

namespace {

TEST_F(ZipTest, ReadsOneEntryIntoMemory) {
  Bytes zip = WritePackedProject({{"a", Text("alpha alpha alpha alpha"), 1}, {"b", Text("beta"), 0}});
  zip[CentralRecord(zip, 1) + 16] ^= 1;  // b's CRC no longer matches
  WriteBytes("m.zip", zip);
  ZipDirectory* dir = ZipReadDirectory("m.zip");
  ASSERT_NE(dir, nullptr);
  Bytes out;
  EXPECT_EQ(ZipReadEntry(dir, 0, 1000, &out), 1);
  EXPECT_EQ(out, Text("alpha alpha alpha alpha"));
  // The text is 23 bytes long, so a limit of 5 refuses it.
  EXPECT_EQ(ZipReadEntry(dir, 0, 5, &out), 0);  // larger than allowed
  EXPECT_EQ(ZipReadEntry(dir, 1, 1000, &out), 0);
  // The buffer held the first entry's text before, so a failed read must leave it empty rather
  // than stale or unchecked.
  EXPECT_TRUE(out.empty());
  // The archive has entries 0 and 1, so index 2 is just past the end.
  EXPECT_EQ(ZipReadEntry(dir, 2, 1000, &out), 0);
  ZipFreeDirectory(dir);
}

}  // namespace
