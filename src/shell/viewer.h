// The one run object: everything the movie needs, from WM_CREATE to WM_DESTROY.
#pragma once
#include <cstdint>
#include <cstdio>

#include "common/convert.h"
#include "common/rect.h"
#include "common/runtime.h"
#include "display/display.h"
#include "display/drawlist.h"
#include "platform/platform.h"
#include "project/play_settings.h"
#include "sound/midi_player.h"

class ByteSource;
class Image;
class Mover;
class Starfield;

constexpr int MoverCapacity = 512;

struct Viewer {
  Viewer();
  ~Viewer();

  // world
  Rect VisibleWorld;
  Rect ScreenRect;
  // movers
  Mover* Movers[MoverCapacity];
  int32_t MoversCount = 0;  // movers in use
  // display
  ::Display Display;
  // window
  WindowHandle Window = nullptr;
  // files
  char ProjectPath[256] = {};
  int32_t Packed = 0;
  // frame
  int32_t FullRedraw = 0;
  int32_t FirstPlacement = 0;
  // sound
  ::MidiPlayer MidiPlayer;
  // frame
  ::DrawList DrawList;
  int32_t Running = 0;
  // actors
  Image* Actors = nullptr;
  Image* NextActor = nullptr;
  // pictures
  Image* BackdropPicture = nullptr;
  Image* PreviewPicture = nullptr;
  Image* DesktopPicture = nullptr;
  // sound
  uint8_t* SoundData[4] = {};
  uint32_t SoundSize[4] = {};
  // screen
  int32_t ColourDepth = 0;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  // effects
  ::Starfield* Starfield = nullptr;

  // play settings (RotateActors is process-wide too: common/runtime.h)
  PlaySettings Settings;
  // the user's "Sound Effects" choice
  int32_t SoundsOn = 1;
  // names
  char SoundName[4][256] = {};
  char BackdropName[256] = {};
  // the project stream while it is read (the loader's own; null outside the load)
  ByteSource* ProjectStream = nullptr;

  // The private folder that holds this run's temporary sound files ("" until Start makes it).
  char TempFolder[256] = {};

  // Movers in the table, never more than it holds.
  int32_t MoversInUse() const { return MoversCount < MoverCapacity ? MoversCount : MoverCapacity; }

  // Pixel-to-world conversions: the ratio is computed in reals first, then multiplied.
  int32_t ScreenToWorldX(int32_t p) const {
    return TruncToInt32(double(WorldRect.Width()) / double(ScreenRect.Width()) * double(p));
  }
  int32_t ScreenToWorldY(int32_t p) const {
    return TruncToInt32(double(WorldRect.Height()) / double(ScreenRect.Height()) * double(p));
  }
  double ScreenToWorldXf(double p) const { return double(WorldRect.Width()) / double(ScreenRect.Width()) * p; }
  double ScreenToWorldYf(double p) const { return double(WorldRect.Height()) / double(ScreenRect.Height()) * p; }

  // The Viewer's mapping from world units (VisibleWorld) to pixels (ScreenRect).
  RectMapping Mapping;

  // Life (shell/).
  int Initialise(const char* projectPath);
  int Start(WindowHandle window);
  void Deinitialise();
  void Tick();
  void Frame();
};

// Process-wide values of the shell.
extern Viewer* TheViewer;  // null before WM_CREATE and after WM_DESTROY
extern int32_t Preview;

// The window procedure the saver host calls.
intptr_t ScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Input watch (RequestExit, WorkingDepth and RotateActors live in common/runtime.h).
constexpr int KeySnapshotSize = 255;  // scan codes 0 to 254
extern int16_t KeySnapshot[KeySnapshotSize];
extern int32_t CursorSnapshotX;
extern int32_t CursorSnapshotY;
void SnapshotInput();
int InputChanged();

// The private message that runs the run loop, and the loop itself: drains the window's
// messages (and those of the MIDI player's notify window), ticks while the queue is empty,
// and returns once WM_CLOSE has been dispatched.
constexpr uint32_t RunLoopMessage = VWM_RUNLOOP;
intptr_t RunLoop(WindowHandle window);

// The project path of a module path: its last three characters become "vev". 0 when the
// module path is shorter than three characters or the result does not fit in size.
int ProjectPathFromModule(const char* modulePath, char* out, int size);

// The desktop capture of Initialise, given the screen size it has just read: a 24-bit copy of
// the screen scaled to the Viewer's screen size, mapped or keyed for its depth. A width or
// height of 0 shows "False rect passed: exiting" and requests exit 145 or 146; nothing can be
// captured then and the result is null.
Image* CaptureDesktop(const Viewer* viewer, int32_t width, int32_t height);

// The body of WM_DESTROY without the process exit: tears the Viewer down and clears the pointer.
void DestroyTheViewer();

// Called at the start of every Tick, before the frame (the headless host counts frames with
// it). Null: none.
using FrameStartHook = void (*)();
void SetFrameStartHook(FrameStartHook hook);

// Clears the Viewer pointer (destroying a Viewer still there), Preview and the snapshots.
void ResetShellGlobals();
