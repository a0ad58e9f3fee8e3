/*
 * Throws a sprite in from above the visible world and lets it fall, spin and bounce until its
 * lifetime or the scene ends. Launch sets the velocity, the spin and a start place; Update moves
 * the sprite first, then corrects it against the walls, ceiling and floor, and adds gravity last.
 * Bounces and restarts only raise flags in the run's pending sounds. An ended scene relaunches the
 * movers of this style together.
 */
#include "actors/fall_mover.h"

#include <cmath>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "imaging/image.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

void FallMover::Setup(Stage* owner) {
  BaseSetup(owner);
  Launch();
}

void FallMover::Launch() {
  const Stage* v = stage;
  const Rect& vw = v->VisibleWorld;
  int64_t w = vw.Width();
  int64_t h = vw.Height();
  motion->x = double(DrawMod(w) + int64_t(vw.left));
  // The start lies above the top edge: for a world 600 high the draw gives 0 to 199, so y runs
  // from 300 to 101 units above it.
  motion->y = double(DrawMod(h / 3) + int64_t(vw.top) - h / 2);
  // The heading is not drawn again here, so each throw of a mover reuses the one from BaseSetup.
  double theta = motion->heading * DegreesToRadians;
  int64_t g = 2 * int64_t(speed);
  if (g < 1) g = 1;
  motion->speed = DrawMod(g);
  int32_t r = DrawMod(100);
  // With TurnRate 10, heading 0 and r = 50 this gives 10 + 1000 = 1010, which is 10.1 world units
  // per tick.
  vx = double(v->Settings.TurnRate) + 2.0 * double(v->Settings.TurnRate) * double(r) * std::cos(theta);
  vy = std::sin(theta) * motion->speed * 0.1;
  gravityScale = 1.0;
  inside = 0;
  spin = v->Settings.SpinRate;
  rotation = 0.0;
}

void FallMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  Age();
  CountDownScene();
  rotation = WrapAngle(rotation + spin / 3.0);
  double k = v->Settings.DoubleSpeed != 0 ? 2.0 : 1.0;
  motion->x = motion->x + vx * 0.01 * k;
  motion->y = motion->y + vy * 0.01 * k;
  // Drag takes half a percent per tick, so spin and sideways speed halve in about 138 ticks; vy
  // has no drag.
  spin = spin * 0.995;
  vx = vx * 0.995;

  // Half the opaque size of the item's current picture; a picture not made yet counts as a point.
  OpaqueBox box;
  Image* shown = v->Screen->GetObjectImage(item);
  if (shown) shown->OpaqueExtent(&box);
  int32_t hw = v->ScreenToWorldX(ClampToInt32((int64_t(box.Right) - box.Left) / 2));
  int32_t hh = v->ScreenToWorldY(ClampToInt32((int64_t(box.Top) - box.Bottom) / 2));

  const Rect& vw = v->VisibleWorld;
  const int64_t right = int64_t(vw.right) - hw;
  const int64_t bottom = int64_t(vw.bottom) - hh;
  const int64_t wall = int64_t(vw.Width()) - hw;
  const int64_t floor = int64_t(vw.Height()) - hh;
  int32_t tx = TruncToInt32(motion->x);
  int32_t ty = TruncToInt32(motion->y);
  if (inside == 0 && hw < tx && tx < right && hh < ty && ty < bottom) inside = 1;

  // The side walls count whether or not the mover has come inside; only inside they sound.
  if (tx < hw || tx > wall) {
    if (inside == 1) Pending().Bounce = true;
    // A bounce reverses the motion and keeps 70 percent of it. The position is then put back on
    // the limit, so the next tick does not count the same hit again.
    vx = vx * -0.7;
    spin = spin * -0.7;
    if (TruncToInt32(motion->x) < hw) motion->x = hw;
    if (TruncToInt32(motion->x) > wall) motion->x = double(wall);
  }
  // The ceiling counts once inside; the floor always.
  if ((inside == 1 && hh > motion->y) || TruncToInt32(motion->y) > floor) {
    // The sum is 0.3 * vy, so only a fall faster than about 3333 sounds. The small bounces of a
    // sprite settling on the floor stay silent, and so does the ceiling, which is hit with a
    // negative vy.
    if (vy + vy * -0.7 > 1000.0) Pending().Bounce = true;
    vy = vy * -0.7;
    if (TruncToInt32(motion->y) < hh) motion->y = hh;
    if (TruncToInt32(motion->y) > floor) motion->y = double(floor);
  }

  // A kick: on this tick no gravity, lifetime or scene check.
  if (Pending().Bounce && Draw() % 100 < v->Settings.ReverseChance) {
    // The factor runs from 0.5 to 1.49, so a kick can weaken the rebound as well as strengthen it.
    vy = (double(DrawMod(100)) * 0.01 + 0.5) * vy;
    spin = v->Settings.SpinRate;
    return;
  }

  if (motion->lifetime == 0) {
    PickEntryDelay();
    PickLifetime();
    gravityScale = 1.0;
    inside = 0;
    Launch();
    Hide();
    Pending().Restart = true;
    return;
  }

  if (Shared().SceneCountdown == 0) {
    for (int32_t j = 0; j < v->MoversCount && j < MoverCapacity; ++j) {
      Mover* m = v->Movers[j];
      if (!m || m->style != style) continue;
      FallMover* other = static_cast<FallMover*>(m);
      other->PickEntryDelay();
      other->PickLifetime();
      other->inside = 0;
      other->gravityScale = 1.0;
      other->Launch();
      other->Hide();
    }
    v->Screen->SetBackdrop(nullptr, 0);
    Pending().Restart = true;
    ResetSceneCountdown();
    return;
  }

  // Gravity grows with the mover's speed: at speed 600 it adds 60 hundredths of a unit per tick.
  vy = vy + double(speed) * gravityScale * 0.1;
}
