/*
 * Loads actor files into an ActorRecord and manages the picture chains that result. OpenActor
 * turns the name into a native path, opens it and hands the stream to ReadActor, which checks the
 * header, reads the shared key values and the name, then appends the frames one by one to the
 * record's chain. Frames come out without their place in the actor; NumberFrames stamps that once
 * they are linked into a chain. Failed loads may leave a partly filled record, which its
 * destructor cleans up.
 */
#include "project/actor.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/runtime.h"
#include "common/trace.h"
#include "imaging/bmp.h"
#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "platform/message.h"
#include "project/file_util.h"
#include "project/project_loader.h"

const char* const ActorMessageCannotOpen = "Unable to open actor file: file may be corrupt or in use";
const char* const ActorMessageNotValid = "File is not valid Tessarin Actor";
const char* const ActorMessageVersion =
    "Version Conflict: This Actor file was created by a later version of Tessarin,\n"
    "and contains features unsupported by release";

// Code that takes Name or Frames over must null them in the record, or they are freed here as
// well.
ActorRecord::~ActorRecord() {
  delete[] Name;
  Name = nullptr;
  FreeImageChain(&Frames);
}

int NativePath(const char* stored, char* out, int size) {
  if (!out || size <= 0) return 0;
  // A null name is treated as an empty one, giving an empty path and success.
  if (!stored) stored = "";
  const size_t n = std::strlen(stored);
  // The terminating zero needs room too: with size 260, a name of 259 characters fits and one of
  // 260 is refused.
  if (n + 1 > static_cast<size_t>(size)) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, stored, n + 1);
  char separator = PlatformPathSeparator();
  for (char* p = out; *p; ++p)
    if (*p == '\\' || *p == '/') *p = separator;
  return 1;
}

int OpenActor(ActorRecord* record, const char* fileName, uint64_t* budget, const char* openAt) {
  char path[PathCapacity];
  // openAt only replaces the place to open; the test below still refuses a null or empty fileName.
  const int whole = NativePath(openAt ? openAt : fileName, path, sizeof path);
  FileSource file;
  // Only plain files, never a wait on a pipe or a device (FileSource sees to both).
  if (!whole || !fileName || !*fileName || !file.OpenPath(path)) {
    ShowError(1, ActorMessageCannotOpen, fileName ? fileName : "");
    return 0;
  }
  int ok = ReadActor(record, &file, fileName, budget);
  file.Close();
  return ok;
}

// Returns 0 so that a failing check can report and leave in one statement.
static int Damaged(const char* detail) {
  ShowError(1, DamagedFileMessage, detail ? detail : "");
  return 0;
}

int ReadActor(ActorRecord* record, ByteSource* stream, const char* detail, uint64_t* budget) {
  if (!record || !stream) return 0;
  uint16_t magic = 0, version = 0, type = 0;
  // Too short to hold even the magic: not an actor at all, as the project loader says of projects.
  if (!stream->ReadU16(&magic) || magic != MovieMagic) {
    ShowError(1, ActorMessageNotValid, nullptr);
    return 0;
  }
  if (!stream->ReadU16(&version)) return Damaged(detail);
  // Compared as a signed number: 2 is refused, while 0xFFFF counts as -1 and passes.
  if (static_cast<int16_t>(version) > 1) {
    ShowError(1, ActorMessageVersion, nullptr);
    return 0;
  }
  if (!stream->ReadU16(&type)) return Damaged(detail);
  if (type != ActorFileType) {
    ShowError(1, ActorMessageNotValid, nullptr);
    return 0;
  }
  uint32_t reserved = 0, nameLength = 0;
  // The chain of || stops at the first failed read and fixes the order of the fields in the file.
  // The reserved word is read only to move past it.
  if (!stream->ReadU32(&record->FrameCount) || !stream->ReadU32(&record->KeepWidth) || !stream->ReadU32(&reserved) ||
      !stream->ReadU32(&record->KeyColour[0]) || !stream->ReadU32(&record->KeyColour[1]) ||
      !stream->ReadU32(&record->KeyColour[2]) || !stream->ReadU32(&record->KeyTolerance) ||
      !stream->ReadU32(&nameLength))
    return Damaged(detail);
  // Checked before allocating, so a damaged length can never ask for more than 256 bytes, zero
  // included.
  if (nameLength > MaxStoredNameLength || nameLength > stream->Remaining()) return Damaged(detail);
  delete[] record->Name;
  record->Name = new (std::nothrow) char[nameLength + 1];
  if (!record->Name) return Damaged(detail);
  if (stream->Read(record->Name, nameLength) != nameLength) return Damaged(detail);
  record->Name[nameLength] = 0;
  // Every frame takes at least its length word and two BMP headers: a count the rest of the
  // file cannot hold is refused before any frame is made.
  if (uint64_t(record->FrameCount) > stream->Remaining() / MinFrameRecordBytes) return Damaged(detail);

  for (uint32_t i = 0; i < record->FrameCount; ++i) {
    Image work;
    // Each frame is linked to the record's chain as it is read, so when a later frame fails, the
    // earlier ones are still owned by the record and freed with it.
    Image* frame = work.ReadNamedBmp(stream, &record->Frames);
    work.Free();
    if (!frame) return 0;
    // Widened to 64 bits before the fixed 1024 is added, so the sum cannot wrap at 32 bits. A
    // frame of 3000 bytes costs 4024: a budget of 4024 drops to 0, one of 4023 refuses the actor.
    // Testing before subtracting keeps the unsigned budget from wrapping.
    uint64_t cost = uint64_t(frame->ByteSize()) + 1024;
    if (budget) {
      if (cost > *budget) return Damaged(detail);
      *budget -= cost;
    }
    frame->KeyColour[0] = static_cast<int32_t>(record->KeyColour[0]);
    frame->KeyColour[1] = static_cast<int32_t>(record->KeyColour[1]);
    frame->KeyColour[2] = static_cast<int32_t>(record->KeyColour[2]);
    frame->KeyTolerance = static_cast<int32_t>(record->KeyTolerance);
    frame->KeepWidth = static_cast<int32_t>(record->KeepWidth);
  }
  return 1;
}

Image* FindByName(const char* name, Image* chainHead) {
  if (!name) return nullptr;
  // Pictures without a name are skipped, and of several with the same name the one nearest the
  // head wins.
  for (Image* p = chainHead; p; p = p->Next)
    if (p->Name && std::strcmp(p->Name, name) == 0) return p;
  return nullptr;
}

// A FrameCount of 0 marks a frame not yet numbered; the first such frame starts the new actor,
// which runs to the chain's end. Call this after each actor is appended, or two new actors would
// be numbered as one. With 3 numbered frames followed by 2 new ones, the new ones get indexes 0
// and 1, a count of 2, and First pointing at the fourth picture.
void NumberFrames(Image* image) {
  Image* f = image;
  while (f && f->FrameCount != 0) f = f->Next;
  if (!f) return;
  int32_t n = 0;
  // Counted in a pass of its own because every frame, the first included, stores the total.
  for (Image* p = f; p; p = p->Next) ++n;
  int32_t index = 0;
  for (Image* p = f; p; p = p->Next) {
    p->First = f;
    p->FrameIndex = index++;
    p->FrameCount = n;
  }
}

void FreeChain(Image** chainHead) { FreeImageChain(chainHead); }
