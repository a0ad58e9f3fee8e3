/*
 * Flies a sprite in from far off along its heading and turns the stage's movers as a group. A
 * launch backs the mover away along its heading; Update then steps it forward, wraps it at the
 * edges once it has been inside, and begins another pass when its lifetime ends. The movers share
 * EnteredCount, which holds back the group turn and swing until enough of them have come in, and
 * the scene countdown, which relaunches the movers of this style when it reaches zero.
 */
#include "actors/drift_mover.h"

#include <cmath>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

namespace {

void StepBack(Motion* motion) {
  double theta = motion->heading * DegreesToRadians;
  motion->x = motion->x - std::cos(theta) * 6000.0;
  motion->y = motion->y - std::sin(theta) * 6000.0;
}

}  // namespace

void DriftMover::Setup(Stage* owner) {
  BaseSetup(owner);
  DriftLaunch();
}

void DriftMover::DriftLaunch() {
  PickHeading();
  StepBack(motion.get());
  // LaunchStep leaves the rotation alone when FaceDirection and RotateActors are both on, so the
  // heading set here is then the angle shown.
  rotation = motion->heading;
  inside = 0;
  LaunchStep();
}

void DriftMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  const int32_t count = v->MoversInUse();

  // The group turn: every mover's update turns the whole group.
  if (v->Settings.TurnRate != 0 && Shared().EnteredCount >= v->MoversCount) {
    const double turn = double(v->Settings.TurnRate) * 0.01;
    // At TurnRate 50 one update adds 0.5 degrees, so ten movers updating in the same tick turn the
    // group by 5 degrees.
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      if (m && m->motion) m->motion->heading = WrapAngle(m->motion->heading + turn);
    }
  }
  StepBy(v->Settings.SpinRate == 0 && v->Settings.FaceDirection != 0, 1000.0);
  SpinPicture();
  Age();
  CountDownScene();

  // The group swing.
  if (Draw() % 10000 < v->Settings.ReverseChance && Shared().EnteredCount >= v->MoversCount) {
    const int32_t r = DrawMod(360);
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      if (!m || !m->motion) continue;
      double h = m->motion->heading + r;
      if (h > 360.0) h -= 360.0;
      m->motion->heading = h;
    }
  }

  const double d = CentreDistance();
  const int64_t w = v->ScreenToWorldX(width);
  const int64_t h = v->ScreenToWorldY(height);
  const int64_t right = int64_t(v->VisibleWorld.right) + w;
  const int64_t bottom = int64_t(v->VisibleWorld.bottom) + h;
  const int32_t tx = TruncToInt32(motion->x);
  const int32_t ty = TruncToInt32(motion->y);
  if (inside == 0 && -w < tx && tx < right && -h < ty && ty < bottom) {
    inside = 1;
    if (Shared().EnteredCount < INT32_MAX) ++Shared().EnteredCount;
  }
  // Wrapping waits for the first entry; otherwise a mover still on its way in would be thrown to
  // the opposite edge.
  if (inside == 1) {
    if (motion->x < double(-w)) motion->x = double(right);
    if (motion->x > double(right)) motion->x = double(-w);
    if (motion->y < double(-h)) motion->y = double(bottom);
    if (motion->y > double(bottom)) motion->y = double(-h);
  }

  if (LifetimeOver(d > 0.9)) {
    // The next pass keeps the heading and the picture's facing.
    PlaceRandomly();
    PickEntryDelay();
    PickLifetime();
    inside = 0;
    if (Shared().EnteredCount > INT32_MIN) --Shared().EnteredCount;
    StepBack(motion.get());
    Hide();
    Pending().Restart = true;
    return;
  }

  if (Shared().SceneCountdown == 0) {
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      // The style must match before the cast, because static_cast checks nothing at run time.
      if (!m || m->style != style) continue;
      DriftMover* other = static_cast<DriftMover*>(m);
      other->Hide();
      other->PickEntryDelay();
      other->PickLifetime();
      v->Screen->SetBackdrop(nullptr, 0);
      other->DriftLaunch();
    }
    // Left at zero, the countdown would make the next mover's update relaunch them all again.
    ResetSceneCountdown();
  }
}
