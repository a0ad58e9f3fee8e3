/*
 * Keeps an array of stars that fly outward from the middle of the area and repaints them in place.
 * Create sizes the array and spawns each star; Draw then borrows the primary surface's context for
 * DrawOn, which erases, moves and repaints star by star. A star that leaves the area is spawned
 * again near the centre, so the count stays fixed between calls to Create.
 */
#include "effects/starfield.h"

#include <cmath>
#include <new>

#include "common/convert.h"
#include "common/exit_codes.h"
#include "common/random.h"
#include "common/rect.h"
#include "display/display.h"
#include "imaging/palette.h"
#include "platform/exit_request.h"

namespace {
constexpr int32_t SpawnSquare = 30;
constexpr double Acceleration = 1.1;
constexpr double MinimumSpeed = 33;
constexpr double StepDivisor = 32;
constexpr double ColourScale = 16777215;
constexpr int32_t MaximumStars = 1 << 20;

void PaintSquare(DeviceContext* dc, int32_t x, int32_t y, int32_t side, uint32_t colour) {
  for (int32_t row = 0; row < side; ++row)
    for (int32_t column = 0; column < side; ++column) dc->SetPixel(x + column, y + row, colour);
}
}  // namespace

Starfield::~Starfield() {
  if (Palette) PlatformDeletePalette(Palette);
}

// A screen narrower or lower than 4 pixels gives no spread rather than a division by zero.
void Starfield::Spawn(Star& star, bool respawn) {
  star.X = (random_.Draw() % SpawnSquare) + Width / 2 - SpawnSquare / 2;
  star.Y = (random_.Draw() % SpawnSquare) + Height / 2 - SpawnSquare / 2;
  star.Size = 1;
  // The two branches draw speed and angle in opposite order; swapping them would change which
  // random number each receives.
  if (respawn) {
    star.Speed = random_.Draw() % 100;
    star.Angle = random_.Draw() % 360;
  } else {
    star.Angle = random_.Draw() % 360;
    star.Speed = random_.Draw() % 50;
  }
  double a = star.Angle * DegreesToRadians;
  if (Width / 4 > 0) star.X += (random_.Draw() % (Width / 4)) * std::cos(a);
  if (Height / 4 > 0) star.Y += (random_.Draw() % (Height / 4)) * std::sin(a);
}

int Starfield::Create(int32_t width, int32_t height, int32_t count) {
  // Emptied first, so every failing return leaves a zero Count and DrawOn has nothing to loop
  // over.
  Stars.reset();
  Count = 0;
  Width = width;
  Height = height;
  if (count < 0 || count > MaximumStars) return 0;
  if (count == 0) return 1;
  Stars.reset(new (std::nothrow) Star[static_cast<size_t>(count)]);
  if (!Stars) return 0;
  Count = count;
  for (int32_t i = 0; i < Count; ++i) Spawn(Stars[i], false);
  return 1;
}

void Starfield::DrawOn(DeviceContext* dc, int32_t depth) {
  PaletteObject* previous = nullptr;
  bool selected = false;
  if (depth == 8) {
    // If no palette could be made, painting goes on without one and the next 8-bit draw tries
    // again.
    if (!Palette) Palette = MakeOmnipalette(depth);
    if (Palette) {
      previous = dc->SelectPalette(Palette, 0);
      dc->RealizePalette();
      selected = true;
    }
  }
  const int32_t cx = Width / 2;
  const int32_t cy = Height / 2;
  const double halfDiagonal = std::sqrt(double(cx) * cx + double(cy) * cy);
  for (int32_t i = 0; i < Count; ++i) {
    Star& star = Stars[i];
    double a = star.Angle * DegreesToRadians;
    double dx = std::cos(a) * star.Speed;
    double dy = std::sin(a) * star.Speed;
    int32_t x = TruncToInt32(star.X);
    int32_t y = TruncToInt32(star.Y);
    // Blacks out the old square, so it must run before Size and position change.
    PaintSquare(dc, x, y, star.Size, 0);
    double ox = double(x) - cx;
    double oy = double(y) - cy;
    double ratio = halfDiagonal > 0 ? std::sqrt(ox * ox + oy * oy) / halfDiagonal : 0.0;
    if (ratio > 1.0) ratio = 1.0;
    star.Size = ratio < 0.2 ? 1 : ratio < 0.4 ? 2 : 3;
    star.Speed *= Acceleration;
    // A speed of 20 becomes 22, then 33, so from the next frame the star moves about one pixel.
    if (star.Speed < MinimumSpeed) star.Speed = MinimumSpeed;
    star.X += dx / StepDivisor;
    star.Y += dy / StepDivisor;
    if (star.X < 0 || star.X > Width) Spawn(star, true);
    if (star.Y < 0 || star.Y > Height) Spawn(star, true);
    // Full brightness is reached halfway to the corner. The fraction scales the whole 24-bit
    // number, not each channel: ratio 0.25 gives 0.5 and colour 0x7FFFFF.
    double brightness = 2 * (ratio > 0.1 ? ratio : 0.1);
    if (brightness > 1.0) brightness = 1.0;
    uint32_t colour = static_cast<uint32_t>(brightness * ColourScale);
    PaintSquare(dc, TruncToInt32(star.X), TruncToInt32(star.Y), star.Size, colour);
  }
  if (selected) dc->SelectPalette(previous, 0);
}

void Starfield::Draw(Display* display) {
  if (!display) return;
  Surface* screen = display->PrimarySurface;
  if (!screen) return;
  DeviceContext* dc = screen->GetDC();
  if (!dc) {
    RequestExit(ExitStarfieldNoDC);
    return;
  }
  DrawOn(dc, display->DisplayDepth);
  screen->ReleaseDC(dc);
}
