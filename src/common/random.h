// The one random generator of the process: the classic LCG, seed 1, draws 0..32767.
// Every build and platform plays the same movie from the same file because of it.
#pragma once
#include <cstdint>

int32_t RandomDraw();              // next value, 0..32767
void SeedRandom(uint32_t seed);    // reseed (the random motion style seeds from the clock)
uint32_t RandomState();            // for tests and diagnostics
void ResetRandom();                // back to seed 1 (tests, repeated runs in one process)
