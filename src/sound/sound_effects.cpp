#include "sound/sound_effects.h"

#include "common/runtime.h"
#include "platform/platform.h"
#include "sound/sound_tracks.h"

int32_t BouncePending = 0;
int32_t AppearPending = 0;
int32_t RestartPending = 0;

namespace {
void PlayEffect(const SoundTracks* tracks, int track) {
  if (!tracks || !tracks->SoundData[track]) return;
  char path[PathCapacity];
  if (TempSoundPath(tracks, TempEffectFiles[track], path, sizeof path)) PlatformPlaySound(path, VSND_ASYNC);
}
}  // namespace

void PlayPendingEffects(const SoundTracks* tracks) {
  // Each start cuts the one before off, so the last event of the tick is the one heard.
  if (BouncePending) {
    BouncePending = 0;
    PlayEffect(tracks, TrackBounce);
  }
  if (AppearPending) {
    AppearPending = 0;
    PlayEffect(tracks, TrackAppear);
  }
  if (RestartPending) {
    RestartPending = 0;
    PlayEffect(tracks, TrackRestart);
  }
}

void ResetSoundGlobals() {
  BouncePending = 0;
  AppearPending = 0;
  RestartPending = 0;
}
