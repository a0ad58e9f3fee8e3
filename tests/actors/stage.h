// A small stage for mover tests: an 8000 x 6000 visible world on an 800 x 600 screen, an actor
// chain made of plain pictures, and a display that records what the movers ask of it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "actors/mover.h"
#include "actors/stage.h"
#include "imaging/image.h"

// What the movers asked of the display.
struct DisplayLog {
  std::vector<std::pair<int32_t, int32_t>> shows;  // (id, visible)
  int32_t backdrops = 0;                           // SetBackdrop calls
  std::map<int32_t, Image*> shown;                 // GetObjectImage answers
  std::vector<int32_t> items;                      // the draw items' ids, in drawing order
  void Clear() {
    shows.clear();
    backdrops = 0;
  }
};
extern DisplayLog TheDisplayLog;

// The stage's display: records into TheDisplayLog and answers from it.
class RecordingDisplay final : public StageDisplay {
 public:
  void ShowObject(int32_t id, int32_t visible) override;
  Image* GetObjectImage(int32_t id) override;
  int SetBackdrop(Image* picture, uint32_t colour) override;
  int32_t ItemCount() const override;
  int32_t ItemIdAt(int32_t index) const override;
};

// Puts the process-wide values a mover test touches (the clock, the exit record, the display
// log) back to their start.
void ResetAll();

struct TestStage {
  TestStage();
  ~TestStage();
  TestStage(const TestStage&) = delete;
  TestStage& operator=(const TestStage&) = delete;

  // Appends an actor of frames pictures of w x h pixels (24 bits, opaque) to the chain.
  Image* AddActor(int32_t w, int32_t h, int32_t frames = 1);
  // Creates the movers as the Viewer's start does.
  void Create();
  // One frame's worth of mover work: every mover's Update in table order, then the last
  // mover's PlayEffects. Items are numbered as the frame would add them.
  void Tick();
  Mover* At(int i) const { return stage->Movers[i]; }
  // The run's state, which the stage owns.
  RunState& run() const { return stage->Run; }

  RecordingDisplay display;
  std::unique_ptr<Stage> stage;
  std::vector<std::unique_ptr<Image>> frames;
  int32_t nextItem = 1;
};

// An opaque 24-bit picture (every pixel grey).
std::unique_ptr<Image> OpaquePicture(int32_t w, int32_t h);
