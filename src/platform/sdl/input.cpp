// SDL back end: input. Key state (SDL's, and the X server's key map for keys that reach no
// window of ours), the cursor, and the tables between scan codes, virtual keys and SDL keys.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

// Translates key codes in two steps and answers the core's questions about keys, mouse buttons and
// the pointer. One table turns a scan code into a virtual key, and a second mapping turns a
// virtual key into SDL's scancode, with 0 meaning no key in both. A key query takes a virtual key
// through the second mapping into SDL's keyboard array, then falls back on the X server's key map.
// Key and pointer queries report nothing pressed and position 0, 0 until video has started.
int SdlScanCodeToVirtualKey(int sc) {
  static constexpr uint8_t Table[0x59] = {
      0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,  // 00
      'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',   // 10
      'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',   // 20
      'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,  // 30
      0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23,  // 40
      0x28, 0x22, 0x2D, 0x2E, 0x2C, 0,    0xE2, 0x7A, 0x7B,                                            // 50
  };
  // Entries are one byte, so sizeof is also their count: 0x58 is the last valid index and gives
  // 0x7B, while 0x59 gives 0, like a gap in the table.
  if (sc < 0 || sc >= int(sizeof Table)) return 0;
  return Table[sc];
}

int SdlVirtualKeyToSdlScancode(int vk) {
  if (vk >= 'A' && vk <= 'Z') return SDL_SCANCODE_A + (vk - 'A');
  // SDL puts 0 after 9, on the main row and the keypad alike, so both zeros need cases of their
  // own below.
  if (vk >= '1' && vk <= '9') return SDL_SCANCODE_1 + (vk - '1');
  if (vk >= 0x70 && vk <= 0x7B) return SDL_SCANCODE_F1 + (vk - 0x70);
  if (vk >= 0x61 && vk <= 0x69) return SDL_SCANCODE_KP_1 + (vk - 0x61);
  switch (vk) {
    case '0': return SDL_SCANCODE_0;
    case 0x60: return SDL_SCANCODE_KP_0;
    case 0x1B: return SDL_SCANCODE_ESCAPE;
    case 0xBD: return SDL_SCANCODE_MINUS;
    case 0xBB: return SDL_SCANCODE_EQUALS;
    case 0x08: return SDL_SCANCODE_BACKSPACE;
    case 0x09: return SDL_SCANCODE_TAB;
    case 0xDB: return SDL_SCANCODE_LEFTBRACKET;
    case 0xDD: return SDL_SCANCODE_RIGHTBRACKET;
    case 0x0D: return SDL_SCANCODE_RETURN;
    // A code that names no side becomes the left key here; PlatformGetAsyncKeyState tests both
    // sides itself before it would get this far.
    case 0x11:
    case 0xA2: return SDL_SCANCODE_LCTRL;
    case 0xA3: return SDL_SCANCODE_RCTRL;
    case 0x10:
    case 0xA0: return SDL_SCANCODE_LSHIFT;
    case 0xA1: return SDL_SCANCODE_RSHIFT;
    case 0x12:
    case 0xA4: return SDL_SCANCODE_LALT;
    case 0xA5: return SDL_SCANCODE_RALT;
    case 0xBA: return SDL_SCANCODE_SEMICOLON;
    case 0xDE: return SDL_SCANCODE_APOSTROPHE;
    case 0xC0: return SDL_SCANCODE_GRAVE;
    case 0xDC: return SDL_SCANCODE_BACKSLASH;
    case 0xBC: return SDL_SCANCODE_COMMA;
    case 0xBE: return SDL_SCANCODE_PERIOD;
    case 0xBF: return SDL_SCANCODE_SLASH;
    case 0x6A: return SDL_SCANCODE_KP_MULTIPLY;
    case 0x6B: return SDL_SCANCODE_KP_PLUS;
    case 0x6D: return SDL_SCANCODE_KP_MINUS;
    case 0x6E: return SDL_SCANCODE_KP_PERIOD;
    case 0x6F: return SDL_SCANCODE_KP_DIVIDE;
    case 0x20: return SDL_SCANCODE_SPACE;
    case 0x14: return SDL_SCANCODE_CAPSLOCK;
    case 0x90: return SDL_SCANCODE_NUMLOCKCLEAR;
    case 0x91: return SDL_SCANCODE_SCROLLLOCK;
    case 0x24: return SDL_SCANCODE_HOME;
    case 0x26: return SDL_SCANCODE_UP;
    case 0x21: return SDL_SCANCODE_PAGEUP;
    case 0x25: return SDL_SCANCODE_LEFT;
    case 0x0C: return SDL_SCANCODE_KP_5;
    case 0x27: return SDL_SCANCODE_RIGHT;
    case 0x23: return SDL_SCANCODE_END;
    case 0x28: return SDL_SCANCODE_DOWN;
    case 0x22: return SDL_SCANCODE_PAGEDOWN;
    case 0x2D: return SDL_SCANCODE_INSERT;
    case 0x2E: return SDL_SCANCODE_DELETE;
    case 0x2C: return SDL_SCANCODE_PRINTSCREEN;
    case 0x13: return SDL_SCANCODE_PAUSE;
    case 0xE2: return SDL_SCANCODE_NONUSBACKSLASH;
    default: return 0;
  }
}

// ---------------------------------------------------------------- platform.h: input
using namespace sdlb;

int PlatformMapScanCodeToVirtualKey(int scanCode) { return SdlScanCodeToVirtualKey(scanCode); }

// Only the current state is reported, in the top bit; the low bit stays clear.
int16_t PlatformGetAsyncKeyState(int vk) {
  if (!VideoStarted()) return 0;
  // The start-up watch asks for 255 keys in a row: refresh the state once for all of them.
  RefreshInputState();
  bool down = false;
  // Codes 1 to 6 are mouse buttons except 3, which takes the keyboard path, where it has no SDL
  // scancode.
  if (vk >= 1 && vk <= 6 && vk != 3) {
    Uint32 b = SDL_GetGlobalMouseState(nullptr, nullptr);
    int button = vk == 1   ? SDL_BUTTON_LEFT
                 : vk == 2 ? SDL_BUTTON_RIGHT
                 : vk == 4 ? SDL_BUTTON_MIDDLE
                 : vk == 5 ? SDL_BUTTON_X1
                           : SDL_BUTTON_X2;
    // SDL_BUTTON turns a button number into its mask bit: the middle button, 2, tests 0x02.
    down = (b & SDL_BUTTON(button)) != 0;
  } else {
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    // Rejects 0, the result for an unmapped key, and anything past the array's length n.
    auto isDown = [&](int sc) { return sc > 0 && sc < n && keys[sc]; };
    switch (vk) {
      case 0x10: down = isDown(SDL_SCANCODE_LSHIFT) || isDown(SDL_SCANCODE_RSHIFT); break;
      case 0x11: down = isDown(SDL_SCANCODE_LCTRL) || isDown(SDL_SCANCODE_RCTRL); break;
      case 0x12: down = isDown(SDL_SCANCODE_LALT) || isDown(SDL_SCANCODE_RALT); break;
      default: down = isDown(SdlVirtualKeyToSdlScancode(vk)); break;
    }
    // Asked only when SDL reports the key up, so either source is enough to make it down.
    if (!down) down = KeymapKeyDown(vk);
  }
  // -32768 is 0x8000 as 16 bits, so callers may test the top bit or a negative value.
  return down ? static_cast<int16_t>(-32768) : 0;
}

void PlatformGetCursorPos(int32_t* x, int32_t* y) {
  int gx = 0, gy = 0;
  // SDL's global position misses a warp of the pointer on X11 (see RecordMouseStart).
  if (VideoStarted() && !ServerPointer(&gx, &gy)) SDL_GetGlobalMouseState(&gx, &gy);
  // Either pointer may be null when the caller wants one coordinate.
  if (x) *x = gx;
  if (y) *y = gy;
}
