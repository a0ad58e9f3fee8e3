// The input that ends a saver, fed as SDL events (the dummy video driver): where the pointer
// rests is the first position learned once the window is up, and only a later move beyond the
// threshold from it, however the pointer got there, ends a full-screen run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"

namespace {

sdlb::SdlHost& H() { return sdlb::Host(); }

enum class Step {
  Enter,   // SDL's own path for a pointer entering at (x, y): mouse focus, enter event, motion
  Motion,  // a motion event at (x, y) that SDL's own mouse state never saw (a warp it missed)
  Resized,
  Key,
  Button,
  Wheel,
};
struct Input {
  Step step;
  int x = 0, y = 0;
};

// A full-screen saver (or the given mode) whose window is up, with no pointer seen yet;
// feeds it the inputs, one pump each, and says whether it was asked to close.
class SaverInput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    if (window_) {
      window_->destroyed = true;
      SDL_DestroyWindow(window_->sdl);
      window_->sdl = nullptr;
      window_ = nullptr;
    }
    H().saver = H().mainWindow = nullptr;
    H().saverCreated = H().videoUp = false;
    QueueClear(H().queue);
    SDL_Quit();
  }
  void Start(SdlHostMode mode) {
    H().options = SdlHostOptions{};
    H().options.mode = mode;
    H().options.closeOnInput = mode == SdlHostMode::Window || mode == SdlHostMode::Fullscreen;
    H().options.closeOnMouseMove = mode == SdlHostMode::Fullscreen;
    H().closePosted = false;
    QueueClear(H().queue);
    window_ =
        sdlb::NewWindow(mode == SdlHostMode::Preview ? sdlb::WindowKind::Preview : sdlb::WindowKind::Saver, nullptr);
    window_->sdl = SDL_CreateWindow("t", 0, 0, 1024, 768, 0);
    ASSERT_NE(window_->sdl, nullptr) << SDL_GetError();
    window_->sdlId = SDL_GetWindowID(window_->sdl);
    H().mainWindow = window_;
    H().saver = mode == SdlHostMode::Preview ? nullptr : window_;
    H().saverCreated = H().saver != nullptr;
    H().videoUp = true;
    sdlb::PumpEvents();  // the window's own events of its showing
    sdlb::RecordMouseStart();
  }
  void Feed(const Input& in) {
    SDL_Event e{};
    switch (in.step) {
      case Step::Enter: SDL_WarpMouseInWindow(window_->sdl, in.x, in.y); break;
      case Step::Motion:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_->sdlId;
        e.motion.x = in.x;
        e.motion.y = in.y;
        SDL_PushEvent(&e);
        break;
      case Step::Resized:
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_->sdlId;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = 1024;
        e.window.data2 = 768;
        SDL_PushEvent(&e);
        break;
      case Step::Key:
        e.type = SDL_KEYDOWN;
        e.key.windowID = window_->sdlId;
        e.key.keysym.scancode = SDL_SCANCODE_A;
        SDL_PushEvent(&e);
        break;
      case Step::Button:
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = window_->sdlId;
        e.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&e);
        break;
      case Step::Wheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window_->sdlId;
        e.wheel.y = 1;
        SDL_PushEvent(&e);
        break;
    }
    sdlb::PumpEvents();
  }
  bool Closes(SdlHostMode mode, const std::vector<Input>& inputs) {
    Start(mode);
    for (const Input& in : inputs) Feed(in);
    return H().closePosted;
  }
  sdlb::WindowRec* window_ = nullptr;
};

struct Case {
  const char* what;
  std::vector<Input> inputs;
  bool closes;
};

TEST_F(SaverInput, APointerEnteringIsWhereItRestsAndOnlyALaterMoveEndsTheRun) {
  const std::vector<Case> cases = {
      {"entering far from where SDL put it before", {{Step::Enter, 600, 500}}, false},
      {"entering, then within the threshold", {{Step::Enter, 600, 500}, {Step::Enter, 604, 496}}, false},
      {"entering, then beyond it along x", {{Step::Enter, 600, 500}, {Step::Enter, 605, 500}}, true},
      {"entering, then beyond it along y", {{Step::Enter, 600, 500}, {Step::Enter, 600, 495}}, true},
      {"a first motion event, no enter", {{Step::Motion, 300, 200}}, false},
      {"a jump SDL's own state missed", {{Step::Enter, 600, 500}, {Step::Motion, 100, 80}}, true},
      {"moves that add up beyond it", {{Step::Enter, 10, 10}, {Step::Enter, 13, 10}, {Step::Enter, 16, 10}}, true},
      {"the surface changed under it", {{Step::Motion, 300, 200}, {Step::Resized}, {Step::Motion, 40, 30}}, false},
      {"a move after the change",
       {{Step::Motion, 300, 200}, {Step::Resized}, {Step::Motion, 40, 30}, {Step::Motion, 40, 40}},
       true},
      {"a key", {{Step::Key}}, true},
      {"a button", {{Step::Button}}, true},
      {"the wheel", {{Step::Wheel}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Closes(SdlHostMode::Fullscreen, c.inputs), c.closes) << c.what;
    TearDown();
    SetUp();
  }
}

// Where SDL already knows the pointer over the window as the run starts, that is where it
// rests: the first event is measured from it.
TEST_F(SaverInput, APointerOverTheWindowAtTheStartIsTheBaseline) {
  Start(SdlHostMode::Fullscreen);
  SDL_WarpMouseInWindow(window_->sdl, 200, 200);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  sdlb::RecordMouseStart();
  Feed({Step::Motion, 203, 203});
  EXPECT_FALSE(H().closePosted);
  Feed({Step::Motion, 260, 200});
  EXPECT_TRUE(H().closePosted);
}

// A window run ends on a key or a button only; a preview, and a hack drawing into a window it
// was given, leave input to their host.
TEST_F(SaverInput, OtherModesEndOnKeysAndButtonsOrNothing) {
  struct ModeCase {
    SdlHostMode mode;
    Step step;
    bool closes;
  };
  const ModeCase cases[] = {
      {SdlHostMode::Window, Step::Key, true},    {SdlHostMode::Window, Step::Button, true},
      {SdlHostMode::Window, Step::Enter, false}, {SdlHostMode::Window, Step::Wheel, false},
      {SdlHostMode::Preview, Step::Key, false},  {SdlHostMode::Preview, Step::Enter, false},
      {SdlHostMode::WindowId, Step::Key, false}, {SdlHostMode::WindowId, Step::Button, false},
      {SdlHostMode::Root, Step::Enter, false},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(Closes(c.mode, {{Step::Enter, 100, 100}, {c.step, 500, 500}}), c.closes)
        << "mode " << int(c.mode) << ", step " << int(c.step);
    TearDown();
    SetUp();
  }
}

}  // namespace
