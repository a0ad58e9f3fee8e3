// What the files of the headless back end share among themselves: the host object, which
// holds everything one emulated machine has (its windows and queue, screen, input, sound,
// boxes, profile), and the one pointer to the host the platform functions work on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated/message_queue.h"
#include "platform/emulated/midi_table.h"
#include "platform/emulated/window_registry.h"
#include "platform/headless/host.h"
#include "platform/portable/run_files.h"

struct HeadlessWindow {
  WindowProc proc = nullptr;
  bool preview = false;
  Rect rect{0, 0, 0, 0};
  bool alive = false;
  bool created = false;      // WM_CREATE has returned
  bool idleHandled = false;  // a preview's end has been arranged
};

// The saver host: the command line, windows, the queue, hooks, frames, the scripted press.
struct HeadlessHostPart {
  // Windows are kept until the host is reset so that a stale handle is never reused.
  std::vector<std::unique_ptr<HeadlessWindow>> windows;
  MessageQueue queue;  // the quit after the queue, as PostQuitMessage has it
  std::vector<std::string> args;
  HeadlessExitHook exitHook = nullptr;
  HeadlessFrameHook frameHook = nullptr;
  void* frameHookUser = nullptr;
  HeadlessPreviewHook previewHook = nullptr;
  void* previewHookUser = nullptr;
  int frameNumber = 0;
  bool inFrame = false;
  int previewWidth = 152;
  int previewHeight = 112;
  HeadlessWindow* lastWindow = nullptr;
  int scheduledPress = -1;  // the scripted key press before this frame (-1: none)
  bool scheduledPressDone = false;
};

struct HeadlessInputPart {
  int16_t keyState[256] = {};
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  int cursorReads = 0;
};

struct HeadlessMidiDevice : MidiDeviceBase {
  std::string file;
  int framesLeft = 0;         // frames until the play completes
  bool pendingAbort = false;  // a stopped play's notice is still to be delivered
  WindowHandle abortWindow = nullptr;
};

struct HeadlessSoundPart {
  HeadlessSoundPart() = default;
  ~HeadlessSoundPart();  // a log still open is dropped
  HeadlessSoundPart(const HeadlessSoundPart&) = delete;
  HeadlessSoundPart& operator=(const HeadlessSoundPart&) = delete;
  // The log file, written under a temporary name beside its own and renamed at the end.
  PartialFile logFile;
  bool logOpen = false;
  int logError = 0;
  std::string record;
  bool keepRecord = true;
  int midiOutputs = 1;
  int midiPlayFrames = 100;
  int32_t midiLength = 60000;
  bool registerFails = false;
  bool createFails = false;
  MidiDeviceTable<HeadlessMidiDevice> devices;
  // The ids the end of a frame works on, kept between frames so that a frame allocates nothing.
  std::vector<uint32_t> frameIds;
  WindowRegistry registry;
};

struct HeadlessControl {
  int id = 0;
  bool checked = false;
  std::string text;
};

struct HeadlessDialog {
  static constexpr int MaxControls = 16;
  bool open = false;
  bool ended = false;
  intptr_t result = 0;
  HeadlessControl controls[MaxControls];
  int controlCount = 0;
};

struct HeadlessDialogPart {
  int boxCount = 0;
  int errorBoxCount = 0;
  std::string lastBox;
  int lastBoxIcon = 0;
  HeadlessDialog dialog;
  bool browseChooses = false;  // what the next file picker does: choose browseAnswer, or cancel
  std::string browseAnswer;
  int paintCount = 0;
  WindowHandle lastPaintWindow = nullptr;
};

// The screen's planes, caches and context pool (screen.cpp makes and frees them).
struct HeadlessScreenPart;
HeadlessScreenPart* NewHeadlessScreen();
struct FreeHeadlessScreen {
  void operator()(HeadlessScreenPart* screen) const;
};

struct HeadlessHost {
  HeadlessHostPart host;
  HeadlessInputPart input;
  std::unique_ptr<HeadlessScreenPart, FreeHeadlessScreen> screen{NewHeadlessScreen()};
  HeadlessSoundPart sound;
  HeadlessDialogPart boxes;
  std::string profilePath;       // empty: the default file
  std::string profilePathShown;  // what HeadlessProfilePath last returned
  uint64_t freeBytesOverride = UINT64_MAX;
  int64_t clockOverride = -1;
};

// The selected host (made on first use: a process starts with one).
HeadlessHost& CurrentHeadlessHost();

// Between the host's files.
void HeadlessInputReset();
