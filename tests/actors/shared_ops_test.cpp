// The operations every motion style shares, and the creation of the movers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "actors/bounce_mover.h"
#include "actors/movers.h"
#include "actors/sparkle_mover.h"
#include "common/exit_codes.h"
#include "common/random.h"
#include "common/runtime.h"
#include "imaging/transform.h"
#include "platform/headless/headless.h"
#include "sound/sound_effects.h"
#include "stage.h"

namespace {

// A mover that is in the table (so the stage frees it) but has had no Setup: each test
// sets exactly the state it needs.
Mover* Bare(TestStage& s) {
  // SparkleMover only serves as a concrete type here: the tests reach the shared operations
  // through the Mover pointer.
  Mover* m = new SparkleMover();
  Stage* v = s.stage.get();
  m->stage = v;
  m->motion = std::make_unique<Motion>();
  // The frame is the head of the chain at this moment, so actors have to be added before the call
  // or the mover starts without a picture.
  m->frame = v->Actors;
  v->Movers[v->MoversCount++] = m;
  return m;
}

// The chain here holds five pictures: a, the three frames of b, then c. The pick steps from b's
// first frame straight to c and from c back to a, so the fifth mover gets b and NextActor is left
// on c, the actor due next.
TEST(PickActor, ListOrderHandsOutActorsInTurnSkippingAnimationFrames) {
  TestStage s;
  Image* a = s.AddActor(10, 10);
  Image* b = s.AddActor(10, 10, 3);
  Image* c = s.AddActor(10, 10);
  s.stage->Settings.MoverCount = 5;
  s.stage->Settings.MotionStyle = 6;
  s.Create();
  ASSERT_EQ(s.stage->MoversCount, 5);
  Image* expected[] = {a, b, c, a, b};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.At(i)->frame, expected[i]) << "mover " << i;
  EXPECT_EQ(s.stage->NextActor, c);
}

// PickActor takes one draw modulo the sum of the weights and walks the actors until a range holds
// it. The listed weights follow 25 + bias x (j - 2) / 4 with a floor of 1: bias 40 gives actor 3 a
// weight of 35, and bias 1000 would otherwise give actor 0 a weight of -475.
TEST(PickActor, WeightedPickUsesBiasedWeightsWithInclusiveRanges) {
  struct Case {
    int32_t bias;
    int64_t weights[4];
  } cases[] = {
      {0, {25, 25, 25, 25}},
      {40, {5, 15, 25, 35}},
      {-40, {45, 35, 25, 15}},
      {1000, {1, 1, 25, 275}},  // weights never fall below 1
  };
  for (const Case& c : cases) {
    TestStage s;
    Image* actors[4];
    actors[0] = s.AddActor(8, 8);
    actors[1] = s.AddActor(8, 8, 2);  // an animated actor counts once
    actors[2] = s.AddActor(8, 8);
    actors[3] = s.AddActor(8, 8);
    s.stage->Settings.RandomPick = 1;
    s.stage->Settings.PickBias = c.bias;
    Mover* m = Bare(s);
    int64_t sum = 0;
    for (int64_t w : c.weights) sum += w;
    int hits[4] = {};
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
      s.run().Random.Seed(seed);
      int64_t r = s.run().Random.Draw() % sum;
      int want = 3;
      int64_t total = 0;
      for (int j = 0; j < 4; ++j) {
        // Both ends count, so neighbouring ranges share a value and the earlier actor wins it.
        // With four weights of 25, actor 0 takes 0 to 25, actor 1 takes 26 to 50, and actor 3 is
        // left with 76 to 99, one value fewer than its weight.
        if (total <= r && r <= total + c.weights[j]) {
          want = j;
          break;
        }
        total += c.weights[j];
      }
      s.run().Random.Seed(seed);
      m->PickActor();
      ASSERT_EQ(m->frame, actors[want]) << "bias " << c.bias << " seed " << seed;
      // The pick in list order leaves NextActor on the actor after the chosen one; the weighted
      // pick leaves it on the chosen actor itself.
      ASSERT_EQ(s.stage->NextActor, actors[want]);
      ++hits[want];
    }
    for (int j = 0; j < 4; ++j) EXPECT_GT(hits[j], 0) << "bias " << c.bias << " actor " << j;
  }
}

// The heading is corrected by at most one turn of 360, so 725 ends at 365 and -400 at -40, both
// still out of range. 360 itself counts as in range and stays.
TEST(PickHeading, WrapsTheSumOnceIntoRange) {
  struct Case {
    int32_t heading, variation;
    double expected;
  } cases[] = {
      {365, 0, 5}, {-10, 0, 350}, {360, 0, 360}, {725, 0, 365}, {-400, 0, -40}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.Heading = c.heading;
    s.stage->Settings.HeadingVariation = c.variation;
    Mover* m = Bare(s);
    uint32_t before = s.run().Random.State();
    m->PickHeading();
    EXPECT_EQ(m->motion->heading, c.expected) << c.heading;
    EXPECT_EQ(s.run().Random.State(), before) << "no draw without a variation";
  }
  // With a variation (of either sign) one draw spreads the heading over 2 x |variation|.
  for (int32_t variation : {10, -10}) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.Heading = 100;
    s.stage->Settings.HeadingVariation = variation;
    Mover* m = Bare(s);
    s.run().Random.Seed(77);
    int32_t d = s.run().Random.Draw();
    s.run().Random.Seed(77);
    m->PickHeading();
    // The sign of the variation moves the spread instead of mirroring it: with d % 20 = 7 the
    // heading is 97 for 10 and 117 for -10, out of 90 to 109 and 110 to 129.
    EXPECT_EQ(m->motion->heading, d % 20 - variation + 100);
  }
}

// The bounds may come in either order, and the larger one is added or subtracted. One step need
// not reach the range: 800 becomes 440. A result beyond int32 saturates, as with INT32_MAX minus
// -5.
TEST(WrapOnce, AddsOrSubtractsTheUpperBoundOnce) {
  struct Case {
    int32_t v, a, b, expected;
  } cases[] = {
      {365, 0, 360, 5},
      {-10, 0, 360, 350},
      {-10, 360, 0, 350},
      {800, 0, 360, 440},
      {-5, 10, 20, 15},  // below the range: the upper bound is added, not the width
      {INT32_MIN, 0, INT32_MAX, -1},
      {INT32_MAX, INT32_MIN, -5, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapOnce(c.v, c.a, c.b), c.expected) << c.v << " " << c.a << " " << c.b;
}

// The result is ten times the setting plus a fifth of it in whole numbers: 99 gives 990 + 19 =
// 1009, and -5 gives -50 - 1 = -51. The two extreme settings saturate at their own values.
TEST(PickLifetime, TenTimesPlusAFifth) {
  struct Case {
    int32_t lifetime, expected;
  } cases[] = {{25, 255}, {0, 0}, {99, 1009}, {-5, -51}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.Lifetime = c.lifetime;
    Mover* m = Bare(s);
    m->PickLifetime();
    EXPECT_EQ(m->motion->lifetime, c.expected) << c.lifetime;
  }
}

// The visible world's centre is (4000, 3000) and its half diagonal 5000, so (0, 3000) gives 4000 /
// 5000 = 0.8. The squared distance q is cut to a whole number before the root: 0.9 units off gives
// 0.81, hence 0, while an exact 0 is replaced by 1.
TEST(CentreDistance, RelativeToTheHalfDiagonal) {
  struct Case {
    double x, y, expected;
  } cases[] = {
      {0, 3000, 0.8},      {8000, 3000, 0.8},          {4000, 0, 0.6}, {4000, 6000, 0.6}, {0, 0, 1.0},
      {8000, 6000, 1.0},   {4000, 3000, 1.0 / 5000.0},  // exactly at the centre q is 0: d = 1
      {4000.9, 3000, 0.0},                              // trunc(q) = 0
  };
  TestStage s;
  s.AddActor(8, 8);
  Mover* m = Bare(s);
  for (const Case& c : cases) {
    m->motion->x = c.x;
    m->motion->y = c.y;
    EXPECT_NEAR(m->CentreDistance(), c.expected, 1e-12) << c.x << "," << c.y;
  }
  // Far away the square saturates instead of overflowing.
  m->motion->x = 1e12;
  EXPECT_TRUE(std::isfinite(m->CentreDistance()));
}

// A countdown of n lasts n + 1 calls, because the call that finds it used up changes the state but
// still reports the old one. Only the following call reports Moving.
TEST(StepState, WaitingPausedAndMoving) {
  TestStage s;
  s.AddActor(8, 8);
  Mover* m = Bare(s);
  m->state = Waiting;
  m->countdown = 2;
  EXPECT_EQ(m->StepState(), StepResult::Waiting);
  EXPECT_EQ(m->StepState(), StepResult::Waiting);
  EXPECT_EQ(s.run().Sounds.Appear, 0);
  EXPECT_EQ(m->StepState(), StepResult::Waiting);
  EXPECT_EQ(s.run().Sounds.Appear, 1) << "set when the entry delay runs out";
  EXPECT_EQ(m->state, Moving);

  m->state = Paused;
  m->countdown = 1;
  EXPECT_EQ(m->StepState(), StepResult::Paused);
  EXPECT_EQ(m->state, Paused);
  EXPECT_EQ(m->StepState(), StepResult::Paused);
  EXPECT_EQ(m->state, Moving);

  s.stage->Settings.PauseChance = 0;
  EXPECT_EQ(m->StepState(), StepResult::Moving);
  EXPECT_EQ(m->state, Moving);
  s.stage->Settings.PauseChance = 100;
  s.run().Random.Seed(5);
  // The first draw decides whether to pause and the second sets the length, so the expected value
  // needs the second.
  s.run().Random.Draw();
  int32_t d = s.run().Random.Draw();
  s.run().Random.Seed(5);
  EXPECT_EQ(m->StepState(), StepResult::Moving);
  EXPECT_EQ(m->state, Paused);
  // The pause length runs from 0 to 19: a draw ending in 73 gives 73 / 5 = 14. The call that
  // starts the pause still reports Moving.
  EXPECT_EQ(m->countdown, (d % 100) / 5);
}

TEST(NextFrame, CyclesOneFramePerMovingTickAndHoldsWhilePaused) {
  TestStage s;
  Image* first = s.AddActor(16, 16, 5);
  s.stage->Settings.MotionStyle = 0;
  s.stage->Settings.EntryDelay = 0;
  s.stage->Settings.PauseChance = 0;
  s.Create();
  Mover* m = s.At(0);
  EXPECT_EQ(m->frame, first);
  s.Tick();  // the entry delay runs out
  ASSERT_EQ(m->state, Moving);
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    s.Tick();
    seen.push_back(m->frame->FrameIndex);
    EXPECT_EQ(m->frame->First, first);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
  m->state = Paused;
  m->countdown = 2;
  // A countdown of 2 holds for three ticks. The third already sets the state to Moving, yet the
  // frame changes only on the tick after it.
  for (int i = 0; i < 3; ++i) {
    s.Tick();
    EXPECT_EQ(m->frame->FrameIndex, 2) << "held while paused";
  }
  EXPECT_EQ(m->state, Moving);
  s.Tick();
  EXPECT_EQ(m->frame->FrameIndex, 3);

  // A still actor keeps its one frame.
  TestStage still;
  Image* only = still.AddActor(16, 16);
  Mover* b = Bare(still);
  b->frame = only;
  b->NextFrame();
  EXPECT_EQ(b->frame, only);
}

// The base speed is (Speed + 1) x 100, doubled when DoubleSpeed is set: 1 gives 200, and 4 doubled
// gives 1000.
TEST(PickSpeed, SettingFloorDoublingAndVariation) {
  TestStage s;
  s.AddActor(8, 8);
  Mover* m = Bare(s);
  s.stage->Settings.Speed = 0;
  m->PickSpeed();
  EXPECT_EQ(s.stage->Settings.Speed, 1) << "the setting itself is raised";
  EXPECT_EQ(m->speed, 200);
  EXPECT_EQ(m->motion->speed, 200.0);
  EXPECT_EQ(m->minSpeed, 100);

  s.stage->Settings.Speed = 4;
  s.stage->Settings.DoubleSpeed = 1;
  m->PickSpeed();
  EXPECT_EQ(m->speed, 1000);

  // The integer speed moves by the whole delta, motion.speed by a random part of it.
  for (int32_t variation : {50, -50}) {
    // With r = 25 delta is 250: a variation of 50 then gives the integer speed 1250 and
    // motion.speed something from 1000 to 1249.
    s.run().Random.Seed(99);
    int32_t r = s.run().Random.Draw() % 50;
    int32_t delta = int32_t(1000 * (r * 0.01));
    // A delta of 0 takes no second draw, since it would be the divisor of the modulo.
    int32_t part = delta > 0 ? s.run().Random.Draw() % delta : 0;
    s.stage->Settings.SpeedVariation = variation;
    s.run().Random.Seed(99);
    m->PickSpeed();
    EXPECT_EQ(m->speed, variation > 0 ? 1000 + delta : 1000 - delta);
    EXPECT_EQ(m->motion->speed, variation > 0 ? 1000.0 + part : 1000.0 - part);
  }
  // Floors at 100 and saturates at the top.
  s.stage->Settings.Speed = 1;
  s.stage->Settings.DoubleSpeed = 0;
  s.stage->Settings.SpeedVariation = -32767;
  // Without the floor these speeds could go far below zero: r = 5000 means fifty times the base of
  // 200, so 200 - 10000.
  for (uint32_t seed = 1; seed < 50; ++seed) {
    s.run().Random.Seed(seed);
    m->PickSpeed();
    EXPECT_GE(m->speed, 100);
    EXPECT_GE(m->motion->speed, 100.0);
  }
  // Doubling this speed does not fit an int32, and neither does the absolute value of INT32_MIN.
  s.stage->Settings.Speed = INT32_MAX;
  s.stage->Settings.DoubleSpeed = 1;
  s.stage->Settings.SpeedVariation = INT32_MIN;
  m->PickSpeed();
  EXPECT_GE(m->speed, 100);
}

TEST(PickSize, FloorBeforeVariationAspectAndEmptyFrames) {
  TestStage s;
  Image* wide = s.AddActor(100, 50);
  Mover* m = Bare(s);
  m->frame = wide;
  s.stage->Settings.SizePercent = 100;
  m->PickSize();
  EXPECT_EQ(m->width, 100);
  EXPECT_EQ(m->height, 50);
  EXPECT_EQ(m->baseWidth, 100.0);
  EXPECT_EQ(m->baseHeight, 50.0);

  s.stage->Settings.SizePercent = 1;  // 1 pixel: raised to 4 before any variation
  m->PickSize();
  EXPECT_EQ(m->width, 4);
  EXPECT_EQ(m->height, 2);

  s.stage->Settings.SizePercent = 100;
  s.stage->Settings.SizeVariation = 40;
  s.run().Random.Seed(3);
  int32_t d1 = s.run().Random.Draw();
  int32_t d2 = s.run().Random.Draw();
  // A variation of 40 changes the width by less than 20 percent: d1 % 40 = 30 gives 15 pixels. An
  // odd second draw adds them and an even one takes them off, so the width is 115 or 85 and the
  // height 57 or 42.
  double f = (d1 % 40) * 0.005 * 100.0;
  int32_t want = int32_t(d2 % 2 == 1 ? 100.0 + f : 100.0 - f);
  s.run().Random.Seed(3);
  m->PickSize();
  EXPECT_EQ(m->width, want);
  EXPECT_EQ(m->height, int32_t(want / 2.0));

  // A picture without width or height gives a small square sprite, never a division by 0.
  s.stage->Settings.SizeVariation = 0;
  Image empty;
  m->frame = &empty;
  m->PickSize();
  EXPECT_EQ(m->width, 4);
  EXPECT_EQ(m->height, 4);
  auto flat = OpaquePicture(10, 0);
  m->frame = flat.get();
  m->PickSize();
  EXPECT_GE(m->height, 1);
}

// Sizes the settings cannot make unplayable: none below the floor, none beyond the largest
// screen side however large the size or its variation, and every largest size fits the item
// surface made from it (its diagonal, rounded down to an even side).
TEST(PickSize, ExtremeSettingsGiveDrawableSizes) {
  TestStage s;
  Image* square = s.AddActor(32, 32);
  Image* tall = s.AddActor(4, 99);
  struct Case {
    Image* frame;
    int32_t percent, variation;
  } cases[] = {
      {square, 0, 0},       {square, -50, 0},       {square, INT32_MIN, 0},   {square, 0, 150},
      {square, -50, 150},   {square, INT32_MAX, 0}, {square, 100, INT32_MAX}, {tall, 0, 0},
      {tall, INT32_MAX, 0}, {tall, 100, 150},
  };
  Mover* m = Bare(s);
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed < 40; ++seed) {
      m->frame = c.frame;
      s.stage->Settings.SizePercent = c.percent;
      s.stage->Settings.SizeVariation = c.variation;
      s.run().Random.Seed(seed);
      m->PickSize();
      SCOPED_TRACE(std::to_string(c.percent) + " " + std::to_string(c.variation) + " seed " + std::to_string(seed));
      EXPECT_GE(m->width, 1);
      EXPECT_GE(m->height, 1);
      EXPECT_LE(m->width, MoverMaxSide);
      EXPECT_LE(m->height, MoverMaxSide);
      // A thin picture is the hard case: 4 x 99 has a diagonal of 99.08, which rounds down to an
      // even 98, less than its own long side. The largest size therefore has to be widened until
      // the surface holds the sprite.
      const int32_t longest = m->width > m->height ? m->width : m->height;
      EXPECT_GE(DiagonalSide(m->LargestWidth(), m->LargestHeight()), longest);
    }
  }
}

TEST(Steps, StepByStepFixedAndLaunchStep) {
  TestStage s;
  s.AddActor(8, 8);
  Mover* m = Bare(s);
  m->motion->speed = 1000.0;
  m->motion->heading = 0.0;
  m->StepBy(0, 1000.0);  // one pixel: ten world units on an 800-pixel screen
  EXPECT_NEAR(m->motion->x, 10.0, 1e-9);
  EXPECT_NEAR(m->motion->y, 0.0, 1e-6);
  s.stage->Settings.DoubleSpeed = 1;
  m->motion->heading = 90.0;
  m->StepBy(1, 1000.0);
  EXPECT_NEAR(m->motion->y, 20.0, 1e-6);
  EXPECT_EQ(m->rotation, 89.0) << "whole degrees, truncated";
  s.stage->Settings.DoubleSpeed = 0;

  m->motion->x = 0;
  m->motion->heading = 180.0;
  m->dirX = 1.0;
  m->flip = 0;
  // The fixed step is 12.5 units, or 1.25 pixels. Heading 180 makes it point left, which also sets
  // the flip.
  m->StepFixed(1, 1);
  EXPECT_NEAR(m->motion->x, -12.5, 1e-6);
  EXPECT_EQ(m->flip, 1);
  m->StepFixed(0, 1);
  EXPECT_EQ(m->flip, 1) << "without setRotation the flip is left alone";

  // LaunchStep: no facing gives rotation 0; pre-turned actors take no step.
  m->rotation = 45;
  s.stage->Settings.FaceDirection = 0;
  m->LaunchStep();
  EXPECT_EQ(m->rotation, 0.0);
  s.stage->Settings.FaceDirection = 1;
  s.run().RotateActors = 1;
  double x = m->motion->x;
  m->LaunchStep();
  EXPECT_EQ(m->motion->x, x);
  s.run().RotateActors = 0;
  m->motion->heading = 0.0;
  m->flip = 1;
  m->LaunchStep();
  EXPECT_NEAR(m->motion->x, x + 12.5, 1e-9);
  EXPECT_EQ(m->rotation, 0.0);
  EXPECT_EQ(m->flip, 0);
}

// A mover is outside once its centre lies a third of its size or more beyond an edge. The limit
// itself counts: 8100 is outside and 8099 is not.
TEST(IsOutside, MostlyBeyondAnEdge) {
  TestStage s;
  s.AddActor(8, 8);
  Mover* m = Bare(s);
  m->width = 30;  // a third: 10 pixels, 100 world units
  m->height = 30;
  struct Case {
    double x, y;
    int outside;
  } cases[] = {{8100, 3000, 1}, {8099, 3000, 0}, {-100, 3000, 1}, {-99, 3000, 0},
               {4000, 6100, 1}, {4000, -100, 1}, {4000, 3000, 0}};
  for (const Case& c : cases) {
    m->motion->x = c.x;
    m->motion->y = c.y;
    EXPECT_EQ(m->IsOutside(), c.outside) << c.x << "," << c.y;
  }
}

TEST(BaseSetup, TakesItsDrawsInOrder) {
  TestStage s;
  s.AddActor(20, 20);
  s.stage->Settings.EntryDelay = 10;
  s.stage->Settings.MotionStyle = 6;  // no launch after the base initialisation
  s.run().Random.Seed(1234);
  // The base setup uses these in the order x, y, rotation, entry delay. An added or reordered draw
  // would shift the values after it.
  int32_t d[4];
  for (int32_t& x : d) x = s.run().Random.Draw();
  s.run().Random.Seed(1234);
  s.Create();
  Mover* m = s.At(0);
  // 20 pixels are 200 world units either way.
  EXPECT_EQ(m->motion->x, d[0] % (8000 + 400) - 200);
  // Positions reach one sprite size past either edge, here from -200 to 6199, so a mover may start
  // out of sight.
  EXPECT_EQ(m->motion->y, d[1] % (6000 + 400) - 200);
  EXPECT_EQ(m->rotation, d[2] % 360);
  EXPECT_EQ(m->countdown, d[3] % 30);
  EXPECT_EQ(m->state, Waiting);
  EXPECT_EQ(m->motion->lifetime, 1020);
  EXPECT_EQ(s.run().Movers.SceneCountdown, 10000);
  EXPECT_EQ(m->item, 0);
  EXPECT_EQ(m->dirX, 1.0);
}

TEST(CreateMovers, CountsStylesAndFailures) {
  {
    TestStage s;
    s.stage->Settings.MoverCount = 3;
    s.Create();
    EXPECT_EQ(s.stage->Running, 1) << "set even without actors";
    EXPECT_EQ(s.stage->MoversCount, 0);
  }
  {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.MoverCount = 600;
    s.stage->Settings.MotionStyle = 3;
    s.Create();
    EXPECT_EQ(s.stage->MoversCount, MoverCapacity);
  }
  for (int32_t style : {8, -1, INT32_MAX}) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.MoverCount = 4;
    s.stage->Settings.MotionStyle = style;
    s.Create();
    EXPECT_EQ(s.stage->MoversCount, 0);
    // Every TestStage forgets the earlier exit request, so this one belongs to the style just
    // tried.
    EXPECT_EQ(LastExitRequest(), ExitBadMotionStyle);
    EXPECT_EQ(s.stage->Running, 1);
  }
  for (int32_t count : {0, -5, INT32_MIN}) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.MoverCount = count;
    s.Create();
    EXPECT_EQ(s.stage->MoversCount, 0);
  }
}

// The random style seeds from the clock once and gives all movers one style; a fixed style
// replays the same draws on every start.
TEST(CreateMovers, RandomStyleComesFromTheClockOnly) {
  auto run = [](int64_t clock, int32_t style, int32_t* chosen, double* x) {
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.MoverCount = 6;
    s.stage->Settings.MotionStyle = style;
    // The clock has to be set after the stage is built, because the constructor puts it back to
    // -1.
    HeadlessSetClock(clock);
    s.Create();
    *chosen = s.stage->Settings.MotionStyle;
    *x = 0;
    for (int i = 0; i < s.stage->MoversCount; ++i) {
      EXPECT_EQ(static_cast<int32_t>(s.At(i)->style), *chosen);
      *x += s.At(i)->motion->x;
    }
  };
  int32_t a, b;
  double xa, xb;
  run(1000, 7, &a, &xa);
  RandomGenerator random;
  random.Seed(1000);
  // The style is the first draw after seeding with the clock, modulo the seven real styles.
  EXPECT_EQ(a, random.Draw() % 7);
  run(1000, 7, &b, &xb);
  EXPECT_EQ(a, b);
  EXPECT_EQ(xa, xb);
  bool differs = false;
  for (int64_t t = 1001; t < 1020 && !differs; ++t) {
    run(t, 7, &b, &xb);
    differs = b != a;
  }
  EXPECT_TRUE(differs) << "other clocks give other styles";

  run(1000, 2, &a, &xa);
  run(5000, 2, &b, &xb);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(xa, xb) << "a fixed style ignores the clock";
}

}  // namespace

// Every play setting 0..6 makes movers of its own style, under the name users give it; other
// values name no style.
TEST(MotionStyles, SettingsNamesAndMoversAgree) {
  const char* const expected[] = {"bounce", "fall", "whirlpool", "drift", "wander", "burst", "sparkle", "random"};
  for (int32_t setting = 0; setting <= RandomMotionStyle; ++setting)
    EXPECT_STREQ(MotionStyleNames[setting], expected[setting]);
  for (int32_t setting = 0; setting < MotionStyleCount; ++setting) {
    MotionStyle style = MotionStyle::Sparkle;
    ASSERT_TRUE(MotionStyleOf(setting, &style));
    EXPECT_EQ(static_cast<int32_t>(style), setting);
    TestStage s;
    s.AddActor(8, 8);
    s.stage->Settings.MotionStyle = setting;
    s.Create();
    ASSERT_EQ(s.stage->MoversCount, 1) << MotionStyleNames[setting];
    EXPECT_EQ(s.At(0)->style, style) << MotionStyleNames[setting];
  }
  for (int32_t setting : {-1, RandomMotionStyle, 8, INT32_MAX}) {
    // The style is set beforehand, so that a failed lookup that wrote to it would show.
    MotionStyle style = MotionStyle::Fall;
    EXPECT_FALSE(MotionStyleOf(setting, &style)) << setting;
    EXPECT_EQ(style, MotionStyle::Fall) << "left as it was";
  }
}
