#include "stage.h"

#include <cstring>

#include "actors/movers.h"
#include "common/random.h"
#include "common/runtime.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "sound/sound_effects.h"

// The movers reach the Display through these members only; the test binary defines them
// here so that the movers can be watched without a screen.
DisplayLog TheDisplayLog;

Display::Display() {
  for (DrawItem*& item : Items) item = nullptr;
}
Display::~Display() {
  for (int i = 0; i < ItemCount; ++i) delete Items[i];
}
void Display::ShowObject(int32_t id, int32_t visible) { TheDisplayLog.shows.emplace_back(id, visible); }
Image* Display::GetObjectImage(int32_t id) {
  auto it = TheDisplayLog.shown.find(id);
  return it == TheDisplayLog.shown.end() ? nullptr : it->second;
}
int Display::SetBackdrop(Image*, uint32_t) {
  ++TheDisplayLog.backdrops;
  return 1;
}

Viewer::Viewer() : MidiPlayer(this) {
  for (Mover*& m : Movers) m = nullptr;
}
Viewer::~Viewer() { DestroyMovers(this); }

void ResetAll() {
  ResetMoverGlobals();
  ResetSoundGlobals();
  ResetRandom();
  ResetRuntimeGlobals();
  RotateActors = 0;
  HeadlessSetClock(-1);
  TheDisplayLog = DisplayLog();
}

std::unique_ptr<Image> OpaquePicture(int32_t w, int32_t h) {
  auto p = std::make_unique<Image>();
  p->Create(24, w, h);
  if (p->Pixels) std::memset(p->Pixels, 128, size_t(p->ByteSize()));
  return p;
}

Stage::Stage() : viewer(new Viewer()) {
  ResetAll();
  Viewer* v = viewer.get();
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

Stage::~Stage() {
  DestroyMovers(viewer.get());
  TheDisplayLog.shown.clear();
}

Image* Stage::AddActor(int32_t w, int32_t h, int32_t count) {
  Image* first = nullptr;
  Image* last = viewer->Actors;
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
      viewer->Actors = f;
    }
    last = f;
  }
  return first;
}

void Stage::Create() {
  viewer->NextActor = viewer->Actors;
  CreateMovers(viewer.get());
}

void Stage::Tick() {
  Viewer* v = viewer.get();
  for (int i = 0; i < v->MoversCount; ++i) {
    Mover* m = v->Movers[i];
    if ((m->state == Moving || m->state == Paused) && m->item == 0) m->item = nextItem++;
    m->Update();
  }
  if (v->MoversCount > 0) v->Movers[v->MoversCount - 1]->PlayEffects();
}
