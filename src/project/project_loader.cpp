/*
 * Loads a movie project into a ProjectLoad. LoadProject first unpacks a packed project, then
 * checks the header and reads the fields in stored order, as each starts where the last one ended.
 * The Embedded setting, read early, decides whether track and actor data follow in the stream or
 * come from files the project names. The frames of the actors join one chain, which PrepareFrames
 * converts, keys and turns; reading and turning both draw on load->PictureBudget. What a failed
 * load leaves behind in load is freed by ReleaseProjectLoad.
 */
#include "project/project_loader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/exit_codes.h"
#include "common/input_file.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "imaging/bmp.h"
#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "platform/exit_request.h"
#include "platform/platform.h"
#include "project/actor.h"
#include "project/file_util.h"
#include "project/packed.h"

namespace {

constexpr char EmbeddedPictureName[] = "EmbeddedBackdropResource";
// A track file named by a project is read whole; beyond this it is not a sound track.
constexpr int64_t MaxTrackFileBytes = 256ll * 1024 * 1024;
// The least an actor entry takes: a name's length word, or an inline actor's header.
constexpr uint64_t MinNamedActorEntry = 4;
// Three 16-bit words, seven 32-bit words and the name's length: 38 bytes, matching what ReadActor
// reads ahead of the name. The two must change together.
constexpr uint64_t MinInlineActorEntry = 2 + 2 + 2 + 7 * 4 + 4;

// A refusal of the project file itself: told with its path.
ProjectLoadResult Refused(const ProjectLoad* load, ReasonCode code) {
  load->Report(Reason{code, load->ProjectPath});
  return ProjectLoadFailed;
}

int Damaged(const ProjectLoad* load) {
  Refused(load, ReasonCode::FileDamaged);
  return 0;
}

ProjectLoadResult DamagedLoad(const ProjectLoad* load) { return Refused(load, ReasonCode::FileDamaged); }

// A name: u32 length, then that many bytes, kept zero-terminated.
int ReadName(ByteSource* s, char* out) {
  uint32_t length = 0;
  if (!s->ReadU32(&length)) return 0;
  // No capacity is passed in, so out must hold MaxStoredNameLength + 1 bytes, and this test is
  // what keeps the read within them.
  if (length > MaxStoredNameLength || length > s->Remaining()) return 0;
  if (s->Read(out, length) != length) return 0;
  out[length] = 0;
  Trace("Read name %s\n", out);
  return 1;
}

// A name stored in the project as a path to open: in the packed project's folder when it
// was unpacked there, else as the name says.
// A name too long to join with the folder cannot have been unpacked there whole; it is then
// looked up as the name says, like any name the archive did not hold.
void ResolveStoredName(const ProjectLoad* load, const char* stored, char* out, int size) {
  // On failure NativePath has left out empty, and the caller gets that empty path.
  if (!NativePath(stored, out, size)) return;
  if (!load->Extraction.Folder[0] || !out[0]) return;
  const char separator = PlatformPathSeparator();
  // NativePath has already turned both kinds of slash into the platform's own, so one comparison
  // is enough.
  if (out[0] == separator || (out[0] && out[1] == ':')) return;  // absolute, or a drive's
  char inside[PathCapacity];
  if (!JoinPath(load->Extraction.Folder, separator, out, inside, sizeof inside)) {
    Trace("Path of %s in the unpacked folder is too long\n", out);
    return;
  }
  const size_t n = std::strlen(inside);
  // The unpacked file is chosen only if it exists as a plain file. With the folder "/tmp/x", the
  // name "snd\a.mid" becomes "/tmp/x/snd/a.mid" when that file is there and stays "snd/a.mid" when
  // it is not.
  if (n + 1 <= static_cast<size_t>(size) && RegularFileSize(inside, nullptr)) std::memcpy(out, inside, n + 1);
}

// Returns 1 on every path, since a track that cannot be had does not stop the load. *data and
// *size are set only after a whole read; the buffer then belongs to the caller, to be freed with
// delete[].
int ReadTrackFile(const char* path, uint8_t** data, uint32_t* size) {
  int64_t length = 0;
  // Missing, a folder or a pipe: the track is absent.
  FILE* f = OpenInputFile(path, nullptr, &length);
  if (!f) return 1;
  // The limit also guarantees that the length fits the 32-bit size handed back.
  if (length > MaxTrackFileBytes) {
    Trace("Track file %s is too large; left out\n", path);
    std::fclose(f);
    return 1;
  }
  // An empty file still gets a buffer of one byte, so its data pointer is not null, unlike that of
  // an absent track.
  uint8_t* buffer = new (std::nothrow) uint8_t[length > 0 ? length : 1];
  if (!buffer) {
    std::fclose(f);
    return 1;
  }
  size_t got = length > 0 ? std::fread(buffer, 1, static_cast<size_t>(length), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(length)) {
    delete[] buffer;
    return 1;
  }
  *data = buffer;
  *size = static_cast<uint32_t>(length);
  return 1;
}

// Fields 11 and 12: the track blocks.
int ReadTracks(ProjectLoad* load, ByteSource* s) {
  uint32_t present = 0;
  if (!s->ReadU32(&present)) return Damaged(load);
  // A zero here means that no track words follow at all, not even the four absent flags.
  if (!present) return 1;
  for (int i = 0; i < 4; ++i) {
    uint32_t absent = 0;
    if (!s->ReadU32(&absent)) return Damaged(load);
    if (absent) continue;
    if (load->Settings.Embedded) {
      uint32_t size = 0;
      // Checking against the bytes left keeps a damaged length from asking for up to 4 GB.
      if (!s->ReadU32(&size) || size > s->Remaining()) return Damaged(load);
      uint8_t* buffer = new (std::nothrow) uint8_t[size > 0 ? size : 1];
      if (!buffer) return Damaged(load);
      if (s->Read(buffer, size) != size) {
        delete[] buffer;
        return Damaged(load);
      }
      // Handed over only once complete; from here ReleaseProjectLoad frees it.
      load->SoundData[i] = buffer;
      load->SoundSize[i] = size;
    } else {
      char path[PathCapacity];
      ResolveStoredName(load, load->SoundName[i], path, sizeof path);
      ReadTrackFile(path, &load->SoundData[i], &load->SoundSize[i]);
    }
  }
  return 1;
}

// A backdrop or preview block. Returns 1 when read (a picture or none), 0 on failure (its
// reason has been told).
int ReadPictureBlock(ProjectLoad* load, ByteSource* s, Image** picture) {
  uint32_t absent = 0;
  if (!s->ReadU32(&absent)) return Damaged(load);
  // When the project is not embedded, the block ends after this one word.
  if (absent || !load->Settings.Embedded) return 1;
  uint32_t kind = 0;
  if (!s->ReadU32(&kind)) return Damaged(load);
  if (kind != 0) return 1;
  Image work;
  Image* chain = nullptr;
  // The picture is kept through chain; copy serves only to tell success from failure.
  Image* copy = work.ReadBmp(s, &chain, EmbeddedPictureName, load->Report);
  work.Free();
  if (!copy) {
    FreeImageChain(&chain);
    return 0;
  }
  delete *picture;
  *picture = chain;  // the chain's only picture
  (*picture)->Next = nullptr;
  return 1;
}

}  // namespace

void ReleaseProjectLoad(ProjectLoad* load) {
  if (!load) return;
  // Each pointer is cleared as it is freed, so calling this twice on the same load frees nothing
  // twice.
  for (int i = 0; i < 4; ++i) {
    delete[] load->SoundData[i];
    load->SoundData[i] = nullptr;
    load->SoundSize[i] = 0;
  }
  delete load->BackdropPicture;
  load->BackdropPicture = nullptr;
  delete load->PreviewPicture;
  load->PreviewPicture = nullptr;
  FreeChain(&load->Actors);
  RemovePackedExtraction(&load->Extraction);
}

int ReadActorList(ProjectLoad* load, ByteSource* s) {
  uint32_t count = 0;
  if (!s->ReadU32(&count)) return Damaged(load);
  uint64_t least = load->Settings.Embedded ? MinInlineActorEntry : MinNamedActorEntry;
  // With 380 bytes left, an embedded project can hold at most 10 actors of 38 bytes, so a count of
  // 11 is refused before the loop starts.
  if (uint64_t(count) > s->Remaining() / least) return Damaged(load);

  for (uint32_t i = 0; i < count; ++i) {
    // Made anew for each entry: whichever way the loop body is left, its destructor frees whatever
    // was not handed to the load.
    ActorRecord record;
    char name[ProjectNameCapacity] = {};
    int ok = 0;
    if (!load->Settings.Embedded) {
      if (!ReadName(s, name)) return Damaged(load);
      // This finds earlier actors because the first frame of each is given the actor's name below.
      // A repeated name is skipped before its file is opened, so it costs no budget.
      if (FindByName(name, load->Actors)) {
        load->Report(Reason{ReasonCode::ActorNamedLoaded, name});
        continue;
      }
      char path[PathCapacity];
      ResolveStoredName(load, name, path, sizeof path);
      ok = OpenActor(&record, name, load->Report, &load->PictureBudget, path);
    } else {
      // An inline actor must be read before its name can be compared, which also moves the stream
      // on to the next entry. A duplicate's share of the budget stays spent.
      ok = ReadActor(&record, s, load->Report, load->ProjectPath, &load->PictureBudget);
      if (ok && FindByName(record.Name, load->Actors)) {
        load->Report(Reason{ReasonCode::ActorLoaded, record.Name});
        continue;  // the record frees the frames just read
      }
      // Lets the naming step below serve both kinds: an inline actor goes by its stored name, any
      // other by the file name the project gives.
      if (ok) std::snprintf(name, sizeof name, "%s", record.Name);
    }
    if (!ok) {
      RequestExit(ExitStartFailed);
      return 0;
    }
    Image* first = record.Frames;
    // An actor without frames is no error; it just adds nothing to the chain.
    if (!first) continue;
    // The frames now belong to the load; left in the record, they would be freed at the end of
    // this pass.
    record.Frames = nullptr;
    if (!load->Actors) {
      load->Actors = first;
    } else {
      Image* last = load->Actors;
      while (last->Next) last = last->Next;
      last->Next = first;
    }
    // Must follow the linking and come before the next actor is linked, so that the count covers
    // these frames alone.
    NumberFrames(first);
    size_t length = std::strlen(name);
    char* actorName = new (std::nothrow) char[length + 1];
    // Without memory for the copy, the frame keeps the name it was read with and the load goes on.
    if (actorName) {
      std::memcpy(actorName, name, length + 1);
      delete[] first->Name;
      first->Name = actorName;
    }
  }
  return 1;
}

ProjectLoadResult PrepareFrames(ProjectLoad* load) {
  for (Image* frame = load->Actors; frame; frame = frame->Next) {
    // Asked once per frame, so a stop takes effect between frames; those not yet reached stay
    // unprepared.
    if (load->InputChanged && load->InputChanged(load->InputChangedUser)) return ProjectLoadStopped;
    // The order matters: the turned copies are taken last, from the frame as converted, keyed and,
    // at a colour depth of 8, mapped to the palette.
    frame->ConvertTo24();
    frame->ApplyKey(0);
    frame->KeepWidth = 1;
    if (load->ColourDepth == 8) load->Report(frame->MapToOmnipaletteKeyed());
    if (load->Settings.RotateActors) {
      // Each turned copy is a square as wide as the frame.
      uint64_t turns =
          16 * (uint64_t(StrideFor(frame->BitsPerPixel(), frame->Width())) * uint64_t(frame->Width()) + 1024);
      // Sixteen copies are charged at once, before any is made. A frame 100 pixels wide with rows
      // of 300 bytes costs 16 * (300 * 100 + 1024) = 496384 bytes.
      if (turns > load->PictureBudget) {
        Damaged(load);
        RequestExit(ExitStartFailed);
        return ProjectLoadFailed;
      }
      load->PictureBudget -= turns;
      // Copy k is turned by 22 * k, from 0 up to 330. One that cannot be made is passed over
      // without failing the load, so its entry in Turns is not set.
      for (int k = 0; k < 16; ++k) {
        Image* turned = new (std::nothrow) Image();
        if (!turned) continue;
        if (!frame->CopyTo(turned)) {
          delete turned;
          continue;
        }
        turned->Rotate(22 * k);
        frame->Turns[k].reset(turned);
      }
    }
  }
  return ProjectLoadDone;
}

ProjectLoadResult LoadProject(ProjectLoad* load) {
  if (!load) return ProjectLoadFailed;
  // Ends the path inside its array whatever the caller put there, as it is used as a string from
  // here on.
  load->ProjectPath[PathCapacity - 1] = 0;
  // Everything a packed project unpacked is read during the load and removed after it,
  // whatever the outcome.
  struct ExtractionGuard {
    ProjectLoad* load;
    ~ExtractionGuard() { RemovePackedExtraction(&load->Extraction); }
  } extractionGuard{load};
  if (!PackedProjectStep(load->ProjectPath, &load->Packed, &load->Extraction, load->Report)) return ProjectLoadFailed;
  // Only the opening uses the unpacked path; refusals still name load->ProjectPath, the file that
  // was asked for.
  const char* opened = load->Packed ? load->Extraction.ProjectPath : load->ProjectPath;

  // Declared after extractionGuard and so destroyed before it, ahead of the removal of the
  // unpacked project it reads.
  FileSource file;
  if (!file.OpenPath(opened)) {
    Trace("File is invalid %s\n", load->ProjectPath);
    return ProjectLoadFailed;
  }
  // Points to a local object, so the guard clears it on every way out.
  load->ProjectStream = &file;
  struct StreamGuard {
    ProjectLoad* load;
    ~StreamGuard() { load->ProjectStream = nullptr; }
  } guard{load};
  ByteSource* s = &file;

  uint16_t magic = 0, edition = 0, type = 0;
  if (!s->ReadU16(&magic) || magic != MovieMagic) return Refused(load, ReasonCode::ProjectNotValid);
  if (!s->ReadU16(&edition)) return DamagedLoad(load);
  if (static_cast<int16_t>(edition) > 1) return Refused(load, ReasonCode::ProjectEdition);
  if (!s->ReadU16(&type)) return DamagedLoad(load);
  if (type != ProjectFileType) return Refused(load, ReasonCode::NotProject);

  PlaySettings& settings = load->Settings;
  if (!s->ReadU32(&settings.Embedded) || !s->ReadU32(&settings.OverDesktop)) return DamagedLoad(load);
  for (int i = 0; i < 4; ++i)
    if (!ReadName(s, load->SoundName[i])) return DamagedLoad(load);
  if (!s->ReadU32(&settings.LoopBackground)) return DamagedLoad(load);
  // ReadTracks has already reported its reason, so the plain result is returned; DamagedLoad would
  // report a second time. The same holds for the picture blocks and the actor list.
  if (!ReadTracks(load, s)) return ProjectLoadFailed;

  if (!ReadName(s, load->BackdropName)) return DamagedLoad(load);
  uint32_t backdrop = 0;
  if (!s->ReadU32(&backdrop)) return DamagedLoad(load);
  // A zero flag means that no backdrop block follows. The preview has no such flag, and its block
  // is read every time.
  if (backdrop) {
    if (!ReadPictureBlock(load, s, &load->BackdropPicture)) return ProjectLoadFailed;
    // A block can be read successfully and still hold no picture.
    if (load->BackdropPicture) {
      load->Report(load->BackdropPicture->ScaleTo(1024, 768));
      load->BackdropPicture->ConvertTo24();
    }
  }
  char previewName[ProjectNameCapacity];
  if (!ReadName(s, previewName)) return DamagedLoad(load);
  Trace("Preview name %s\n", previewName);
  if (!ReadPictureBlock(load, s, &load->PreviewPicture)) return ProjectLoadFailed;

  // A preview load ends here and keeps its picture; the block of settings and the actors are not
  // read.
  if (load->Preview) {
    file.Close();
    return ProjectLoadDone;
  }
  // A full load reads the preview only to get past its bytes to the settings.
  delete load->PreviewPicture;
  load->PreviewPicture = nullptr;

  // Reads 22 words, 88 bytes, in file order; the actor list starts right behind them.
  for (int i = 0; i < SettingCount; ++i)
    if (!s->ReadU32(&settings[i])) return DamagedLoad(load);

  if (!ReadActorList(load, s)) return ProjectLoadFailed;
  // Everything needed is in memory by now, so the file is not held open while the frames are
  // prepared.
  file.Close();
  return PrepareFrames(load);
}
