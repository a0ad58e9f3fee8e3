// Headless back end: sound controls for vev render and the tests.
//
// The headless wave player and sequencer play nothing; they record every call. A sequencer
// play completes after a settable number of frames: the host calls HeadlessSoundEndOfFrame()
// once at the end of every frame (PlatformEndOfFrame), and the completion notice is then
// handed to the notify window's procedure, as the host's loop would dispatch it before the
// next frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Every sound call from now on appends one line to this file (null or empty: no log). The file
// is emptied when set. Lines: "<frame> wave <file name> <flags>" (file name "-" for a stop) and
// "<frame> midi open <file name>", "<frame> midi play <id> <from> <to>", "<frame> midi stop <id>",
// "<frame> midi close <id>"; file names without their folder, so that logs of runs compare
// equal; frame = HeadlessFrameNumber() (0 during start-up). Returns 0 when the file cannot be
// created (the log is then off). The lines go to a temporary file beside it, renamed over it
// when the log is closed: by HeadlessCloseSoundLog, or by setting another log (or none).
int HeadlessSetSoundLog(const char* path);
// The errno of the first write to the log that failed (later lines are not written); 0: none.
int HeadlessSoundLogError();
// Ends the log: keep renames it into place (0 when a write failed or the rename does: the
// temporary file is then removed), otherwise it is dropped. 1 when there is no log.
int HeadlessCloseSoundLog(bool keep);

// The same lines, kept in memory (for tests; the oldest are dropped beyond 1 MB, and the 1 MB
// is taken once, on the first line).
const char* HeadlessSoundRecord();
// Whether this run keeps the lines in memory at all (again after ResetHeadlessSound; false empties
// the record and frees it). vev render reads only the log: a long run would otherwise carry the
// full megabyte.
void HeadlessKeepSoundRecord(bool keep);

// Number of MIDI outputs reported (default 1; 0: a machine without MIDI).
void HeadlessSetMidiOutputs(int count);
// Frames after which a MIDI play completes (default 100; at least 1).
void HeadlessSetMidiPlayFrames(int frames);
// Makes every play still running complete at the end of this frame, as if its frames had run
// out (a player whose music sounds for real calls it when the music has ended).
void HeadlessCompleteMidiPlays();
// Length of track 1 that an open device reports, in milliseconds (default 60000).
void HeadlessSetMidiLength(int32_t milliseconds);
// Make the next window-class registration or notify-window creation fail (0: succeed).
void HeadlessSetNotifyWindowFailures(bool registerFails, bool createFails);

// Called by the host at the end of every frame: completes the plays whose time has come.
void HeadlessSoundEndOfFrame();
// For the host's PlatformDispatchMessage: when message.window is a notify window, runs its
// procedure, stores the answer in *result and returns 1; otherwise returns 0.
int HeadlessDispatchNotifyWindow(const PlatformMessage& message, intptr_t* result);

// Open devices, playing devices, live notify windows (for tests).
int HeadlessMidiOpenDevices();
int HeadlessMidiPlayingDevices();
int HeadlessNotifyWindowCount();

// Forgets what ran: the record (kept again), devices, windows, classes and pending failures. The settings
// above (log file, outputs, play frames, length) stay, so that they can be made before a
// movie is opened (opening one resets the process).
void ResetHeadlessSound();
// The settings back to their defaults: no log file, 1 output, 100 frames, 60000 ms.
void ResetHeadlessSoundSettings();
