// The open devices of the emulated MIDI sequencer: ids from 1 (never 0, wrapping past it), a
// device found by its id, closed by it. Device is the back end's record; it starts with the
// fields every back end has.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct MidiDeviceBase {
  uint32_t id = 0;
  bool playing = false;
  WindowHandle notify = nullptr;  // where the play's completion notice goes (null: none)
};

template <typename Device>
class MidiDeviceTable {
 public:
  // A new device with the next id; the reference holds until the table next changes.
  Device& Open() {
    Device d;
    d.id = next_++;
    if (next_ == 0) next_ = 1;
    devices_.push_back(d);
    return devices_.back();
  }
  Device* Find(uint32_t id) {
    for (Device& d : devices_)
      if (d.id == id && id != 0) return &d;
    return nullptr;
  }
  // Forgets the device, after giving it to release; false when there is none of that id.
  template <typename Release>
  bool Close(uint32_t id, Release release) {
    for (size_t i = 0; i < devices_.size(); ++i) {
      if (devices_[i].id != id || id == 0) continue;
      release(devices_[i]);
      devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    return false;
  }
  // Takes the notice of a play away from its device (the play has ended).
  static WindowHandle TakeNotify(Device& d) {
    WindowHandle w = d.notify;
    d.notify = nullptr;
    return w;
  }
  std::vector<Device>& Devices() { return devices_; }
  const std::vector<Device>& Devices() const { return devices_; }
  int Playing() const {
    int n = 0;
    for (const Device& d : devices_) n += d.playing ? 1 : 0;
    return n;
  }
  // No devices, ids from 1 again.
  void Clear() {
    devices_.clear();
    next_ = 1;
  }

 private:
  std::vector<Device> devices_;
  uint32_t next_ = 1;
};
