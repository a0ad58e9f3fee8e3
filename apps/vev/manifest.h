// The manifest (movie.json) model: projects and actors to and from the JSON that vev unpack
// writes and vev make reads, with stored names and flags kept exactly through a round trip.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "project/movie_format.h"

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------- names, flags and settings
// 1 when every byte is printable ASCII.
bool Printable(const std::string& s);
// A stored name as a plain string where it is printable ASCII (with the terminating zero the
// field normally carries), else as {"hex": "..."} so that its bytes survive.
Json EncodeName(const std::string& stored, bool zeroTerminated);
// Text of a stored name for display: up to its zero, unprintable bytes as '?'.
std::string ShowName(const std::string& stored);
// 0 and 1 as false and true, anything else as the number itself.
Json EncodeFlag(uint32_t v);
// The play settings by name, in file order. vev info shows the same object.
Json EncodeSettings(const StoredProject& p);
// "MIDI", "WAV" or "unknown": by the data's first bytes, else by the name's extension.
std::string TrackKind(const std::string& name, const std::vector<uint8_t>& data);

// ---------------------------------------------------------------- reading a manifest
struct Manifest {
  std::string Folder;  // relative paths resolve against it
  std::string Error;   // the first problem met
  // How PNG, GIF and JPEG pictures come in (vev make's options).
  int AlphaThreshold = 50;           // percent: less opaque than this is transparent
  std::string BackdropFit = "keep";  // keep, scale or letterbox, unless the backdrop says
  std::string ModeSize = "1024x768";
  // What reading did: every file read, and a line for each picture whose colours were changed.
  std::vector<std::string> Files;
  std::vector<std::string> Notes;
  int Fail(const std::string& why) {
    if (Error.empty()) Error = why;
    return 0;
  }
};

// Builds the model a manifest describes, reading the pictures, frames and tracks it names.
int DecodeActor(Manifest* m, const Json& j, StoredActor* a);
int DecodeProject(Manifest* m, const Json& j, StoredProject* p);

// ---------------------------------------------------------------- building a movie
// The project or actor file (with packed: a packed project) a manifest describes, as vev make,
// vev new and vevsaver --watch build it. m->Folder must be set; 0 with the reason in m->Error.
int BuildFromManifest(const Json& j, Manifest* m, bool packed, std::vector<uint8_t>* bytes);
// The same from a manifest file (m->Folder becomes its folder; the file is in m->Files).
int BuildFromManifestFile(const std::string& path, Manifest* m, bool packed, std::vector<uint8_t>* bytes);
// Writes a file whole or not at all: into a neighbour first, then renamed over the target.
int WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::string* error);

// ---------------------------------------------------------------- writing a manifest
// Where a manifest's pictures, frames and tracks go as it is written: relative to the manifest.
class ManifestParts {
 public:
  virtual ~ManifestParts() = default;
  virtual int Store(const std::string& relative, const std::vector<uint8_t>& data) = 0;
};

// The whole manifest of a project or actor ("format" first); its parts are stored on the way.
int EncodeProjectManifest(const StoredProject& p, ManifestParts* parts, Json* out);
int EncodeActorManifest(const StoredActor& a, ManifestParts* parts, Json* out);

// The picture options vev make and vev new share (--alpha-threshold, --backdrop-fit, --mode), as
// their option tables number them.
enum PictureOption { OptAlphaThreshold = 100, OptBackdropFit, OptMode };
// Takes one of them with its value: 1 when it was one (-1 once a bad value has been reported),
// 0 when id is another option.
int TakePictureOption(int id, const char* value, Manifest* m);
