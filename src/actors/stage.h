// What the movers see of a run: its settings, the world and how it maps to the screen, the
// mover table, the cast, and the few display operations they ask for. The shell's Viewer
// provides it; tests fill one in by hand.
#pragma once
#include <cstdint>

#include "common/convert.h"
#include "common/rect.h"
#include "common/run_state.h"
#include "display/drawlist.h"
#include "project/play_settings.h"

class Image;
class Mover;
struct SoundTracks;

// The display operations of the movers (those of Display under the same names). Draw items
// are known by id; ItemIdAt walks them in the order they are drawn, which the scene restart
// of the bounce style follows.
class StageDisplay {
 public:
  virtual void ShowObject(int32_t id, int32_t visible) = 0;
  virtual Image* GetObjectImage(int32_t id) = 0;
  virtual int SetBackdrop(Image* picture, uint32_t colour) = 0;
  virtual int32_t ItemCount() const = 0;
  virtual int32_t ItemIdAt(int32_t index) const = 0;  // 0 for an empty slot

 protected:
  ~StageDisplay() = default;
};

struct Stage {
  PlaySettings Settings;
  // world
  Rect VisibleWorld;
  Rect ScreenRect;
  // From VisibleWorld (world units) to ScreenRect (pixels).
  RectMapping Mapping;
  // movers
  Mover* Movers[MoverCapacity] = {};
  int32_t MoversCount = 0;  // movers in use
  bool Running = false;
  // actors
  Image* Actors = nullptr;     // the frame chain of the cast (not owned here)
  Image* NextActor = nullptr;  // the next actor handed out in list order
  Image* BackdropPicture = nullptr;
  // What the movers draw through, and the effects they sound (null: silent).
  StageDisplay* Screen = nullptr;
  const SoundTracks* Sounds = nullptr;
  // Everything else of the run that changes while it plays; the stage owns it, so that a
  // stage made afresh is a run at its start.
  RunState Run;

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
};
