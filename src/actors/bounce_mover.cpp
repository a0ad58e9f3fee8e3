/*
 * Flies an item in from 8000 units outside, then keeps it within the visible world by reflecting
 * it at the edges. Launch sets up each pass and Update advances it, with the inside flag deciding
 * whether the edges count yet. A pass ends by lifetime, or for the drawn movers of this style when
 * the scene countdown is at zero; either way Launch begins the next one.
 */
#include "actors/bounce_mover.h"

#include <cmath>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "imaging/image.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

namespace {

// Half the opaque size of the item's current picture, in world units. An item without a
// picture (its surface could not be made yet) counts as a point.
void OpaqueHalves(const Mover* m, int32_t* hw, int32_t* hh) {
  OpaqueBox box;
  Image* shown = m->stage->Screen->GetObjectImage(m->item);
  if (shown) shown->OpaqueExtent(&box);
  *hw = m->stage->ScreenToWorldX(ClampToInt32((int64_t(box.Right) - box.Left) / 2));
  *hh = m->stage->ScreenToWorldY(ClampToInt32((int64_t(box.Top) - box.Bottom) / 2));
}

}  // namespace

void BounceMover::Setup(Stage* owner) {
  BaseSetup(owner);
  Launch();
}

// Picks a target point in the visible world and places the mover 8000 back from it along the
// heading, mirrored by dirX and dirY. With heading 0, dirX 1 and a target x of 300 it starts at x
// -7700, level with the target.
void BounceMover::Launch() {
  const Rect& vw = stage->VisibleWorld;
  dirX = Draw() % 2 == 1 ? -1.0 : 1.0;
  dirY = Draw() % 2 == 1 ? -1.0 : 1.0;
  double x0 = double(int64_t(DrawMod(vw.Width())) + vw.left);
  double y0 = double(int64_t(DrawMod(vw.Height())) + vw.top);
  double theta = motion->heading * DegreesToRadians;
  motion->x = x0 - std::cos(theta) * dirX * 8000.0;
  motion->y = y0 - std::sin(theta) * dirY * 8000.0;
  rotation = stage->Settings.FaceDirection != 0 ? motion->heading : 0.0;
  inside = 0;
}

void BounceMover::Update() {
  Stage* v = stage;
  const StepResult step = StepState();
  if (step == StepResult::Waiting) return;
  if (step != StepResult::Paused) NextFrame();
  v->Screen->ShowObject(item, 1);
  // Turning waits until the mover is inside, since a turn during the approach would bend it away
  // from its target. TurnRate counts tenths of a degree: 15 adds 1.5 per update.
  if (v->Settings.TurnRate != 0 && inside == 1)
    motion->heading = WrapAngle(motion->heading + double(v->Settings.TurnRate) * 0.1);
  StepBy(v->Settings.SpinRate == 0 && v->Settings.FaceDirection != 0, 800.0);
  SpinPicture();
  Age();
  CountDownScene();

  int32_t hw, hh;
  OpaqueHalves(this, &hw, &hh);
  const int64_t right = int64_t(v->VisibleWorld.right) - hw;
  const int64_t bottom = int64_t(v->VisibleWorld.bottom) - hh;
  // The edge tests below wait for this flag; without it a mover still flying in would be snapped
  // to an edge at once.
  if (inside == 0 && hw < motion->x && TruncToInt32(motion->x) < right && hh < TruncToInt32(motion->y) &&
      TruncToInt32(motion->y) < bottom) {
    inside = 1;
  }
  if (inside == 1) {
    // Each edge sees the position the one before it left.
    if (hw > motion->x) {
      Pending().Bounce = true;
      motion->x = hw;
      dirX = -dirX;
      if (Draw() % 100 < v->Settings.ReverseChance) dirY = -dirY;
    }
    // With the visible right edge at 1000 and hw at 50, an x of 960 is set back to 950 and dirX
    // flips.
    if (motion->x > right) {
      Pending().Bounce = true;
      motion->x = double(right);
      dirX = -dirX;
      if (Draw() % 100 < v->Settings.ReverseChance) dirY = -dirY;
    }
    if (TruncToInt32(motion->y) < hh) {
      Pending().Bounce = true;
      motion->y = hh;
      dirY = -dirY;
      if (Draw() % 100 < v->Settings.ReverseChance) dirX = -dirX;
    }
    if (TruncToInt32(motion->y) > bottom) {
      Pending().Bounce = true;
      motion->y = double(bottom);
      dirY = -dirY;
      if (Draw() % 100 < v->Settings.ReverseChance) dirX = -dirX;
    }
  }

  double d = CentreDistance();
  if (LifetimeOver(d > 0.9)) {
    PickEntryDelay();
    PickLifetime();
    inside = 0;
    Launch();
    Hide();
    Pending().Restart = true;
    return;
  }
  if (Shared().SceneCountdown != 0) return;

  // A scene restart reaches only the movers that have been drawn, in the order of their items.
  StageDisplay* display = v->Screen;
  const int32_t drawn = display->ItemCount();
  for (int32_t i = 0; i < drawn; ++i) {
    const int32_t id = display->ItemIdAt(i);
    if (id == 0) continue;
    for (int32_t j = 0; j < v->MoversCount && j < MoverCapacity; ++j) {
      Mover* m = v->Movers[j];
      // The style match is what makes the cast below valid.
      if (!m || m->item != id || m->style != style) continue;
      BounceMover* other = static_cast<BounceMover*>(m);
      other->Hide();
      other->PickEntryDelay();
      other->PickLifetime();
      other->Launch();
      break;
    }
  }
  display->SetBackdrop(nullptr, 0);
  ResetSceneCountdown();
}
