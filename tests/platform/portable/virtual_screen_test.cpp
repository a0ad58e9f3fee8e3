// The virtual screen every back end shows: the mode the core sees of a real display, where it
// lands, and the spans of a scaled present.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/portable/virtual_screen.h"

namespace {

TEST(VirtualScreen, LargestClassicSizeThatFits) {
  struct Case {
    int rw, rh, w, h;
  } cases[] = {
      {1024, 768, 1024, 768}, {1600, 1200, 1600, 1200}, {1366, 768, 1024, 768},   {1920, 1080, 1280, 1024},
      {1152, 864, 1024, 768}, {1152, 882, 1152, 882},   {2560, 1440, 1600, 1200}, {1280, 800, 1024, 768},
      {320, 200, 640, 480},   {640, 479, 640, 480},
  };
  for (const Case& c : cases) {
    const VirtualScreen s = FitVirtualScreen(c.rw, c.rh);
    EXPECT_EQ(s.width, c.w) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.height, c.h) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.scaled, c.w != c.rw || c.h != c.rh) << c.rw << "x" << c.rh;
  }
}

TEST(VirtualScreen, ViewportKeepsTheAspectAndCentres) {
  ScreenViewport v = FitViewport(1024, 768, 1280, 800);
  EXPECT_EQ(v.height, 800);
  EXPECT_EQ(v.width, 1066);
  EXPECT_EQ(v.x, 107);
  EXPECT_EQ(v.y, 0);
  v = FitViewport(1024, 768, 1024, 768);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.width, 1024);
  v = FitViewport(640, 480, 640, 1000);  // taller than wide: bars above and below
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  EXPECT_EQ(v.y, 260);
  v = FitViewport(0, 480, 640, 480);
  EXPECT_EQ(v.width, 0);
}

// Every real column belongs to exactly the span of the virtual column it shows, so dirty
// spans copied one by one give the same picture as one full copy.
TEST(VirtualScreen, SpansPartitionTheRealColumns) {
  const int sizes[][2] = {{1024, 1066}, {768, 800}, {640, 1920}, {1600, 1000}, {882, 882}};
  for (const auto& s : sizes) {
    const int vn = s[0], rn = s[1];
    std::vector<int> owner(size_t(rn), -1);
    for (int c = 0; c < vn; ++c) {
      int a, b;
      MapSpan(c, c + 1, vn, rn, &a, &b);
      for (int X = a; X < b; ++X) {
        ASSERT_EQ(owner[size_t(X)], -1) << vn << "->" << rn << " column " << X << " twice";
        owner[size_t(X)] = c;
        ASSERT_EQ(int(int64_t(X) * vn / rn), c);
      }
    }
    for (int X = 0; X < rn; ++X) ASSERT_NE(owner[size_t(X)], -1) << vn << "->" << rn << " column " << X << " lost";
    int a, b;
    MapSpan(-5, vn + 5, vn, rn, &a, &b);  // clamped, never outside the real area
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, rn);
  }
}

// A display of exactly a mode is shown as it is, one of no mode size keeps the aspect of the
// largest mode that fits, centred between black bars.
TEST(VirtualScreen, FitPlacesTheModeOnTheDisplay) {
  struct Case {
    int rw, rh, w, h, x, y, vw, vh;
  } cases[] = {
      {640, 480, 640, 480, 0, 0, 640, 480},      {1024, 768, 1024, 768, 0, 0, 1024, 768},
      {1152, 864, 1024, 768, 0, 0, 1152, 864},   {1280, 960, 1152, 882, 13, 0, 1253, 960},
      {1280, 800, 1024, 768, 107, 0, 1066, 800}, {1920, 1080, 1280, 1024, 285, 0, 1350, 1080},
      {320, 200, 640, 480, 27, 0, 266, 200},
  };
  for (const Case& c : cases) {
    const VirtualScreen s = FitVirtualScreen(c.rw, c.rh);
    EXPECT_EQ(s.width, c.w) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.height, c.h) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.viewport.x, c.x) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.viewport.y, c.y) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.viewport.width, c.vw) << c.rw << "x" << c.rh;
    EXPECT_EQ(s.viewport.height, c.vh) << c.rw << "x" << c.rh;
  }
}

TEST(VirtualScreen, ModeTableIsTheSixClassicSizes) {
  const int32_t want[ScreenModeCount][2] = {{640, 480},  {800, 600},   {1024, 768},
                                            {1152, 882}, {1280, 1024}, {1600, 1200}};
  for (int i = 0; i < ScreenModeCount; ++i) {
    EXPECT_EQ(ScreenModes[i][0], want[i][0]);
    EXPECT_EQ(ScreenModes[i][1], want[i][1]);
  }
}

// Several monitors: one picture, the largest mode that fits all of them, each its own fit.
TEST(VirtualScreen, MonitorsShareTheLargestModeThatFitsEveryOne) {
  struct Case {
    std::vector<MonitorArea> monitors;
    int w, h, scaled;
  } cases[] = {
      {{{0, 0, 1024, 768}, {1024, 0, 1024, 768}}, 1024, 768, 0},
      {{{0, 0, 1024, 768}, {1024, 0, 1280, 800}}, 1024, 768, 1},
      {{{0, 0, 1920, 1080}, {1920, 0, 800, 600}}, 800, 600, 1},  // the small one decides
      {{{0, 0, 1600, 1200}, {-1280, 0, 1280, 1024}}, 1280, 1024, 1},
      {{{0, 0, 1024, 768}, {0, 768, 0, 0}}, 1024, 768, 0},  // an empty monitor is left out
      {{{0, 0, 320, 200}}, 640, 480, 1},
      {{}, 640, 480, 0},
  };
  for (const Case& c : cases) {
    const MonitorsFit f = FitMonitors(c.monitors.data(), int(c.monitors.size()));
    EXPECT_EQ(f.width, c.w) << c.monitors.size();
    EXPECT_EQ(f.height, c.h) << c.monitors.size();
    EXPECT_EQ(f.scaled, c.scaled) << c.w;
    ASSERT_EQ(f.count, int(c.monitors.size()));
    for (int i = 0; i < f.count; ++i) {
      const ScreenViewport want = FitViewport(c.w, c.h, c.monitors[size_t(i)].width, c.monitors[size_t(i)].height);
      EXPECT_EQ(f.viewport[i].x, want.x);
      EXPECT_EQ(f.viewport[i].y, want.y);
      EXPECT_EQ(f.viewport[i].width, want.width);
      EXPECT_EQ(f.viewport[i].height, want.height);
    }
  }
  // The second monitor of 1280x800 shows 1024x768 as 1066x800 with bars left and right.
  const MonitorArea two[] = {{0, 0, 1024, 768}, {1024, 0, 1280, 800}};
  const MonitorsFit f = FitMonitors(two, 2);
  EXPECT_EQ(f.viewport[1].x, 107);
  EXPECT_EQ(f.viewport[1].width, 1066);
  std::vector<MonitorArea> many(MaxMonitors + 3, MonitorArea{0, 0, 800, 600});
  EXPECT_EQ(FitMonitors(many.data(), int(many.size())).count, MaxMonitors);
  EXPECT_EQ(FitMonitors(nullptr, 3).count, 0);
}

}  // namespace
