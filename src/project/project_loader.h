// The project loader: reads a movie's project file (unpacking a packed one first) into the
// fields the run needs, reads every actor and prepares every frame for drawing.
//
// The loader fills a ProjectLoad rather than the Viewer itself so that it can be used and tested
// without the shell; the shell takes the settings whole and ownership of everything the
// pointers hold.
#pragma once
#include <cstdint>

#include "common/runtime.h"
#include "platform/message.h"
#include "project/packed.h"
#include "project/play_settings.h"

class ByteSource;
class Image;

// The name fields stored in project and actor files hold at most 255 bytes and a zero; paths on
// this machine hold up to PathCapacity (common/runtime.h).
constexpr int ProjectNameCapacity = 256;

enum ProjectLoadResult {
  ProjectLoadFailed = 0,  // its reason has been told where one is due; the caller reports it
  ProjectLoadDone = 1,
  ProjectLoadStopped = 2,  // input arrived while frames were prepared (exit 0 was requested)
};

struct ProjectLoad {
  // ---- inputs
  int32_t ColourDepth = 24;  // 8: frames are mapped onto the built-in palette
  bool Preview = false;      // stop after the preview picture
  // Polled before each frame is prepared; returns non-zero when the user has touched the
  // keyboard or the mouse (and has requested exit 0 itself). Null: never.
  int (*InputChanged)(void* user) = nullptr;
  void* InputChangedUser = nullptr;
  // Told every reason of the load as it arises, in order: notices (an incomplete picture, an
  // actor met twice) and the one refusal that ends a failed load. The shell shows them as boxes.
  Reporter Report;

  // ---- in and out
  // The project file's path, as given; messages name it, for a packed project too.
  char ProjectPath[PathCapacity] = {};
  bool Packed = false;
  // A packed project's private folder while the load reads from it; removed, with everything
  // unpacked into it, before LoadProject returns. Names the project gives (actors, tracks) are
  // looked up there first, then as before.
  PackedExtraction Extraction;

  // ---- outputs (fields 4 to 39 of the project file and the cast)
  PlaySettings Settings;
  char SoundName[4][ProjectNameCapacity] = {};
  uint8_t* SoundData[4] = {};  // allocated with new[]; null: the track is absent
  uint32_t SoundSize[4] = {};
  char BackdropName[ProjectNameCapacity] = {};
  Image* BackdropPicture = nullptr;  // 24-bit, 1024 x 768
  Image* PreviewPicture = nullptr;   // kept only in a preview
  Image* Actors = nullptr;           // the frame chain of the whole cast (Next-linked, owned)

  // What pictures may still take in memory (see LoadPictureBudget in actor.h); what is left
  // afterwards is the display items' share of the run's budget.
  uint64_t PictureBudget = RunMemoryBudget;

  // The project stream while it is read; null again once LoadProject returns.
  ByteSource* ProjectStream = nullptr;
};

// Loads the project named by load->ProjectPath. Whatever the load holds afterwards, on every
// result, belongs to the caller (ReleaseProjectLoad frees it).
ProjectLoadResult LoadProject(ProjectLoad* load);

// Frees the tracks, pictures and actor chain still held and clears those fields.
void ReleaseProjectLoad(ProjectLoad* load);

// Reads the actor list (field 40 onwards) from the open project stream and appends every
// actor's frames to load->Actors. 1 on success, 0 on failure (exit 1 has been requested).
int ReadActorList(ProjectLoad* load, ByteSource* stream);

// Prepares every frame of load->Actors for drawing (24 bits, key applied, palette mapping on
// 8-bit displays, 16 turned copies when RotateActors is set). Returns ProjectLoadDone,
// ProjectLoadStopped when InputChanged reported input, or ProjectLoadFailed (exit 1 requested)
// when the turned copies would take more than PictureBudget.
ProjectLoadResult PrepareFrames(ProjectLoad* load);
