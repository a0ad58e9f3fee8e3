// The window procedure that the saver host calls for every message of the saver window, and
// the run loop that message 1025 starts.
#include <cstring>
#include <vector>

#include "common/trace.h"
#include "shell/settings_dialog.h"
#include "shell/viewer.h"

intptr_t RunLoop(WindowHandle window) {
  for (;;) {
    PlatformMessage m;
    // The saver window's messages, then the MIDI player's notices (its completion notices go
    // to a window of their own and would otherwise never be seen while the loop runs). A quit
    // request stays in the queue for the host's own loop.
    while (PlatformPeekMessage(window, &m) || (TheViewer && TheViewer->MidiPlayer.notifyWindow &&
                                               PlatformPeekMessage(TheViewer->MidiPlayer.notifyWindow, &m))) {
      PlatformDispatchMessage(m);
      if (m.message == VWM_CLOSE && m.window == window) return 0;
    }
    if (TheViewer && !TheViewer->Run.Preview) TheViewer->Tick();
  }
}

namespace {
// Process-wide, as the module is: whether the runs of this process may play the movie chosen
// in the settings dialog. Only a module started by the system's screen-saver machinery sets it;
// the SDL program chooses before the run (its command line first) and headless runs play what
// their command line names.
bool ChosenMovieUsed = false;

// The chosen movie into path when this process plays it and it is there to play; otherwise
// the run plays the module's movie, as when nothing was chosen, and no box is shown: the
// dialog is where a choice gone missing is seen and mended.
bool ChosenMovieFor(char* path, int size) {
  if (!ChosenMovieUsed) return false;
  const MovieChoice choice = StoredMovie(path, size);
  if (choice == MovieChoice::Chosen) {
    Trace("Plays the chosen movie %s", path);
    return true;
  }
  if (choice != MovieChoice::None) Trace("The chosen movie is gone or too long: the module's movie plays");
  return false;
}
}  // namespace

void UseChosenMovie(bool use) { ChosenMovieUsed = use; }

intptr_t ScreenSaverProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case VWM_CREATE: {
      Trace("Viewer claims started");
      // One Viewer per process: a second creation replaces the first.
      DestroyTheViewer();
      TheViewer = new Viewer();
      const int argc = PlatformArgCount();
      const char* module = PlatformArg(0);
      const char* option = PlatformArg(1);
      if (argc < 2 || !option || std::strlen(option) < 2) {
        PlatformPostQuit(0);
        break;
      }
      Trace("Cmd Line follows:");
      for (int i = 0; i < argc; ++i) Trace("%s", PlatformArg(i) ? PlatformArg(i) : "");
      TheViewer->Run.Preview = option[1] == 'p';
      // The project path is made whatever its length: Initialise refuses one too long for the
      // run, naming it like any movie that fails to load.
      const size_t length = module ? std::strlen(module) : 0;
      std::vector<char> path(length + 1 > size_t(PathCapacity) ? length + 1 : size_t(PathCapacity));
      const int size = static_cast<int>(path.size());
      if (!ChosenMovieFor(path.data(), size) && !ProjectPathFromModule(module, path.data(), size)) {
        ShowLoadFailed(module);  // too short to name a movie: the module itself is named
        PlatformPostQuit(0);
      } else if (!TheViewer->Initialise(path.data())) {
        PlatformPostQuit(0);
      } else {
        TheViewer->Start(window);
        PlatformPostMessage(window, RunLoopMessage, 0, 0);
      }
      break;
    }
    case VWM_ERASEBKGND:
      if (TheViewer && TheViewer->Run.Preview) {
        TheViewer->Start(window);
        return 0;
      }
      break;
    case VWM_DESTROY:
      if (TheViewer) {
        DestroyTheViewer();
        PlatformExitProcess(0);
      }
      break;
    case RunLoopMessage: return RunLoop(window);
    default: break;
  }
  return DefScreenSaverProc(window, message, wParam, lParam);
}
