/*
 * Moves a picture along a heading that random jitter, the turn setting and a drawn curve bend as
 * it goes. WanderLaunch picks the start, the heading and the first curve, for setup, after a
 * lifetime and at a scene restart alike. PlayEffects then grows or shrinks a follow chain, kept by
 * mover index in the run's shared state, and turns each follower towards its leader. The first
 * launch after the table's ready flag drops empties the links.
 */
#include "actors/wander_mover.h"

#include <cmath>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

void WanderMover::Setup(Stage* owner) {
  BaseSetup(owner);
  WanderLaunch();
}

void WanderMover::WanderLaunch() {
  const Stage* v = stage;
  const Rect& vw = v->VisibleWorld;
  const int64_t w = vw.Width();
  const int64_t h = vw.Height();
  // The sprite's base width in pixels serves directly as a margin in world units.
  const int64_t margin = TruncToInt32(baseWidth);
  switch (Draw() % 4) {
    case 0:
      motion->x = double(int64_t(vw.left) - margin - DrawMod(100));
      motion->y = vw.top;
      break;
    case 1:
      motion->x = double(int64_t(vw.right) + margin + DrawMod(100));
      motion->y = vw.top;
      break;
    case 2:
      motion->x = double(DrawMod(w) + int64_t(vw.left));
      motion->y = vw.top;
      break;
    default:
      motion->x = double(DrawMod(w) + int64_t(vw.left));
      motion->y = vw.bottom;
      break;
  }
  const double tx = double(DrawMod(w) + int64_t(vw.left));
  const double ty = double(DrawMod(h) + int64_t(vw.top));
  // The angle is taken from the target back to the mover, so adding 180 turns it round to face the
  // target.
  motion->heading = WrapAngle(double(int64_t(WholeDegrees(motion->y - ty, motion->x - tx)) + 180));
  if (v->Settings.SpinRate != 0) {
    // A SpinRate of 50 gives 51 to 100 ticks; one of 300 can give as little as -199, which leaves
    // the curve in place.
    curveTimer = ClampToInt32(100 - int64_t(DrawMod(v->Settings.SpinRate)));
    curve = DrawMod(15) - 7;
  } else {
    curveTimer = 0;
    curve = 0;
  }
  if (!Shared().FollowTableReady) {
    for (int32_t& entry : Shared().FollowTable) entry = -1;
    Shared().FollowTableReady = true;
  }
  LaunchStep();
}

void WanderMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  StepBy(v->Settings.SpinRate == 0 && v->Settings.FaceDirection != 0, 1000.0);
  Age();
  CountDownScene();

  // Jitter.
  if (Draw() % 10 == 7) motion->heading = WrapAngle(motion->heading + double(DrawMod(20) - 10));
  if (v->Settings.TurnRate != 0) motion->heading = WrapAngle(motion->heading + double(v->Settings.TurnRate) * 0.1);
  // Curves. A timer that started below 0 never reaches 0: the curve lasts until the next
  // re-aim or launch.
  if (curveTimer != 0) {
    // The test stops a timer already below 0 from overflowing.
    if (curveTimer > INT32_MIN) --curveTimer;
  } else if (v->Settings.SpinRate != 0) {
    // A timer of 3 counts 2, 1, 0 and the fourth update draws anew. The curve is drawn before the
    // timer here and after it in WanderLaunch; swapping either pair changes which random number
    // each one gets.
    curve = DrawMod(15) - 7;
    curveTimer = ClampToInt32(100 - int64_t(DrawMod(v->Settings.SpinRate)));
  }
  motion->heading = WrapAngle(motion->heading + curve);
  if (v->Settings.FaceDirection != 0) rotation = motion->heading;

  const Rect& vw = v->VisibleWorld;
  // Re-aim at a point inside, now and then, while outside.
  if (IsOutside() && Draw() % 30 == 24) {
    const double tx = double(DrawMod(vw.Width()) + int64_t(vw.left));
    const double ty = double(DrawMod(vw.Height()) + int64_t(vw.top));
    motion->heading = WholeDegrees(ty - motion->y, tx - motion->x);
    // The zero timer makes the next update draw a new curve if SpinRate is set, so the straight
    // course is brief.
    curve = 0;
    curveTimer = 0;
    LaunchStep();
  }

  if (LifetimeOver(IsOutside())) {
    PickEntryDelay();
    PickLifetime();
    WanderLaunch();
    Hide();
    Pending().Restart = true;
    // Leaving here keeps the scene restart below from launching this mover a second time.
    return;
  }

  if (Shared().SceneCountdown == 0) {
    const int32_t count = v->MoversInUse();
    for (int32_t j = 0; j < count; ++j) {
      Mover* m = v->Movers[j];
      // The cast below checks nothing itself, so the style must match first.
      if (!m || m->style != style) continue;
      WanderMover* other = static_cast<WanderMover*>(m);
      other->Hide();
      other->PickEntryDelay();
      other->PickLifetime();
      other->WanderLaunch();
    }
    v->Screen->SetBackdrop(nullptr, 0);
    ResetSceneCountdown();
    // The next wander launch, of any mover, clears every link; the chain keeps its length.
    Shared().FollowTableReady = false;
  }
}

void WanderMover::PlayEffects() {
  Stage* v = stage;
  Mover::PlayEffects();
  const int32_t count = v->MoversInUse();
  const int32_t chance = v->Settings.ReverseChance;
  MoverShared& shared = Shared();
  int32_t& chain = shared.ChainLength;
  // With a chance of 50, about one call in 20 changes the chain, and half of those changes
  // lengthen it.
  if (Draw() % 1000 < chance) {
    if (Draw() % 100 < chance) {
      // A full chain does not grow, and the tick then skips the steering.
      if (chain >= count || chain >= MoverCapacity) return;
      // The first member gets -1 and leads; the next ones get 0, 1 and so on, each following the
      // mover before it.
      if (chain >= 0) shared.FollowTable[chain] = chain - 1;
      ++chain;
    } else if (chain > 0) {
      --chain;
      if (chain < MoverCapacity) shared.FollowTable[chain] = -1;
    }
  }

  // Each member steers towards the one it follows; the comparison does not take the shorter
  // way around the circle.
  for (int32_t j = 0; j < count; ++j) {
    const int32_t k = shared.FollowTable[j];
    if (k == -1) continue;
    if (k < 0 || k >= count) continue;
    Mover* follower = v->Movers[j];
    Mover* leader = v->Movers[k];
    if (!follower || !leader || !follower->motion || !leader->motion) continue;
    int32_t a = WholeDegrees(leader->motion->y - follower->motion->y, leader->motion->x - follower->motion->x);
    if (a < 0) a += 360;
    if (a > 360) a -= 360;
    double& heading = follower->motion->heading;
    // Within 20 degrees nothing changes. For a bearing of 90, a heading of 30 goes to 50, then 70,
    // and stays; for a bearing of 10, a heading of 350 drops to 330.
    if (double(a - 20) > heading) {
      heading += 20.0;
    } else if (double(a + 20) < heading) {
      heading -= 20.0;
    }
    heading = WrapAngle(heading);
  }
}
