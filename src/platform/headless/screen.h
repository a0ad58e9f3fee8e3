// Headless back end: the in-memory screen, for vev render and the tests.
#pragma once
#include <cstddef>
#include <cstdint>

struct PaletteObject;

// Sets the real screen's size and depth and clears it to black (also resets every screen counter
// and the realised palette). Depth 8 is a palette device whose pixels are indices shown through
// the realised palette; 16 stores pixels reduced to 5-6-5; 24 and 32 store full colour. Sizes are
// limited to 1..8192 and unknown depths become 32; returns 1 when the values were taken as given.
// The core sees the virtual screen (FitVirtualScreen, platform/portable/virtual_screen.h): a
// screen of exactly a mode size as it is, any other as the largest mode that fits, whose
// drawing is shown scaled to the real screen with the aspect kept, black bars round it.
int HeadlessSetScreen(int width, int height, int depth);
// The same without the virtual screen: the core sees the real screen whatever its size (tests
// of the core's own handling of odd sizes).
int HeadlessSetRawScreen(int width, int height, int depth);
// The real screen's size (PlatformScreenWidth/Height give the core's).
int HeadlessScreenWidth();
int HeadlessScreenHeight();
// Called by the host when the saver window appears over the real screen: the bars round a
// scaled screen turn black and the core's screen is shown whole.
void HeadlessScreenShowSaver();

// What the screen shows before the saver starts (the desktop capture reads it): top-down rows of
// red, green, blue bytes with the given stride, placed at (0, 0) and cut at the screen's edges;
// the rest of the screen becomes black. On a palette screen the colours are mapped onto the
// palette realised at the time.
void HeadlessSetDesktop(const uint8_t* rgb, int width, int height, int stride);

// The real screen as the eye sees it: top-down rows of red, green, blue, HeadlessScreenWidth()
// x HeadlessScreenHeight() x 3 bytes without padding. The buffer stays valid until the next
// screen call.
const uint8_t* HeadlessScreenPixelsRGB();
// A palette screen's own pixels: top-down rows of indices into HeadlessScreenPalette(), width x
// height bytes (null on other depths). Valid until the next screen call.
const uint8_t* HeadlessScreenIndices();
// One pixel as 0x00BBGGRR, as GetPixel on the screen gives it (0 outside the screen).
uint32_t HeadlessScreenPixel(int x, int y);

// The palette realised last on a palette screen (the default system palette until then).
const PaletteObject* HeadlessScreenPalette();
int HeadlessScreenRealiseCount();  // RealizePalette calls on screen contexts since the last reset
// Pixels written to the screen since the last reset (presents, SetPixel), to check that only the
// dirty areas are copied.
uint64_t HeadlessScreenPixelsWritten();
void HeadlessResetScreenCounters();
int HeadlessScreenOpenContexts();  // screen contexts taken and not yet given back
