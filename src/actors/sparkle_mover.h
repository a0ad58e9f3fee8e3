// Motion style 6: jumps every tick to a random bright spot of the backdrop.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class SparkleMover : public Mover {
 public:
  SparkleMover() { style = 6; }
  void Setup(Stage* stage) override;
  void Update() override;
};

// Process-wide: the picture angle all sparkles share when SpinRate is not 0 (-1: not yet set),
// and the updates left until the whole backdrop is shown clean again (-1: never).
extern double SparkleAngle;
extern int32_t SparkleTimer;
