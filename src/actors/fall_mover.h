// Motion style 1: thrown in from above, falls under gravity, bounces off the walls and the floor.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class FallMover : public Mover {
 public:
  FallMover() { style = MotionStyle::Fall; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new throw from above.
  virtual void Launch();

  double gravityScale = 1.0;
  double vx = 0.0;  // hundredths of a world unit per tick
  double vy = 0.0;
  double spin = 0.0;  // the picture turns by spin / 3 degrees per tick
  int32_t inside = 0;
};
