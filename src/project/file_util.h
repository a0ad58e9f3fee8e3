// Small portable file helpers for the readers: 64-bit positions, little-endian reads with the
// remaining length checked, and the few folder and path operations the loaders and tools need.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Byte size of an open file (its position is kept); -1 when it cannot be told.
int64_t StreamSize(FILE* f);
int64_t StreamTell(FILE* f);
int StreamSeek(FILE* f, int64_t position);  // absolute; 1 on success
// Bytes between the current position and the end; 0 when unknown.
int64_t StreamRemaining(FILE* f);

// Little-endian reads; 1 when every byte arrived.
int ReadU16(FILE* f, uint16_t* v);
int ReadI16(FILE* f, int16_t* v);
int ReadU32(FILE* f, uint32_t* v);
int ReadI32(FILE* f, int32_t* v);
int ReadBytes(FILE* f, void* out, size_t n);

// 1 when path names an existing plain file (not a folder, device or pipe); *size gets its length.
int RegularFileSize(const char* path, int64_t* size);
int PathIsFolder(const char* path);
int MakeFolder(const char* path);  // 1 when created or already a folder
int RemoveFile(const char* path);
// Replaces to (if it exists) with from; 1 on success.
int ReplaceFile(const char* from, const char* to);

// The folder of a path, up to and including its last separator ("a/b/" of "a/b/c.vev"), or the
// drive of a drive-relative path ("C:" of "C:c.vev"); empty when the path names neither. Either
// separator counts, as projects written on Windows name their files with backslashes.
std::string FolderOfPath(const std::string& path);

// folder, the separator given, then name, into out. 0 (out empty) when the whole path does not
// fit in size: a joined path is refused rather than cut.
int JoinPath(const char* folder, char separator, const char* name, char* out, int size);
