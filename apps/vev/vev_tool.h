// The vev command-line tool's subcommands and the file helpers they share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Each takes its own name as argv[0] and answers the process status.
int VevInfo(int argc, char** argv);
int VevUnpack(int argc, char** argv);
int VevMake(int argc, char** argv);
int VevNew(int argc, char** argv);
int VevRender(int argc, char** argv);
int VevThumbnail(int argc, char** argv);

// Files the tool reads are bounded: nothing it handles is larger than this.
constexpr uint64_t ToolMaxFileBytes = 1ull << 30;

int ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);
int WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error);
// Joins a folder and a relative path (either separator) into a path this system opens.
std::string JoinPath(const std::string& folder, const std::string& relative);
std::string LowerExtension(const std::string& path);
// What a file's first bytes say it is: "project", "actor", "packed" or "".
std::string SniffKind(const std::vector<uint8_t>& bytes);

// "vev: <what>" on standard error; answers the failing status 1.
int Problem(const std::string& what);
// The same, for helpers that answer 1 or 0.
int Complain(const std::string& what);
// Reads a project, actor or packed project file and tells which it is; complains otherwise.
int LoadModelFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* kind);
