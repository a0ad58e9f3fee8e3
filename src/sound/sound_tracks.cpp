#include "sound/sound_tracks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/runtime.h"
#include "platform/platform.h"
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

constexpr char AllTempFiles[5][10] = {"temp1.mid", "temp1.wav", "temp2.wav", "temp3.wav", "temp4.wav"};

void DropTrack(SoundTracks* tracks, int track) {
  delete[] tracks->SoundData[track];
  tracks->SoundData[track] = nullptr;
  tracks->SoundSize[track] = 0;
}

void RemoveTempFiles(SoundTracks* tracks) {
  if (!tracks->TempFolder[0]) return;
  char path[PathCapacity];
  for (const char* name : AllTempFiles) {
    if (TempSoundPath(tracks, name, path, sizeof path)) std::remove(path);
  }
  PlatformRemoveDirectory(tracks->TempFolder);
  tracks->TempFolder[0] = 0;
}

// Writes a track to a new file of the run's folder; returns the bytes stored (0 when the
// folder or the file cannot be made). The file must not exist: a name planted beforehand is
// never written through.
uint32_t WriteTrack(SoundTracks* tracks, int track, const char* fileName) {
  if (!tracks->TempFolder[0] && !PlatformMakePrivateTempDir(tracks->TempFolder, sizeof tracks->TempFolder)) {
    tracks->TempFolder[0] = 0;
    return 0;
  }
  char path[PathCapacity];
  if (!TempSoundPath(tracks, fileName, path, sizeof path)) return 0;
  int fd = open(path, VEV_OPEN_FLAGS, VEV_OPEN_MODE);
  if (fd < 0) return 0;
  const uint8_t* data = tracks->SoundData[track];
  uint32_t size = tracks->SoundSize[track];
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
void WriteOrEnd(SoundTracks* tracks, int track, const char* fileName) {
  uint32_t stored = WriteTrack(tracks, track, fileName);
  uint32_t size = tracks->SoundSize[track];
  if (stored >= size) return;
  char text[300];
  long missing = static_cast<long>((size - stored) / 1000);
  // A file whose path would not fit is as unmakeable as the folder: freeing space would not help.
  char path[PathCapacity];
  if (!tracks->TempFolder[0] || !TempSoundPath(tracks, fileName, path, sizeof path))
    std::snprintf(text, sizeof text, "%s", TempFolderFailedText);
  else
    std::snprintf(text, sizeof text, track == TrackBackground ? ShortWriteBackgroundText : ShortWriteEffectText,
                  missing);
  PlatformMessageBox(PlatformActiveWindow(), text, "Information", 0);
  RemoveTempFiles(tracks);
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

int TempSoundPath(const SoundTracks* tracks, const char* fileName, char* out, int size) {
  if (!tracks || !fileName || !out || size <= 0 || !tracks->TempFolder[0]) return 0;
  const size_t a = std::strlen(tracks->TempFolder), b = std::strlen(fileName);
  if (a + 1 + b + 1 > static_cast<size_t>(size)) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, tracks->TempFolder, a);
  out[a] = PlatformPathSeparator();
  std::memcpy(out + a + 1, fileName, b + 1);
  return 1;
}

void StartSoundTracks(SoundTracks* tracks, MidiPlayer* midi, int32_t soundsOn, uint32_t loopBackground) {
  if (!tracks) return;
  if (!soundsOn) {
    for (int t = 0; t < 4; ++t) DropTrack(tracks, t);
    return;
  }
  char path[PathCapacity];
  if (tracks->SoundData[TrackBackground]) {
    if (IsWaveTrackName(tracks->SoundName[TrackBackground])) {
      // An effect would cut the background wave off.
      for (int t = TrackBounce; t <= TrackRestart; ++t) DropTrack(tracks, t);
      WriteOrEnd(tracks, TrackBackground, TempBackgroundWave);
      if (TempSoundPath(tracks, TempBackgroundWave, path, sizeof path))
        PlatformPlaySound(path, loopBackground ? (VSND_ASYNC | VSND_LOOP) : VSND_ASYNC);
    } else {
      WriteOrEnd(tracks, TrackBackground, TempBackgroundMidi);
      if (TempSoundPath(tracks, TempBackgroundMidi, path, sizeof path) && midi && midi->Open(path))
        midi->Play(loopBackground ? -1 : 1, 0, -1);
    }
  }
  for (int t = TrackBounce; t <= TrackRestart; ++t) {
    if (tracks->SoundData[t]) WriteOrEnd(tracks, t, TempEffectFiles[t]);
  }
}

void EndSoundTracks(SoundTracks* tracks, MidiPlayer* midi) {
  if (!tracks) return;
  if (midi) {
    midi->Stop();
    // The sequencer keeps its file open until closed, and an open file cannot be deleted on
    // every system.
    midi->Close();
  }
  if (!tracks->TempFolder[0]) return;
  PlatformPlaySound(nullptr, 0);
  RemoveTempFiles(tracks);
}
