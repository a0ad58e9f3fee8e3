// Motion style 4: wanders on random curves, re-aims at random points, may follow a leader.
#pragma once
#include <cstdint>

#include "actors/mover.h"

class WanderMover : public Mover {
 public:
  WanderMover() { style = MotionStyle::Wander; }
  void Setup(Stage* stage) override;
  void Update() override;
  // Plays the tick's sounds, then one step of the follow chain.
  void PlayEffects() override;
  // A start at the top, at the bottom or beyond a side, heading for a random point.
  void WanderLaunch();

  int32_t curve = 0;       // degrees added to the heading every tick (-7..7)
  int32_t curveTimer = 0;  // ticks until the next curve is drawn
};
