#include "project/zip_reader.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/input_file.h"
#include "common/trace.h"
#include "project/file_util.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// Signatures as Get32 reads them, low byte first: 0x06054b50 lies in the file as the bytes 50 4B
// 05 06.
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t CentralSignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
// Sizes of the fixed part of each record; names, extra fields and comments of varying length
// follow it.
constexpr size_t EndRecordSize = 22;
constexpr size_t CentralRecordSize = 46;
constexpr size_t LocalRecordSize = 30;
// The end record's comment is at most 65535 bytes; some writers put a few bytes behind it.
constexpr int64_t EndSearchSpan = 65535 + EndRecordSize + 1024;
constexpr size_t ChunkSize = 64 * 1024;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since p[3] << 24 as a signed int could run into the sign
// bit. Assembling bytes also makes the result independent of the machine's byte order and
// alignment.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int ReadAt(FILE* f, int64_t position, void* out, size_t n) { return StreamSeek(f, position) && ReadBytes(f, out, n); }

// Finds the end-of-central-directory record; 1 with its fields when one is consistent.
int FindEndRecord(FILE* f, int64_t size, int64_t* cdOffset, int64_t* cdSize, uint32_t* count, int64_t* endOffset) {
  // A shorter file cannot hold even an end record without a comment, and the start index of the
  // search below would be negative.
  if (size < static_cast<int64_t>(EndRecordSize)) return 0;
  int64_t span = size < EndSearchSpan ? size : EndSearchSpan;
  std::vector<uint8_t> tail(static_cast<size_t>(span));
  if (!ReadAt(f, size - span, tail.data(), tail.size())) return 0;
  // Searches backwards from the last place where a whole record fits. The signature's bytes can
  // also turn up inside a comment or in entry data, so a match that fails a check below only moves
  // the search on.
  for (int64_t i = span - static_cast<int64_t>(EndRecordSize); i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (Get32(p) != EndSignature) continue;
    int64_t at = size - span + i;
    uint16_t disk = Get16(p + 4), cdDisk = Get16(p + 6);
    uint16_t onDisk = Get16(p + 8), total = Get16(p + 10);
    uint32_t cds = Get32(p + 12), cdo = Get32(p + 16);
    uint16_t commentLength = Get16(p + 20);
    if (at + static_cast<int64_t>(EndRecordSize) + commentLength > size) continue;
    if (disk != 0 || cdDisk != 0 || onDisk != total) continue;
    // The directory must end at or before this record. Together with the file's size this bounds
    // cdSize, so the caller can allocate that much without trusting the stored number alone.
    if (int64_t(cdo) + int64_t(cds) > at) continue;
    *cdOffset = cdo;
    *cdSize = cds;
    *count = total;
    *endOffset = at;
    return 1;
  }
  return 0;
}

// Splits a stored name on either separator.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    // Empty parts are dropped, so "a//b\c/" gives a, b and c. The closing separator that marks a
    // folder entry is lost here; ZipExtractAll looks for it in the stored name instead.
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Joins the first count parts with '/', whatever separator the archive used: a, b, c with count 2
// gives "a/b".
std::string JoinParts(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i) path += '/';
    path += parts[i];
  }
  return path;
}

int IsSymbolicLinkOnDisk(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return 0;
#else
  struct stat s;
  // lstat looks at the link itself where stat would follow it. A path that does not exist counts
  // as no link.
  return lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode) ? 1 : 0;
#endif
}

// Makes every folder leading to the entry (count parts). A part that is a link already lying
// in the folder would lead outside it, so it stops the entry too.
int MakeParentFolders(const std::vector<std::string>& parts, size_t count, std::vector<std::string>* created) {
  for (size_t i = 1; i <= count; ++i) {
    std::string path = JoinParts(parts, i);
    if (IsSymbolicLinkOnDisk(path)) return 0;
    // Has to be asked before MakeFolder, after which the folder exists either way. Only folders
    // that were new go into created, parents before children, and they stay recorded when a deeper
    // part fails.
    const int existed = PathIsFolder(path.c_str());
    if (!MakeFolder(path.c_str())) return 0;
    if (!existed) created->push_back(path);
  }
  return 1;
}

enum EntryResult { EntryWritten, EntryDamaged, EntryWriteFailed };

// Where an entry's bytes go: a file being extracted, or memory.
struct EntrySink {
  FILE* File = nullptr;
  std::vector<uint8_t>* Memory = nullptr;
  int Write(const uint8_t* data, size_t n) {
    if (Memory) {
      Memory->insert(Memory->end(), data, data + n);
      return 1;
    }
    return std::fwrite(data, 1, n, File) == n;
  }
  // fwrite may only have filled the stream's buffer, so a full disk can first show up here.
  int Flush() { return Memory ? 1 : std::fflush(File) == 0; }
};

// Inflates or copies the entry's data into out; checks length and CRC.
EntryResult CopyEntryData(FILE* archive, const ZipEntry& e, int64_t dataStart, EntrySink out, uint64_t* written) {
  if (!StreamSeek(archive, dataStart)) return EntryDamaged;
  std::vector<uint8_t> in(ChunkSize), outBuf(ChunkSize);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t& produced = *written;
  uint64_t left = e.CompressedSize;
  if (e.Method == 0) {
    // Stored data is copied as it is, so two different sizes contradict each other.
    if (e.CompressedSize != e.UncompressedSize) return EntryDamaged;
    while (left > 0) {
      size_t n = left < ChunkSize ? static_cast<size_t>(left) : ChunkSize;
      if (!ReadBytes(archive, in.data(), n)) return EntryDamaged;
      crc = crc32(crc, in.data(), static_cast<uInt>(n));
      if (!out.Write(in.data(), n)) return EntryWriteFailed;
      left -= n;
      produced += n;
    }
  } else {
    z_stream z;
    // Zeroed allocator fields make zlib use its own allocator, and avail_in of 0 makes the first
    // round of the loop read input.
    std::memset(&z, 0, sizeof z);
    // Negative window bits select raw deflate: ZIP entries carry no zlib header or checksum, which
    // is why the CRC is computed here.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return EntryDamaged;
    int status = Z_OK;
    EntryResult result = EntryWritten;
    while (status != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (left == 0) {
          result = EntryDamaged;  // the deflate stream ends before its end marker
          break;
        }
        size_t n = left < ChunkSize ? static_cast<size_t>(left) : ChunkSize;
        if (!ReadBytes(archive, in.data(), n)) {
          result = EntryDamaged;
          break;
        }
        left -= n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      // The output buffer starts empty each round, so what inflate made is the buffer size less
      // avail_out: 65536 - 60000 = 5536 bytes.
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        result = EntryDamaged;
        break;
      }
      size_t got = outBuf.size() - z.avail_out;
      // Never write more than the directory declares: a longer stream is a damaged entry.
      if (produced + got > e.UncompressedSize) {
        result = EntryDamaged;
        break;
      }
      if (got) {
        crc = crc32(crc, outBuf.data(), static_cast<uInt>(got));
        if (!out.Write(outBuf.data(), got)) {
          result = EntryWriteFailed;
          break;
        }
        produced += got;
      }
    }
    // Failures inside the loop break rather than return, so that zlib's state is released here on
    // every one of them.
    inflateEnd(&z);
    if (result != EntryWritten) return result;
  }
  if (produced != e.UncompressedSize || crc != e.Crc32) return EntryDamaged;
  return out.Flush() ? EntryWritten : EntryWriteFailed;
}

}  // namespace

int ZipNameIsSafe(const std::string& name) {
  if (name.empty()) return 0;
  if (name[0] == '/' || name[0] == '\\') return 0;  // absolute
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return 0;  // zero bytes would cut the name short
    if (c == ':') return 0;               // drive letters and alternate data streams
  }
  for (const std::string& part : NameParts(name)) {
    // Windows drops trailing dots and blanks, so ". ." or "... " may still mean "..".
    size_t dots = 0, others = 0;
    for (char c : part) {
      if (c == '.')
        ++dots;
      else if (c != ' ')
        ++others;
    }
    if (others == 0 && dots >= 2) return 0;
    // Windows opens its devices under these names in every folder ("nul.txt" included).
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    static constexpr char devices[][8] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : devices)
      if (base == d) return 0;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '0' &&
        base[3] <= '9')
      return 0;
  }
  return 1;
}

int ZipEntryIsLink(const ZipEntry& e) {
  unsigned host = e.VersionMadeBy >> 8;
  uint32_t unixMode = e.ExternalAttributes >> 16;
  if (host == 3 && (unixMode & 0170000) == 0120000) return 1;      // Unix symbolic link
  if ((e.ExternalAttributes & 0x400) != 0 && host != 3) return 1;  // Windows reparse point
  return 0;
}

ZipDirectory* ZipReadDirectory(const char* archivePath) {
  if (!archivePath) return nullptr;
  FilePtr f(OpenInputFile(archivePath));
  if (!f) return nullptr;
  int64_t size = StreamSize(f.get());
  if (size < 0) return nullptr;
  int64_t cdOffset = 0, cdSize = 0, endOffset = 0;
  uint32_t count = 0;
  if (!FindEndRecord(f.get(), size, &cdOffset, &cdSize, &count, &endOffset)) return nullptr;
  // Each record takes at least 46 bytes, so 10 entries need a directory of 460 or more. Checking
  // this first also keeps the reserve below in proportion to the real data.
  if (uint64_t(count) * CentralRecordSize > uint64_t(cdSize)) return nullptr;
  std::vector<uint8_t> cd(static_cast<size_t>(cdSize));
  if (cdSize > 0 && !ReadAt(f.get(), cdOffset, cd.data(), cd.size())) return nullptr;

  std::unique_ptr<ZipDirectory> dir(new ZipDirectory());
  dir->ArchivePath = archivePath;
  dir->ArchiveSize = size;
  dir->Entries.reserve(count);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap: at only grows by a recordLength that has been found to fit.
    if (cd.size() - at < CentralRecordSize) return nullptr;
    const uint8_t* p = cd.data() + at;
    if (Get32(p) != CentralSignature) return nullptr;
    ZipEntry e;
    e.VersionMadeBy = Get16(p + 4);
    e.Flags = Get16(p + 8);
    e.Method = Get16(p + 10);
    e.Time = Get16(p + 12);
    e.Date = Get16(p + 14);
    e.Crc32 = Get32(p + 16);
    e.CompressedSize = Get32(p + 20);
    e.UncompressedSize = Get32(p + 24);
    size_t nameLength = Get16(p + 28), extraLength = Get16(p + 30), commentLength = Get16(p + 32);
    e.ExternalAttributes = Get32(p + 38);
    e.LocalHeaderOffset = Get32(p + 42);
    size_t recordLength = CentralRecordSize + nameLength + extraLength + commentLength;
    if (cd.size() - at < recordLength) return nullptr;
    // Local headers lie in front of the central directory, so one reaching past its start is
    // inconsistent and the whole archive is refused.
    if (int64_t(e.LocalHeaderOffset) + int64_t(LocalRecordSize) > cdOffset) return nullptr;
    e.Name.assign(reinterpret_cast<const char*>(p + CentralRecordSize), nameLength);
    dir->Entries.push_back(e);
    at += recordLength;
  }
  // The handover comes last: until here FilePtr closes the file on each early return, while
  // deleting a ZipDirectory does not close Archive. From now on ZipFreeDirectory has to.
  dir->Archive = f.release();
  return dir.release();
}

int ZipExtractAll(const ZipDirectory* dir, uint64_t maxTotalBytes, ZipExtractReport* report) {
  ZipExtractReport local;
  ZipExtractReport& r = report ? *report : local;
  r = ZipExtractReport();
  if (!dir || !dir->Archive) return 0;
  FILE* archive = dir->Archive;

  for (const ZipEntry& e : dir->Entries) {
    if (!ZipNameIsSafe(e.Name) || ZipEntryIsLink(e)) {
      Trace("Not extracting %s: unsafe name or link\n", e.Name.c_str());
      ++r.Unsafe;
      continue;
    }
    std::vector<std::string> parts = NameParts(e.Name);
    if (parts.empty()) {
      ++r.Unsafe;
      continue;
    }
    // A closing separator marks a folder entry. It is made with all its parts and skips the
    // method, size and data checks.
    char last = e.Name.back();
    if (last == '/' || last == '\\') {
      if (MakeParentFolders(parts, parts.size(), &r.CreatedFolders))
        ++r.Folders;
      else
        ++r.WriteFailures;
      continue;
    }
    if ((e.Flags & 1) != 0 || (e.Method != 0 && e.Method != 8)) {
      Trace("Not extracting %s: encrypted or unknown method %u\n", e.Name.c_str(), unsigned(e.Method));
      ++r.Unsupported;
      continue;
    }
    // Tested on the declared size before anything is written. With a limit of 100 and 70 bytes
    // written, an entry of 40 stops the run. CopyEntryData refuses output beyond the declared
    // size, so the total stays within the limit.
    if (r.BytesWritten + e.UncompressedSize > maxTotalBytes) {
      Trace("Extraction stopped at %s: more than %llu bytes\n", e.Name.c_str(),
            static_cast<unsigned long long>(maxTotalBytes));
      r.StoppedByLimit = 1;
      break;
    }
    // Where the data starts comes from the entry's own local header.
    uint8_t local[LocalRecordSize];
    if (!ReadAt(archive, e.LocalHeaderOffset, local, sizeof local) || Get32(local) != LocalSignature) {
      ++r.Damaged;
      continue;
    }
    // The local header's own name and extra lengths count, since they may differ from the
    // directory's. An offset of 100, a 5-byte name and no extra field put the data at 100 + 30 + 5
    // = 135.
    int64_t dataStart = int64_t(e.LocalHeaderOffset) + int64_t(LocalRecordSize) + Get16(local + 26) + Get16(local + 28);
    if (dataStart + int64_t(e.CompressedSize) > dir->ArchiveSize) {
      ++r.Damaged;
      continue;
    }
    if (!MakeParentFolders(parts, parts.size() - 1, &r.CreatedFolders)) {
      ++r.WriteFailures;
      continue;
    }
    std::string target = JoinParts(parts, parts.size());
    if (IsSymbolicLinkOnDisk(target)) RemoveFile(target.c_str());
    // A folder standing where the entry goes is not replaced.
    if (PathIsFolder(target.c_str())) {
      ++r.WriteFailures;
      continue;
    }
    int64_t ignored = 0;
    // Asked before the file is replaced, so that CreatedFiles lists only files that were not
    // there. A second entry of the same name finds the first one's file and is not listed again,
    // though Extracted counts both.
    const int existed = RegularFileSize(target.c_str(), &ignored);
    // Written under a side name first, so that a damaged entry never replaces a good file.
    std::string partial = target + ".vev-part";
    // Clears a leftover of the side name, which fopen would otherwise open and overwrite.
    RemoveFile(partial.c_str());
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
      ++r.WriteFailures;
      continue;
    }
    uint64_t produced = 0;
    EntrySink sink;
    sink.File = out;
    EntryResult result = CopyEntryData(archive, e, dataStart, sink, &produced);
    // Closed before the rename, as Windows may refuse to move an open file. A failed close means
    // data may be lost, so the entry is then dropped as a write failure.
    int closed = std::fclose(out) == 0;
    // Bytes of entries that are not kept count too: the limit bounds the work as well as the disk.
    r.BytesWritten += produced;
    if (result == EntryWritten && closed && ReplaceFile(partial.c_str(), target.c_str())) {
      // Two entries of one name are one file made.
      if (!existed) r.CreatedFiles.push_back(target);
      ++r.Extracted;
      r.BytesKept += produced;
      continue;
    }
    RemoveFile(partial.c_str());
    if (result == EntryDamaged) {
      Trace("Not keeping %s: damaged (length or CRC)\n", e.Name.c_str());
      ++r.Damaged;
    } else {
      ++r.WriteFailures;
    }
  }
  return r.Extracted;
}

// Leaves out empty on every failure, including a CRC mismatch found after all bytes were produced.
// Names and link attributes are not looked at, since nothing is written to disk.
int ZipReadEntry(const ZipDirectory* dir, size_t index, uint64_t maxBytes, std::vector<uint8_t>* out) {
  out->clear();
  if (!dir || !dir->Archive || index >= dir->Entries.size()) return 0;
  const ZipEntry& e = dir->Entries[index];
  // Judged by the declared size before any data is read; an entry of exactly maxBytes is accepted.
  if ((e.Flags & 1) != 0 || (e.Method != 0 && e.Method != 8) || e.UncompressedSize > maxBytes) return 0;
  uint8_t local[LocalRecordSize];
  if (!ReadAt(dir->Archive, e.LocalHeaderOffset, local, sizeof local) || Get32(local) != LocalSignature) return 0;
  int64_t dataStart = int64_t(e.LocalHeaderOffset) + int64_t(LocalRecordSize) + Get16(local + 26) + Get16(local + 28);
  if (dataStart + int64_t(e.CompressedSize) > dir->ArchiveSize) return 0;
  EntrySink sink;
  sink.Memory = out;
  uint64_t produced = 0;
  EntryResult result = CopyEntryData(dir->Archive, e, dataStart, sink, &produced);
  if (result != EntryWritten) out->clear();
  return result == EntryWritten ? 1 : 0;
}

void ZipFreeDirectory(ZipDirectory* directory) {
  if (!directory) return;
  if (directory->Archive) std::fclose(directory->Archive);
  delete directory;
}
