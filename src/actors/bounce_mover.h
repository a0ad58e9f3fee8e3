// Motion style 0: flies in from far outside, then bounces off the edges of the visible world.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class BounceMover : public Mover {
 public:
  BounceMover() { style = MotionStyle::Bounce; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new pass from far outside.
  virtual void Launch();

  // 1 once the sprite has come fully inside the visible world during this pass.
  int32_t inside = 0;
};
