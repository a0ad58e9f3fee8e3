// The classic screen modes the core supports, and how a real display of any size shows one:
// the virtual screen of every back end.
#pragma once
#include <cstdint>

constexpr int ScreenModeCount = 6;
// Width and height of each mode, smallest first.
extern const int32_t ScreenModes[ScreenModeCount][2];

// Where a picture of vw x vh lands in a real area of rw x rh: scaled with the aspect kept and
// centred, black bars round it. Empty when either size is not positive.
struct ScreenViewport {
  int x = 0, y = 0, width = 0, height = 0;
};
ScreenViewport FitViewport(int virtualWidth, int virtualHeight, int realWidth, int realHeight);

// What the core sees of a real display: the display itself when it is exactly a mode, else the
// largest mode that fits (the smallest mode, shrunk, when none does), shown at viewport.
struct VirtualScreen {
  int realWidth = 0, realHeight = 0;
  int width = 0, height = 0;  // what the core sees
  ScreenViewport viewport;    // where it lands on the real display
  bool scaled = false;        // false when the two are the same
};
VirtualScreen FitVirtualScreen(int realWidth, int realHeight);

// One monitor's place on the desktop, in desktop pixels.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
};
// What the core sees of several monitors at once: one picture, drawn once, shown on each
// monitor with its own fit. The picture is the largest mode that fits every monitor, so that
// none of them shows it shrunk (the smallest mode when one is smaller than every mode).
constexpr int MaxMonitors = 16;
struct MonitorsFit {
  int width = 0, height = 0;             // what the core sees
  int count = 0;                         // monitors beyond MaxMonitors are left out
  ScreenViewport viewport[MaxMonitors];  // where the picture lands, in each monitor's own pixels
  bool scaled = false;                   // false when every monitor shows the picture pixel for pixel
};
MonitorsFit FitMonitors(const MonitorArea* monitors, int count);

// The real columns [outFirst, outEnd) that show virtual columns [first, end) when vn virtual
// columns are spread over rn real ones (nearest pixel: real column X shows X * vn / rn). The
// spans of neighbouring columns meet without gaps or overlaps.
void MapSpan(int first, int end, int virtualCount, int realCount, int* outFirst, int* outEnd);
