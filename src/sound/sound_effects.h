// The sound tracks of a run: the background track and the three wave effects.
#pragma once
#include <cstdint>

struct SoundTracks;

// Pending-sound flags: movers set them during a tick, PlayPendingEffects plays and clears them.
extern int32_t BouncePending;
extern int32_t AppearPending;
extern int32_t RestartPending;

// Plays the tick's effect (restart over appear over bounce) from the run's temporary files and
// clears all three flags. Null tracks: the flags are cleared and nothing is heard.
void PlayPendingEffects(const SoundTracks* tracks);
void ResetSoundGlobals();
