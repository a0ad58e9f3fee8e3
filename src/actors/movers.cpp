/*
 * Fills and empties a stage's table of movers, and resets the state that movers share
 * process-wide. Creation tears down the previous set first, turns the motion style into an object
 * for each slot, then stores it and sets it up. The table owns the movers until teardown deletes
 * them.
 */
#include "actors/movers.h"

#include "actors/bounce_mover.h"
#include "actors/burst_mover.h"
#include "actors/drift_mover.h"
#include "actors/fall_mover.h"
#include "actors/mover.h"
#include "actors/sparkle_mover.h"
#include "actors/stage.h"
#include "actors/wander_mover.h"
#include "actors/whirlpool_mover.h"
#include "common/exit_codes.h"
#include "common/random.h"
#include "platform/exit_request.h"
#include "platform/platform.h"
#include "sound/sound_effects.h"

namespace {

constexpr int32_t RandomStyle = 7;

Mover* NewMover(int32_t style) {
  switch (style) {
    case 0: return new BounceMover();
    case 1: return new FallMover();
    case 2: return new WhirlpoolMover();
    case 3: return new DriftMover();
    case 4: return new WanderMover();
    case 5: return new BurstMover();
    case 6: return new SparkleMover();
    default: return nullptr;
  }
}

}  // namespace

void CreateMovers(Stage* stage) {
  stage->Running = 1;
  DestroyMovers(stage);
  // Running is already 1 at this point, so a stage without actors or with a count of 0 is left
  // running with an empty table.
  if (!stage->Actors || stage->Settings.MoverCount <= 0) return;
  // The table has room for MoverCapacity movers; a larger count gives a full table.
  const int32_t count = stage->Settings.MoverCount < MoverCapacity ? stage->Settings.MoverCount : MoverCapacity;
  for (int32_t i = 0; i < count; ++i) {
    if (stage->Settings.MotionStyle == RandomStyle) {
      // Overwriting the setting makes this happen once: one style for the whole run.
      SeedRandom(static_cast<uint32_t>(PlatformTimeSeconds()));
      stage->Settings.MotionStyle = RandomDraw() % 7;
    }
    Mover* mover = NewMover(stage->Settings.MotionStyle);
    if (!mover) {
      RequestExit(ExitBadMotionStyle);
      return;
    }
    // The mover is stored and counted before Setup runs, so the table already includes it if Setup
    // walks the movers in use.
    stage->Movers[stage->MoversCount++] = mover;
    mover->Setup(stage);
  }
}

void DestroyMovers(Stage* stage) {
  // Covers the whole table rather than MoversCount entries; deleting a null slot does nothing.
  for (int32_t i = 0; i < MoverCapacity; ++i) {
    delete stage->Movers[i];
    stage->Movers[i] = nullptr;
  }
  stage->MoversCount = 0;
}

void ResetMoverGlobals() {
  SceneCountdown = 0;
  BouncePending = 0;
  AppearPending = 0;
  RestartPending = 0;
  EnteredCount = 0;
  for (int32_t& entry : FollowTable) entry = -1;
  FollowTableReady = 0;
  ChainLength = 0;
  SparkleAngle = -1.0;
  SparkleTimer = -1;
}
