// The emulated system's pieces every back end without a real one is built on: the queue and
// its two quit rules, window classes and notify windows, the palette screen's nearest entry
// and its cache, the MIDI device table.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/emulated/message_queue.h"
#include "platform/emulated/midi_table.h"
#include "platform/emulated/palette_screen.h"
#include "platform/emulated/window_registry.h"

namespace {

int Dummy;
WindowHandle const A = &Dummy;
WindowHandle const B = reinterpret_cast<char*>(&Dummy) + 1;

TEST(EmulatedQueueTest, QuitAfterTheQueueOrInItsTurn) {
  for (QuitOrder order : {QuitOrder::AfterQueue, QuitOrder::InOrder}) {
    MessageQueue q;
    q.quitOrder = order;
    QueuePost(q, A, VWM_USER, 1, 0);
    QueuePostQuit(q, 7);
    QueuePost(q, B, VWM_USER, 2, 0);
    PlatformMessage m;
    // A peek for one window never takes the quit.
    ASSERT_TRUE(QueueTake(q, B, &m));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(QueueTake(q, B, &m));
    ASSERT_TRUE(QueueTake(q, nullptr, &m));
    EXPECT_EQ(m.window, A);
    ASSERT_TRUE(QueueTake(q, nullptr, &m));
    EXPECT_EQ(m.message, VWM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(QueueTake(q, nullptr, &m));
  }
  // After the queue: the quit waits for every message, even those posted after it.
  MessageQueue q;
  QueuePostQuit(q, 1);
  QueuePost(q, A, VWM_USER, 0, 0);
  PlatformMessage m;
  ASSERT_TRUE(QueueTake(q, nullptr, &m));
  EXPECT_EQ(m.message, VWM_USER);
}

TEST(EmulatedQueueTest, LimitAndDroppedWindows) {
  MessageQueue q;
  q.limit = 3;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(QueuePost(q, i % 2 ? A : B, VWM_USER, i, 0));
  EXPECT_FALSE(QueuePost(q, A, VWM_USER, 9, 0));
  QueueDropWindow(q, B);
  ASSERT_EQ(q.messages.size(), 1u);
  EXPECT_EQ(q.messages.front().wParam, 1u);
  QueuePostQuit(q, 3);
  QueueClear(q);
  EXPECT_FALSE(QueueTake(q, nullptr, nullptr));
}

intptr_t ProcOne(WindowHandle, uint32_t message, uintptr_t, intptr_t) { return message + 1; }
intptr_t ProcTwo(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

TEST(EmulatedRegistryTest, ClassesAndNotifyWindows) {
  WindowRegistry r;
  EXPECT_FALSE(RegisterWindowClass(r, nullptr, &ProcOne));
  EXPECT_FALSE(RegisterWindowClass(r, "C", nullptr));
  EXPECT_TRUE(RegisterWindowClass(r, "C", &ProcOne));
  EXPECT_TRUE(RegisterWindowClass(r, "C", &ProcOne));   // a second player in one process
  EXPECT_FALSE(RegisterWindowClass(r, "C", &ProcTwo));  // another procedure under the name
  EXPECT_EQ(CreateNotifyWindow(r, "D", nullptr), nullptr);
  NotifyWindow* w = CreateNotifyWindow(r, "C", &Dummy);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FindNotifyWindow(r, w)->userData, &Dummy);
  intptr_t result = 0;
  EXPECT_TRUE(DispatchToNotifyWindow(r, PlatformMessage{w, 41, 0, 0}, &result));
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(DispatchToNotifyWindow(r, PlatformMessage{A, 41, 0, 0}, &result));
  EXPECT_EQ(LiveNotifyWindows(r), 1);
  EXPECT_TRUE(DestroyNotifyWindow(r, w));
  EXPECT_FALSE(DestroyNotifyWindow(r, w));
  // The stale handle names nothing, and a new window is never given it.
  EXPECT_EQ(FindNotifyWindow(r, w), nullptr);
  EXPECT_NE(CreateNotifyWindow(r, "C", nullptr), w);
  EXPECT_EQ(LiveNotifyWindows(r), 1);
  ClearWindowRegistry(r);
  EXPECT_EQ(CreateNotifyWindow(r, "C", nullptr), nullptr);
}

TEST(EmulatedPaletteTest, CacheAgreesWithTheSearchAcrossRealisations) {
  SystemPalette system;
  DefaultSystemPalette(&system.palette);
  EXPECT_EQ(NearestPaletteEntry(system.palette, 0, 0, 0), 0);
  EXPECT_EQ(NearestPaletteEntry(system.palette, 255, 255, 255), 215);  // the cube's white comes first
  NearestEntryCache cache;
  uint32_t seed = 1;
  auto next = [&seed]() { return static_cast<uint8_t>((seed = seed * 214013 + 2531011) >> 16); };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const uint8_t r = next(), g = next(), b = next();
      ASSERT_EQ(CachedNearestEntry(cache, system, r, g, b), NearestPaletteEntry(system.palette, r, g, b));
    }
    // A realised palette replaces entries; what the cache holds of the old one is gone.
    PaletteObject logical;
    for (int i = 0; i < 256; ++i) logical.rgb[i][0] = logical.rgb[i][1] = logical.rgb[i][2] = next();
    logical.count = 256;
    EXPECT_GT(RealizeIntoSystemPalette(system, &logical), 0);
    EXPECT_EQ(RealizeIntoSystemPalette(system, &logical), 0);
  }
  EXPECT_EQ(RealizeIntoSystemPalette(system, nullptr), 0);
}

struct Device : MidiDeviceBase {
  int released = 0;
};

TEST(EmulatedMidiTableTest, IdsFindAndClose) {
  MidiDeviceTable<Device> t;
  const uint32_t first = t.Open().id;
  const uint32_t second = t.Open().id;
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(t.Find(0), nullptr);
  ASSERT_NE(t.Find(second), nullptr);
  t.Find(second)->playing = true;
  EXPECT_EQ(t.Playing(), 1);
  int released = 0;
  EXPECT_TRUE(t.Close(second, [&](Device& d) { released = static_cast<int>(d.id); }));
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(t.Close(second, [](Device&) {}));
  EXPECT_EQ(t.Find(second), nullptr);
  EXPECT_EQ(t.Open().id, 3u);  // ids are not reused
  t.Clear();
  EXPECT_EQ(t.Open().id, 1u);
}

}  // namespace
