// Plays the background MIDI track through the platform's sequencer, once or repeating. Owns a
// hidden notify window (class "VAZIVIZ") that receives the sequencer's completion notices.
#pragma once
#include <cstdint>

#include "platform/platform.h"

class MidiPlayer {
 public:
  // Probes the MIDI output and, when there is one, creates the notify window (exit codes 400
  // and 401 when the window class or the window cannot be made).
  MidiPlayer();
  // Destroys the notify window first, so that later notices are lost, then closes the device.
  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  // Opens a sequencer on the file (closing a device still playing); false on failure.
  bool Open(const char* fileName);
  // plays: 1 once, -1 without end; from/to in milliseconds, to = -1 the end. False on
  // failure (the device is then closed).
  bool Play(int32_t plays, int32_t from, int32_t to);
  void Stop();
  void Close();
  // A completion notice: wParam the notice code, lParam the device id.
  void OnNotify(uintptr_t wParam, intptr_t lParam);

  uint32_t deviceId = 0;
  uint8_t playing = 0;
  uint8_t caps[52] = {};
  int32_t deviceCount = 0;
  int32_t playsLeft = 0;
  int32_t from = 0;
  int32_t to = -1;
  WindowHandle notifyWindow = nullptr;
  int32_t length = 0;

 private:
  // Plays the stored range with a notice to the notify window; closes the device on failure.
  bool StartRange();
};

// The notify window's procedure: MM_MCINOTIFY (low 16 bits of the message) runs the player's
// OnNotify; every other message goes to the default handling.
intptr_t MidiNotifyProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr const char* MidiNotifyClass = "VAZIVIZ";
