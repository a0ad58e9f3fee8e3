// The one run object: everything the movie needs, from WM_CREATE to WM_DESTROY.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "actors/stage.h"
#include "common/rect.h"
#include "common/run_state.h"
#include "common/runtime.h"
#include "display/display.h"
#include "display/drawlist.h"
#include "effects/starfield.h"
#include "platform/platform.h"
#include "sound/midi_player.h"
#include "sound/sound_tracks.h"

class ByteSource;
class Image;

// The movers' display operations, passed on to the Viewer's Display.
class DisplayForMovers final : public StageDisplay {
 public:
  explicit DisplayForMovers(::Display& display) : display_(display) {}
  void ShowObject(int32_t id, int32_t visible) override { display_.ShowObject(id, visible); }
  Image* GetObjectImage(int32_t id) override { return display_.GetObjectImage(id); }
  int SetBackdrop(Image* picture, uint32_t colour) override { return display_.SetBackdrop(picture, colour); }
  int32_t ItemCount() const override {
    return display_.ItemCount < DisplayItemCapacity ? display_.ItemCount : DisplayItemCapacity;
  }
  int32_t ItemIdAt(int32_t index) const override {
    const DrawItem* item = display_.Items[index];
    return item ? item->ItemId : 0;
  }

 private:
  ::Display& display_;
};

// The stage part (settings, world, mapping, movers, actors, backdrop, running flag) is what the
// movers read; the rest is the shell's.
struct Viewer : Stage {
  Viewer();
  ~Viewer();

  // display
  ::Display Display{Run};
  DisplayForMovers MoversDisplay{Display};
  // window
  WindowHandle Window = nullptr;
  // files
  char ProjectPath[PathCapacity] = {};
  int32_t Packed = 0;
  // frame
  bool FullRedraw = false;
  bool FirstPlacement = false;
  // sound
  ::MidiPlayer MidiPlayer;
  // frame
  ::DrawList DrawList;
  // pictures
  std::unique_ptr<Image> PreviewPicture;
  std::unique_ptr<Image> DesktopPicture;
  // sound: the tracks (SoundData, SoundSize, SoundName) and the run's TempFolder
  SoundTracks Tracks;
  // screen
  int32_t ColourDepth = 0;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  // effects
  std::unique_ptr<::Starfield> Starfield;

  // the user's "Sound Effects" choice
  bool SoundsOn = true;
  // names
  char BackdropName[256] = {};
  // the project stream while it is read (the loader's own; null outside the load)
  ByteSource* ProjectStream = nullptr;

  // Life (shell/).
  int Initialise(const char* projectPath);
  int Start(WindowHandle window);
  void Deinitialise();
  void Tick();
  void Frame();
};

// Process-wide: the current run, the one the window procedure serves (the host gives the
// procedure only a window). Null before WM_CREATE and after WM_DESTROY; a host that plays
// several runs in one process points it at the run whose window is driven next.
extern Viewer* TheViewer;

// The window procedure the saver host calls.
intptr_t ScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Whether the runs of this process play the movie chosen in the settings dialog (when it is
// there) instead of the module's; off until a host turns it on.
void UseChosenMovie(bool use);

// Input watch: the keys and cursor now, into the run's snapshot; whether either has changed
// since (requesting exit 0 when so).
void SnapshotInput(InputSnapshot* snapshot);
int InputChanged(const InputSnapshot& snapshot);

// The private message that runs the run loop, and the loop itself: drains the window's
// messages (and those of the MIDI player's notify window), ticks while the queue is empty,
// and returns once WM_CLOSE has been dispatched.
constexpr uint32_t RunLoopMessage = VWM_RUNLOOP;
intptr_t RunLoop(WindowHandle window);

// The project path of a module path: its last three characters become "vev". 0 when the
// module path is shorter than three characters or the result does not fit in size.
int ProjectPathFromModule(const char* modulePath, char* out, int size);

// The error box of a failed load, naming path (the file the load was asked for).
void ShowLoadFailed(const char* path);

// The desktop capture of Initialise, given the screen size it has just read: a 24-bit copy of
// the screen scaled to the Viewer's screen size, mapped or keyed for its depth. A width or
// height of 0 shows "False rect passed: exiting" and requests exit 145 or 146; nothing can be
// captured then and the result is null.
Image* CaptureDesktop(const Viewer* viewer, int32_t width, int32_t height);

// The body of WM_DESTROY without the process exit: tears the Viewer down and clears the pointer.
void DestroyTheViewer();

// Called at the start of every Tick, before the frame (the headless host counts frames with
// it). Null: none. Process-wide, as the host that sets it is.
using FrameStartHook = void (*)();
void SetFrameStartHook(FrameStartHook hook);
