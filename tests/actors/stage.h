// A small stage for mover tests: a Viewer with an 8000 x 6000 visible world on an 800 x 600
// screen, an actor chain made of plain pictures, and a Display stand-in that records what
// the movers ask of it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "actors/mover.h"
#include "imaging/image.h"
#include "shell/viewer.h"

// What the movers asked of the Display.
struct DisplayLog {
  std::vector<std::pair<int32_t, int32_t>> shows;  // (id, visible)
  int32_t backdrops = 0;                           // SetBackdrop calls
  std::map<int32_t, Image*> shown;                 // GetObjectImage answers
  void Clear() {
    shows.clear();
    backdrops = 0;
  }
};
extern DisplayLog TheDisplayLog;

// Puts every process-wide value the movers touch back to its start.
void ResetAll();

struct Stage {
  Stage();
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Appends an actor of frames pictures of w x h pixels (24 bits, opaque) to the chain.
  Image* AddActor(int32_t w, int32_t h, int32_t frames = 1);
  // Creates the movers as the Viewer's start does.
  void Create();
  // One frame's worth of mover work: every mover's Update in table order, then the last
  // mover's PlayEffects. Items are numbered as the frame would add them.
  void Tick();
  Mover* At(int i) const { return viewer->Movers[i]; }

  std::unique_ptr<Viewer> viewer;
  std::vector<std::unique_ptr<Image>> frames;
  int32_t nextItem = 1;
};

// An opaque 24-bit picture (every pixel grey).
std::unique_ptr<Image> OpaquePicture(int32_t w, int32_t h);
