// Feeds arbitrary bytes to the BMP reader as a named picture record and as a plain BMP, then
// runs the operations a loaded actor frame goes through on whatever came out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_reporter.h"
#include "common/runtime.h"
#include "fuzz/fuzz_seeds.h"
#include "imaging/blit.h"
#include "imaging/bmp.h"
#include "imaging/image_dc.h"
#include "imaging/palette.h"
#include "imaging/transform.h"

namespace {

void Exercise(Image* frame, uint8_t control) {
  if (!frame) return;
  frame->KeyColour[0] = control;
  frame->KeyTolerance = control & 7;
  frame->ApplyKey(control & 1);
  OpaqueBox box;
  frame->OpaqueExtent(&box);
  // Keep the geometry small: the reader already bounds the picture, but turning and scaling
  // a 32768-wide frame would only measure memory bandwidth.
  if (frame->Width() <= 256 && frame->Height() <= 256) {
    Image copy;
    frame->CopyTo(&copy);
    copy.KeepWidth = control & 2;
    copy.Rotate(control * 3);
    copy.ScaleTo(1 + (control & 31), 1 + (control >> 3));
    copy.MirrorLeftRight();
    copy.MirrorTopBottom();
    Image target;
    target.Create(24, 40, 30);
    target.Blit(&copy, -2, -2, 50, 50, 0, 0, (control & 4) ? BlitTransparent : BlitCaptureUnder);
    // The read picture as a DIB through the software device context, at both target
    // depths, stretched and clipped by amounts taken from the input.
    Image target8;
    target8.Create(8, 33, 17);
    ImageDC dc24(&target), dc8(&target8);
    const int dx = (control & 15) - 8, dy = (control >> 4) - 8;
    dc24.StretchDIBits(dx, dy, 1 + (control & 63), 1 + (control >> 2), dy, dx, 1 + (control & 7), 1 + (control >> 5),
                       frame->Pixels, frame->Info);
    dc8.StretchDIBits(dy, dx, frame->Width(), frame->Height(), 0, 0, frame->Width(), frame->Height(), frame->Pixels,
                      frame->Info);
    frame->DrawToDC(&dc24, dx, dy, 0, 0, 0, 0, RopSourceCopy);
    if (frame->Width() <= 64 && frame->Height() <= 64) frame->MapToOmnipaletteKeyed();
  }
}

}  // namespace

// Seeds: small valid pictures of every accepted depth, written by the build when
// VEV_FUZZ_WRITE_SEEDS names a folder (the binary then exits), so that no binary files
// need to live in the source tree.
namespace {

void Put(std::vector<uint8_t>& o, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> SeedBmp(int depth, int32_t width, int32_t height, uint32_t clrUsed) {
  const uint32_t entries = depth <= 8 ? (clrUsed ? clrUsed : (1u << depth)) : 0;
  const int64_t stride = StrideFor(depth, width);
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  const uint32_t pixels = static_cast<uint32_t>(stride * rows);
  std::vector<uint8_t> o;
  Put(o, 0x4D42, 2);
  Put(o, 54 + 4 * entries + pixels, 4);
  Put(o, 0, 4);
  Put(o, 54 + 4 * entries, 4);
  Put(o, 40, 4);
  Put(o, static_cast<uint32_t>(width), 4);
  Put(o, static_cast<uint32_t>(height), 4);
  Put(o, 1, 2);
  Put(o, static_cast<uint32_t>(depth), 2);
  Put(o, 0, 4);
  Put(o, pixels, 4);
  Put(o, 0, 4);
  Put(o, 0, 4);
  Put(o, clrUsed, 4);
  Put(o, 0, 4);
  for (uint32_t i = 0; i < entries; ++i) Put(o, (i * 0x010305u) & 0xFFFFFF, 4);
  for (uint32_t i = 0; i < pixels; ++i) o.push_back(static_cast<uint8_t>(i * 37 + 11));
  return o;
}

void WriteSeeds(const char* folder) {
  struct Seed {
    const char* name;
    int depth;
    int32_t width, height;
    uint32_t clrUsed;
  } seeds[] = {{"d24", 24, 7, 5, 0}, {"d8", 8, 5, 3, 0},        {"d8short", 8, 4, 4, 16}, {"d4", 4, 9, 3, 0},
               {"d1", 1, 10, 3, 0},  {"topdown", 24, 3, -4, 0}, {"empty", 8, 0, 3, 0}};
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bmp = SeedBmp(s.depth, s.width, s.height, s.clrUsed);
    std::vector<uint8_t> named;
    const char frame[] = "frame.bmp";
    Put(named, sizeof frame, 4);
    named.insert(named.end(), frame, frame + sizeof frame);
    named.insert(named.end(), bmp.begin(), bmp.end());
    named.insert(named.end(), named.begin(), named.end());  // two records back to back
    std::string path = std::string(folder) + "/" + s.name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(named.data(), 1, named.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return WriteSeedsIfAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t control = size ? data[size - 1] : 0;
  {
    MemorySource source(data, size);
    Image work;
    Image* chain = nullptr;
    // Two records back to back, as actor files store frames.
    Image* first = work.ReadNamedBmp(&source, &chain, FuzzReporter());
    Exercise(first, control);
    if (source.IsOpen()) {
      Image work2;
      Exercise(work2.ReadNamedBmp(&source, &chain, FuzzReporter()), control);
    }
    FreeImageChain(&chain);
  }
  {
    MemorySource source(data, size);
    Image work;
    Image* chain = nullptr;
    Exercise(work.ReadBmp(&source, &chain, "fuzz", FuzzReporter()), control);
    FreeImageChain(&chain);
  }
  ResetImagingGlobals();
  return 0;
}
