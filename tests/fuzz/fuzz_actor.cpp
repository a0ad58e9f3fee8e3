// Feeds arbitrary bytes to the actor reader and the chain operations the loader uses after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_reporter.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/project_seeds.h"
#include "imaging/byte_source.h"
#include "imaging/image.h"
#include "platform/headless/headless.h"
#include "project/actor.h"
#include "project/project_loader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return WriteSeedsIfAsked([](const char* folder) { WriteProjectSeeds(folder, SeedKindActor); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  ActorRecord record;
  // ReadActor gets this allowance by pointer: 64 << 20 is 67108864.
  uint64_t budget = 64ull << 20;
  if (ReadActor(&record, &source, FuzzReporter(), "fuzz.act", &budget) && record.Frames) {
    // Stopping exactly at size is fine; a position past it aborts the run.
    if (source.Tell() > size) std::abort();
    Image* chain = record.Frames;
    // The chain passes to load below, so record drops its pointer and only one of them holds it.
    record.Frames = nullptr;
    NumberFrames(chain);
    int n = 0;
    // Numbering starts at 0 from the head, so the third picture must have FrameIndex 2 and First
    // equal to chain.
    for (Image* p = chain; p; p = p->Next, ++n)
      if (p->First != chain || p->FrameIndex != n) std::abort();
    if (record.Name) FindByName(record.Name, chain);
    ProjectLoad load;
    load.Actors = chain;
    // The parity of the input length picks the depth, so no input byte is spent on it: 101 bytes
    // give 8, 100 give 24.
    load.ColourDepth = (size & 1) ? 8 : 24;
    load.PictureBudget = 64ull << 20;
    PrepareFrames(&load);
    ReleaseProjectLoad(&load);
  }
  HeadlessResetMessageBoxes();
  return 0;
}
