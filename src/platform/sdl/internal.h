// What the files of the SDL back end share among themselves.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated/message_queue.h"
#include "platform/emulated/window_registry.h"
#include "platform/platform.h"
#include "platform/portable/virtual_screen.h"
#include "platform/sdl/sdl_host.h"

namespace sdlb {

// The XRGB8888 pixels of a canvas: its own memory, or (one window of the canvas's size and
// layout) the window surface itself, so that a flush only tells the window what changed.
class CanvasPixels {
 public:
  CanvasPixels() = default;
  CanvasPixels(const CanvasPixels&) = delete;
  CanvasPixels& operator=(const CanvasPixels&) = delete;
  uint32_t& operator[](size_t i) { return data_[i]; }
  const uint32_t& operator[](size_t i) const { return data_[i]; }
  uint32_t* data() { return data_; }
  const uint32_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint32_t* begin() { return data_; }
  uint32_t* end() { return data_ + size_; }
  // Own memory of n pixels, all v (a borrowed surface is let go).
  void assign(size_t n, uint32_t v) {
    own_.assign(n, v);
    data_ = own_.data();
    size_ = n;
    borrowed_ = nullptr;
  }
  // Moves the pixels into surface memory of the same count, which they then are.
  void Borrow(uint32_t* surface);
  // Back into own memory, copying the pixels first when keep.
  void Return(bool keep);
  const void* Borrowed() const { return borrowed_; }

 private:
  std::vector<uint32_t> own_;
  uint32_t* data_ = nullptr;
  size_t size_ = 0;
  uint32_t* borrowed_ = nullptr;
};

// The pixels a window shows, kept in XRGB8888 at the size the core draws at, so that an
// exposure or a resize can be repainted without the core's help.
struct Canvas {
  int width = 0;
  int height = 0;
  CanvasPixels pixels;
  // Areas not yet copied to the window, as a grid of tiles: the starfield's single pixels
  // and the items' rectangles both stay cheap to track and to copy.
  static constexpr int Tile = 32;
  int tilesX = 0, tilesY = 0;
  std::vector<uint8_t> tiles;
  bool anyDirty = false;
  bool allDirty = false;               // also repaint the black bars round a scaled picture, on every output
  std::vector<SDL_Rect> runs;          // the changed areas of one flush, in canvas pixels
  std::vector<size_t> open, prevOpen;  // runs reaching the bottom of a tile row, by column (flush scratch)

  void Resize(int w, int h);  // contents become black, all dirty
  void MarkDirty(int x, int y, int w, int h);
};

// One SDL window showing a canvas, with its own fit: the canvas's own window, or (full screen)
// one more window on each further monitor. The canvas is drawn once and copied to each.
struct Output {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  bool allDirty = true;
  // Where the canvas lands in the window (set at each flush from the window's real size).
  ScreenViewport viewport;
  int realWidth = 0, realHeight = 0;
  int canvasWidth = 0, canvasHeight = 0;
  std::vector<int> xmap, ymap;  // real column/row of the viewport -> canvas column/row
  std::vector<SDL_Rect> updates;
  std::vector<uint32_t> row;
  SDL_Surface* lastSurface = nullptr;
  void* heldPixels = nullptr;  // the surface's pixels while they are the canvas's
  // Where the window surface is refused (Wayland without framebuffer acceleration): the same
  // converted pixels reach the window through a renderer, from a surface of our own.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* shadow = nullptr;
};

enum class WindowKind { Saver, Preview, Dialog, Control };

struct WindowRec {
  WindowKind kind = WindowKind::Saver;
  WindowProc proc = nullptr;
  SDL_Window* sdl = nullptr;  // null for notify windows and dialog controls
  uint32_t sdlId = 0;
  bool foreign = false;
  bool destroyed = false;
  Canvas canvas;
  // outputs[0] is sdl itself (kept in step by FlushWindow); a full-screen saver adds the
  // windows on the other monitors, made and destroyed with this one.
  std::vector<Output> outputs;
  // Set when the core sees a virtual screen of a different size than the window.
  bool scaled = false;
  WindowRec* parent = nullptr;  // dialog controls
  int controlId = 0;
  Rect controlRect;  // in the parent's pixels
  intptr_t userData = 0;
};

// ---------------------------------------------------------------- the host object
// The X server's own key map, read without needing the keyboard focus (windows.cpp).
struct KeymapState {
  void* display = nullptr;  // ::Display*, a side connection of our own
  bool tried = false;
  char keys[32] = {};
  char baseline[32] = {};
  bool baselineKnown = false;
  uint32_t readAt = 0;
  bool valid = false;
};

// The pointer as a full-screen saver watches it (events.cpp): where it rests (the first
// position learned once the window is up), and when the X server was last asked.
struct MouseWatch {
  bool baselineKnown = false;
  int baseX = 0, baseY = 0;
  uint32_t polledAt = 0;
};

// The parts kept by the files that know their types (screen.cpp, sound.cpp, dialog.cpp,
// text.cpp, overlay.cpp); each file makes its own (New...) and frees it (its FreePart).
struct SdlScreenPart;
struct SdlSoundPart;
struct SdlDialogPart;
struct SdlTextPart;
struct SdlOverlayPart;
struct FreePart {
  void operator()(SdlScreenPart* part) const;
  void operator()(SdlSoundPart* part) const;
  void operator()(SdlDialogPart* part) const;
  void operator()(SdlTextPart* part) const;
  void operator()(SdlOverlayPart* part) const;
};
SdlScreenPart* NewScreenPart();
SdlSoundPart* NewSoundPart();
SdlDialogPart* NewDialogPart();
SdlTextPart* NewTextPart();
SdlOverlayPart* NewOverlayPart();

// Everything the SDL back end keeps for the saver it hosts: one object, made on first use and
// living as long as the process.
struct SdlHost {
  SdlHostOptions options;
  MessageQueue queue = MakeMessageQueue(QuitOrder::InOrder, 100000);  // the quit in its turn, bounded
  // Kept until the end, so that stale handles stay harmless.
  std::vector<std::unique_ptr<WindowRec>> windows;
  WindowRegistry registry;          // window classes and the notify windows made of them
  WindowRec* saver = nullptr;       // the saver window (null for a preview)
  WindowRec* mainWindow = nullptr;  // the saver window, or the preview window
  bool saverCreated = false;
  bool videoUp = false;
  int virtualWidth = 640, virtualHeight = 480;
  int coreDepth = 32;
  MonitorArea desktopMonitor;  // empty: the whole root window
  // Closing and input that closes.
  bool closePosted = false;
  MouseWatch mouse;
  KeymapState keymap;
  // The foreign window drawn into, and whether it has gone.
  uint64_t foreignId = 0;
  bool foreignWindowGone = false;
  uint32_t foreignCheckedAt = 0;
  uint32_t monitorsCheckedAt = 0;  // full screen: when the monitors were last looked at
  // Frames and pumping.
  long frames = 0;
  uint32_t lastFrameTicks = 0;
  uint64_t nextFrameAt = 0;  // CLOCK_MONOTONIC nanoseconds of the next frame's start
  uint32_t lastPump = 0;
  long pumpedAtFrame = -1;  // the frame count at the last pump of the display server's events
  // Message boxes: the host's watchdog thread reads the count too.
  bool boxesOnStandardErrorOnly = false;
  std::atomic<int> errorBoxes{0};
  std::string profileOverride;
  bool drawFailed = false;  // a window could be drawn into neither way: said once, the run ends

  std::unique_ptr<SdlScreenPart, FreePart> screen{NewScreenPart()};
  std::unique_ptr<SdlSoundPart, FreePart> sound{NewSoundPart()};
  std::unique_ptr<SdlDialogPart, FreePart> dialog{NewDialogPart()};
  std::unique_ptr<SdlTextPart, FreePart> text{NewTextPart()};
  std::unique_ptr<SdlOverlayPart, FreePart> overlay{NewOverlayPart()};
};

// The host (host.cpp).
SdlHost& Host();

// Host state (windows.cpp).
WindowRec* SaverWindow();
WindowRec* FindWindow(WindowHandle handle);  // null when not (or no longer) a window
WindowRec* FindWindowBySdlId(uint32_t id);
WindowRec* NewWindow(WindowKind kind, WindowProc proc);
void DestroyWindowRec(WindowRec* w);
bool VideoAvailable();     // a real display (not the offscreen or dummy driver)
bool VideoStarted();       // SDL's video is up (any driver)
void RefreshInputState();  // SDL's key and button state, brought up to date at most every 5 ms
// Whether the X server's key map has the key down (keys that reach no window of ours).
bool KeymapKeyDown(int virtualKey);
void PumpEvents();
bool IsPaletteScreen();  // the core sees an 8-bit palette screen (emulated)
int VirtualWidth();
int VirtualHeight();
int ScreenDepth();
// The monitor whose desktop the movie is drawn over (empty: the whole root window).
MonitorArea CaptureMonitor();

// Screen (screen.cpp).
DeviceContext* CanvasDC(WindowRec* w);  // a context drawing into the window's canvas
void ReleaseCanvasDC(DeviceContext* dc);
void FlushAll();
void ReleaseScreenResources();
// Reads the real screen (X11 root window) into a w x h bottom-up 24-bit buffer, scaled
// from the area the virtual screen covers; 0 (and a black picture) where that cannot be had.
int CaptureDesktop(int w, int h, uint8_t* bits, int stride);

// Presentation (present.cpp).
void FlushWindow(WindowRec* w);  // copies the dirty areas to the window
// The canvas takes its pixels back from the window surface, and a renderer drawing into the
// window is freed (before the window goes away).
void ReleaseWindowSurface(WindowRec* w);
// Whether a window could not be drawn into at all (the run then ends with status 1).
bool DrawingFailed();

// Text (text.cpp): text in the dialog's font, in the rectangle (x, y, w, h) of the canvas;
// align -1 left, 0 left from x, 1 centred. Returns the width drawn (0 without a font).
int DrawCanvasText(Canvas& canvas, int x, int y, int w, int h, const char* text, int align, uint32_t rgb,
                   bool centredVertically);

// Sound (sound.cpp).
void ShutdownSound();
void OnMusicFinishedMessage(uint32_t generation);
void PollSound();  // ends plays of a range at the range's end

// Message boxes (dialog.cpp).
void SetMessageBoxesToStandardError(bool only);
// Error boxes shown so far: a run that showed one and has no other code to end with ends with 1.
int ErrorBoxesShown();

// Windows (windows.cpp): true when the saver draws into a window it did not make (--root,
// --window-id, a preview): nobody can click a box there, so boxes go to standard error only.
bool DrawsIntoForeignWindow();

// The custom SDL event that the audio thread pushes when the music ends.
uint32_t MusicFinishedEventType();

// Windows and events (windows.cpp).
void PostCloseOnce();     // the main window is asked to close, once
void RecordMouseStart();  // where the mouse rests as the saver starts, when that can be known
// Where the pointer is on the desktop, asked of the X server itself; false without X11.
bool ServerPointer(int* x, int* y);
void TakeKeyboard(WindowRec* w);
// The monitors of the desktop, the primary first; their count (at most max).
int ListMonitors(MonitorArea* out, int max);
int DepthOfDesktop();
double RefreshPeriodMs();
// The window the saver draws into when it is not its own: xscreensaver's or the root window.
uint64_t RootWindowId();
// Whether the X window id exists and has a sensible size (then its size).
bool ForeignWindowUsable(uint64_t id, int* width, int* height);
// SDL selects no events on a window it did not create: asks for exposures and size changes.
void SelectForeignEvents(SDL_Window* window);
std::string WindowIdText(uint64_t id);
// Sets the X error handler of a run: a foreign window's errors mark it gone instead of Xlib's
// default of ending the process on the spot.
void WatchForeignWindowErrors();

// Signals (signals.cpp): set by SIGTERM, SIGINT and SIGHUP.
bool StopRequested();
// The status of a run that ends with code: a run that showed an error box and has no other
// code to end with did not play.
int FinalStatus(int code);
// Ends the process, its files removed, with one line and status 1 when the connection to the
// display server breaks (Xlib would otherwise end it with its own text and leave them).
void WatchDisplayConnection();

}  // namespace sdlb
