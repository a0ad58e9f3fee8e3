// Motion style 5: starts tiny at the centre and flies outwards, growing.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class BurstMover : public Mover {
 public:
  BurstMover() { style = MotionStyle::Burst; }
  void Setup(Stage* stage) override;
  void Update() override;
  // A new pass from the centre.
  virtual void Launch();
};
