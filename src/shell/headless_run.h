// Playing movies on the headless back end inside this process, for tests and benchmarks: the
// saver window is made exactly as the host makes it for "/s" (WM_CREATE builds the Viewer,
// Initialise and Start run, the first frame is drawn), and the caller then drives frames.
// Several movies may be open at once, each in a run of its own; the one selected is the one
// the window procedure serves and the next frames drive.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

struct Viewer;

struct HeadlessMovieOptions {
  int32_t width = 1024;  // the screen
  int32_t height = 768;
  int32_t depth = 32;   // 8 is a palette screen
  int32_t preview = 0;  // run as "/p" in a preview window of previewWidth x previewHeight
  int32_t previewWidth = 152;
  int32_t previewHeight = 112;
  const char* profile = nullptr;  // INI file of the user profile (null: the back end's default)
  int64_t clock = -1;             // fixed clock in seconds (-1: the real clock)
};

// One open movie: its run, its saver window, the folder it runs in and the platform host it
// plays on.
struct HeadlessMovie {
  Viewer* viewer = nullptr;  // null once the movie is closed
  WindowHandle window = nullptr;
  std::string folder;       // the project's folder, where a saver beside the file runs
  std::string startFolder;  // the folder it was opened from, the current one again on close
  // The headless host (screen, windows, input) the movie plays on, selected with the movie;
  // opaque here. Null: the process's one host, which every movie opened so then shares.
  void* host = nullptr;
};

// Puts the shell's and the headless host's process-wide state back as at process start (the
// host, screen, sound, message boxes, profile path and clock) and forgets the last exit request.
void ResetHeadlessProcess();

// The module path a saver beside the project would have: the project path made absolute, with
// its extension replaced by "SCR" (a name without one gets ".SCR"). 0 when it does not fit.
int SaverModulePath(const char* projectPath, char* out, int size);

// Opens a movie beside those already open: selects host (resetting it and setting its screen
// and clock from options), changes into the project's folder and creates the saver window.
// Returns the movie, selected, once it has started (its first frame drawn); null when the
// start-up ended instead (the folder is then restored and the previously selected movie is
// selected again).
HeadlessMovie* HeadlessOpenRun(const char* projectPath, const HeadlessMovieOptions& options, void* host);
// Makes movie the one the window procedure serves and the next frames drive: its run, its
// host and its folder. Null selects none.
void HeadlessSelectRun(HeadlessMovie* movie);
// Selects movie and draws frames more of its frames (Tick), as the run loop would with an empty
// queue.
void HeadlessPlayRun(HeadlessMovie* movie, int32_t frames);
// Tears movie's run down as WM_DESTROY does (without ending the process), destroys its window,
// changes back to the folder it was opened from and frees it. No run is selected afterwards,
// and the process's own host is.
void HeadlessCloseRun(HeadlessMovie* movie);

// The one-movie form: resets the process and opens the movie on the process's host. Returns
// its Viewer once the movie has started, or null.
Viewer* HeadlessOpenMovie(const char* projectPath, const HeadlessMovieOptions& options);
// Draws frames more frames of the movie HeadlessOpenMovie opened.
void HeadlessPlayFrames(int32_t frames);
// Closes the movie HeadlessOpenMovie opened and resets the host.
void HeadlessCloseMovie();
