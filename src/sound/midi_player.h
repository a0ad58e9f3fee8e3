// Plays the background MIDI track through the platform's sequencer, once or repeating.
#pragma once
#include <cstdint>

#include "platform/platform.h"

struct Viewer;

class MidiPlayer {
 public:
  explicit MidiPlayer(Viewer* viewer);
  ~MidiPlayer();
  bool Open(const char* fileName);
  bool Play(int32_t plays, int32_t from, int32_t to);
  void Stop();
  void Close();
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
};
