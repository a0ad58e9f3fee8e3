// Win32 back end: the wave player (sndPlaySoundA) and the MCI sequencer.
#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"
// After windows.h, which it needs.
#include <mmsystem.h>

namespace {
// A wave file is a RIFF file of form WAVE; anything else is not played (and never replaced by
// the system's default sound).
int LooksLikeWave(const char* fileName) {
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  unsigned char head[12];
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A file shorter than 12 bytes fails on the count, so the compares never read bytes that were
  // not filled. Bytes 4 to 7, the RIFF size, are not checked.
  return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}
}  // namespace

// Only SND_ASYNC and SND_LOOP pass through from flags; without SND_ASYNC the call returns only
// after the sound has ended.
int PlatformPlaySound(const char* fileName, uint32_t flags) {
  if (!fileName) {
    // A null name stops the wave sound that is playing.
    sndPlaySoundA(nullptr, 0);
    return 1;
  }
  if (!LooksLikeWave(fileName)) return 0;
  // A machine without sound output plays nothing; the call still counts as started.
  sndPlaySoundA(fileName, flags & (SND_ASYNC | SND_LOOP));
  return 1;
}

int PlatformMidiOutputCount() { return static_cast<int>(midiOutGetNumDevs()); }

int PlatformMidiMapperCaps(uint8_t caps[52]) {
  static_assert(sizeof(MIDIOUTCAPSA) == 52, "MIDIOUTCAPSA is the 52-byte record");
  if (!caps) return 0;
  MIDIOUTCAPSA c;
  std::memset(&c, 0, sizeof c);
  MMRESULT r = midiOutGetDevCapsA(static_cast<UINT_PTR>(MIDI_MAPPER), &c, sizeof c);
  // Copied even when the query fails, so the caller then gets the zeroed record along with the 0
  // result.
  std::memcpy(caps, &c, sizeof c);
  return r == MMSYSERR_NOERROR ? 1 : 0;
}

int PlatformMidiOpen(const char* fileName, uint32_t* deviceId) {
  if (!fileName || !deviceId) return 0;
  MCI_OPEN_PARMSA open;
  std::memset(&open, 0, sizeof open);
  open.lpstrDeviceType = "sequencer";
  open.lpstrElementName = fileName;
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) return 0;
  if (open.wDeviceID == 0) return 0;
  *deviceId = open.wDeviceID;
  return 1;
}

// Switches the device to milliseconds before asking for the length. The setting stays with the
// open device, so positions given to PlatformMidiPlay afterwards are milliseconds too.
int PlatformMidiLength(uint32_t deviceId, int32_t* lengthMs) {
  MCI_SET_PARMS set;
  std::memset(&set, 0, sizeof set);
  set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  if (mciSendCommandA(deviceId, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)) != 0) return 0;
  MCI_STATUS_PARMS status;
  std::memset(&status, 0, sizeof status);
  // The port value itself is not used; only a failed query matters, and it ends the call before
  // lengthMs is written.
  status.dwItem = MCI_SEQ_STATUS_PORT;
  if (mciSendCommandA(deviceId, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0) return 0;
  std::memset(&status, 0, sizeof status);
  status.dwItem = MCI_STATUS_LENGTH;
  status.dwTrack = 1;
  if (mciSendCommandA(deviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, reinterpret_cast<DWORD_PTR>(&status)) != 0)
    return 0;
  // Saturates instead of turning negative: 0x80000000 is reported as 0x7FFFFFFF.
  if (lengthMs) *lengthMs = status.dwReturn > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(status.dwReturn);
  return 1;
}

int PlatformMidiPlay(uint32_t deviceId, int32_t from, int32_t to, WindowHandle notifyWindow) {
  MCI_PLAY_PARMS play;
  std::memset(&play, 0, sizeof play);
  DWORD flags = 0;
  // With a window, MCI posts MM_MCINOTIFY to it when playing ends.
  if (notifyWindow) {
    flags |= MCI_NOTIFY;
    play.dwCallback = reinterpret_cast<DWORD_PTR>(notifyWindow);
  }
  // Zero is a real position; a negative from leaves the flag out, and playing starts at the
  // current position.
  if (from >= 0) {
    flags |= MCI_FROM;
    play.dwFrom = static_cast<DWORD>(from);
  }
  // A negative to plays on to the end.
  if (to >= 0) {
    flags |= MCI_TO;
    play.dwTo = static_cast<DWORD>(to);
  }
  // Without MCI_WAIT, 1 means that playing has started, not that it is over.
  return mciSendCommandA(deviceId, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) == 0 ? 1 : 0;
}

int PlatformMidiStop(uint32_t deviceId) {
  MCI_GENERIC_PARMS p;
  std::memset(&p, 0, sizeof p);
  return mciSendCommandA(deviceId, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&p)) == 0 ? 1 : 0;
}

int PlatformMidiClose(uint32_t deviceId, int wait) {
  MCI_GENERIC_PARMS p;
  std::memset(&p, 0, sizeof p);
  return mciSendCommandA(deviceId, MCI_CLOSE, wait ? MCI_WAIT : 0, reinterpret_cast<DWORD_PTR>(&p)) == 0 ? 1 : 0;
}
