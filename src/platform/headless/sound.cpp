// Headless back end: the wave player, the MIDI sequencer and notify windows. Nothing is
// played; every call is recorded, and sequencer plays complete after a number of frames.
#include "platform/headless/sound.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/host.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/portable/run_files.h"

namespace {

// 1,048,576 bytes. Log trims before it appends, so the string never outgrows its one reservation.
constexpr size_t RecordLimit = 1 << 20;

// Looked up on each call, so the functions here work on whichever host is selected at that moment.
HeadlessSoundPart& Snd() { return CurrentHeadlessHost().sound; }

// Accepts both kinds of separator: "a\b/c.wav" gives "c.wav". The result points into path, and a
// null path gives "-".
const char* BaseName(const char* path) {
  if (!path) return "-";
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  // The line is made on the stack and the record never reallocates: effect plays are frequent
  // in a long run, and a record grown by doubling leaves its old blocks behind in the heap.
  constexpr size_t LineCapacity = 600;
  // vsnprintf leaves at most 599 characters, so the newline lands at index 599 at the latest and
  // the terminator at 600, the last element.
  char text[LineCapacity + 1];  // and the newline
  int n = std::snprintf(text, LineCapacity, "%d ", HeadlessFrameNumber());
  if (n < 0) n = 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + n, LineCapacity - static_cast<size_t>(n), format, args);
  va_end(args);
  // Measured afresh because vsnprintf returns the length the line would have had uncut.
  size_t length = std::strlen(text);
  text[length++] = '\n';
  text[length] = 0;
  HeadlessSoundPart& snd = Snd();
  if (snd.keepRecord) {
    std::string& record = snd.record;
    if (record.capacity() < RecordLimit) record.reserve(RecordLimit);
    // Drops the older half at a line boundary. With 1,048,570 bytes held and a 30-byte line
    // coming, the search starts at byte 524,285 and everything through the next newline goes, so
    // the record still begins with a whole line.
    if (record.size() + length > RecordLimit) {
      size_t cut = record.find('\n', record.size() / 2);
      record.erase(0, cut == std::string::npos ? record.size() : cut + 1);
    }
    record.append(text, length);
  }
  // The first failure stops later writes. EIO stands in when errno is 0, because a zero logError
  // means that nothing failed.
  if (snd.logOpen && !snd.logError && std::fputs(text, snd.logFile.file) < 0) snd.logError = errno ? errno : EIO;
}

HeadlessMidiDevice* FindDevice(uint32_t id) { return Snd().devices.Find(id); }

// The procedure runs inside this call and may come back into the functions here, so callers must
// settle a device's state first and look it up again afterwards. A window that is not found gets
// no notice.
void Deliver(WindowHandle window, uintptr_t code, uint32_t id) {
  NotifyWindow* w = FindNotifyWindow(Snd().registry, window);
  if (w && w->proc) w->proc(window, VMM_MCINOTIFY, code, static_cast<intptr_t>(id));
}

bool Readable(const char* path) {
  if (!path || !*path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- controls
int HeadlessSetSoundLog(const char* path) {
  // The previous log is finished before the new one opens, since both use the same logFile.
  HeadlessCloseSoundLog(true);
  if (!path || !*path) return 1;
  HeadlessSoundPart& snd = Snd();
  if (!PartialFileOpen(&snd.logFile, path)) return 0;
  snd.logOpen = true;
  snd.logError = 0;
  return 1;
}

int HeadlessSoundLogError() { return Snd().logError; }

int HeadlessCloseSoundLog(bool keep) {
  HeadlessSoundPart& snd = Snd();
  if (!snd.logOpen) return 1;
  // Cleared before the file is dealt with, so neither a second close nor the destructor handles it
  // twice.
  snd.logOpen = false;
  // A log with a failed write is dropped even when it was to be kept; the result is 0 only in that
  // case, as dropping on request succeeds.
  if (!keep || snd.logError) {
    PartialFileDrop(&snd.logFile);
    return keep ? 0 : 1;
  }
  if (PartialFileCommit(&snd.logFile)) return 1;
  snd.logError = errno ? errno : EIO;
  return 0;
}

// Uses its own members instead of Snd(), because the host being destroyed need not be the selected
// one.
HeadlessSoundPart::~HeadlessSoundPart() {
  if (logOpen) PartialFileDrop(&logFile);
}

// The pointer holds only until the record changes, so copy the text before making another sound
// call.
const char* HeadlessSoundRecord() { return Snd().record.c_str(); }
void HeadlessKeepSoundRecord(bool keep) {
  Snd().keepRecord = keep;
  // Swapping with an empty string releases the reserved megabyte, which clear() need not do.
  if (!keep) std::string().swap(Snd().record);
}
void HeadlessSetMidiOutputs(int count) { Snd().midiOutputs = count < 0 ? 0 : count; }
void HeadlessSetMidiPlayFrames(int frames) { Snd().midiPlayFrames = frames < 1 ? 1 : frames; }
// Completes nothing itself: the next HeadlessSoundEndOfFrame counts the 1 down to 0 and sends the
// notice in the usual way.
void HeadlessCompleteMidiPlays() {
  for (HeadlessMidiDevice& d : Snd().devices.Devices())
    if (d.playing) d.framesLeft = 1;
}
void HeadlessSetMidiLength(int32_t milliseconds) { Snd().midiLength = milliseconds; }
void HeadlessSetNotifyWindowFailures(bool registerFails, bool createFails) {
  Snd().registerFails = registerFails;
  Snd().createFails = createFails;
}

void HeadlessSoundEndOfFrame() {
  // Notices may run the player, which starts or closes devices: work on ids, not references.
  // The list is borrowed from the sound part (a swap allocates nothing) and given back with its
  // capacity; a notice that ends a frame of its own meanwhile only makes a list of its own.
  std::vector<uint32_t> ids;
  ids.swap(Snd().frameIds);
  ids.clear();
  for (const HeadlessMidiDevice& d : Snd().devices.Devices()) ids.push_back(d.id);
  // A device opened by a notice is not in the list, so its frames start counting at the next end
  // of frame.
  for (uint32_t id : ids) {
    HeadlessMidiDevice* d = FindDevice(id);
    if (!d) continue;
    // An abort goes out before the countdown, so a device stopped and played again within one
    // frame reports the old play first. The flag is cleared before delivery so that a nested end
    // of frame cannot send it again.
    if (d->pendingAbort) {
      d->pendingAbort = false;
      Deliver(d->abortWindow, VMCI_NOTIFY_ABORTED, id);
      // The procedure may have closed this device, so the old pointer must not be used.
      d = FindDevice(id);
      if (!d) continue;
    }
    // A play set to 100 frames completes at the hundredth end of frame after it starts; one set to
    // 1 completes at the end of the current frame.
    if (d->playing && --d->framesLeft <= 0) {
      // Cleared before the notice, so that a procedure which plays the device again is not undone.
      d->playing = false;
      Deliver(MidiDeviceTable<HeadlessMidiDevice>::TakeNotify(*d), VMCI_NOTIFY_SUCCESSFUL, id);
    }
  }
  // A nested call may have left a list of its own there; the larger one is kept.
  if (ids.capacity() > Snd().frameIds.capacity()) ids.swap(Snd().frameIds);
}

int HeadlessDispatchNotifyWindow(const PlatformMessage& message, intptr_t* result) {
  return DispatchToNotifyWindow(Snd().registry, message, result) ? 1 : 0;
}

int HeadlessMidiOpenDevices() { return static_cast<int>(Snd().devices.Devices().size()); }
int HeadlessMidiPlayingDevices() { return Snd().devices.Playing(); }
int HeadlessNotifyWindowCount() { return LiveNotifyWindows(Snd().registry); }

void ResetHeadlessSound() {
  HeadlessSoundPart& snd = Snd();
  snd.record.clear();
  snd.keepRecord = true;
  snd.registerFails = false;
  snd.createFails = false;
  snd.devices.Clear();
  ClearWindowRegistry(snd.registry);
}

void ResetHeadlessSoundSettings() {
  HeadlessCloseSoundLog(true);
  HeadlessSoundPart& snd = Snd();
  snd.midiOutputs = 1;
  snd.midiPlayFrames = 100;
  snd.midiLength = 60000;
}

// ---------------------------------------------------------------- wave player
int PlatformPlaySound(const char* fileName, uint32_t flags) {
  // Logged before any check, so calls that fail are recorded too.
  Log("wave %s %u", BaseName(fileName), flags);
  if (!fileName) return 1;
  return Readable(fileName) ? 1 : 0;
}

// ---------------------------------------------------------------- MIDI sequencer
int PlatformMidiOutputCount() { return Snd().midiOutputs; }

int PlatformMidiMapperCaps(uint8_t caps[52]) {
  if (!caps || Snd().midiOutputs <= 0) return 0;
  // Everything stays zero except the 14 bytes of name and terminator from offset 8.
  std::memset(caps, 0, 52);
  static constexpr char name[] = "Headless MIDI";
  std::memcpy(caps + 8, name, sizeof name);
  return 1;
}

int PlatformMidiOpen(const char* fileName, uint32_t* deviceId) {
  Log("midi open %s", BaseName(fileName));
  // With no outputs even a readable file is refused. On failure *deviceId is left untouched.
  if (!deviceId || Snd().midiOutputs <= 0 || !Readable(fileName)) return 0;
  HeadlessMidiDevice& d = Snd().devices.Open();
  d.file = fileName;
  *deviceId = d.id;
  return 1;
}

int PlatformMidiLength(uint32_t deviceId, int32_t* lengthMs) {
  if (!FindDevice(deviceId) || !lengthMs) return 0;
  *lengthMs = Snd().midiLength;
  return 1;
}

// The range is only logged; the duration is the frame setting, copied here, so changing that
// setting later leaves this play alone. Playing a device again restarts its count and replaces its
// notify window.
int PlatformMidiPlay(uint32_t deviceId, int32_t from, int32_t to, WindowHandle notifyWindow) {
  Log("midi play %u %d %d", deviceId, from, to);
  HeadlessMidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  d->playing = true;
  d->framesLeft = Snd().midiPlayFrames;
  d->notify = notifyWindow;
  return 1;
}

int PlatformMidiStop(uint32_t deviceId) {
  Log("midi stop %u", deviceId);
  HeadlessMidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  // Must come before the fields are cleared below. The window is copied because a new play may set
  // notify before the end of the frame, when the abort is delivered. An idle device, or one
  // without a window, stops without a notice.
  if (d->playing && d->notify) {
    d->pendingAbort = true;
    d->abortWindow = d->notify;
  }
  d->playing = false;
  d->notify = nullptr;
  return 1;
}

// The wait argument affects nothing but the logged digit.
int PlatformMidiClose(uint32_t deviceId, int wait) {
  Log("midi close %u %d", deviceId, wait ? 1 : 0);
  return Snd().devices.Close(deviceId, [](HeadlessMidiDevice&) {}) ? 1 : 0;
}

// ---------------------------------------------------------------- notify windows
int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc) return 0;
  HeadlessSoundPart& snd = Snd();
  // The failure is used up by one call. A call with null arguments returns earlier and leaves it
  // pending.
  if (snd.registerFails) {
    snd.registerFails = false;
    return 0;
  }
  return RegisterWindowClass(snd.registry, className, proc) ? 1 : 0;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  if (!className) return nullptr;
  HeadlessSoundPart& snd = Snd();
  if (snd.createFails) {
    snd.createFails = false;
    return nullptr;
  }
  return CreateNotifyWindow(snd.registry, className, userData);
}

// Null means either an unknown window or one created with null user data.
void* PlatformGetWindowUserData(WindowHandle window) {
  NotifyWindow* w = FindNotifyWindow(Snd().registry, window);
  return w ? w->userData : nullptr;
}

void PlatformDestroyNotifyWindow(WindowHandle window) { DestroyNotifyWindow(Snd().registry, window); }

intptr_t PlatformDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }
