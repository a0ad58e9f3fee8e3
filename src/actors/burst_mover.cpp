/*
 * Sends a mover out from the centre of the visible world and ties its speed and size to its
 * distance from there. Launch sets the small, slow starting state, and Update works out both
 * values afresh from the distance after each step. Leaving the visible world or reaching the
 * lifetime ends a pass, while a zero scene countdown relaunches the movers of this style together.
 */
#include "actors/burst_mover.h"

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

void BurstMover::Setup(Stage* owner) {
  BaseSetup(owner);
  // Doubled here and not in Launch, so a relaunch does not double it again; the product is taken
  // in 64 bits and clamped so it cannot overflow.
  speed = ClampToInt32(2 * int64_t(speed));
  Launch();
}

void BurstMover::Launch() {
  const Rect& vw = stage->VisibleWorld;
  motion->x = double(int64_t(vw.Width()) / 2 + vw.left);
  motion->y = double(int64_t(vw.Height()) / 2 + vw.top);
  motion->speed = 800.0;
  width = 4;
  height = 4;
  PickHeading();
  LaunchStep();
}

void BurstMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  StepBy(v->Settings.SpinRate == 0 && v->Settings.FaceDirection != 0, 800.0);
  SteerByDistance();
  Age();
  CountDownScene();
  SpinPicture();
  const double d = CentreDistance();
  // Runs linearly from minSpeed at d 0 to speed at d 1: with 1000 and 5000, a d of 0.5 gives 3000.
  motion->speed = double(int64_t(speed) - minSpeed) * d + double(minSpeed);
  if (motion->speed < 800.0) motion->speed = 800.0;
  width = TruncToInt32(baseWidth * d * 1.2);
  if (width < 4) width = 4;
  height = TruncToInt32(baseHeight * d * 1.2);
  if (height < 4) height = 4;

  // The group reversal turns every mover around, this one included.
  if (Draw() % 100000 < v->Settings.ReverseChance) {
    const int32_t count = v->MoversInUse();
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      if (!m || !m->motion) continue;
      // A heading of 200 becomes 380 and wraps to 20.
      double h = m->motion->heading + 180.0;
      if (h > 360.0) h -= 360.0;
      m->motion->heading = h;
    }
  }

  // Leaving the visible world ends the pass whatever the lifetime.
  if (IsOutside() || LifetimeOver(d > 0.9)) {
    PickEntryDelay();
    PickLifetime();
    Pending().Restart = true;
    Hide();
    Launch();
    return;
  }

  if (Shared().SceneCountdown == 0) {
    const int32_t count = v->MoversInUse();
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      if (!m || m->style != style) continue;
      BurstMover* other = static_cast<BurstMover*>(m);
      other->Hide();
      other->PickEntryDelay();
      other->PickLifetime();
      other->Launch();
    }
    ResetSceneCountdown();
  }
}
