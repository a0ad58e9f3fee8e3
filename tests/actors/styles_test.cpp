// The seven motion styles: the behaviours that make each one what it is.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "actors/bounce_mover.h"
#include "actors/burst_mover.h"
#include "actors/drift_mover.h"
#include "actors/fall_mover.h"
#include "actors/movers.h"
#include "actors/sparkle_mover.h"
#include "actors/wander_mover.h"
#include "actors/whirlpool_mover.h"
#include "common/random.h"
#include "imaging/transform.h"
#include "sound/sound_effects.h"
#include "stage.h"

namespace {

// A stage with count movers of one style, all on stage (Moving, with an item whose current
// picture is a 20 x 20 opaque square: 90 world units either side of the centre).
struct StyleStage : TestStage {
  StyleStage(int32_t style, int32_t count) {
    AddActor(20, 20);
    stage->Settings.MotionStyle = style;
    stage->Settings.MoverCount = count;
    stage->Settings.EntryDelay = 0;
    stage->Settings.PauseChance = 0;
    picture = OpaquePicture(20, 20);
  }
  // This hides TestStage::Create, so call it on the StyleStage itself and only once the settings
  // are complete. It skips the entry delay by setting the state directly, and gives each mover an
  // item whose picture the display log hands back. Sounds and display calls from the creation are
  // then dropped.
  void Create() {
    TestStage::Create();
    for (int i = 0; i < stage->MoversCount; ++i) {
      Mover* m = At(i);
      m->state = Moving;
      m->item = nextItem++;
      TheDisplayLog.shown[m->item] = picture.get();
    }
    ClearFlags();
  }
  void ClearFlags() {
    run().Sounds = PendingSounds();
    TheDisplayLog.Clear();
  }
  std::unique_ptr<Image> picture;
};

TEST(BounceStyle, BouncesAndSoundsOnlyOnceInside) {
  StyleStage s(0, 1);
  s.stage->Settings.ReverseChance = 0;
  s.Create();
  BounceMover* m = static_cast<BounceMover*>(s.At(0));
  m->motion->heading = 0;
  m->motion->speed = 800;
  m->dirX = 1;
  m->dirY = 1;
  // Flying in from beyond the left edge: no bounce, no sound.
  m->inside = 0;
  m->motion->x = -500;
  m->motion->y = 3000;
  m->Update();
  EXPECT_EQ(s.run().Sounds.Bounce, 0);
  EXPECT_EQ(m->inside, 0);
  EXPECT_EQ(m->dirX, 1.0);
  // Fully inside it comes in, and then the left edge bounces it back.
  m->motion->x = 200;
  m->Update();
  EXPECT_EQ(m->inside, 1);
  m->dirX = -1;
  m->motion->x = 95;
  // The limit for the centre is 90 at the left edge. The step from 95 passes it, so the mover is
  // put back on the limit and its direction across the edge is turned round.
  m->Update();
  EXPECT_EQ(s.run().Sounds.Bounce, 1);
  EXPECT_EQ(m->motion->x, 90.0);
  EXPECT_EQ(m->dirX, 1.0);
  EXPECT_EQ(m->dirY, 1.0) << "ReverseChance 0 reverses only the direction across the edge";

  s.stage->Settings.ReverseChance = 100;
  m->motion->x = 7915;  // beyond 8000 - 90 after the step
  m->Update();
  EXPECT_EQ(m->motion->x, 7910.0);
  EXPECT_EQ(m->dirX, -1.0);
  EXPECT_EQ(m->dirY, -1.0) << "ReverseChance 100 reverses both";
}

TEST(BounceStyle, LifetimeRuleWaitsForTheFarCornersAboveTwentyFive) {
  // A setting of 30 is above the limit of 25, so an expired mover plays on until it is far from
  // the centre; 20 restarts it wherever it is.
  for (int32_t lifetime : {30, 20}) {
    StyleStage s(0, 1);
    s.stage->Settings.Lifetime = lifetime;
    s.Create();
    BounceMover* m = static_cast<BounceMover*>(s.At(0));
    m->motion->lifetime = 1;
    m->inside = 1;
    m->motion->x = 4000;
    m->motion->y = 3000;
    m->motion->heading = 0;
    m->Update();
    if (lifetime == 30) {
      EXPECT_EQ(m->state, Moving) << "near the centre it keeps bouncing";
      m->motion->x = 7900;
      m->motion->y = 5900;
      m->motion->heading = 45;
      m->Update();
    }
    EXPECT_EQ(m->state, Waiting);
    EXPECT_EQ(s.run().Sounds.Restart, 1);
    EXPECT_EQ(m->inside, 0);
    ASSERT_FALSE(TheDisplayLog.shows.empty());
    EXPECT_EQ(TheDisplayLog.shows.back(), std::make_pair(m->item, 0));
  }
}

TEST(BounceStyle, SceneRestartReachesOnlyDrawnMoversInItemOrder) {
  StyleStage s(0, 3);
  s.stage->Settings.SceneLifetime = 50;
  s.Create();
  // Only movers 1 and 0 have been drawn, in that order; mover 2 has no item yet.
  s.At(0)->item = 7;
  s.At(1)->item = 5;
  s.At(2)->item = 0;
  TheDisplayLog.shown[7] = TheDisplayLog.shown[5] = s.picture.get();
  TheDisplayLog.items = {5, 7};
  for (int i = 0; i < 3; ++i) {
    s.At(i)->motion->x = 2000;
    s.At(i)->motion->y = 1500;
  }
  // The countdown is shared by the whole stage, so one Update of mover 0 uses it up and restarts
  // the other drawn mover too.
  s.run().Movers.SceneCountdown = 1;
  s.At(0)->Update();
  EXPECT_EQ(s.At(0)->state, Waiting);
  EXPECT_EQ(s.At(1)->state, Waiting);
  EXPECT_EQ(s.At(2)->state, Moving) << "never drawn: left alone";
  // Mover 0 first shows its own item 7 in its Update. The restart then hides the drawn items in
  // the display's order, 5 before 7.
  std::vector<std::pair<int32_t, int32_t>> want = {{7, 1}, {5, 0}, {7, 0}};
  EXPECT_EQ(TheDisplayLog.shows, want);
  EXPECT_EQ(TheDisplayLog.backdrops, 1);
  EXPECT_EQ(s.run().Movers.SceneCountdown, 5000);
  EXPECT_EQ(s.run().Sounds.Restart, 0);
}

// The floor reverses vy and keeps 70 percent of it: 4000 becomes -2800. Only the harder of the two
// hits sounds. The centre starts at 5950, already past the floor limit of 6000 - 90 = 5910, and is
// put back there.
TEST(FallStyle, FloorBounceLosesEnergyAndSoundsOnlyWhenHard) {
  struct Case {
    double vy, after;
    int32_t sound;
  } cases[] = {{4000, -2800, 1}, {3000, -2100, 0}};
  for (const Case& c : cases) {
    StyleStage s(1, 1);
    s.stage->Settings.ReverseChance = 0;
    s.Create();
    FallMover* m = static_cast<FallMover*>(s.At(0));
    m->inside = 1;
    m->gravityScale = 0;  // no gravity after the bounce, to read the bounce alone
    m->vx = 0;
    m->spin = 0;
    m->motion->x = 4000;
    m->motion->y = 5950;
    m->vy = c.vy;
    m->Update();
    EXPECT_DOUBLE_EQ(m->vy, c.after) << c.vy;
    EXPECT_EQ(s.run().Sounds.Bounce, c.sound) << c.vy;
    EXPECT_EQ(m->motion->y, 5910.0);
  }
}

TEST(FallStyle, SideWallBeforeInsideIsSilentButDamps) {
  StyleStage s(1, 1);
  s.stage->Settings.ReverseChance = 0;
  s.Create();
  FallMover* m = static_cast<FallMover*>(s.At(0));
  m->inside = 0;
  m->gravityScale = 1;
  m->motion->x = 50;
  m->motion->y = -1000;  // above the top: the ceiling does not count yet
  m->vx = -100;
  m->vy = -50;
  m->spin = 10;
  m->Update();
  EXPECT_EQ(s.run().Sounds.Bounce, 0);
  // The tick first damps vx by 0.995, and the wall then multiplies it by -0.7, which gives 69.65.
  // The spin takes the same two factors and becomes -6.965.
  EXPECT_DOUBLE_EQ(m->vx, -100 * 0.995 * -0.7);
  EXPECT_DOUBLE_EQ(m->spin, 10 * 0.995 * -0.7);
  EXPECT_EQ(m->motion->x, 90.0);
  EXPECT_DOUBLE_EQ(m->vy, -50 + m->speed * 0.1) << "gravity, no ceiling bounce";
}

TEST(FallStyle, KickOnAnyBounceOfTheTickSkipsGravityAndChecks) {
  StyleStage s(1, 1);
  s.stage->Settings.ReverseChance = 100;
  s.stage->Settings.SpinRate = 9;
  s.stage->Settings.Lifetime = 10;
  s.Create();
  FallMover* m = static_cast<FallMover*>(s.At(0));
  m->inside = 1;
  m->motion->x = 4000;
  m->motion->y = 3000;
  m->motion->lifetime = 0;  // would restart, but the kick comes first
  m->vx = 0;
  m->vy = 100;
  m->spin = 1;
  s.run().Sounds.Bounce = 1;  // a mover before this one bounced in this tick
  s.run().Random.Seed(42);
  s.run().Random.Draw();  // the pause test
  s.run().Random.Draw();  // the kick test
  int32_t d = s.run().Random.Draw();
  s.run().Random.Seed(42);
  m->Update();
  // The kick scales vy by 0.5 to 1.49: a draw ending in 30 turns 100 into 80.
  EXPECT_DOUBLE_EQ(m->vy, ((d % 100) * 0.01 + 0.5) * 100);
  EXPECT_EQ(m->spin, 9.0);
  EXPECT_EQ(m->state, Moving);
  // The Update ends with the kick, so the used-up lifetime is not acted on in this tick.
  EXPECT_EQ(s.run().Sounds.Restart, 0);
}

TEST(WhirlpoolStyle, ShrinksNearTheCentreAndGrowsToOnePointFourAtTheEdge) {
  StyleStage s(2, 1);
  s.Create();
  WhirlpoolMover* m = static_cast<WhirlpoolMover*>(s.At(0));
  m->baseWidth = 50;
  m->baseHeight = 40;
  // A corner is at distance 1, where the size is the base times 1.4: 50 x 40 becomes 70 x 56.
  m->motion->x = 0;
  m->motion->y = 0;
  m->Update();
  EXPECT_EQ(m->width, 70);
  EXPECT_EQ(m->height, 56);
  EXPECT_LT(m->CentreDistance(), 1.0) << "pulled towards the centre";
  m->motion->x = -8000;  // beyond a corner the distance counts as 1
  m->motion->y = -6000;
  m->Update();
  EXPECT_EQ(m->width, 70);
  // At about 0.06 of the half diagonal the scaled size falls to the smallest side of 4, but the
  // pass is not over yet.
  m->motion->x = 4300;
  m->motion->y = 3000;
  m->Update();
  EXPECT_EQ(m->width, 4);
  EXPECT_EQ(m->height, 4);
  EXPECT_EQ(m->state, Moving);
  // At the centre the pass ends whatever the lifetime (100: never ages).
  m->motion->x = 4100;
  // This is 100 units from the centre, a distance of 0.02, which ends the pass; the 300 units
  // before did not.
  m->motion->y = 3000;
  m->Update();
  EXPECT_EQ(m->state, Waiting);
  EXPECT_EQ(s.run().Sounds.Restart, 1);
  EXPECT_EQ(m->reversed, 0);
}

TEST(WhirlpoolStyle, TurnsAboutTheCentreAndReversesAtRandom) {
  StyleStage s(2, 1);
  s.stage->Settings.TurnRate = 1000;  // 20 degrees a tick
  s.stage->Settings.ReverseChance = 1000;
  s.Create();
  WhirlpoolMover* m = static_cast<WhirlpoolMover*>(s.At(0));
  m->motion->x = 0;
  m->motion->y = 3000;
  int32_t before = m->reversed;
  m->Update();
  EXPECT_NE(m->reversed, before) << "toggles on every tick at 1000";
  EXPECT_EQ(m->motion->x, std::trunc(m->motion->x)) << "whole numbers after every tick";
  // The position turned away from the line y = 3000 by the turn about the centre.
  EXPECT_NE(m->motion->y, 3000.0);
  // The mover starts at 180 degrees as seen from the centre, so a turn of 20 degrees either way
  // ends at 160 or -160, and fabs accepts both. The tolerance covers the cut to whole numbers.
  double a = std::atan2(m->motion->y - 3000, m->motion->x - 4000) * 57.29577957855229;
  EXPECT_NEAR(std::fabs(a), 160.0, 0.5);
}

TEST(DriftStyle, GroupTurnWaitsUntilEveryMoverIsIn) {
  StyleStage s(3, 4);
  s.stage->Settings.TurnRate = 10;
  s.stage->Settings.ReverseChance = 0;
  s.Create();
  for (int i = 0; i < 4; ++i) {
    s.At(i)->motion->x = 2000 + 500 * i;
    s.At(i)->motion->y = 2000;
    s.At(i)->motion->heading = 90;
  }
  // All four enter during this tick, the last one only in the final Update, so the shared turn
  // first applies in the next tick.
  s.Tick();
  EXPECT_EQ(s.run().Movers.EnteredCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At(i)->motion->heading, 90.0) << "no turn before all are in";
  s.Tick();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.At(i)->motion->heading, 90.4, 1e-9);
}

TEST(DriftStyle, WrapsOneWidthOutsideAndRestartsKeepingItsHeading) {
  StyleStage s(3, 1);
  s.stage->Settings.Lifetime = 30;
  s.Create();
  DriftMover* m = static_cast<DriftMover*>(s.At(0));
  m->inside = 1;
  m->motion->heading = 0;
  m->motion->x = 8199;
  m->motion->y = 3000;
  m->Update();
  EXPECT_EQ(m->motion->x, -200.0) << "20 pixels are 200 world units";
  // Lifetime used up: restart only far from the centre, with the same heading.
  m->motion->lifetime = 0;
  m->motion->x = 4000;
  m->Update();
  EXPECT_EQ(m->state, Moving);
  // The count goes down by one on the restart, so the group turn has to wait until this mover is
  // in again.
  int32_t entered = s.run().Movers.EnteredCount;
  m->motion->x = 7900;
  m->motion->y = 5900;
  m->motion->heading = 30;
  m->Update();
  EXPECT_EQ(m->state, Waiting);
  EXPECT_EQ(m->motion->heading, 30.0);
  EXPECT_EQ(s.run().Movers.EnteredCount, entered - 1);
  EXPECT_EQ(s.run().Sounds.Restart, 1);
}

// Each call adds at most one mover to the chain, the first call only its leader, and the length
// stops at the mover count.
TEST(WanderStyle, ChainGrowsToEveryMoverWhenTheChanceIsCertain) {
  StyleStage s(4, 5);
  s.stage->Settings.ReverseChance = 1000;
  s.Create();
  for (int t = 1; t <= 7; ++t) {
    s.At(4)->PlayEffects();
    EXPECT_EQ(s.run().Movers.ChainLength, t < 5 ? t : 5);
  }
  // Each entry holds the index of the mover to follow; -1 means none, as for the leader and the
  // unused rest of the table.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(s.run().Movers.FollowTable[j], j - 1);
  for (int j = 5; j < 512; ++j) EXPECT_EQ(s.run().Movers.FollowTable[j], -1);

  StyleStage quiet(4, 5);
  quiet.stage->Settings.ReverseChance = 0;
  quiet.Create();
  for (int t = 0; t < 200; ++t) quiet.At(4)->PlayEffects();
  EXPECT_EQ(quiet.run().Movers.ChainLength, 0) << "no chance, no chain";
}

// The follower turns by 20 degrees, and the sign of the plain difference between the two angles
// picks the side, without allowing for the wrap at 360. From 10 towards 350 the difference is 340,
// so it turns up to 30, although going down through 0 would be shorter.
TEST(WanderStyle, FollowerSteersTheLongWayRound) {
  StyleStage s(4, 2);
  s.stage->Settings.ReverseChance = 0;
  s.Create();
  Mover* leader = s.At(0);
  Mover* follower = s.At(1);
  s.run().Movers.FollowTable[0] = -1;
  s.run().Movers.FollowTable[1] = 0;
  s.run().Movers.ChainLength = 2;
  follower->motion->x = 1000;
  follower->motion->y = 3000;
  follower->motion->heading = 10;
  // The leader lies at 350 degrees from the follower.
  leader->motion->x = 1000 + 1000 * std::cos(350 * 0.0174532925);
  leader->motion->y = 3000 + 1000 * std::sin(350 * 0.0174532925);
  s.At(1)->PlayEffects();
  EXPECT_EQ(follower->motion->heading, 30.0);
  follower->motion->heading = 349;  // within 20 degrees: no turn
  s.At(1)->PlayEffects();
  EXPECT_EQ(follower->motion->heading, 349.0);
  // The ordinary turns, towards a leader at 200 and at 50 degrees.
  struct Case {
    double heading, leaderAt, after;
  } cases[] = {{100, 200, 120}, {100, 50, 80}, {5, 300, 25}, {355, 10, 335}};
  for (const Case& c : cases) {
    follower->motion->heading = c.heading;
    leader->motion->x = 1000 + 1000 * std::cos(c.leaderAt * 0.0174532925);
    leader->motion->y = 3000 + 1000 * std::sin(c.leaderAt * 0.0174532925);
    s.At(1)->PlayEffects();
    EXPECT_EQ(follower->motion->heading, c.after) << c.heading << " towards " << c.leaderAt;
  }
}

// A scene restart only marks the follow table as not ready. The links stay as they were until the
// next WanderLaunch, which clears them and marks the table ready again.
TEST(WanderStyle, SceneRestartClearsTheLinksAtTheNextLaunch) {
  StyleStage s(4, 3);
  s.stage->Settings.SceneLifetime = 10;
  s.stage->Settings.ReverseChance = 1000;
  s.Create();
  for (int t = 0; t < 3; ++t) s.At(2)->PlayEffects();
  ASSERT_EQ(s.run().Movers.ChainLength, 3);
  for (int i = 0; i < 3; ++i) {
    s.At(i)->motion->x = 3000;
    s.At(i)->motion->y = 3000;
    s.At(i)->motion->lifetime = 50;
  }
  s.run().Movers.SceneCountdown = 1;
  s.At(0)->Update();
  EXPECT_EQ(s.run().Movers.FollowTableReady, 0);
  EXPECT_EQ(s.run().Movers.FollowTable[1], 0) << "links stay until the next launch";
  EXPECT_EQ(s.run().Movers.ChainLength, 3);
  EXPECT_EQ(TheDisplayLog.backdrops, 1);
  static_cast<WanderMover*>(s.At(1))->WanderLaunch();
  EXPECT_EQ(s.run().Movers.FollowTableReady, 1);
  EXPECT_EQ(s.run().Movers.FollowTable[1], -1);
}

TEST(BurstStyle, NeverSlowerThanItsMinimumAndGrowsWithDistance) {
  StyleStage s(5, 1);
  s.stage->Settings.Speed = 50;
  s.Create();
  BurstMover* m = static_cast<BurstMover*>(s.At(0));
  // Speed 50 gives (50 + 1) x 100 = 5100, and this style doubles it.
  EXPECT_EQ(m->speed, 2 * 5100);
  m->baseWidth = 50;
  m->baseHeight = 40;
  m->motion->heading = 0;
  m->motion->speed = 800;
  m->motion->x = 4000;
  m->motion->y = 3000;
  // This close to the centre the distance alone would give a speed only a little over 100, so the
  // minimum of 800 holds.
  m->Update();
  EXPECT_EQ(m->motion->speed, 800.0);
  EXPECT_EQ(m->width, 4);
  EXPECT_EQ(m->height, 4);
  // After the step the distance is 2500 / 5000 = 0.5. That gives a speed of 10100 x 0.5 + 100 =
  // 5150 and a size of the base x 0.5 x 1.2, or 30 x 24.
  m->motion->x = 6490;  // one pixel on to half the half diagonal
  m->motion->speed = 800;
  m->Update();
  EXPECT_DOUBLE_EQ(m->motion->speed, (10200 - 100) * 0.5 + 100);
  EXPECT_EQ(m->width, 30);
  EXPECT_EQ(m->height, 24);
  // Leaving the visible world restarts at once, back at the centre.
  m->motion->x = 8500;
  m->Update();
  EXPECT_EQ(m->state, Waiting);
  EXPECT_EQ(m->motion->x, 4000.0);
  EXPECT_EQ(s.run().Sounds.Restart, 1);
}

// The largest size each style draws, for the item surfaces: the growing styles' largest
// pictures come from their base size times their growth.
TEST(Styles, LargestSizeCoversEveryPictureTheMoverDraws) {
  for (int32_t style = 0; style < 7; ++style) {
    StyleStage s(style, 1);
    s.Create();
    Mover* m = s.At(0);
    m->baseWidth = m->width = 51;
    m->baseHeight = m->height = 2;
    // Only styles 2 and 5 draw larger than their base size: 51 x 1.4 gives 71 and 51 x 1.2 gives
    // 61.
    const double growth = style == 2 ? 1.4 : style == 5 ? 1.2 : 1.0;
    // 51 x 2 has a diagonal side of 50: the largest width is widened until the surface holds it.
    EXPECT_GE(m->LargestWidth(), int32_t(51 * growth)) << style;
    EXPECT_LE(m->LargestWidth(), int32_t(51 * growth) + 2) << style;
    EXPECT_GE(DiagonalSide(m->LargestWidth(), m->LargestHeight()), int32_t(51 * growth)) << style;
    // In the growing styles the height of 2 scales to less than 3 and is raised to the smallest
    // side of 4; the others keep 2.
    EXPECT_EQ(m->LargestHeight(), growth == 1.0 ? 2 : 4) << style;
    // However far out it flies, a growing mover stays within its largest size.
    for (double x : {-20000.0, 0.0, 4000.0, 8000.0, 30000.0}) {
      // An earlier position can have restarted the mover and left it waiting, so the state is put
      // back to Moving before each new position.
      m->state = Moving;
      m->motion->x = x;
      m->motion->y = 0;
      m->Update();
      EXPECT_LE(m->width, m->LargestWidth()) << style << " at " << x;
      EXPECT_LE(m->height, m->LargestHeight()) << style << " at " << x;
    }
  }
}

TEST(BurstStyle, GroupReversalTurnsEveryMover) {
  StyleStage s(5, 3);
  s.stage->Settings.ReverseChance = 32768;  // every update
  s.Create();
  for (int i = 0; i < 3; ++i) {
    s.At(i)->motion->x = 4000;
    s.At(i)->motion->y = 2000 + 100 * i;
    s.At(i)->motion->heading = 10 + 100 * i;
  }
  // One Update of mover 0 turns the whole group by 180 degrees: 110 becomes 290, and 210 becomes
  // 390, wrapped to 30.
  s.At(0)->Update();
  EXPECT_EQ(s.At(1)->motion->heading, 290.0);
  EXPECT_EQ(s.At(2)->motion->heading, 210.0 + 180.0 - 360.0);
}

// Sparkles over a 1000 x 1000 backdrop that the 800 x 600 screen sits inside, so that every
// tried position reads a pixel.
struct SparkleStage : StyleStage {
  explicit SparkleStage(int32_t depth) : StyleStage(6, 1) {
    // A mover may be placed up to 200 world units, or 20 pixels, outside the visible world. The
    // margin of 100 pixels keeps such places on the backdrop.
    stage->Mapping.SetTo(100, 100, 900, 700);
    backdrop = std::make_unique<Image>();
    backdrop->Create(depth, 1000, 1000);
    stage->BackdropPicture = backdrop.get();
  }
  void Fill(uint8_t v) { std::memset(backdrop->Pixels, v, size_t(backdrop->ByteSize())); }
  std::unique_ptr<Image> backdrop;
};

// Replays a generator from one state until it reaches the other and returns the number of draws
// between them. The longest case here needs 10001, so the limit of 20000 leaves room; -1 means not
// reached.
int DrawsTaken(uint32_t from, uint32_t to) {
  RandomGenerator random;
  random.Seed(from);
  for (int n = 0; n < 20000; ++n) {
    if (random.State() == to) return n;
    random.Draw();
  }
  return -1;
}

// A pixel passes when the sum of its squared colour values exceeds the given percentage of 3 x
// 255^2 = 195075; 50 percent is 97537. The comparison is strict, so full white fails at 100 and
// black fails at 0. A search without success stops after 5000 tries.
TEST(SparkleStyle, BrightnessThresholdAndFiveThousandTries) {
  struct Case {
    int32_t chance;
    uint8_t grey;
    int draws;  // the pause test, then two per try
  } cases[] = {
      {100, 255, 1 + 2 * 5000},  // full white never passes the full-white threshold
      {50, 180, 1 + 2 * 5000},   // 3 x 180^2 = 97200 <= 97537
      {50, 181, 1 + 2},          // 98283 > 97537
      {0, 1, 1 + 2},             // anything not black passes at 0
      {0, 0, 1 + 2 * 5000},
  };
  for (const Case& c : cases) {
    SparkleStage s(24);
    s.stage->Settings.ReverseChance = c.chance;
    s.Create();
    s.Fill(c.grey);
    uint32_t start = s.run().Random.State();
    s.At(0)->Update();
    EXPECT_EQ(DrawsTaken(start, s.run().Random.State()), c.draws) << c.chance << " " << int(c.grey);
  }
}

TEST(SparkleStyle, EightBitBackdropsAreReadThroughTheirPalette) {
  SparkleStage s(8);
  s.stage->Settings.ReverseChance = 50;
  s.Create();
  s.Fill(6);  // entry 6 is black
  uint8_t* c = s.backdrop->Colours;
  // Grey 200 gives 3 x 200^2 = 120000, above the threshold of 97537 for 50, while the black entry
  // fails. An entry takes four bytes.
  c[5 * 4 + 0] = c[5 * 4 + 1] = c[5 * 4 + 2] = 200;
  // Only the right half of every row is bright.
  int32_t stride = s.backdrop->RowStride(-1);
  for (int y = 0; y < 1000; ++y) std::memset(s.backdrop->Pixels + y * stride + 500, 5, 500);
  for (int i = 0; i < 20; ++i) {
    s.At(0)->Update();
    int32_t px, py;
    s.stage->Mapping.MapPoint(int32_t(s.At(0)->motion->x), int32_t(s.At(0)->motion->y), &px, &py);
    EXPECT_GE(px, 500);
  }
}

TEST(SparkleStyle, OffPictureEndsTheSearchAndNoBackdropIsSafe) {
  StyleStage s(6, 1);
  s.stage->Settings.ReverseChance = 100;
  s.stage->BackdropPicture = nullptr;
  s.Create();
  uint32_t start = s.run().Random.State();
  s.At(0)->Update();
  // The three draws are the pause test and a single try: without a picture the search stops at
  // once instead of running through all 5000.
  EXPECT_EQ(DrawsTaken(start, s.run().Random.State()), 3);
}

TEST(SparkleStyle, SharedTurningAngleAndRedrawTimer) {
  SparkleStage s(24);
  s.stage->Settings.MoverCount = 2;
  s.stage->Settings.SpinRate = 10;
  s.stage->Settings.Heading = 45;
  s.stage->Settings.SceneLifetime = 0;  // a redraw every 100 sparkle updates
  s.Create();
  s.Fill(255);
  s.stage->Settings.ReverseChance = 0;
  EXPECT_EQ(s.run().Movers.SparkleTimer, 100);
  s.Tick();
  EXPECT_EQ(s.At(0)->rotation, 45.0);
  // The angle belongs to the run and moves on by 0.5 degrees from one mover to the next, a
  // twentieth of SpinRate 10.
  EXPECT_EQ(s.At(1)->rotation, 45.5);
  EXPECT_EQ(s.run().Movers.SparkleAngle, 45.5);
  // Two movers make two updates a tick, so these 49 ticks and the one before complete 50 x 2 = 100
  // updates: the timer runs out once and is refilled.
  for (int t = 0; t < 49; ++t) s.Tick();
  EXPECT_EQ(TheDisplayLog.backdrops, 1);
  EXPECT_EQ(s.run().Movers.SparkleTimer, 100);

  SparkleStage never(24);
  never.stage->Settings.SceneLifetime = 100;
  never.Create();
  // A SceneLifetime of 100 sets the timer to -1, which stands for no redraw at all.
  EXPECT_EQ(never.run().Movers.SparkleTimer, -1);
  never.Fill(255);
  for (int t = 0; t < 300; ++t) never.Tick();
  EXPECT_EQ(TheDisplayLog.backdrops, 0);
}

TEST(SceneRestart, EachStyleRestartsTheWholeScene) {
  struct Case {
    int32_t style;
    int32_t backdrops;
    int32_t restartSound;
  } cases[] = {{1, 1, 1}, {2, 1, 0}, {3, 3, 0}, {4, 1, 0}, {5, 0, 0}};
  // The drift style sets the backdrop once for each of the three movers, the burst style not at
  // all, and only the fall style sounds.
  for (const Case& c : cases) {
    StyleStage s(c.style, 3);
    s.stage->Settings.SceneLifetime = 50;
    s.Create();
    for (int i = 0; i < 3; ++i) {
      s.At(i)->motion->x = 2000 + 10 * i;
      s.At(i)->motion->y = 1500;
    }
    s.run().Movers.SceneCountdown = 1;
    s.At(0)->Update();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.At(i)->state, Waiting) << "style " << c.style << " mover " << i;
    EXPECT_EQ(TheDisplayLog.backdrops, c.backdrops) << "style " << c.style;
    EXPECT_EQ(s.run().Sounds.Restart, c.restartSound) << "style " << c.style;
    EXPECT_EQ(s.run().Movers.SceneCountdown, 5000);
    int hides = 0;
    for (auto& show : TheDisplayLog.shows) hides += show.second == 0;
    EXPECT_EQ(hides, 3) << "style " << c.style;
  }
}

// Settings come from a file: no value may make a mover misbehave. Under the sanitizers this
// also proves that no setting reaches undefined behaviour.
TEST(Settings, ExtremeValuesPlaySafely) {
  const int32_t values[] = {INT32_MIN, -1, 0, 1, 99, 100, 1000, 32768, INT32_MAX};
  for (int32_t style = 0; style < 7; ++style) {
    for (int32_t v : values) {
      for (int variant = 0; variant < 2; ++variant) {
        StyleStage s(style, 6);
        Stage* w = s.stage.get();
        PlaySettings& g = w->Settings;
        int32_t* settings[] = {&g.SizePercent,    &g.Heading,       &g.PickBias,         &g.Lifetime,
                               &g.SceneLifetime,  &g.SizeVariation, &g.HeadingVariation, &g.Speed,
                               &g.SpeedVariation, &g.TurnRate,      &g.SpinRate,         &g.ReverseChance,
                               &g.RandomPick,     &g.DoubleSpeed,   &g.FaceDirection};
        int k = 0;
        // The first variant gives all listed settings the same value. The second alternates v with
        // -(v / 2); halving first matters, as -INT32_MIN does not fit an int32.
        for (int32_t* p : settings) *p = (variant == 0 || k++ % 2 == 0) ? v : -(v / 2);
        w->Settings.SizePercent = variant == 0 ? 100 : w->Settings.SizePercent;  // keep sprites drawable in one pass
        w->Settings.EntryDelay = 0;
        w->Settings.PauseChance = v == INT32_MAX ? 50 : 0;
        s.Create();
        for (int t = 0; t < 40; ++t) {
          s.Tick();
          for (int i = 0; i < w->MoversCount; ++i) {
            Mover* m = s.At(i);
            ASSERT_TRUE(m->state == Waiting || m->state == Moving || m->state == Paused);
            ASSERT_GE(s.run().Movers.ChainLength, 0);
            ASSERT_LE(s.run().Movers.ChainLength, w->MoversCount);
          }
        }
      }
    }
  }
}

}  // namespace

// Each stage owns its run: movers of two stages ticked in turn move exactly as those of one
// stage ticked alone, shared counters, follow chain and draws included.
TEST(RunState, TwoStagesTickedInTurnPlayAsEachAlone) {
  // The generator state and chain length are included, so even an extra draw that moved no mover
  // shows up as a difference.
  auto places = [](StyleStage& s) {
    std::vector<double> p{double(s.run().Random.State()), double(s.run().Movers.ChainLength)};
    for (int i = 0; i < s.stage->MoversCount; ++i) {
      p.push_back(s.At(i)->motion->x);
      p.push_back(s.At(i)->motion->y);
    }
    return p;
  };
  auto make = [](StyleStage* s) {
    s->stage->Settings.ReverseChance = 400;
    s->stage->Settings.SceneLifetime = 20;
    s->Create();
  };
  std::vector<std::vector<double>> alone;
  {
    StyleStage s(4, 5);
    make(&s);
    for (int t = 0; t < 400; ++t) {
      s.Tick();
      alone.push_back(places(s));
    }
  }
  // Both stages number their items from 1 and so share entries in the one display log. The picture
  // registered last answers for both, which changes nothing because the two are the same size.
  StyleStage a(4, 5), b(4, 5);
  make(&a);
  make(&b);
  for (int t = 0; t < 400; ++t) {
    // Taking turns tick by tick would expose a counter or table that the two runs shared.
    a.Tick();
    b.Tick();
    ASSERT_EQ(places(a), alone[size_t(t)]) << "tick " << t;
    ASSERT_EQ(places(b), alone[size_t(t)]) << "tick " << t;
  }
}
