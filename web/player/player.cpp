// The browser player's entry points, called by the page's script (web/vev-player.js). One
// module holds any number of players, each a movie on a headless host of its own; the page
// drives their frames from requestAnimationFrame, so no call here ever blocks or waits, and the
// end of a run is an answer to the page, never the end of the process.
#include <emscripten/emscripten.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/web/present.h"
#include "shell/headless_run.h"
#include "shell/viewer.h"

namespace {
constexpr uint64_t WebUnpackBytes = 256ull << 20;
constexpr int MouseSlack = 3;  // pixels a resting mouse may drift

struct WebPlayer {
  HeadlessHost* host = nullptr;
  HeadlessMovie* movie = nullptr;
  WebPresenter presenter;
  int boxesSeen = 0;
  std::string message;  // the boxes shown since the page last asked, one a line
  std::string sounds;   // the sound calls since the page last asked, one a line
  int dirty[4] = {0, 0, 0, 0};
  bool cursorSeen = false;  // where the mouse rested when the saver first saw it
  int cursorX = 0;
  int cursorY = 0;
};

// Process-wide by necessity: the page names its players by number across calls.
std::vector<std::unique_ptr<WebPlayer>> Players;

WebPlayer* Find(int id) {
  if (id < 0 || id >= static_cast<int>(Players.size())) return nullptr;
  return Players[static_cast<size_t>(id)].get();
}

// Moves what the host said since the last call (boxes, sound calls) into the player's mailbox.
void Collect(WebPlayer* p) {
  HeadlessSelectHost(p->host);
  const int boxes = HeadlessMessageBoxCount();
  if (boxes != p->boxesSeen) {
    p->boxesSeen = boxes;
    const char* last = HeadlessLastMessageBox();
    if (last && *last) p->message.append(last).append("\n");
  }
  const char* record = HeadlessSoundRecord();
  if (record && *record) {
    p->sounds.append(record);
    // Turning the record off and on again empties it: the next call sees only new lines.
    HeadlessKeepSoundRecord(false);
    HeadlessKeepSoundRecord(true);
  }
}

void EndRun(WebPlayer* p) {
  if (!p->movie) return;
  HeadlessCloseRun(p->movie);
  p->movie = nullptr;
}
}  // namespace

extern "C" {

// A new player on a host of its own; its number.
EMSCRIPTEN_KEEPALIVE int vev_player_new() {
  auto p = std::make_unique<WebPlayer>();
  p->host = HeadlessCreateHost();
  Players.push_back(std::move(p));
  return static_cast<int>(Players.size()) - 1;
}

// Opens the movie at path (in the module's file system) on the player's host, ending what it
// played before. clock: fixed seconds for the random style (-1: the real clock); profile: the
// INI file of the user's settings; realMidi: the page plays the MIDI track and tells its end
// (otherwise a play ends after 100 frames, as vev render has it). 1 when the movie started (its first frame drawn),
// else 0 and the reason is in the player's message.
EMSCRIPTEN_KEEPALIVE int vev_player_open(int id, const char* path, int width, int height, int depth, double clock,
                                         const char* profile, int realMidi) {
  WebPlayer* p = Find(id);
  if (!p || !path) return 0;
  EndRun(p);
  HeadlessSelectHost(p->host);
  HeadlessResetMessageBoxes();
  ResetHeadlessSound();
  p->boxesSeen = 0;
  p->message.clear();
  p->sounds.clear();
  p->presenter = WebPresenter();
  p->cursorSeen = false;
  HeadlessMovieOptions options;
  options.width = width;
  options.height = height;
  options.depth = depth;
  options.clock = static_cast<int64_t>(clock);
  options.profile = profile && *profile ? profile : nullptr;
  ForgetExitRequest();
  // The page's files live in memory: a packed movie unpacks into no more than this, and one
  // that needs more is refused as a full disc would refuse it.
  HeadlessSetFreeDiskBytes(WebUnpackBytes);
  // The page's synthesiser says when the music has ended (vev_player_midi_ended); until then
  // a play goes on, however long the track.
  HeadlessSetMidiPlayFrames(realMidi ? INT32_MAX : 100);
  p->movie = HeadlessOpenRun(path, options, p->host);
  Collect(p);
  return p->movie ? 1 : 0;
}

// One pass of the run loop: the messages queued for the saver window and the MIDI player's
// window, then one frame. 1 while the run goes on; 0 once it has ended (by input in saver mode,
// or by the core itself), the run then torn down.
EMSCRIPTEN_KEEPALIVE int vev_player_step(int id) {
  WebPlayer* p = Find(id);
  if (!p || !p->movie) return 0;
  HeadlessSelectRun(p->movie);
  WindowHandle window = p->movie->window;
  PlatformMessage m;
  bool ended = !TheViewer;
  while (!ended && (PlatformPeekMessage(window, &m) || (TheViewer && TheViewer->MidiPlayer.notifyWindow &&
                                                        PlatformPeekMessage(TheViewer->MidiPlayer.notifyWindow, &m)))) {
    // Closing the window would end the process from its WM_DESTROY: the run is closed here.
    if ((m.message == VWM_CLOSE && m.window == window) || m.message == VWM_QUIT) {
      ended = true;
      break;
    }
    if (m.message == RunLoopMessage) continue;  // the loop is this function
    PlatformDispatchMessage(m);
  }
  int quitCode = 0;
  if (!ended && HeadlessQuitPosted(&quitCode)) ended = true;
  if (!ended && TheViewer) TheViewer->Tick();
  p->movie->viewer = TheViewer;
  Collect(p);
  if (ended || !TheViewer) {
    EndRun(p);
    return 0;
  }
  return 1;
}

// The frame number the player's host has reached (0 before the first).
EMSCRIPTEN_KEEPALIVE int vev_player_frame(int id) {
  WebPlayer* p = Find(id);
  if (!p) return 0;
  HeadlessSelectHost(p->host);
  return HeadlessFrameNumber();
}

// Compares the screen with what was shown; 1 when a rectangle changed (vev_player_dirty).
EMSCRIPTEN_KEEPALIVE int vev_player_present(int id) {
  WebPlayer* p = Find(id);
  if (!p) return 0;
  HeadlessSelectHost(p->host);
  // A palette screen is compared as its indices, a third of the bytes, and only what changed
  // is looked up in its palette.
  const uint8_t* indices = HeadlessScreenIndices();
  const int width = HeadlessScreenWidth(), height = HeadlessScreenHeight();
  const int changed = indices ? WebPresentIndexed(&p->presenter, indices, HeadlessScreenPalette()->rgb, width, height)
                              : WebPresent(&p->presenter, HeadlessScreenPixelsRGB(), width, height);
  if (!changed) return 0;
  const Rect& r = p->presenter.dirty;
  p->dirty[0] = r.left;
  p->dirty[1] = r.top;
  p->dirty[2] = r.Width();
  p->dirty[3] = r.Height();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const int* vev_player_dirty(int id) {
  WebPlayer* p = Find(id);
  return p ? p->dirty : nullptr;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* vev_player_rgba(int id) {
  WebPlayer* p = Find(id);
  return p && !p->presenter.rgba.empty() ? p->presenter.rgba.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE int vev_player_width(int id) {
  WebPlayer* p = Find(id);
  return p ? p->presenter.width : 0;
}

EMSCRIPTEN_KEEPALIVE int vev_player_height(int id) {
  WebPlayer* p = Find(id);
  return p ? p->presenter.height : 0;
}

// Input that ends a saver: a key, a mouse move to (x, y), or a touch or click (kind 0, 1, 2).
EMSCRIPTEN_KEEPALIVE void vev_player_input(int id, int kind, int x, int y) {
  WebPlayer* p = Find(id);
  if (!p || !p->movie) return;
  HeadlessSelectRun(p->movie);
  if (kind != 1) {
    HeadlessPressKey();
    return;
  }
  HeadlessSetCursorPosition(x, y);
  // As the saver library does: the first position is where the mouse rests, and a move of more
  // than a few pixels from it closes the saver (a jiggle of the table does not).
  if (!p->cursorSeen) {
    p->cursorSeen = true;
    p->cursorX = x;
    p->cursorY = y;
  } else if (std::abs(x - p->cursorX) > MouseSlack || std::abs(y - p->cursorY) > MouseSlack) {
    PlatformPostMessage(p->movie->window, VWM_CLOSE, 0, 0);
  }
}

// The boxes shown since the last call ("[Error] text" lines), emptied by the call.
EMSCRIPTEN_KEEPALIVE const char* vev_player_take_messages(int id) {
  static std::string taken;  // process-wide by necessity: the answer outlives the call
  WebPlayer* p = Find(id);
  taken.clear();
  if (p) taken.swap(p->message);
  return taken.c_str();
}

// The sound calls since the last call ("<frame> wave <name> <flags>", "<frame> midi ..."), emptied.
EMSCRIPTEN_KEEPALIVE const char* vev_player_take_sounds(int id) {
  static std::string taken;  // process-wide by necessity: the answer outlives the call
  WebPlayer* p = Find(id);
  taken.clear();
  if (p) taken.swap(p->sounds);
  return taken.c_str();
}

// The music the page plays for the player has ended: the play completes with the frame, and
// the core hears it as on every system (and plays its track again).
EMSCRIPTEN_KEEPALIVE void vev_player_midi_ended(int id) {
  WebPlayer* p = Find(id);
  if (!p || !p->movie) return;
  HeadlessSelectHost(p->host);
  HeadlessCompleteMidiPlays();
}

EMSCRIPTEN_KEEPALIVE void vev_player_stop(int id) {
  WebPlayer* p = Find(id);
  if (p) EndRun(p);
}

}  // extern "C"
