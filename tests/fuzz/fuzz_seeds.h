// Every harness can also write its seed inputs: with VEV_FUZZ_WRITE_SEEDS naming a folder, the
// initialiser writes them there and ends the process before any fuzzing starts.
#pragma once
#include <cstdlib>

template <class WriteFn>
int WriteSeedsIfAsked(WriteFn write) {
  if (const char* folder = std::getenv("VEV_FUZZ_WRITE_SEEDS")) {
    write(folder);
    std::exit(0);
  }
  return 0;
}
