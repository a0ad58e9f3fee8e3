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
#include "sound/midi_player.h"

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

  // play settings (project fields 4, 5, 10 and 18 to 39)
  int32_t Embedded = 0;
  int32_t OverDesktop = 0;
  int32_t LoopBackground = 0;
  int32_t MoverCount = 0;
  int32_t SizePercent = 0;
  int32_t Heading = 0;
  int32_t PickBias = 0;
  int32_t Lifetime = 0;
  int32_t SceneLifetime = 0;
  int32_t EntryDelay = 0;
  int32_t SizeVariation = 0;
  int32_t HeadingVariation = 0;
  int32_t Speed = 0;
  int32_t SpeedVariation = 0;
  int32_t TurnRate = 0;
  int32_t SpinRate = 0;
  int32_t PauseChance = 0;
  int32_t ReverseChance = 0;
  int32_t MotionStyle = 0;
  int32_t BackgroundMode = 0;
  int32_t RandomPick = 0;
  uint32_t BackgroundColour = 0;
  int32_t DoubleSpeed = 0;
  int32_t FaceDirection = 0;  // RotateActors is process-wide (project/)
  // the user's "Sound Effects" choice
  int32_t SoundsOn = 1;
  // names
  char SoundName[4][256] = {};
  char BackdropName[256] = {};
  // the project stream while it is read
  FILE* ProjectStream = nullptr;

  // The private folder that holds this run's temporary sound files ("" until Start makes it).
  char TempFolder[256] = {};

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
void SnapshotInput();
int InputChanged();
void ResetShellGlobals();
