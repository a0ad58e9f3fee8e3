#include "actors/sparkle_mover.h"

#include "common/convert.h"
#include "common/random.h"
#include "common/rect.h"
#include "imaging/image.h"
#include "actors/stage.h"

namespace {

constexpr int SparkleTries = 5000;

int32_t RedrawInterval(int32_t sceneLifetime) {
  int32_t t = ClampToInt32(int64_t(sceneLifetime) * 100);
  return t < 100 ? 100 : t;
}

// Brightness of column px of row py counted from the top, or -1 when the pixel cannot be
// read (a picture that is neither 8 nor 24 bits deep, or without pixels).
int64_t Brightness(const Image* picture, int32_t px, int32_t py) {
  if (!picture->Pixels) return -1;
  const int64_t stride = picture->RowStride(-1);
  const int64_t row = int64_t(picture->Height()) - 1 - py;
  const uint8_t* p;
  switch (picture->BitsPerPixel()) {
    case 8: {
      // The pixel is an index into the picture's own palette.
      const uint8_t index = picture->Pixels[row * stride + px];
      if (!picture->Colours || index >= picture->ColourCount()) return -1;
      p = picture->Colours + 4 * int64_t(index);
      break;
    }
    case 24: p = picture->Pixels + row * stride + 3 * int64_t(px); break;
    default: return -1;
  }
  return int64_t(p[0]) * p[0] + int64_t(p[1]) * p[1] + int64_t(p[2]) * p[2];
}

}  // namespace

void SparkleMover::Setup(Stage* owner) {
  BaseSetup(owner);
  Shared().SparkleTimer = owner->Settings.SceneLifetime == 100 ? -1 : RedrawInterval(owner->Settings.SceneLifetime);
}

void SparkleMover::Update() {
  Stage* v = stage;
  if (StepState() != StepResult::Moving) return;

  // Jump to a bright enough spot, or stay at the last place tried.
  const Image* backdrop = v->BackdropPicture;
  const int32_t pictureWidth = ImageWidth(backdrop);
  const int32_t pictureHeight = ImageHeight(backdrop);
  const int64_t threshold = (int64_t(v->Settings.ReverseChance) * 195075) / 100;
  for (int i = 0; i < SparkleTries; ++i) {
    PlaceRandomly();
    int32_t px = 0, py = 0;
    v->Mapping.MapPoint(TruncToInt32(motion->x), TruncToInt32(motion->y), &px, &py);
    if (px < 0 || py < 0 || px >= pictureWidth || py >= pictureHeight) break;
    const int64_t brightness = Brightness(backdrop, px, py);
    if (brightness < 0 || brightness > threshold) break;
  }

  // The picture angle: shared and turning, or fresh at every jump.
  if (v->Settings.SpinRate != 0 && Shared().SparkleAngle != -1.0) {
    Shared().SparkleAngle = WrapAngle(Shared().SparkleAngle + double(v->Settings.SpinRate) * 0.05);
    rotation = Shared().SparkleAngle;
  } else {
    int64_t h = 0;
    const int64_t spread = 2 * int64_t(v->Settings.HeadingVariation);
    if (spread != 0) h = DrawMod(spread) - int64_t(v->Settings.HeadingVariation);
    rotation = WrapOnce(ClampToInt32(h + v->Settings.Heading), 0, 360);
    if (v->Settings.SpinRate != 0) Shared().SparkleAngle = rotation;
  }

  // Now and then the whole backdrop is shown clean again.
  if (Shared().SparkleTimer > 0) --Shared().SparkleTimer;
  if (Shared().SparkleTimer == 0) {
    v->Screen->SetBackdrop(nullptr, 0);
    Shared().SparkleTimer = RedrawInterval(v->Settings.SceneLifetime);
  }
}
