/*
 * Steps one shared 32-bit state, whose unsigned wrap-around serves as the modulus 2^32.
 */
#include "common/random.h"

namespace {
uint32_t State = 1;
}

int32_t RandomDraw() {
  // From seed 1 the state becomes 2745024, whose upper half gives 41.
  State = State * 214013u + 2531011u;
  return static_cast<int32_t>((State >> 16) & 0x7FFF);
}

void SeedRandom(uint32_t seed) { State = seed; }
uint32_t RandomState() { return State; }
void ResetRandom() { State = 1; }
