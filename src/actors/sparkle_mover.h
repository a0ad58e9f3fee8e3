// Motion style 6: jumps every tick to a random bright spot of the backdrop.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class SparkleMover : public Mover {
 public:
  SparkleMover() { style = MotionStyle::Sparkle; }
  void Setup(Stage* stage) override;
  void Update() override;
};
