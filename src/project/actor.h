// Actor files: one sprite of the cast, a run of BMP frames sharing one transparency key; and
// the chain operations with which the project loader checks, links, numbers and frees frames.
#pragma once
#include <cstdint>

#include "common/runtime.h"
#include "platform/message.h"

class ByteSource;
class Image;

constexpr uint16_t MovieMagic = 0x1234;
constexpr uint16_t ProjectFileType = 1;
constexpr uint16_t ActorFileType = 2;
constexpr uint32_t MaxStoredNameLength = 255;  // longer names mark a damaged file
// The least a frame record can take in a file: its length word and a BMP's two headers.
constexpr uint64_t MinFrameRecordBytes = 4 + 14 + 40;
// What all pictures of one load may take in memory, turned copies included: the run's whole
// budget, of which the display's items get what the load leaves (common/runtime.h).
constexpr uint64_t LoadPictureBudget = RunMemoryBudget;

// What ReadActor gives for one actor. Owns its name and frames until the project loader takes
// them; a record that is dropped frees both.
struct ActorRecord {
  ActorRecord() = default;
  ~ActorRecord();
  ActorRecord(const ActorRecord&) = delete;
  ActorRecord& operator=(const ActorRecord&) = delete;

  char* Name = nullptr;     // stored name, zero-terminated (new[])
  uint32_t FrameCount = 0;  // frames the file declares
  Image* Frames = nullptr;  // the frames read, in file order, linked by Next
  uint32_t KeepWidth = 0;
  uint32_t KeyColour[3] = {0, 0, 0};
  uint32_t KeyTolerance = 0;
};

// Opens fileName (either path separator), reads one actor from it and closes it. 1 or 0.
// path, when given, is where the file is opened (reasons still name fileName). A file that
// cannot be opened is ActorCannotOpen.
int OpenActor(ActorRecord* record, const char* fileName, const Reporter& report, uint64_t* budget = nullptr,
              const char* path = nullptr);
// Reads one actor from the stream's position, leaving it behind the last frame. Every reason
// met (its frames' BMP notices, then at most one refusal) goes to report as it arises: 0 after
// a refusal (ActorNotValid, ActorVersion, FileDamaged or a BMP refusal). detail names the file
// in FileDamaged (the actor file, or the project holding it). budget, when given, is what the
// frames' pixels may still take; each frame read takes its share, and a frame that would
// overdraw it refuses the actor as damaged.
int ReadActor(ActorRecord* record, ByteSource* stream, const Reporter& report, const char* detail = nullptr,
              uint64_t* budget = nullptr);

// The first picture of the chain whose Name equals name (case-sensitive), or null.
Image* FindByName(const char* name, Image* chainHead);
// Stamps First, FrameIndex and FrameCount on the actor most recently appended behind image.
void NumberFrames(Image* image);
// Frees every picture of the chain with its turned copies; the head becomes null.
void FreeChain(Image** chainHead);

// Turns a name as the authoring tool wrote it (backslashes) into a path this system opens.
// 0 (out empty) when it does not fit in size.
int NativePath(const char* stored, char* out, int size);
