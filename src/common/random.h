// The random generator of a run: the classic LCG, seed 1, draws 0..32767. Every build and
// platform plays the same movie from the same file because of it; each run owns one, so that
// two runs in one process draw exactly what each would draw alone.
#pragma once
#include <cstdint>

class RandomGenerator {
 public:
  // The next value, 0..32767.
  int32_t Draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }
  // Reseeds (the random motion style seeds from the clock).
  void Seed(uint32_t seed) { state_ = seed; }
  // For tests and diagnostics.
  uint32_t State() const { return state_; }

 private:
  uint32_t state_ = 1;
};
