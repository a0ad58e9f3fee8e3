// Motion style 3: flies in from far behind, wraps around the edges, turns with the whole group.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class DriftMover : public Mover {
 public:
  DriftMover() { style = 3; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new heading and a start 6000 units behind the mover's place.
  void DriftLaunch();

  // 1 once the sprite has come inside the widened visible world during this pass.
  int32_t inside = 0;
};

// Process-wide: movers that have come inside, less those that restarted by the lifetime rule.
// The group turn and swing wait until it reaches the number of movers.
extern int32_t EnteredCount;
