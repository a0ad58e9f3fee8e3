// The one message queue of the saver's thread, as the emulated system keeps it for every back
// end that has no real one (headless, SDL, the canvas back end): posting, peeking for a window
// or for any, dropping a destroyed window's messages, and the quit.
#pragma once
#include <cstddef>
#include <deque>

#include "platform/platform.h"

// Where the quit stands among the queued messages.
enum class QuitOrder {
  // PostQuitMessage: not a queued message but a flag; only a peek for any window sees it, once
  // the queue is empty. A second quit before the first is taken only changes the code.
  AfterQueue,
  // The quit is queued like any other message, for no window: a peek for one window never
  // takes it, a peek for any takes it in its turn.
  InOrder,
};

struct MessageQueue {
  QuitOrder quitOrder = QuitOrder::AfterQueue;
  size_t limit = 0;  // most messages held (0: no limit); a post beyond it fails
  std::deque<PlatformMessage> messages;
  bool quitPosted = false;  // AfterQueue only
  int quitCode = 0;
};

MessageQueue MakeMessageQueue(QuitOrder quitOrder, size_t limit);
// Appends a message; false when the queue is full.
bool QueuePost(MessageQueue& queue, WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void QueuePostQuit(MessageQueue& queue, int code);
// Takes the first message for window (null: for any window), then, for a peek for any window,
// the quit; true when one was taken (out may be null).
bool QueueTake(MessageQueue& queue, WindowHandle window, PlatformMessage* out);
// Forgets every message queued for window.
void QueueDropWindow(MessageQueue& queue, WindowHandle window);
// Forgets every message and the quit (the order and the limit stay).
void QueueClear(MessageQueue& queue);
