// The mode table and the virtual-screen fit.
#include "platform/portable/virtual_screen.h"

const int32_t ScreenModes[ScreenModeCount][2] = {{640, 480},  {800, 600},   {1024, 768},
                                                 {1152, 882}, {1280, 1024}, {1600, 1200}};

ScreenViewport FitViewport(int vw, int vh, int rw, int rh) {
  ScreenViewport v;
  if (vw <= 0 || vh <= 0 || rw <= 0 || rh <= 0) return v;
  // The larger of the two scales that still fits, in exact integer arithmetic.
  int64_t w = rw, h = int64_t(vh) * rw / vw;
  if (h > rh) {
    h = rh;
    w = int64_t(vw) * rh / vh;
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  v.width = int(w);
  v.height = int(h);
  v.x = (rw - v.width) / 2;
  v.y = (rh - v.height) / 2;
  return v;
}

VirtualScreen FitVirtualScreen(int realWidth, int realHeight) {
  VirtualScreen s;
  s.realWidth = realWidth;
  s.realHeight = realHeight;
  s.width = ScreenModes[0][0];
  s.height = ScreenModes[0][1];
  for (const auto& m : ScreenModes) {
    if (m[0] <= realWidth && m[1] <= realHeight) {
      s.width = m[0];
      s.height = m[1];
    }
  }
  s.scaled = s.width != realWidth || s.height != realHeight;
  s.viewport = FitViewport(s.width, s.height, realWidth, realHeight);
  return s;
}

MonitorsFit FitMonitors(const MonitorArea* monitors, int count) {
  MonitorsFit f;
  if (!monitors || count < 0) count = 0;
  f.count = count < MaxMonitors ? count : MaxMonitors;
  // A mode fits every monitor exactly when it fits the smallest width and the smallest height.
  int minW = 0, minH = 0, any = 0;
  for (int i = 0; i < f.count; ++i) {
    const MonitorArea& m = monitors[i];
    if (m.width <= 0 || m.height <= 0) continue;
    minW = any && minW < m.width ? minW : m.width;
    minH = any && minH < m.height ? minH : m.height;
    any = 1;
  }
  const VirtualScreen picture = FitVirtualScreen(minW, minH);
  f.width = picture.width;
  f.height = picture.height;
  for (int i = 0; i < f.count; ++i) {
    f.viewport[i] = FitViewport(f.width, f.height, monitors[i].width, monitors[i].height);
    if (f.viewport[i].width != monitors[i].width || f.viewport[i].height != monitors[i].height) f.scaled = true;
  }
  return f;
}

void MapSpan(int first, int end, int vn, int rn, int* outFirst, int* outEnd) {
  if (vn <= 0 || rn <= 0 || end <= first) {
    *outFirst = *outEnd = 0;
    return;
  }
  if (first < 0) first = 0;
  if (end > vn) end = vn;
  // Real column X shows virtual column floor(X * vn / rn); the first X showing column c is
  // ceil(c * rn / vn).
  auto firstShowing = [&](int c) { return int((int64_t(c) * rn + vn - 1) / vn); };
  *outFirst = firstShowing(first);
  *outEnd = end >= vn ? rn : firstShowing(end);
}
