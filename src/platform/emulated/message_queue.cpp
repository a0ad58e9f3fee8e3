// The emulated system's message queue.
#include "platform/emulated/message_queue.h"

// Messages leave in the order they were posted, optionally picked by window; a quit either queues
// among them or waits as a flag until a take with a null window finds no message left.
MessageQueue MakeMessageQueue(QuitOrder quitOrder, size_t limit) {
  MessageQueue queue;
  queue.quitOrder = quitOrder;
  queue.limit = limit;
  return queue;
}

bool QueuePost(MessageQueue& queue, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A limit of 0 means unbounded; with 2, a third waiting message is refused.
  if (queue.limit && queue.messages.size() >= queue.limit) return false;
  queue.messages.push_back(PlatformMessage{window, message, wParam, lParam});
  return true;
}

void QueuePostQuit(MessageQueue& queue, int code) {
  if (queue.quitOrder == QuitOrder::InOrder) {
    QueuePost(queue, nullptr, VWM_QUIT, static_cast<uintptr_t>(code), 0);
    return;
  }
  // A second quit before the first is taken replaces its code, so one is delivered.
  queue.quitPosted = true;
  queue.quitCode = code;
}

bool QueueTake(MessageQueue& queue, WindowHandle window, PlatformMessage* out) {
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    if (window == nullptr || it->window == window) {
      if (out) *out = *it;
      queue.messages.erase(it);
      return true;
    }
  }
  if (window != nullptr || !queue.quitPosted) return false;
  queue.quitPosted = false;
  if (out) *out = PlatformMessage{nullptr, VWM_QUIT, static_cast<uintptr_t>(queue.quitCode), 0};
  return true;
}

void QueueDropWindow(MessageQueue& queue, WindowHandle window) {
  // Erasing yields the next position, so only a kept message advances the iterator.
  for (auto it = queue.messages.begin(); it != queue.messages.end();)
    it = it->window == window ? queue.messages.erase(it) : it + 1;
}

// The limit and quit order stay as set.
void QueueClear(MessageQueue& queue) {
  queue.messages.clear();
  queue.quitPosted = false;
  queue.quitCode = 0;
}
