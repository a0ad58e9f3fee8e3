#include "sound/sound_tracks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/viewer.h"
#include "sound/midi_player.h"

#if defined(_WIN32)
#include <io.h>
#define VEV_OPEN_FLAGS (O_WRONLY | O_CREAT | O_EXCL | O_BINARY)
#define VEV_OPEN_MODE (S_IREAD | S_IWRITE)
#else
#include <unistd.h>
#define VEV_OPEN_FLAGS (O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC)
#define VEV_OPEN_MODE 0600
#endif

namespace {

constexpr const char* AllTempFiles[5] = {"temp1.mid", "temp1.wav", "temp2.wav", "temp3.wav", "temp4.wav"};

void DropTrack(Viewer* viewer, int track) {
  delete[] viewer->SoundData[track];
  viewer->SoundData[track] = nullptr;
  viewer->SoundSize[track] = 0;
}

void RemoveTempFiles(Viewer* viewer) {
  if (!viewer->TempFolder[0]) return;
  char path[300];
  for (const char* name : AllTempFiles) {
    if (TempSoundPath(viewer, name, path, sizeof path)) std::remove(path);
  }
  PlatformRemoveDirectory(viewer->TempFolder);
  viewer->TempFolder[0] = 0;
}

// Writes a track to a new file of the run's folder; returns the bytes stored (0 when the
// folder or the file cannot be made). The file must not exist: a name planted beforehand is
// never written through.
uint32_t WriteTrack(Viewer* viewer, int track, const char* fileName) {
  if (!viewer->TempFolder[0] && !PlatformMakePrivateTempDir(viewer->TempFolder, sizeof viewer->TempFolder)) {
    viewer->TempFolder[0] = 0;
    return 0;
  }
  char path[300];
  if (!TempSoundPath(viewer, fileName, path, sizeof path)) return 0;
  int fd = open(path, VEV_OPEN_FLAGS, VEV_OPEN_MODE);
  if (fd < 0) return 0;
  const uint8_t* data = viewer->SoundData[track];
  uint32_t size = viewer->SoundSize[track];
  uint32_t stored = 0;
  while (stored < size) {
    uint32_t chunk = size - stored > (1u << 20) ? (1u << 20) : size - stored;
    auto n = write(fd, data + stored, chunk);
    if (n <= 0) break;
    stored += static_cast<uint32_t>(n);
  }
  close(fd);
  return stored;
}

// A short write: the message, then the end of the process. The files written so far and the
// folder go first, so that the run leaves nothing behind.
void WriteOrEnd(Viewer* viewer, int track, const char* fileName) {
  uint32_t stored = WriteTrack(viewer, track, fileName);
  uint32_t size = viewer->SoundSize[track];
  if (stored >= size) return;
  char text[300];
  long missing = static_cast<long>((size - stored) / 1000);
  std::snprintf(text, sizeof text, track == TrackBackground ? ShortWriteBackgroundText : ShortWriteEffectText,
                missing);
  PlatformMessageBox(PlatformActiveWindow(), text, "Information", 0);
  RemoveTempFiles(viewer);
  PlatformExitProcess(0);
}

}  // namespace

int IsWaveTrackName(const char* name) {
  if (!name) return 0;
  const char* dot = std::strrchr(name, '.');
  const char* slash = std::strrchr(name, '\\');
  if (!dot || dot == name || (slash && dot < slash)) return 0;
  const char* ext = dot + 1;
  return (ext[0] == 'w' || ext[0] == 'W') && (ext[1] == 'a' || ext[1] == 'A') && (ext[2] == 'v' || ext[2] == 'V') &&
         ext[3] == 0;
}

int TempSoundPath(const Viewer* viewer, const char* fileName, char* out, int size) {
  if (!viewer || !fileName || !out || size <= 0 || !viewer->TempFolder[0]) return 0;
  int n = std::snprintf(out, static_cast<size_t>(size), "%s%c%s", viewer->TempFolder, PlatformPathSeparator(), fileName);
  if (n < 0 || n >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void StartSoundTracks(Viewer* viewer) {
  if (!viewer) return;
  if (!viewer->SoundsOn) {
    for (int t = 0; t < 4; ++t) DropTrack(viewer, t);
    return;
  }
  char path[300];
  if (viewer->SoundData[TrackBackground]) {
    if (IsWaveTrackName(viewer->SoundName[TrackBackground])) {
      // An effect would cut the background wave off.
      for (int t = TrackBounce; t <= TrackRestart; ++t) DropTrack(viewer, t);
      WriteOrEnd(viewer, TrackBackground, TempBackgroundWave);
      if (TempSoundPath(viewer, TempBackgroundWave, path, sizeof path))
        PlatformPlaySound(path, viewer->Settings.LoopBackground ? (VSND_ASYNC | VSND_LOOP) : VSND_ASYNC);
    } else {
      WriteOrEnd(viewer, TrackBackground, TempBackgroundMidi);
      if (TempSoundPath(viewer, TempBackgroundMidi, path, sizeof path) && viewer->MidiPlayer.Open(path))
        viewer->MidiPlayer.Play(viewer->Settings.LoopBackground ? -1 : 1, 0, -1);
    }
  }
  for (int t = TrackBounce; t <= TrackRestart; ++t) {
    if (viewer->SoundData[t]) WriteOrEnd(viewer, t, TempEffectFiles[t]);
  }
}

void EndSoundTracks(Viewer* viewer) {
  if (!viewer) return;
  viewer->MidiPlayer.Stop();
  // The sequencer keeps its file open until closed, and an open file cannot be deleted on
  // every system.
  viewer->MidiPlayer.Close();
  if (!viewer->TempFolder[0]) return;
  PlatformPlaySound(nullptr, 0);
  RemoveTempFiles(viewer);
}
