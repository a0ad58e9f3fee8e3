// Window classes and the hidden notify windows made of them (the MIDI player's), as the
// emulated system keeps them. A notify window only has a procedure and its user data; it is
// kept, dead, until the registry is cleared, so that a stale handle never names a newer one.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

struct NotifyWindow {
  WindowProc proc = nullptr;
  void* userData = nullptr;
  bool alive = true;
};

struct WindowRegistry {
  struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
  };
  std::vector<WindowClass> classes;
  std::vector<std::unique_ptr<NotifyWindow>> notifyWindows;
};

// RegisterClassA: a class of that name must have this procedure; registering it again with the
// same one succeeds.
bool RegisterWindowClass(WindowRegistry& registry, const char* className, WindowProc proc);
// A new notify window of a registered class (null: no such class).
NotifyWindow* CreateNotifyWindow(WindowRegistry& registry, const char* className, void* userData);
// The live notify window behind handle (null: none, or destroyed).
NotifyWindow* FindNotifyWindow(const WindowRegistry& registry, WindowHandle handle);
// Marks it destroyed; false when handle names no live notify window.
bool DestroyNotifyWindow(WindowRegistry& registry, WindowHandle handle);
int LiveNotifyWindows(const WindowRegistry& registry);
// Runs the notify window's procedure on the message; false when message.window is none.
bool DispatchToNotifyWindow(const WindowRegistry& registry, const PlatformMessage& message, intptr_t* result);
// Forgets classes and windows.
void ClearWindowRegistry(WindowRegistry& registry);
