// The starfield overlay of background mode 0: stars stream out of the centre of the screen,
// growing and brightening, drawn straight onto the screen after each frame.
#pragma once
#include <cstdint>
#include <memory>

#include "common/random.h"
#include "platform/platform.h"

class Display;

struct Star {
  double X = 0;  // pixels from the top-left of the screen
  double Y = 0;
  int32_t Size = 1;  // side of the square drawn: 1, 2 or 3
  double Angle = 0;  // direction of flight in degrees
  double Speed = 0;  // the star moves Speed / 32 pixels per frame
};

constexpr int32_t StarCount = 100;

class Starfield {
 public:
  // The stars are drawn from the run's generator (the owner's), in the run's order of draws.
  explicit Starfield(RandomGenerator& random) : random_(random) {}
  ~Starfield();
  Starfield(const Starfield&) = delete;
  Starfield& operator=(const Starfield&) = delete;

  // (Re)makes count stars for a width x height area; earlier stars are released. Returns 1,
  // or 0 (no stars) when the count is negative or the memory cannot be had.
  int Create(int32_t width, int32_t height, int32_t count);
  // Moves and paints every star once on the display's screen through its primary surface's
  // device context, at the display's depth; exit code 1311 when the surface refuses its context.
  void Draw(Display* display);

  // The star's painting on any device context; Draw uses it between taking and giving back
  // the screen's context.
  void DrawOn(DeviceContext* dc, int32_t depth);

  std::unique_ptr<Star[]> Stars;
  int32_t Count = 0;
  int32_t Width = 0;
  int32_t Height = 0;

 private:
  void Spawn(Star& star, bool respawn);
  RandomGenerator& random_;
  PaletteObject* Palette = nullptr;  // made on the first 8-bit draw, kept until destruction
};
