// Motion style 2: enters at an edge and spirals into the centre, shrinking.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class WhirlpoolMover : public Mover {
 public:
  WhirlpoolMover() { style = MotionStyle::Whirlpool; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new entry just beyond an edge.
  virtual void Launch();

  // 1: the spiral turns the other way.
  int32_t reversed = 0;
};
