/*
 * Builds and drives the stage that the mover tests run on. The constructor first resets the
 * process-wide clock, exit record and display log, then sets a scale of ten world units to a pixel
 * and default settings. Actors have to be added before Create, which starts the hand-out at the
 * head of the chain. Tick then updates the movers, whose calls to the display land in
 * TheDisplayLog, one log for all stages.
 */
#include "stage.h"

#include <cstring>

#include "actors/movers.h"
#include "common/runtime.h"
#include "platform/headless/headless.h"

DisplayLog TheDisplayLog;

void RecordingDisplay::ShowObject(int32_t id, int32_t visible) { TheDisplayLog.shows.emplace_back(id, visible); }
Image* RecordingDisplay::GetObjectImage(int32_t id) {
  auto it = TheDisplayLog.shown.find(id);
  return it == TheDisplayLog.shown.end() ? nullptr : it->second;
}
int RecordingDisplay::SetBackdrop(Image*, uint32_t) {
  ++TheDisplayLog.backdrops;
  return 1;
}
int32_t RecordingDisplay::ItemCount() const { return static_cast<int32_t>(TheDisplayLog.items.size()); }
int32_t RecordingDisplay::ItemIdAt(int32_t index) const { return TheDisplayLog.items[size_t(index)]; }

void ResetAll() {
  ForgetExitRequest();
  HeadlessSetClock(-1);
  TheDisplayLog = DisplayLog();
}

std::unique_ptr<Image> OpaquePicture(int32_t w, int32_t h) {
  auto p = std::make_unique<Image>();
  p->Create(24, w, h);
  if (p->Pixels) std::memset(p->Pixels, 128, size_t(p->ByteSize()));
  return p;
}

TestStage::TestStage() : stage(new Stage()) {
  ResetAll();
  Stage* v = stage.get();
  v->Screen = &display;
  v->VisibleWorld = MakeRect(0, 0, 8000, 6000);
  v->ScreenRect = MakeRect(0, 0, 800, 600);
  v->Mapping.SetFrom(0, 0, 8000, 6000);
  v->Mapping.SetTo(0, 0, 800, 600);
  v->Settings.MoverCount = 1;
  v->Settings.SizePercent = 100;
  v->Settings.Speed = 5;
  v->Settings.Lifetime = 100;
  v->Settings.SceneLifetime = 100;
}

TestStage::~TestStage() {
  // The movers go first, while the actor pictures in frames and the display still exist.
  DestroyMovers(stage.get());
  TheDisplayLog.shown.clear();
}

Image* TestStage::AddActor(int32_t w, int32_t h, int32_t count) {
  Image* first = nullptr;
  Image* last = stage->Actors;
  while (last && last->Next) last = last->Next;
  for (int32_t i = 0; i < count; ++i) {
    frames.push_back(OpaquePicture(w, h));
    Image* f = frames.back().get();
    if (!first) first = f;
    f->First = first;
    f->FrameIndex = i;
    f->FrameCount = count;
    if (last) {
      last->Next = f;
    } else {
      stage->Actors = f;
    }
    last = f;
  }
  return first;
}

void TestStage::Create() {
  stage->NextActor = stage->Actors;
  CreateMovers(stage.get());
}

void TestStage::Tick() {
  Stage* v = stage.get();
  for (int i = 0; i < v->MoversCount; ++i) {
    Mover* m = v->Movers[i];
    // The number is given before the Update, so a mover whose entry delay runs out in this tick
    // has no item until the next one.
    if ((m->state == Moving || m->state == Paused) && m->item == 0) m->item = nextItem++;
    m->Update();
  }
  if (v->MoversCount > 0) v->Movers[v->MoversCount - 1]->PlayEffects();
}
