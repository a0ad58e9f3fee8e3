// Headless back end: key state by scan code and the cursor position, with the scripted press
// during the load.
#include <cstring>

#include "platform/headless/host.h"
#include "platform/headless/state.h"
#include "platform/platform.h"

namespace {
HeadlessInputPart& In() { return CurrentHeadlessHost().input; }

// Scan code (set 1, US layout) to virtual key, as a map of type 1 gives it: left and right
// keys are not told apart and the keypad gives its navigation keys. 0: no key.
int ScanToVirtual(int scan) {
  static constexpr unsigned char table[0x59] = {
      0x00, 0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,  // 00
      'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',   // 10
      'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',   // 20
      'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 30
      0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 40
      0x28, 0x22, 0x2D, 0x2E, 0x00, 0x00, 0xE2, 0x7A, 0x7B};                                           // 50
  if (scan < 0 || scan >= static_cast<int>(sizeof table)) return 0;
  return table[scan];
}
}  // namespace

void HeadlessInputReset() { In() = HeadlessInputPart(); }

int PlatformMapScanCodeToVirtualKey(int scanCode) { return ScanToVirtual(scanCode); }

int16_t PlatformGetAsyncKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 255) return 0;
  return In().keyState[virtualKey];
}

void PlatformGetCursorPos(int32_t* x, int32_t* y) {
  HeadlessInputPart& in = In();
  if (x) *x = in.cursorX;
  if (y) *y = in.cursorY;
  // A snapshot reads every key, then the cursor: the press "during the load" follows the first.
  ++in.cursorReads;
  HeadlessHostPart& h = CurrentHeadlessHost().host;
  if (in.cursorReads == 1 && h.scheduledPress >= 0 && h.scheduledPress <= 1 && !h.scheduledPressDone) {
    h.scheduledPressDone = true;
    HeadlessPressKey();
  }
}

void HeadlessSetKeyState(int scanCode, int16_t state) {
  int vk = ScanToVirtual(scanCode);
  if (vk > 0) In().keyState[vk] = state;
}

void HeadlessSetCursorPosition(int32_t x, int32_t y) {
  In().cursorX = x;
  In().cursorY = y;
}
