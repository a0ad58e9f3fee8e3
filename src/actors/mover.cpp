/*
 * Holds what the motion styles have in common: choosing an actor, speed, size, place and heading,
 * stepping the wait and pause states, moving, ageing and measuring the largest size. A style's
 * Setup runs BaseSetup first, and its Update asks StepState whether to act before using the other
 * operations. Per-mover values live in the Mover and its Motion, while the random generator, scene
 * countdown and pending sounds belong to the stage's run, so a change to one of those reaches the
 * other movers too.
 */
#include "actors/mover.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "imaging/image.h"
#include "imaging/transform.h"
#include "actors/stage.h"
#include "sound/sound_effects.h"

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Whether a frame link belongs to the actor whose first frame is first.
bool SameActor(const Image* link, const Image* first) {
  // A link without a First pointer is its own first frame.
  const Image* own = link->First ? link->First : link;
  return own == first;
}

}  // namespace

// With bounds 0 and 360, -30 becomes 330 and 400 becomes 40. One step is all it takes, so -800
// ends at -440, still out of range. The bounds may come in either order.
int32_t WrapOnce(int32_t v, int32_t a, int32_t b) {
  int64_t lo = a < b ? a : b;
  int64_t hi = a < b ? b : a;
  int64_t w = v;
  if (w < lo) w += hi;
  if (w > hi) w -= hi;
  return ClampToInt32(w);
}

// Exactly 360 stays 360, and an angle more than one turn out remains out of range.
double WrapAngle(double angle) {
  if (angle > 360.0) angle -= 360.0;
  if (angle < 0.0) angle += 360.0;
  return angle;
}

int32_t DrawMod(RandomGenerator& random, int64_t n) {
  if (n == 0) return 0;
  return static_cast<int32_t>(int64_t(random.Draw()) % Abs64(n));
}

bool MotionStyleOf(int32_t setting, MotionStyle* style) {
  // On failure *style is left untouched, so callers must test the result before reading it.
  if (setting < 0 || setting >= MotionStyleCount) return false;
  *style = static_cast<MotionStyle>(setting);
  return true;
}

int32_t WholeDegrees(double y, double x) { return TruncToInt32(std::atan2(y, x) * RadiansToDegrees); }

void Mover::PlayEffects() { PlayPendingEffects(stage->Sounds, &stage->Run.Sounds); }

// The order matters: Motion must exist before the speed is stored in it, the actor must be known
// before its size is read, and the size before the place is drawn, since the margins depend on it.
// PickEntryDelay later replaces Moving with Waiting, so a new mover begins by waiting.
void Mover::BaseSetup(Stage* owner) {
  state = Moving;
  stage = owner;
  motion = std::make_unique<Motion>();
  PickActor();
  PickSpeed();
  PickSize();
  PlaceRandomly();
  PickHeading();
  rotation = DrawMod(360);
  PickEntryDelay();
  PickLifetime();
  ResetSceneCountdown();
  dirX = 1.0;
  dirY = 1.0;
  item = 0;
  mirror = 0;
  flip = 0;
}

void Mover::PickActor() {
  Stage* v = stage;
  // Without random picking the actors are dealt out in turn, with NextActor remembering across
  // movers who comes next. An animated actor takes several links of the chain, so its remaining
  // frames are skipped to reach the next actor; the end of the chain leads back to its start.
  if (v->Settings.RandomPick == 0) {
    if (!v->NextActor) v->NextActor = v->Actors;
    frame = v->NextActor;
    if (!frame) return;
    const Image* next;
    if (frame->FrameCount > 1) {
      const Image* first = frame->First ? frame->First : frame;
      next = first;
      while (next && SameActor(next, first)) next = next->Next;
    } else {
      next = frame->Next;
    }
    v->NextActor = next ? const_cast<Image*>(next) : v->Actors;
    return;
  }

  // Weighted random: one weight per actor, in chain order.
  std::vector<Image*> firsts;
  for (Image* link = v->Actors; link; link = link->Next) {
    if (!link->First || link->First == link) firsts.push_back(link);
  }
  int64_t n = static_cast<int64_t>(firsts.size());
  Trace("Found this many anim/non-anim actors: %ld\n", static_cast<long>(n));
  if (n == 0) {
    frame = v->Actors;
    return;
  }
  std::vector<int64_t> weights(static_cast<size_t>(n));
  const int64_t bias = v->Settings.PickBias;
  // The bias tilts the weights along the chain. With 4 actors and bias 40, b runs 20, 10, 0, -10
  // and the weights are 5, 15, 25, 35; bias -40 gives 45, 35, 25, 15. A zero bias leaves them
  // equal.
  int64_t b = Abs64(bias / 2);
  int64_t sum = 0;
  for (int64_t j = 0; j < n; ++j) {
    int64_t w = 100 / n;
    w = bias > 0 ? w - b : w + b;
    // A weight of at least 1 keeps each actor eligible and the sum above zero, even with more than
    // 100 actors, where 100 / n is 0.
    if (w <= 1) w = 1;
    weights[size_t(j)] = w;
    sum += w;
    b -= Abs64(bias) / n;
  }
  int64_t r = DrawMod(sum);
  int64_t total = 0;
  size_t chosen = size_t(n - 1);
  for (size_t j = 0; j < weights.size(); ++j) {
    if (total <= r && r <= total + weights[j]) {
      chosen = j;
      break;
    }
    total += weights[j];
  }
  frame = firsts[chosen];
  v->NextActor = frame;
}

void Mover::PickSpeed() {
  Stage* v = stage;
  if (v->Settings.Speed < 1) v->Settings.Speed = 1;
  // Speed 5 gives 600, or 1200 when doubled. The mover's speed and motion->speed start equal, but
  // the variation draws a separate change for each: with variation 50 and r = 30, delta is 180,
  // speed becomes 780 and motion->speed lands between 600 and 779.
  int64_t s = (int64_t(v->Settings.Speed) + 1) * 100;
  if (v->Settings.DoubleSpeed != 0) s *= 2;
  minSpeed = 100;
  speed = ClampToInt32(s);
  motion->speed = speed;
  if (v->Settings.SpeedVariation != 0) {
    int32_t r = DrawMod(v->Settings.SpeedVariation);
    int32_t delta = TruncToInt32(double(speed) * (double(r) * 0.01));
    if (v->Settings.SpeedVariation > 0) {
      speed = ClampToInt32(int64_t(speed) + delta);
      if (delta > 0) motion->speed = motion->speed + DrawMod(delta);
    } else {
      // DrawMod treats a negative variation as its absolute value, so delta is not negative and
      // has to be subtracted here to slow the mover.
      speed = ClampToInt32(int64_t(speed) - delta);
      if (delta > 0) motion->speed = motion->speed - DrawMod(delta);
    }
  }
  if (speed < 100) speed = 100;
  if (motion->speed < 100.0) motion->speed = 100.0;
}

void Mover::PickSize() {
  Stage* v = stage;
  int32_t fw = ImageWidth(frame);
  int32_t fh = ImageHeight(frame);
  // A picture without width or height has no aspect: keep the sprite square rather than
  // divide by zero.
  double aspect = (fw > 0 && fh > 0) ? double(fw) / double(fh) : 1.0;
  // A 200 by 100 frame at 50 percent gives s = 100 and aspect 2. With variation 40 and a draw of
  // 20, f is 10, so the sprite becomes 110 by 55 or 90 by 45.
  double s = double(fw) * double(v->Settings.SizePercent) * 0.01;
  if (s < 4.0) s = 4.0;
  if (v->Settings.SizeVariation > 0) {
    double f = double(DrawMod(v->Settings.SizeVariation)) * 0.005 * s;
    if (Draw() % 2 == 1) {
      s = s + f;
    } else {
      s = s - f;
    }
  }
  // No sprite is larger than the largest screen on either side, whatever the settings say: a
  // size or variation near the 32-bit limit would otherwise ask for gigabytes per sprite.
  if (s > double(MoverMaxSide)) s = double(MoverMaxSide);
  // A tall picture reaches the limit by its height first, so the width is cut to keep the aspect.
  if (s / aspect > double(MoverMaxSide)) s = double(MoverMaxSide) * aspect;
  width = TruncToInt32(s);
  // A large variation can take the size to zero or below; a sprite is at least a pixel.
  if (width < 1) width = 1;
  height = TruncToInt32(double(width) / aspect);
  if (height < 1) height = 1;
  if (height > MoverMaxSide) height = MoverMaxSide;
  // The base size stays as picked, so that LargestWidth and LargestHeight can work from it.
  baseWidth = width;
  baseHeight = height;
}

void Mover::PlaceRandomly() {
  const Stage* v = stage;
  const Rect& vw = v->VisibleWorld;
  int64_t a = v->ScreenToWorldX(width);
  int64_t b = v->ScreenToWorldY(height);
  int64_t w = vw.Width();
  int64_t h = vw.Height();
  // The range reaches one sprite size past each edge: a world from 0 to 800 with a = 100 gives x
  // from -100 to 899.
  motion->x = double(DrawMod(w + 2 * a) - a + vw.left);
  motion->y = double(DrawMod(h + 2 * b) + vw.top - b);
}

void Mover::PickHeading() {
  const Stage* v = stage;
  int64_t h = 0;
  // Heading 90 with variation 30 draws 0 to 59, takes off 30 and gives 60 to 119 degrees.
  int64_t spread = 2 * int64_t(v->Settings.HeadingVariation);
  if (spread != 0) h = DrawMod(spread) - int64_t(v->Settings.HeadingVariation);
  h += v->Settings.Heading;
  motion->heading = WrapOnce(ClampToInt32(h), 0, 360);
}

void Mover::PickEntryDelay() {
  // Picking a delay also sends the mover back to Waiting, so calling this is what makes a new pass
  // wait. Even a delay of 0 costs one tick, in which StepState raises Appear.
  state = Waiting;
  countdown = stage->Settings.EntryDelay > 0 ? DrawMod(3 * int64_t(stage->Settings.EntryDelay)) : 0;
}

void Mover::PickLifetime() {
  int32_t l = stage->Settings.Lifetime;
  // A setting of 50 gives 500 + 10 = 510 ticks.
  int64_t t = 10 * int64_t(l);
  if (l != 0) t += TruncToInt32(double(l) * 0.2);
  motion->lifetime = ClampToInt32(t);
}

void Mover::ResetSceneCountdown() {
  Shared().SceneCountdown = ClampToInt32(int64_t(stage->Settings.SceneLifetime) * 100);
}

StepResult Mover::StepState() {
  switch (state) {
    case Waiting:
      if (countdown > 0) {
        --countdown;
      } else {
        Pending().Appear = true;
        state = Moving;
      }
      // The tick that ends the wait still reports Waiting, so movement starts one tick later.
      return StepResult::Waiting;
    case Paused:
      if (countdown > 0) {
        --countdown;
      } else {
        state = Moving;
      }
      return StepResult::Paused;
    default: {
      int32_t chance = stage->Settings.PauseChance;
      // A pause begins on the next tick, as this one still reports Moving. The chance also sets
      // the length: at 50 the countdown is 0 to 9.
      if (Draw() % 100 < chance) {
        state = Paused;
        countdown = DrawMod(chance) / 5;
      }
      return StepResult::Moving;
    }
  }
}

void Mover::NextFrame() {
  if (!frame || frame->FrameCount <= 1) return;
  int64_t k = int64_t(frame->FrameIndex) + 1;
  if (k == frame->FrameCount) k = 0;
  Image* link = frame->First ? frame->First : frame;
  // The chain is linked forwards only, so the next frame is found by walking from the actor's
  // first; after the last frame k is 0 and the walk stays there.
  for (int64_t i = 0; i < k && link->Next; ++i) link = link->Next;
  frame = link;
}

void Mover::SpinPicture() { rotation = WrapAngle(rotation + double(stage->Settings.SpinRate) * 0.2); }

void Mover::Age() {
  // A setting of 100 or more stops the ageing, so that mover's lifetime never runs out.
  if (stage->Settings.Lifetime < 100) motion->lifetime = motion->lifetime > 0 ? motion->lifetime - 1 : 0;
}

void Mover::CountDownScene() {
  int32_t& countdown = Shared().SceneCountdown;
  // Each mover that gets this far takes one off the same counter, so ten active movers use up a
  // scene ten times as fast as one.
  if (stage->Settings.SceneLifetime < 100) countdown = countdown > 0 ? countdown - 1 : 0;
}

// Gives the distance from the centre as a share of the half diagonal, so a corner is 1. In a world
// of 800 by 600 the half diagonal is 500, and a mover 300 units to the side measures 0.6.
double Mover::CentreDistance() const {
  const Rect& vw = stage->VisibleWorld;
  int64_t l = vw.left, t = vw.top, r = vw.right, b = vw.bottom;
  int64_t cx = (r - l) / 2 + l;
  int64_t cy = (b - t) / 2 + t;
  double dx = motion->x - double(cx);
  double dy = motion->y - double(cy);
  double q = dx * dx + dy * dy;
  double d = q == 0.0 ? 1.0 : std::sqrt(double(TruncToInt32(q)));
  int64_t hx = cx - l;
  int64_t hy = cy - t;
  double half = std::sqrt(double(hx * hx + hy * hy));
  // An empty visible world has no half diagonal; measure in plain units then.
  if (half == 0.0) return d;
  return d / half;
}

void Mover::SteerByDistance() {
  // The turn sharpens with distance: TurnRate 20 gives 2 degrees per tick at a corner and almost
  // none near the centre.
  motion->heading = WrapAngle(motion->heading + double(stage->Settings.TurnRate) * CentreDistance() * 0.1);
}

void Mover::StepBy(int setRotation, double divisor) {
  const Stage* v = stage;
  double theta = motion->heading * DegreesToRadians;
  double px = std::cos(theta) * dirX * motion->speed / divisor;
  double py = std::sin(theta) * dirY * motion->speed / divisor;
  if (v->Settings.DoubleSpeed != 0) {
    px *= 2.0;
    py *= 2.0;
  }
  // The step is worked out in pixels and then converted: speed 600 with divisor 1000 is 0.6 pixels
  // per tick.
  double x = v->ScreenToWorldXf(px);
  double y = v->ScreenToWorldYf(py);
  motion->x += x;
  motion->y += y;
  if (setRotation) {
    // The angle comes from the converted step rather than the heading, so it follows dirX, dirY
    // and the scaling of each axis.
    int32_t a = WholeDegrees(y, x);
    if (a < 0) a += 360;
    if (a > 360) a -= 360;
    rotation = a;
  }
}

void Mover::StepFixed(int setRotation, int setFlip) {
  const Stage* v = stage;
  double theta = motion->heading * DegreesToRadians;
  double px = std::cos(theta) * dirX * motion->speed * 0.00125;
  double py = std::sin(theta) * dirY * motion->speed * 0.00125;
  double x = v->ScreenToWorldXf(px);
  double y = v->ScreenToWorldYf(py);
  if (v->Settings.DoubleSpeed != 0) {
    x *= 2.0;
    y *= 2.0;
  }
  motion->x += x;
  motion->y += y;
  if (setRotation) {
    int32_t a = WholeDegrees(y, x);
    if (a < 0) a += 360;
    if (a > 360) a -= 360;
    rotation = a;
    if (setFlip) flip = x < 0.0 ? 1 : 0;
  }
}

void Mover::LaunchStep() {
  const Stage* v = stage;
  if (v->Settings.FaceDirection != 0) {
    if (stage->Run.RotateActors) return;
    // This really moves the mover by one step, which is how the rotation and flip are known before
    // its first Update.
    StepFixed(v->Settings.SpinRate == 0, 1);
  } else {
    rotation = 0.0;
  }
}

int Mover::IsOutside() const {
  const Stage* v = stage;
  const Rect& vw = v->VisibleWorld;
  // A third of the size on each side is the margin, so a sprite counts as outside while its outer
  // parts may still overlap the edge.
  double a = v->ScreenToWorldX(width / 3);
  double b = v->ScreenToWorldY(height / 3);
  double x = motion->x;
  double y = motion->y;
  return (vw.right <= x - a || vw.left >= x + a || vw.bottom <= y - b || vw.top >= y + b) ? 1 : 0;
}

int Mover::LifetimeOver(int endOfPass) const {
  if (motion->lifetime != 0) return 0;
  // Settings up to 25 end the pass as soon as the lifetime runs out; longer ones wait until the
  // style's own test agrees.
  if (stage->Settings.Lifetime > 25) return endOfPass ? 1 : 0;
  return 1;
}

namespace {
double Growth(MotionStyle style) {
  switch (style) {
    case MotionStyle::Whirlpool: return 1.4;
    case MotionStyle::Burst: return 1.2;
    default: return 1.0;
  }
}
}  // namespace

namespace {
int32_t GrownSide(int32_t base, double growth) {
  if (growth == 1.0) return TruncToInt32(base);
  // The growing styles never draw below 4 pixels.
  const int32_t grown = TruncToInt32(base * growth);
  return grown < 4 ? 4 : grown;
}
}  // namespace

int32_t Mover::LargestWidth() const {
  const int32_t w = GrownSide(baseWidth, Growth(style));
  const int32_t h = GrownSide(baseHeight, Growth(style));
  // The item's surface is the largest size's diagonal, rounded down to an even side: for a
  // sprite of a pixel or two, or with one odd side far longer than the other, that is less
  // than the side itself. Widening the largest size a little lets every sprite fit its surface.
  int32_t fit = w;
  while (fit < MoverMaxSide * 2 && DiagonalSide(fit, h) < (w > h ? w : h)) ++fit;
  return fit;
}

int32_t Mover::LargestHeight() const { return GrownSide(baseHeight, Growth(style)); }

void Mover::Hide() {
  if (item != 0) stage->Screen->ShowObject(item, 0);
}
