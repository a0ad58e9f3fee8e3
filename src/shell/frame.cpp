// One pass of the run loop (Tick and Frame) and the input watch of the start-up.
#include "actors/mover.h"
#include "common/convert.h"
#include "common/exit_codes.h"
#include "effects/starfield.h"
#include "imaging/image.h"
#include "platform/exit_request.h"
#include "shell/viewer.h"

namespace {
// Process-wide: the host's frame hook (see SetFrameStartHook).
FrameStartHook StartHook = nullptr;

int16_t KeyNow(int scanCode) { return PlatformGetAsyncKeyState(PlatformMapScanCodeToVirtualKey(scanCode)); }
}  // namespace

void SetFrameStartHook(FrameStartHook hook) { StartHook = hook; }

void Viewer::Tick() {
  if (StartHook) StartHook();
  Frame();
  PlatformEndOfFrame();
}

void Viewer::Frame() {
  if (!Running) return;
  if (FullRedraw) DrawList.AppendOutput(ScreenRect);
  Display.DrawList(DrawList, RestorePass);

  const int32_t flags = Settings.OverDesktop ? (ItemKeyed | ItemReveal) : ItemKeyed;
  for (int32_t i = 0; i < MoversCount && i < MoverCapacity; ++i) {
    Mover* m = Movers[i];
    if (!m) continue;
    if (m->state == Paused || m->state == Moving) {
      const int32_t frameIndex = m->frame ? m->frame->FrameIndex : 0;
      const int32_t rotation = TruncToInt32(m->rotation);
      const int32_t x = m->motion ? TruncToInt32(m->motion->x) : 0;
      const int32_t y = m->motion ? TruncToInt32(m->motion->y) : 0;
      if (m->item == 0) {
        // The item's surface must hold the largest picture the mover will ever draw: the
        // whirlpool and burst styles draw beyond their base size, which would otherwise
        // outgrow the surface and end the run with exit 876.
        ItemPlacement placement;
        placement.Source = m->frame;
        placement.Mapping = &Mapping;
        placement.Width = m->width;
        placement.Height = m->height;
        placement.LargestWidth = m->LargestWidth();
        placement.LargestHeight = m->LargestHeight();
        placement.Angle = rotation;
        placement.Frame = frameIndex;
        placement.Flags = flags;
        placement.Mirror = m->mirror != 0;
        placement.Flip = m->flip != 0;
        m->item = Display.AddObject(placement);
        Display.PlaceObject(m->item, x, y);
      }
      Display.UpdateObject(m->item, m->width, m->height, rotation, frameIndex, FirstPlacement, m->mirror, m->flip);
      Display.PlaceObject(m->item, x, y);
      FirstPlacement = false;
    }
    m->Update();
  }
  if (MoversCount > 0 && Movers[MoversCount - 1]) Movers[MoversCount - 1]->PlayEffects();

  Display.UpdateDrawList(DrawList);
  const bool trails = Settings.MotionStyle == int32_t(MotionStyle::Sparkle) && !Settings.OverDesktop;
  Display.BlitItems(trails ? BlitTrails : 0);
  Display.DrawList(DrawList, PresentPass);
  if (Starfield) Starfield->Draw(&Display);
  FullRedraw = false;
}

void SnapshotInput(InputSnapshot* snapshot) {
  for (int code = 0; code < KeySnapshotSize; ++code) snapshot->Keys[code] = KeyNow(code);
  PlatformGetCursorPos(&snapshot->CursorX, &snapshot->CursorY);
}

int InputChanged(const InputSnapshot& snapshot) {
  int16_t now[KeySnapshotSize];
  for (int code = 0; code < KeySnapshotSize; ++code) now[code] = KeyNow(code);
  int32_t x = 0, y = 0;
  PlatformGetCursorPos(&x, &y);
  for (int code = 0; code < KeySnapshotSize; ++code) {
    // A key let go since the snapshot does not count: only a key that is now down.
    if (now[code] != 0 && now[code] != snapshot.Keys[code]) {
      RequestExit(ExitInputSeen);
      return 1;
    }
  }
  if (x != snapshot.CursorX || y != snapshot.CursorY) {
    RequestExit(ExitInputSeen);
    return 1;
  }
  return 0;
}
