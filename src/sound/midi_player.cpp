#include "sound/midi_player.h"

#include "common/exit_codes.h"
#include "common/trace.h"
#include "platform/exit_request.h"

intptr_t MidiNotifyProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if ((message & 0xFFFF) == VMM_MCINOTIFY) {
    MidiPlayer* player = static_cast<MidiPlayer*>(PlatformGetWindowUserData(window));
    if (player) player->OnNotify(wParam, lParam);
    return 0;
  }
  return PlatformDefWindowProc(window, message, wParam, lParam);
}

MidiPlayer::MidiPlayer() {
  notifyWindow = nullptr;
  playsLeft = 0;
  deviceCount = PlatformMidiOutputCount();
  deviceId = 0;
  playing = 0;
  if (deviceCount != 0 && !PlatformMidiMapperCaps(caps)) deviceCount = 0;
  if (deviceCount == 0) return;
  // Without its class no window can be made: asking anyway would only replace exit code 400
  // by 401.
  if (!PlatformRegisterWindowClass(MidiNotifyClass, MidiNotifyProc)) {
    RequestExit(ExitNoNotifyClass);
    return;
  }
  notifyWindow = PlatformCreateNotifyWindow(MidiNotifyClass, this);
  if (!notifyWindow) RequestExit(ExitNoNotifyWindow);
}

MidiPlayer::~MidiPlayer() {
  if (notifyWindow) PlatformDestroyNotifyWindow(notifyWindow);
  notifyWindow = nullptr;
  Close();
}

bool MidiPlayer::Open(const char* fileName) {
  // A device left open but not playing (after Stop) is closed too, or it would stay open.
  playing = 0;
  if (deviceId != 0) {
    PlatformMidiClose(deviceId, 1);
    deviceId = 0;
  }
  uint32_t id = 0;
  if (!PlatformMidiOpen(fileName, &id)) return false;
  deviceId = id;
  int32_t ms = 0;
  if (!PlatformMidiLength(deviceId, &ms)) {
    PlatformMidiClose(deviceId, 0);
    deviceId = 0;
    return false;
  }
  length = ms;
  return true;
}

bool MidiPlayer::Play(int32_t plays, int32_t playFrom, int32_t playTo) {
  // playsLeft counts the plays still to come after this one: a single play leaves none.
  playsLeft = plays > 0 ? plays - 1 : plays < 0 ? -1 : 0;
  from = playFrom;
  to = playTo;
  if (!StartRange()) return false;
  if (to != -1) {
    length = to - from;
  } else if (from != 0) {
    length = length - from;
  }
  return true;
}

bool MidiPlayer::StartRange() {
  if (!PlatformMidiPlay(deviceId, from, to, notifyWindow)) {
    PlatformMidiClose(deviceId, 0);
    deviceId = 0;
    playing = 0;
    return false;
  }
  playing = 1;
  return true;
}

// Device id 0 is no device: Stop and Close then have nothing to ask the sequencer.
void MidiPlayer::Stop() {
  if (deviceId != 0 && !PlatformMidiStop(deviceId)) {
    PlatformMidiClose(deviceId, 0);
    deviceId = 0;
  }
  playing = 0;
}

void MidiPlayer::Close() {
  playing = 0;
  if (deviceId != 0) PlatformMidiClose(deviceId, 1);
  deviceId = 0;
}

void MidiPlayer::OnNotify(uintptr_t wParam, intptr_t lParam) {
  // A notice for a play that was stopped or closed, or for a device this player no longer has
  // open, must not start the track again: only the current play's end counts.
  if (!playing || deviceId == 0 || static_cast<uint32_t>(lParam) != deviceId) return;
  // Aborted and superseded plays were ended by another command, which decides what follows.
  if (wParam == VMCI_NOTIFY_ABORTED || wParam == VMCI_NOTIFY_SUPERSEDED) return;
  // A failed play would fail again at once, notice after notice.
  if (wParam == VMCI_NOTIFY_FAILURE) {
    Close();
    return;
  }
  if (playsLeft == -1) {
    StartRange();
  } else if (playsLeft > 0) {
    --playsLeft;
    StartRange();
  } else {
    Close();
  }
}
