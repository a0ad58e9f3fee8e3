// Playing a movie on the headless back end inside this process, for tests and benchmarks:
// the saver window is made exactly as the host makes it for "/s" (WM_CREATE builds the Viewer,
// Initialise and Start run, the first frame is drawn), and the caller then drives frames.
#pragma once
#include <cstdint>

struct Viewer;

struct HeadlessMovieOptions {
  int32_t width = 1024;  // the screen
  int32_t height = 768;
  int32_t depth = 32;  // 8 is a palette screen
  int32_t preview = 0;  // run as "/p" in a preview window of previewWidth x previewHeight
  int32_t previewWidth = 152;
  int32_t previewHeight = 112;
  const char* profile = nullptr;  // INI file of the user profile (null: the back end's default)
  int64_t clock = -1;             // fixed clock in seconds (-1: the real clock)
};

// Puts every subsystem's process-wide state back as at process start and resets the headless
// host, screen, sound and message boxes (the profile path and clock too).
void ResetHeadlessProcess();

// The module path a saver beside the project would have: the project path made absolute, with
// its extension replaced by "SCR" (a name without one gets ".SCR"). 0 when it does not fit.
int SaverModulePath(const char* projectPath, char* out, int size);

// Resets the process, changes into the project's folder (as a saver beside the file runs) and
// creates the saver window. Returns the Viewer once the movie has started (its first frame
// drawn), or null when the start-up ended instead (the folder is then restored).
Viewer* HeadlessOpenMovie(const char* projectPath, const HeadlessMovieOptions& options);
// Draws frames more frames (Tick), as the run loop would with an empty queue.
void HeadlessPlayFrames(int32_t frames);
// Tears the Viewer down as WM_DESTROY does (without ending the process), forgets the window and
// changes back to the folder HeadlessOpenMovie started in.
void HeadlessCloseMovie();
