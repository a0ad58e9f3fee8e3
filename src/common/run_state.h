// The state of one run of a movie, from the window's creation to its destruction: everything
// that changes while a movie plays and is not a file's content. The run (the shell's Viewer)
// owns one; movers reach it through their Stage, the display through the Display, the
// starfield through its owner. Nothing here is process-wide, so two runs in one process play
// exactly as each would alone.
#pragma once
#include <cstdint>

#include "common/random.h"

// The largest number of movers a run has (and of entries in the follow chain).
constexpr int MoverCapacity = 512;
// Scan codes 0 to 254 are watched for input.
constexpr int KeySnapshotSize = 255;

// What the movers of a run share between them.
struct MoverShared {
  MoverShared() {
    for (int32_t& entry : FollowTable) entry = -1;
  }
  // Ticks left until the next scene restart.
  int32_t SceneCountdown = 0;
  // Drift: movers that have come inside, less those that restarted by the lifetime rule. The
  // group turn and swing wait until it reaches the number of movers.
  int32_t EnteredCount = 0;
  // Wander: entry j is the index of the mover that mover j follows, or -1.
  int32_t FollowTable[MoverCapacity];
  bool FollowTableReady = false;  // false: the next wander launch clears FollowTable
  int32_t ChainLength = 0;        // members of the chain, counted from mover 0
  // Sparkle: the picture angle all sparkles share when SpinRate is not 0 (-1: not yet set),
  // and the updates left until the whole backdrop is shown clean again (-1: never).
  double SparkleAngle = -1.0;
  int32_t SparkleTimer = -1;
};

// The effects the movers asked for during a tick; played (restart over appear over bounce)
// and cleared once per tick.
struct PendingSounds {
  bool Bounce = false;
  bool Appear = false;
  bool Restart = false;
};

// The keys and cursor as the run found them; any change from these ends the run.
struct InputSnapshot {
  int16_t Keys[KeySnapshotSize] = {};
  int32_t CursorX = 0;
  int32_t CursorY = 0;
};

struct RunState {
  // One generator per run, seed 1.
  RandomGenerator Random;
  // 8 on palette screens, else 24: the depth of every off-screen picture.
  int32_t WorkingDepth = 24;
  // Every actor frame carries 16 turned copies (the movie's RotateActors setting).
  bool RotateActors = false;
  // The display draws through DirectDraw rather than GDI.
  bool UseDirectDraw = false;
  // The id of the last draw item made (ids count from 1).
  int32_t NextItemId = 0;
  // The run is a preview ("/p"): one picture, no movers.
  bool Preview = false;
  MoverShared Movers;
  PendingSounds Sounds;
  InputSnapshot Input;
};
