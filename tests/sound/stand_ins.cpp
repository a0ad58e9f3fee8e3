// Stand-ins for what the shell, the display and the headless host define, so that the sound
// and starfield tests link on their own. Weak: the real definitions win when they are linked.
#include <cstdlib>

#include "display/display.h"
#include "display/drawlist.h"
#include "platform/platform.h"
#include "shell/viewer.h"

#define VEV_STAND_IN __attribute__((weak))

VEV_STAND_IN DrawList::DrawList() {}
VEV_STAND_IN DrawList::~DrawList() {}
VEV_STAND_IN Display::Display() {
  for (auto& mode : ModeTable) mode[0] = mode[1] = 0;
  for (auto& item : Items) item = nullptr;
}
VEV_STAND_IN Display::~Display() {}
VEV_STAND_IN Viewer::Viewer() : MidiPlayer(this) {
  for (auto& mover : Movers) mover = nullptr;
}
VEV_STAND_IN Viewer::~Viewer() {
  for (int t = 0; t < 4; ++t) delete[] SoundData[t];
}

VEV_STAND_IN void PlatformPostQuit(int) {}
VEV_STAND_IN WindowHandle PlatformActiveWindow() { return nullptr; }
VEV_STAND_IN void PlatformExitProcess(int code) { std::_Exit(code); }
