// The sound tracks of a run: the background track and the three wave effects.
#pragma once
#include <cstdint>

struct PendingSounds;
struct SoundTracks;

// Plays the tick's effect (restart over appear over bounce) from the run's temporary files and
// clears all three of the run's pending flags (the movers set them during the tick). Null
// tracks: the flags are cleared and nothing is heard.
void PlayPendingEffects(const SoundTracks* tracks, PendingSounds* pending);
