// Small helpers for the display tests: a clean process state, actor frames with known colours,
// reading pictures and the screen back as RGB.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/runtime.h"
#include "display/display.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "platform/headless/headless.h"

struct RGB {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const RGB& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const RGB& o) const { return !(*this == o); }
};

inline RGB MakeRGB(int r, int g, int b) {
  RGB c;
  c.r = static_cast<uint8_t>(r);
  c.g = static_cast<uint8_t>(g);
  c.b = static_cast<uint8_t>(b);
  return c;
}

// Colour of a picture's pixel at top-down (x, y); 8-bit pictures go through their table.
inline RGB PixelOf(const Image* p, int x, int y) {
  const int row = p->Height() - 1 - y;
  const uint8_t* at = p->Pixels + static_cast<size_t>(row) * p->RowStride(-1);
  if (p->BitsPerPixel() == 8) {
    const uint8_t* c = p->Colours + 4 * at[x];
    return MakeRGB(c[2], c[1], c[0]);
  }
  return MakeRGB(at[3 * x + 2], at[3 * x + 1], at[3 * x]);
}

inline bool IsTransparent(const Image* p, int x, int y) {
  const int row = p->Height() - 1 - y;
  const uint8_t* at = p->Pixels + static_cast<size_t>(row) * p->RowStride(-1);
  if (p->BitsPerPixel() == 8) return at[x] == 255;
  return at[3 * x] == 255 && at[3 * x + 1] == 255 && at[3 * x + 2] == 255;
}

inline void SetPixelOf(Image* p, int x, int y, RGB c) {
  const int row = p->Height() - 1 - y;
  uint8_t* at = p->Pixels + static_cast<size_t>(row) * p->RowStride(-1) + 3 * x;
  at[0] = c.b;
  at[1] = c.g;
  at[2] = c.r;
}

inline RGB ScreenAt(int x, int y) {
  uint32_t v = HeadlessScreenPixel(x, y);
  return MakeRGB(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// A 24-bit picture filled with one colour.
inline Image* SolidPicture(int w, int h, RGB c) {
  Image* p = new Image();
  p->Create(24, w, h);
  p->Fill(c.r, c.g, c.b);
  return p;
}

// A 24-bit picture whose every pixel differs (a gradient), so misplaced copies show.
inline Image* GradientPicture(int w, int h) {
  Image* p = new Image();
  p->Create(24, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixelOf(p, x, y, MakeRGB((x * 7 + y) & 0xFF, (y * 5) & 0xFF, (x + y * 3) & 0xFE));
  return p;
}

// An actor of frames chained through Next, each a solid colour with a white (transparent)
// one-pixel border; with turns, slot k of each frame is a solid picture of colour turnColour(k).
struct Actor {
  std::vector<Image*> frames;
  ~Actor() {
    for (Image* f : frames) delete f;
  }
  Image* operator[](size_t i) const { return frames[i]; }
};

inline RGB FrameColour(int frame) { return MakeRGB(200 - 40 * frame, 30 + 50 * frame, 90); }
inline RGB TurnColour(int frame, int k) { return MakeRGB(10 * k + 5, 100 + frame * 20, 250 - 10 * k); }

inline void MakeActor(Actor* actor, int frames, int w, int h, bool turns) {
  for (int i = 0; i < frames; ++i) {
    Image* f = SolidPicture(w, h, FrameColour(i));
    for (int x = 0; x < w; ++x) {
      SetPixelOf(f, x, 0, MakeRGB(255, 255, 255));
      SetPixelOf(f, x, h - 1, MakeRGB(255, 255, 255));
    }
    f->KeepWidth = 1;
    if (turns) {
      for (int k = 0; k < 16; ++k) f->Turns[k].reset(SolidPicture(w, h, TurnColour(i, k)));
    }
    actor->frames.push_back(f);
  }
  for (int i = 0; i < frames; ++i) {
    actor->frames[i]->First = actor->frames[0];
    actor->frames[i]->Next = i + 1 < frames ? actor->frames[i + 1] : nullptr;
    actor->frames[i]->FrameIndex = i;
    actor->frames[i]->FrameCount = frames;
  }
}

// A backdrop colour that the Omnipalette holds exactly (entry 108), so 8-bit screens show it plainly.
constexpr uint32_t BackdropColour = 0x00082828;
inline RGB BackdropRGB() { return MakeRGB(0x28, 0x28, 0x08); }

// A new item's placement as the frame makes it (keyed on white, unturned, first frame, its
// largest size its size), with what a test changes.
struct Place : ItemPlacement {
  Place(Image* source, int32_t width, int32_t height) {
    Source = source;
    Width = LargestWidth = width;
    Height = LargestHeight = height;
  }
  Place& Largest(int32_t width, int32_t height) {
    LargestWidth = width;
    LargestHeight = height;
    return *this;
  }
  Place& On(const RectMapping* mapping) {
    Mapping = mapping;
    return *this;
  }
  Place& Turned(int32_t angle) {
    Angle = angle;
    return *this;
  }
  Place& AtFrame(int32_t frame) {
    Frame = frame;
    return *this;
  }
  Place& Flagged(int32_t flags) {
    Flags = flags;
    return *this;
  }
  Place& KeyedOn(uint32_t colour) {
    KeyColour = colour;
    return *this;
  }
  Place& Mirrored(bool mirror, bool flip) {
    Mirror = mirror;
    Flip = flip;
    return *this;
  }
};

class DisplayTest : public ::testing::Test {
 protected:
  // The run the test's displays belong to, fresh for every test.
  RunState run;
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
  void ResetAll() {
    run = RunState();
    ForgetExitRequest();
    ResetImagingGlobals();
    HeadlessSetScreen(640, 480, 24);
    HeadlessResetMessageBoxes();
  }
  // A display on a fresh screen of the given size and depth, with a backdrop colour.
  void Start(Display* d, int w, int h, int depth, uint32_t colour = BackdropColour) {
    HeadlessSetScreen(w, h, depth);
    ASSERT_EQ(d->DXInit(nullptr, w, h, depth), 1);
    ASSERT_EQ(d->SetBackdrop(nullptr, colour), 1);
  }
};
