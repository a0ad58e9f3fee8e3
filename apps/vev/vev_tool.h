// The vev command-line tool's subcommands and their shared helpers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

int VevInfo(int argc, char** argv);
int VevUnpack(int argc, char** argv);
int VevMake(int argc, char** argv);

// Files the tool reads are bounded: nothing it handles is larger than this.
constexpr uint64_t ToolMaxFileBytes = 1ull << 30;

int ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);
int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error);
// Joins a folder and a relative path (either separator) into a path this system opens.
std::string JoinPath(const std::string& folder, const std::string& relative);
std::string FolderOf(const std::string& path);
std::string LowerExtension(const std::string& path);
// What a file's first bytes say it is: "project", "actor", "packed" or "".
std::string SniffKind(const std::vector<uint8_t>& bytes);

// Reads a PNG into a 24-bit bottom-up BMP file image (transparent parts become white).
// Absent from builds without libpng: returns 0 with a reason.
int PngToBmp(const std::string& path, std::vector<uint8_t>* bmp, std::string* error);
