// Our own reader of PKWARE ZIP archives (stored and deflated entries, CRC-32 checked), on zlib's
// raw inflate. Three operations: read the directory, extract all entries into the current
// folder, free the directory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZipEntry {
  std::string Name;  // the stored name, as the archive spells it
  uint16_t VersionMadeBy = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;  // 0 stored, 8 deflated; others are not extracted
  uint16_t Time = 0;    // MS-DOS time and date
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
};

struct ZipDirectory {
  // The archive stays open until the directory is freed, so that extraction reads the same
  // file even after the current folder has changed.
  FILE* Archive = nullptr;
  std::string ArchivePath;
  int64_t ArchiveSize = 0;
  std::vector<ZipEntry> Entries;
};

// What one extraction did, entry by entry.
struct ZipExtractReport {
  int Extracted = 0;
  int Folders = 0;            // folder entries made
  int Unsafe = 0;             // names that would leave the folder, or links: not extracted
  int Unsupported = 0;        // encrypted or of an unknown method
  int Damaged = 0;            // CRC or length mismatch, bad local header: not kept
  int WriteFailures = 0;      // could not be written
  int StoppedByLimit = 0;     // 1 once the byte limit stopped the extraction
  uint64_t BytesWritten = 0;  // every byte written, kept or not
  uint64_t BytesKept = 0;
  // What the extraction made that was not there before, relative to the folder it ran in, in
  // the order made: the one record from which a run removes what it unpacked, and nothing else.
  std::vector<std::string> CreatedFolders;
  std::vector<std::string> CreatedFiles;
  // 1 when every entry that could be extracted was: nothing damaged, nothing stopped by the limit.
  int Complete() const { return Damaged == 0 && StoppedByLimit == 0; }
};

// Reads the central directory. Null when the archive cannot be read (no such file, no end
// record, an inconsistent directory).
ZipDirectory* ZipReadDirectory(const char* archivePath);

// Extracts every entry, relative to the current folder, in directory order. Entries whose
// names are absolute, carry a drive letter or a ".." part, or are links are passed over.
// Extraction stops (files so far kept, the entry being written removed) once more than
// maxTotalBytes would be written. Returns the number of files extracted.
int ZipExtractAll(const ZipDirectory* directory, uint64_t maxTotalBytes, ZipExtractReport* report);

void ZipFreeDirectory(ZipDirectory* directory);

// Reads one entry into memory (for tools): 1 when it is stored or deflated, no larger than
// maxBytes, and its length and CRC check out.
int ZipReadEntry(const ZipDirectory* directory, size_t index, uint64_t maxBytes, std::vector<uint8_t>* out);

// 1 when a stored name may be written below the current folder.
int ZipNameIsSafe(const std::string& name);
// 1 when the entry's attributes mark it as a symbolic link.
int ZipEntryIsLink(const ZipEntry& entry);
