// The emulated system's window classes and notify windows.
#include "platform/emulated/window_registry.h"

// Keeps class names with their procedures, and the notify windows made from them. Creating a
// window copies its class's procedure into a heap record whose address serves as the handle.
// Destroying and dispatching both look the handle up first, so a dead or unknown one is refused.
// Clearing frees the records, so handles from before it must be dropped.
bool RegisterWindowClass(WindowRegistry& registry, const char* className, WindowProc proc) {
  if (!className || !proc) return false;
  for (const WindowRegistry::WindowClass& c : registry.classes)
    if (c.name == className) return c.proc == proc;
  registry.classes.push_back({className, proc});
  return true;
}

NotifyWindow* CreateNotifyWindow(WindowRegistry& registry, const char* className, void* userData) {
  if (!className) return nullptr;
  for (const WindowRegistry::WindowClass& c : registry.classes) {
    if (c.name != className) continue;
    registry.notifyWindows.push_back(std::make_unique<NotifyWindow>());
    NotifyWindow* w = registry.notifyWindows.back().get();
    w->proc = c.proc;
    w->userData = userData;
    return w;
  }
  return nullptr;
}

NotifyWindow* FindNotifyWindow(const WindowRegistry& registry, WindowHandle handle) {
  if (!handle) return nullptr;
  // The handle is only compared, not dereferenced, so an unknown address is harmless here.
  for (const auto& w : registry.notifyWindows)
    if (w.get() == handle) return w->alive ? w.get() : nullptr;
  return nullptr;
}

bool DestroyNotifyWindow(WindowRegistry& registry, WindowHandle handle) {
  NotifyWindow* w = FindNotifyWindow(registry, handle);
  if (!w) return false;
  w->alive = false;
  return true;
}

int LiveNotifyWindows(const WindowRegistry& registry) {
  int n = 0;
  for (const auto& w : registry.notifyWindows) n += w->alive ? 1 : 0;
  return n;
}

bool DispatchToNotifyWindow(const WindowRegistry& registry, const PlatformMessage& message, intptr_t* result) {
  NotifyWindow* w = FindNotifyWindow(registry, message.window);
  if (!w) return false;
  // The procedure may destroy its own window: that only clears alive, and the record stays.
  // Without a procedure the message still counts as handled, with answer 0.
  const intptr_t answer = w->proc ? w->proc(message.window, message.message, message.wParam, message.lParam) : 0;
  if (result) *result = answer;
  return true;
}

void ClearWindowRegistry(WindowRegistry& registry) {
  registry.classes.clear();
  registry.notifyWindows.clear();
}
