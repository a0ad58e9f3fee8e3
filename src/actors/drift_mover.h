// Motion style 3: flies in from far behind, wraps around the edges, turns with the whole group.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class DriftMover : public Mover {
 public:
  DriftMover() { style = MotionStyle::Drift; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new heading and a start 6000 units behind the mover's place.
  void DriftLaunch();

  // 1 once the sprite has come inside the widened visible world during this pass.
  int32_t inside = 0;
};
