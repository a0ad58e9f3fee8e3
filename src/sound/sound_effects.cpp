#include "sound/sound_effects.h"

#include "platform/platform.h"
#include "shell/viewer.h"
#include "sound/sound_tracks.h"

int32_t BouncePending = 0;
int32_t AppearPending = 0;
int32_t RestartPending = 0;

namespace {
void PlayEffect(Viewer* viewer, int track) {
  if (!viewer || !viewer->SoundData[track]) return;
  char path[300];
  if (TempSoundPath(viewer, TempEffectFiles[track], path, sizeof path)) PlatformPlaySound(path, VSND_ASYNC);
}
}  // namespace

void PlayPendingEffects(Viewer* viewer) {
  // Each start cuts the one before off, so the last event of the tick is the one heard.
  if (BouncePending) {
    BouncePending = 0;
    PlayEffect(viewer, TrackBounce);
  }
  if (AppearPending) {
    AppearPending = 0;
    PlayEffect(viewer, TrackAppear);
  }
  if (RestartPending) {
    RestartPending = 0;
    PlayEffect(viewer, TrackRestart);
  }
}

void ResetSoundGlobals() {
  BouncePending = 0;
  AppearPending = 0;
  RestartPending = 0;
}
