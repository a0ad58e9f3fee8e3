// Mover: one copy of an actor on stage, the common state of the seven motion styles and the
// operations they share.
#pragma once
#include <cstdint>
#include <memory>

// The largest width or height a sprite is given (the largest screen side).
constexpr int32_t MoverMaxSide = 8192;

#include "actors/stage.h"
#include "common/random.h"
#include "common/run_state.h"

class Image;

// A mover is always in one of these states.
enum MoverState : int32_t { Paused = 1, Moving = 2, Waiting = 4 };

// The seven motion styles, in the order of the play settings' MotionStyle values 0..6.
enum class MotionStyle : int32_t { Bounce, Fall, Whirlpool, Drift, Wander, Burst, Sparkle };
constexpr int32_t MotionStyleCount = 7;
// The play setting that picks one of the seven at random for the whole run.
constexpr int32_t RandomMotionStyle = 7;
// The names users see for MotionStyle 0..6, then for the random choice (7); characters rather
// than pointers, so that the table needs no relocation.
constexpr char MotionStyleNames[MotionStyleCount + 1][10] = {"bounce", "fall",  "whirlpool", "drift",
                                                             "wander", "burst", "sparkle",   "random"};
// The style a play setting's value names; false when it names none of the seven.
bool MotionStyleOf(int32_t setting, MotionStyle* style);

// What StepState found: the mover waits to enter (nothing more this tick), is paused (it
// keeps its frame), or moves.
enum class StepResult { Moving, Paused, Waiting };

// A draw mod n, the remainder taking the sign of the (never negative) draw, so a negative n
// acts as |n|. n = 0 takes no draw and gives 0: no remainder is ever taken by zero.
int32_t DrawMod(RandomGenerator& random, int64_t n);

// Where a mover is and how it travels, in world units.
struct Motion {
  double x = 0.0;
  double y = 0.0;
  double heading = 0.0;  // degrees, 0 along +x, growing towards +y
  double speed = 0.0;
  int32_t lifetime = 0;  // ticks
};

class Mover {
 public:
  Mover() = default;
  Mover(const Mover&) = delete;
  Mover& operator=(const Mover&) = delete;

  // Initialises the mover for this stage; called once, right after creation.
  virtual void Setup(Stage* stage) = 0;
  // Advances the mover by one tick.
  virtual void Update() = 0;
  // Plays the tick's pending sound effects; called once per tick on the last mover.
  virtual void PlayEffects();
  virtual ~Mover() = default;

  // Common state, in the order every style shares.
  Stage* stage = nullptr;
  int32_t state = Waiting;
  std::unique_ptr<Motion> motion;
  int32_t item = 0;   // draw item id, 0 until the frame first adds it
  int32_t width = 0;  // drawn size in pixels
  int32_t height = 0;
  double rotation = 0.0;  // degrees
  int32_t countdown = 0;  // ticks left in Waiting or Paused
  int32_t mirror = 0;
  int32_t flip = 0;
  int32_t minSpeed = 100;
  int32_t speed = 0;
  double dirX = 1.0;
  double dirY = 1.0;
  double baseWidth = 0.0;
  double baseHeight = 0.0;
  Image* frame = nullptr;  // the actor frame shown (not owned)

  // The first part of every Setup.
  void BaseSetup(Stage* owner);

  // Shared operations.
  void PickActor();
  void PickSpeed();
  void PickSize();
  void PlaceRandomly();
  void PickHeading();
  void PickEntryDelay();
  void PickLifetime();
  void ResetSceneCountdown();
  StepResult StepState();
  void NextFrame();
  void SpinPicture();
  void Age();
  void CountDownScene();
  double CentreDistance() const;
  void SteerByDistance();
  void StepBy(int setRotation, double divisor);
  void StepFixed(int setRotation, int setFlip);
  void LaunchStep();
  int IsOutside() const;
  // Whether the lifetime rule ends the pass, given the style's end-of-pass test.
  int LifetimeOver(int endOfPass) const;
  // Hides the item (when the mover has one).
  void Hide();
  // The largest size the mover ever draws: its base size, grown by the styles that grow
  // with their distance from the centre (whirlpool 1.4, burst 1.2). An item surface made for
  // this size holds every picture the mover shows; one made for the base size does not.
  int32_t LargestWidth() const;
  int32_t LargestHeight() const;

  // The run's motion style of this object, so that table walks can tell styles apart without
  // RTTI.
  MotionStyle style = MotionStyle::Bounce;

  // The run's random draw, a draw mod n (DrawMod on the run's generator), and what the run's
  // movers share.
  int32_t Draw() { return stage->Run.Random.Draw(); }
  int32_t DrawMod(int64_t n) { return ::DrawMod(stage->Run.Random, n); }
  MoverShared& Shared() const { return stage->Run.Movers; }
  PendingSounds& Pending() const { return stage->Run.Sounds; }
};

// Brings an integer into a range by one step: adds or subtracts the upper bound once.
int32_t WrapOnce(int32_t v, int32_t a, int32_t b);
// Wraps a real angle once: above 360 subtract 360, then below 0 add 360.
double WrapAngle(double angle);
// Degrees of the vector (x, y) as whole degrees, the way every style measures a direction.
int32_t WholeDegrees(double y, double x);
