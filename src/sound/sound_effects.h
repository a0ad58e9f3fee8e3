// The sound tracks of a run: the background track and the three wave effects.
#pragma once
#include <cstdint>

struct Viewer;

// Pending-sound flags: movers set them during a tick, PlayPendingEffects plays and clears them.
extern int32_t BouncePending;
extern int32_t AppearPending;
extern int32_t RestartPending;

// Plays the tick's effect (restart over appear over bounce) and clears all three flags.
void PlayPendingEffects(Viewer* viewer);
void ResetSoundGlobals();
