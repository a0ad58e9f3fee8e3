/*
 * Fills the stage's table with movers of the chosen style and empties it again. CreateMovers
 * clears the old table first, settles the style, then makes, stores and sets up one mover at a
 * time. The table owns the movers, and DestroyMovers is where they are deleted.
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
#include "common/run_state.h"
#include "platform/exit_request.h"
#include "platform/platform.h"

namespace {

Mover* NewMover(MotionStyle style) {
  switch (style) {
    case MotionStyle::Bounce: return new BounceMover();
    case MotionStyle::Fall: return new FallMover();
    case MotionStyle::Whirlpool: return new WhirlpoolMover();
    case MotionStyle::Drift: return new DriftMover();
    case MotionStyle::Wander: return new WanderMover();
    case MotionStyle::Burst: return new BurstMover();
    case MotionStyle::Sparkle: return new SparkleMover();
  }
  // Not reached through CreateMovers, since MotionStyleOf has already turned away values outside
  // the enum.
  return nullptr;
}

}  // namespace

void CreateMovers(Stage* stage) {
  stage->Running = true;
  DestroyMovers(stage);
  // With no actors or no movers asked for, the stage is left running with an empty table.
  if (!stage->Actors || stage->Settings.MoverCount <= 0) return;
  // The table has room for MoverCapacity movers; a larger count gives a full table.
  const int32_t count = stage->Settings.MoverCount < MoverCapacity ? stage->Settings.MoverCount : MoverCapacity;
  RandomGenerator& random = stage->Run.Random;
  for (int32_t i = 0; i < count; ++i) {
    if (stage->Settings.MotionStyle == RandomMotionStyle) {
      // Overwriting the setting makes this happen once: one style for the whole run.
      random.Seed(static_cast<uint32_t>(PlatformTimeSeconds()));
      stage->Settings.MotionStyle = random.Draw() % MotionStyleCount;
    }
    MotionStyle style;
    if (!MotionStyleOf(stage->Settings.MotionStyle, &style)) {
      RequestExit(ExitBadMotionStyle);
      return;
    }
    Mover* mover = NewMover(style);
    // The mover is in the table and counted before its Setup runs, so Setup already sees it there.
    stage->Movers[stage->MoversCount++] = mover;
    mover->Setup(stage);
  }
}

void DestroyMovers(Stage* stage) {
  for (int32_t i = 0; i < MoverCapacity; ++i) {
    delete stage->Movers[i];
    // Clearing each slot makes a repeated call harmless, as deleting a null pointer does nothing.
    stage->Movers[i] = nullptr;
  }
  stage->MoversCount = 0;
}
