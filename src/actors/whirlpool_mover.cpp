/*
 * Draws a picture in from beyond an edge by turning and shortening its offset from the world's
 * centre on each update. Launch sets the entry point and first heading; Update then works from the
 * position alone and derives the heading from the move just made. Speed and size fall with the
 * distance to the centre, and reaching it, a spent lifetime or a scene restart leads back to
 * Launch.
 */
#include "actors/whirlpool_mover.h"

#include <cmath>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

void WhirlpoolMover::Setup(Stage* owner) {
  BaseSetup(owner);
  Launch();
}

void WhirlpoolMover::Launch() {
  const Stage* v = stage;
  const Rect& vw = v->VisibleWorld;
  const int64_t w = vw.Width();
  const int64_t h = vw.Height();
  // The sprite's base size in pixels serves directly as a margin in world units.
  const int64_t marginX = TruncToInt32(baseWidth);
  const int64_t marginY = TruncToInt32(baseHeight);
  switch (Draw() % 4) {
    case 0:
      motion->x = double(int64_t(vw.left) - marginX - DrawMod(100));
      motion->y = double(DrawMod(h) + int64_t(vw.top));
      break;
    case 1:
      motion->x = double(int64_t(vw.right) + marginX + DrawMod(100));
      motion->y = double(DrawMod(h) + int64_t(vw.top));
      break;
    case 2:
      motion->x = double(DrawMod(w) + int64_t(vw.left));
      motion->y = double(int64_t(vw.top) - marginY - DrawMod(100));
      break;
    default:
      motion->x = double(DrawMod(w) + int64_t(vw.left));
      motion->y = double(int64_t(vw.bottom) + marginY + DrawMod(100));
      break;
  }
  int64_t cx = w / 2 + vw.left;
  int64_t cy = h / 2 + vw.top;
  const int64_t turn = v->Settings.TurnRate;
  // A TurnRate from -1 to 1 halves to 0 and keeps the exact centre, which also avoids a draw from
  // an empty range. A rate of 10 shifts each coordinate by -5 to 4.
  if (turn / 2 != 0) {
    cx = cx + DrawMod(turn) - turn / 2;
    cy = cy + DrawMod(turn) - turn / 2;
  }
  int32_t heading = WholeDegrees(double(cy) - motion->y, double(cx) - motion->x);
  if (heading > 360) heading -= 360;
  if (heading < 0) heading += 360;
  motion->heading = heading;
  reversed = 0;
  rotation = motion->heading;
  PickEntryDelay();
  LaunchStep();
}

void WhirlpoolMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  // The old position is kept because the heading is later measured from it to the new one.
  const double ox = motion->x;
  const double oy = motion->y;
  SpinPicture();
  Age();
  CountDownScene();
  double d = CentreDistance();
  if (d > 1.0) d = 1.0;
  // At d = 1 this is the full speed, at 0 minSpeed: a speed of 500 with a minimum of 100 gives 300
  // at d = 0.5.
  motion->speed = double(int64_t(TruncToInt32(double(int64_t(speed) - minSpeed) * d)) + minSpeed);
  // A base width of 100 shows as 140 at d = 1 and 70 at 0.5; the floor of 4 keeps the picture from
  // vanishing near the centre.
  width = TruncToInt32(baseWidth * d * 1.4);
  if (width < 4) width = 4;
  height = TruncToInt32(baseHeight * d * 1.4);
  if (height < 4) height = 4;
  if (Draw() % 1000 < v->Settings.ReverseChance) reversed = reversed ? 0 : 1;
  double a = double(v->Settings.TurnRate) * 0.02;
  if (reversed == 1) a = -a;
  // A speed of 400 gives 0.99, so the offset loses one percent per update, and less as the speed
  // drops.
  const double f = 1.0 - motion->speed * 0.000025;
  const Rect& vw = v->VisibleWorld;
  // This is the true centre: the shift drawn in Launch affects only the heading set there.
  const int64_t cx = (int64_t(vw.right) - vw.left) / 2 + vw.left;
  const int64_t cy = (int64_t(vw.bottom) - vw.top) / 2 + vw.top;
  const double px = (ox - double(cx)) * f;
  const double py = (oy - double(cy)) * f;
  const double theta = a * DegreesToRadians;
  // The position is a whole number after every tick.
  motion->x = double(int64_t(TruncToInt32(px * std::cos(theta) - py * std::sin(theta))) + cx);
  // Truncating the offset rather than the final position rounds towards the centre from every
  // side: 3.7 becomes 3 and -3.7 becomes -3.
  motion->y = double(int64_t(TruncToInt32(px * std::sin(theta) + py * std::cos(theta))) + cy);
  double heading = std::atan2(motion->y - oy, motion->x - ox) * RadiansToDegrees;
  // atan2 answers from -180 to 180, so -90 becomes 270.
  if (heading < 0.0) heading += 360.0;
  if (heading > 360.0) heading -= 360.0;
  motion->heading = heading;
  if (v->Settings.SpinRate == 0 && v->Settings.FaceDirection != 0) rotation = motion->heading;

  // The centre reached ends the pass whatever the lifetime.
  if (d < 0.05 || LifetimeOver(d < 0.1)) {
    PickEntryDelay();
    PickLifetime();
    Pending().Restart = true;
    Hide();
    Launch();
    return;
  }

  if (Shared().SceneCountdown == 0) {
    for (int32_t j = 0; j < v->MoversCount && j < MoverCapacity; ++j) {
      Mover* m = v->Movers[j];
      if (!m || m->style != style) continue;
      WhirlpoolMover* other = static_cast<WhirlpoolMover*>(m);
      other->Hide();
      other->PickEntryDelay();
      other->PickLifetime();
      other->Launch();
    }
    v->Screen->SetBackdrop(nullptr, 0);
    ResetSceneCountdown();
  }
}
