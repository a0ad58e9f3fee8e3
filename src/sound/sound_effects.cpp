#include "sound/sound_effects.h"

#include "common/run_state.h"
#include "common/runtime.h"
#include "platform/platform.h"
#include "sound/sound_tracks.h"

namespace {
void PlayEffect(const SoundTracks* tracks, int track) {
  if (!tracks || !tracks->SoundData[track]) return;
  char path[PathCapacity];
  if (TempSoundPath(tracks, TempEffectFiles[track], path, sizeof path)) PlatformPlaySound(path, VSND_ASYNC);
}
}  // namespace

void PlayPendingEffects(const SoundTracks* tracks, PendingSounds* pending) {
  // Each start cuts the one before off, so the last event of the tick is the one heard.
  if (pending->Bounce) {
    pending->Bounce = false;
    PlayEffect(tracks, TrackBounce);
  }
  if (pending->Appear) {
    pending->Appear = false;
    PlayEffect(tracks, TrackAppear);
  }
  if (pending->Restart) {
    pending->Restart = false;
    PlayEffect(tracks, TrackRestart);
  }
}
