/*
 * Reads one actor from a byte stream into an ActorRecord and looks after the chains of frames such
 * reads produce. OpenActor makes a native path from the stored name, opens it and hands the stream
 * to ReadActor, which checks the header before it reads the BMP frames into the record's chain.
 * The project loader then moves those frames to its own chain and calls NumberFrames, once for
 * each actor linked.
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
#include "project/file_util.h"
#include "project/project_loader.h"

ActorRecord::~ActorRecord() {
  delete[] Name;
  Name = nullptr;
  FreeImageChain(&Frames);
}

int NativePath(const char* stored, char* out, int size) {
  if (!out || size <= 0) return 0;
  if (!stored) stored = "";
  const size_t n = std::strlen(stored);
  // The ending zero needs a byte too: with size 8, a name of 7 characters fits and one of 8 is
  // refused.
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

int OpenActor(ActorRecord* record, const char* fileName, const Reporter& report, uint64_t* budget, const char* openAt) {
  char path[PathCapacity];
  // The result is tested before OpenPath below, so a name that does not fit is reported as
  // unopenable instead of being tried as an empty path.
  const int whole = NativePath(openAt ? openAt : fileName, path, sizeof path);
  FileSource file;
  // Only plain files, never a wait on a pipe or a device (FileSource sees to both).
  if (!whole || !fileName || !*fileName || !file.OpenPath(path)) {
    report(Reason{ReasonCode::ActorCannotOpen, fileName ? fileName : ""});
    return 0;
  }
  int ok = ReadActor(record, &file, report, fileName, budget);
  file.Close();
  return ok;
}

namespace {
int Refused(const Reporter& report, ReasonCode code, const char* detail) {
  report(Reason{code, detail});
  return 0;
}
}  // namespace

int ReadActor(ActorRecord* record, ByteSource* stream, const Reporter& report, const char* detail, uint64_t* budget) {
  if (!record || !stream) return 0;
  const char* damagedIn = detail ? detail : "";
  auto damaged = [&]() { return Refused(report, ReasonCode::FileDamaged, damagedIn); };
  uint16_t magic = 0, version = 0, type = 0;
  // Too short to hold even the magic: not an actor at all, as the project loader says of projects.
  if (!stream->ReadU16(&magic) || magic != MovieMagic) {
    return Refused(report, ReasonCode::ActorNotValid, nullptr);
  }
  if (!stream->ReadU16(&version)) return damaged();
  if (static_cast<int16_t>(version) > 1) return Refused(report, ReasonCode::ActorVersion, nullptr);
  if (!stream->ReadU16(&type)) return damaged();
  if (type != ActorFileType) return Refused(report, ReasonCode::ActorNotValid, nullptr);
  uint32_t reserved = 0, nameLength = 0;
  if (!stream->ReadU32(&record->FrameCount) || !stream->ReadU32(&record->KeepWidth) || !stream->ReadU32(&reserved) ||
      !stream->ReadU32(&record->KeyColour[0]) || !stream->ReadU32(&record->KeyColour[1]) ||
      !stream->ReadU32(&record->KeyColour[2]) || !stream->ReadU32(&record->KeyTolerance) ||
      !stream->ReadU32(&nameLength))
    return damaged();
  // Tested before the allocation: a length of at most 255 also means that nameLength + 1 cannot
  // wrap to 0.
  if (nameLength > MaxStoredNameLength || nameLength > stream->Remaining()) return damaged();
  delete[] record->Name;
  record->Name = new (std::nothrow) char[nameLength + 1];
  if (!record->Name) return damaged();
  if (stream->Read(record->Name, nameLength) != nameLength) return damaged();
  record->Name[nameLength] = 0;
  // Every frame takes at least its length word and two BMP headers: a count the rest of the
  // file cannot hold is refused before any frame is made.
  if (uint64_t(record->FrameCount) > stream->Remaining() / MinFrameRecordBytes) return damaged();

  // A failure part way leaves the frames read so far in the record, whose destructor frees them.
  for (uint32_t i = 0; i < record->FrameCount; ++i) {
    Image work;
    Image* frame = work.ReadNamedBmp(stream, &record->Frames, report);
    work.Free();
    if (!frame) return 0;
    // Each frame is charged 1024 bytes on top of its ByteSize, so one of 3000 bytes costs 4024.
    // Comparing before subtracting keeps the unsigned budget from wrapping.
    uint64_t cost = uint64_t(frame->ByteSize()) + 1024;
    if (budget) {
      if (cost > *budget) return damaged();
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
  for (Image* p = chainHead; p; p = p->Next)
    if (p->Name && std::strcmp(p->Name, name) == 0) return p;
  return nullptr;
}

void NumberFrames(Image* image) {
  // Skips the frames already numbered. With three numbered frames and two new ones, f stops at the
  // fourth; the new ones get indexes 0 and 1, a count of 2 and First pointing to the fourth. The
  // count runs to the chain's end, so the next actor must not be linked before this call.
  Image* f = image;
  while (f && f->FrameCount != 0) f = f->Next;
  if (!f) return;
  int32_t n = 0;
  for (Image* p = f; p; p = p->Next) ++n;
  int32_t index = 0;
  for (Image* p = f; p; p = p->Next) {
    p->First = f;
    p->FrameIndex = index++;
    p->FrameCount = n;
  }
}

void FreeChain(Image** chainHead) { FreeImageChain(chainHead); }
