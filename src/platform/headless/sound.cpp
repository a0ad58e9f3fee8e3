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
#include "platform/platform.h"
#include "platform/portable/run_files.h"

namespace {

// Stands in for sound with state kept in file-level variables: Platform calls open, play and stop
// entries in Devices, and Log writes those calls to an in-memory record and, when one is open, a
// log file. A play or stop only marks its device. The notice goes out later, when
// HeadlessSoundEndOfFrame counts the frame and Deliver calls the window's procedure directly. For
// a notice to arrive, a class must be registered, a window created from it and that window passed
// to the play.
constexpr size_t RecordLimit = 1 << 20;

struct MidiDevice {
  uint32_t id = 0;
  std::string file;
  int playing = 0;
  int framesLeft = 0;  // frames until the play completes
  WindowHandle notifyWindow = nullptr;
  // Kept apart from playing and notifyWindow, so a play started right after a stop neither loses
  // the old notice nor receives it in its own window.
  int pendingAbort = 0;  // a stopped play's notice is still to be delivered
  WindowHandle abortWindow = nullptr;
};

struct WindowClass {
  std::string name;
  WindowProc proc = nullptr;
};

struct NotifyWindow {
  WindowProc proc = nullptr;
  void* userData = nullptr;
};

// The log file, written under a temporary name beside its own and renamed at the end.
PartialFile LogFile;
bool LogOpen = false;
int LogError = 0;
std::string Record;
int KeepRecord = 1;
int MidiOutputs = 1;
int MidiPlayFrames = 100;
int32_t MidiLength = 60000;
int RegisterFails = 0;
int CreateFails = 0;
uint32_t NextDeviceId = 1;
std::vector<MidiDevice> Devices;
std::vector<WindowClass> Classes;
// Owns the windows. The handle given out is the NotifyWindow pointer itself, so it stays valid
// while this vector grows.
std::vector<NotifyWindow*> Windows;

const char* BaseName(const char* path) {
  if (!path) return "-";
  const char* base = path;
  // Both separators count, so "a\b/c.wav" gives "c.wav" and the record does not depend on the
  // folder.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  // The line is made on the stack and the record never reallocates: effect plays are frequent
  // in a long run, and a record grown by doubling leaves its old blocks behind in the heap.
  constexpr size_t LineCapacity = 600;
  char text[LineCapacity + 1];  // and the newline
  int n = std::snprintf(text, LineCapacity, "%d ", HeadlessFrameNumber());
  if (n < 0) n = 0;
  va_list args;
  va_start(args, format);
  // Longer text is cut: at most 599 characters remain, the newline goes at index 599 at the latest
  // and the terminator at 600, the last element of text.
  std::vsnprintf(text + n, LineCapacity - static_cast<size_t>(n), format, args);
  va_end(args);
  size_t length = std::strlen(text);
  text[length++] = '\n';
  text[length] = 0;
  if (KeepRecord) {
    if (Record.capacity() < RecordLimit) Record.reserve(RecordLimit);
    // A full record loses its older half, cut just after a newline so that it still starts with a
    // whole line. At 1048500 bytes, a 100-byte line would pass 1048576, so the search for the
    // newline starts at 524250.
    if (Record.size() + length > RecordLimit) {
      size_t cut = Record.find('\n', Record.size() / 2);
      Record.erase(0, cut == std::string::npos ? Record.size() : cut + 1);
    }
    Record.append(text, length);
  }
  // The first write error stops further writes and is kept until another log is opened. EIO stands
  // in when errno is 0, since LogError 0 means no error.
  if (LogOpen && !LogError && std::fputs(text, LogFile.file) < 0) LogError = errno ? errno : EIO;
}

MidiDevice* FindDevice(uint32_t id) {
  // Id 0 means no device and is never matched. The pointer returned is good only until Devices
  // grows or shrinks.
  for (MidiDevice& d : Devices)
    if (d.id == id && id != 0) return &d;
  return nullptr;
}

// Compares addresses without following the handle, so a null or already destroyed window is simply
// not found.
NotifyWindow* FindWindow(WindowHandle window) {
  for (NotifyWindow* w : Windows)
    if (w == window) return w;
  return nullptr;
}

void Deliver(WindowHandle window, uintptr_t code, uint32_t id) {
  NotifyWindow* w = FindWindow(window);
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
  // A log still open is finished and kept before the new one starts.
  HeadlessCloseSoundLog(1);
  if (!path || !*path) return 1;
  if (!PartialFileOpen(&LogFile, path)) return 0;
  LogOpen = true;
  LogError = 0;
  return 1;
}

int HeadlessSoundLogError() { return LogError; }

int HeadlessCloseSoundLog(int keep) {
  if (!LogOpen) return 1;
  LogOpen = false;
  // A log with a write error is dropped even when it should be kept, and only that case returns 0
  // here. LogError is left set so that it can still be read after closing.
  if (!keep || LogError) {
    PartialFileDrop(&LogFile);
    return keep ? 0 : 1;
  }
  if (PartialFileCommit(&LogFile)) return 1;
  LogError = errno ? errno : EIO;
  return 0;
}

const char* HeadlessSoundRecord() { return Record.c_str(); }
void HeadlessKeepSoundRecord(int keep) {
  KeepRecord = keep ? 1 : 0;
  // Swapping with an empty string gives the reserved memory back, which clear() need not do.
  if (!KeepRecord) std::string().swap(Record);
}
void HeadlessSetMidiOutputs(int count) { MidiOutputs = count < 0 ? 0 : count; }
void HeadlessSetMidiPlayFrames(int frames) { MidiPlayFrames = frames < 1 ? 1 : frames; }
void HeadlessSetMidiLength(int32_t milliseconds) { MidiLength = milliseconds; }
void HeadlessSetNotifyWindowFailures(int registerFails, int createFails) {
  RegisterFails = registerFails;
  CreateFails = createFails;
}

void HeadlessSoundEndOfFrame() {
  // Notices may run the player, which starts or closes devices: work on ids, not references.
  std::vector<uint32_t> ids;
  for (const MidiDevice& d : Devices) ids.push_back(d.id);
  for (uint32_t id : ids) {
    MidiDevice* d = FindDevice(id);
    if (!d) continue;
    if (d->pendingAbort) {
      d->pendingAbort = 0;
      Deliver(d->abortWindow, VMCI_NOTIFY_ABORTED, id);
      // The procedure may have closed this device or moved the vector's elements, so the pointer
      // is looked up again.
      d = FindDevice(id);
      if (!d) continue;
    }
    // With MidiPlayFrames at 1, a play completes at the next end of frame; at 100, at the
    // hundredth.
    if (d->playing && --d->framesLeft <= 0) {
      d->playing = 0;
      WindowHandle window = d->notifyWindow;
      // The play's state is cleared before the notice, so a procedure that starts the same device
      // again does not have its new play wiped. Nothing touches d afterwards.
      d->notifyWindow = nullptr;
      Deliver(window, VMCI_NOTIFY_SUCCESSFUL, id);
    }
  }
}

int HeadlessDispatchNotifyWindow(const PlatformMessage& message, intptr_t* result) {
  NotifyWindow* w = FindWindow(message.window);
  if (!w) return 0;
  // The procedure may destroy its own window, so w is not used after this call.
  intptr_t answer = w->proc ? w->proc(message.window, message.message, message.wParam, message.lParam) : 0;
  if (result) *result = answer;
  return 1;
}

int HeadlessMidiOpenDevices() { return static_cast<int>(Devices.size()); }
int HeadlessMidiPlayingDevices() {
  int n = 0;
  for (const MidiDevice& d : Devices) n += d.playing ? 1 : 0;
  return n;
}
int HeadlessNotifyWindowCount() { return static_cast<int>(Windows.size()); }

// Drops devices with their undelivered notices and frees the windows, so handles and ids from
// before must not be used again. The log file and the MIDI settings are left to
// ResetHeadlessSoundSettings.
void ResetHeadlessSound() {
  Record.clear();
  KeepRecord = 1;
  RegisterFails = 0;
  CreateFails = 0;
  NextDeviceId = 1;
  Devices.clear();
  Classes.clear();
  for (NotifyWindow* w : Windows) delete w;
  Windows.clear();
}

void ResetHeadlessSoundSettings() {
  HeadlessCloseSoundLog(1);
  MidiOutputs = 1;
  MidiPlayFrames = 100;
  MidiLength = 60000;
}

// ---------------------------------------------------------------- wave player
int PlatformPlaySound(const char* fileName, uint32_t flags) {
  Log("wave %s %u", BaseName(fileName), flags);
  // No file name is a valid call and succeeds; otherwise the result tells whether the file can be
  // opened, not whether it holds a sound.
  if (!fileName) return 1;
  return Readable(fileName) ? 1 : 0;
}

// ---------------------------------------------------------------- MIDI sequencer
int PlatformMidiOutputCount() { return MidiOutputs; }

int PlatformMidiMapperCaps(uint8_t caps[52]) {
  if (!caps || MidiOutputs <= 0) return 0;
  std::memset(caps, 0, 52);
  static const char name[] = "Headless MIDI";
  // The 13 characters and their terminator fill bytes 8 to 21; the rest stay zero.
  std::memcpy(caps + 8, name, sizeof name);
  return 1;
}

int PlatformMidiOpen(const char* fileName, uint32_t* deviceId) {
  Log("midi open %s", BaseName(fileName));
  if (!deviceId || MidiOutputs <= 0 || !Readable(fileName)) return 0;
  MidiDevice d;
  d.id = NextDeviceId++;
  // Skips 0 when the counter wraps, as FindDevice treats it as no device.
  if (NextDeviceId == 0) NextDeviceId = 1;
  d.file = fileName;
  Devices.push_back(d);
  *deviceId = d.id;
  return 1;
}

int PlatformMidiLength(uint32_t deviceId, int32_t* lengthMs) {
  if (!FindDevice(deviceId) || !lengthMs) return 0;
  *lengthMs = MidiLength;
  return 1;
}

// The range is only logged and does not change how long the play lasts. Playing a device again
// restarts its count and replaces the window, with no notice for the earlier play.
int PlatformMidiPlay(uint32_t deviceId, int32_t from, int32_t to, WindowHandle notifyWindow) {
  Log("midi play %u %d %d", deviceId, from, to);
  MidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  d->playing = 1;
  d->framesLeft = MidiPlayFrames;
  d->notifyWindow = notifyWindow;
  return 1;
}

int PlatformMidiStop(uint32_t deviceId) {
  Log("midi stop %u", deviceId);
  MidiDevice* d = FindDevice(deviceId);
  if (!d) return 0;
  // The notice waits for the end of the frame, so the caller is not re-entered from inside its
  // stop call. A play without a window ends silently.
  if (d->playing && d->notifyWindow) {
    d->pendingAbort = 1;
    d->abortWindow = d->notifyWindow;
  }
  d->playing = 0;
  d->notifyWindow = nullptr;
  return 1;
}

int PlatformMidiClose(uint32_t deviceId, int wait) {
  Log("midi close %u %d", deviceId, wait ? 1 : 0);
  for (size_t i = 0; i < Devices.size(); ++i) {
    if (Devices[i].id == deviceId && deviceId != 0) {
      // A notice still pending goes with the device, so closing straight after a stop delivers
      // nothing.
      Devices.erase(Devices.begin() + static_cast<std::ptrdiff_t>(i));
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- notify windows
int PlatformRegisterWindowClass(const char* className, WindowProc proc) {
  if (!className || !proc) return 0;
  // Any nonzero setting fails one call and then clears itself. Calls with null arguments return
  // earlier and do not use it up.
  if (RegisterFails) {
    RegisterFails = 0;
    return 0;
  }
  for (WindowClass& c : Classes) {
    // Registering the same name again succeeds only with the same procedure; the first
    // registration stays.
    if (c.name == className) return c.proc == proc ? 1 : 0;
  }
  Classes.push_back({className, proc});
  return 1;
}

WindowHandle PlatformCreateNotifyWindow(const char* className, void* userData) {
  if (!className) return nullptr;
  if (CreateFails) {
    CreateFails = 0;
    return nullptr;
  }
  for (WindowClass& c : Classes) {
    if (c.name == className) {
      NotifyWindow* w = new NotifyWindow();
      // The procedure is copied from the class, and creation sends the window no message.
      w->proc = c.proc;
      w->userData = userData;
      Windows.push_back(w);
      return w;
    }
  }
  return nullptr;
}

void* PlatformGetWindowUserData(WindowHandle window) {
  NotifyWindow* w = FindWindow(window);
  return w ? w->userData : nullptr;
}

// Plays that still name this window run on, and their notices are dropped when Deliver no longer
// finds it.
void PlatformDestroyNotifyWindow(WindowHandle window) {
  for (size_t i = 0; i < Windows.size(); ++i) {
    if (Windows[i] == window) {
      delete Windows[i];
      Windows.erase(Windows.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

intptr_t PlatformDefWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }
