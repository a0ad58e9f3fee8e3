// The Viewer's life: construction, Initialise (screen facts, the sound setting, the load, the
// desktop capture), Start (preview painting, or the display, the background layers, the
// movers, the first frame and the sound tracks), Deinitialise and destruction.
#include "shell/viewer.h"

#include <cstdio>
#include <cstring>

#include "actors/mover.h"
#include "actors/movers.h"
#include "common/exit_codes.h"
#include "common/runtime.h"
#include "common/trace.h"
#include "effects/starfield.h"
#include "imaging/blit.h"
#include "imaging/bmp.h"
#include "imaging/image.h"
#include "imaging/palette.h"
#include "platform/exit_request.h"
#include "platform/message.h"
#include "project/actor.h"
#include "project/project_loader.h"
#include "sound/sound_tracks.h"

Viewer* TheViewer = nullptr;

namespace {
const char* const LoadFailedMessage = "Errors occurred while loading the screensaver file: program will terminate";
const char* const FalseRectMessage = "False rect passed: exiting";

// Takes the pointer's address in order to null it, so the destructor can call this again for a
// picture that Start has already deleted.
void DeletePicture(Image** picture) {
  if (*picture) {
    (*picture)->Free();
    delete *picture;
    *picture = nullptr;
  }
}

// The loader's input poll, for the run that loads.
int InputChangedOf(void* viewer) { return InputChanged(static_cast<const Viewer*>(viewer)->Run.Input); }

void CopyName(char* out, const char* in) { std::snprintf(out, 256, "%s", in ? in : ""); }
// Only ever given a path already known to fit.
void CopyPath(char* out, const char* in) { std::snprintf(out, PathCapacity, "%s", in ? in : ""); }

// Takes everything the loader produced into the Viewer, which owns it from now on.
void TakeLoad(Viewer* v, ProjectLoad* load) {
  CopyPath(v->ProjectPath, load->ProjectPath);
  v->Packed = load->Packed;
  v->Settings = load->Settings;
  for (int i = 0; i < 4; ++i) {
    CopyName(v->Tracks.SoundName[i], load->SoundName[i]);
    v->Tracks.SoundData[i] = load->SoundData[i];
    v->Tracks.SoundSize[i] = load->SoundSize[i];
    load->SoundData[i] = nullptr;
    load->SoundSize[i] = 0;
  }
  CopyName(v->BackdropName, load->BackdropName);
  v->BackdropPicture = load->BackdropPicture;
  v->PreviewPicture.reset(load->PreviewPicture);
  v->Actors = load->Actors;
  load->BackdropPicture = nullptr;
  load->PreviewPicture = nullptr;
  load->Actors = nullptr;
  v->Run.RotateActors = v->Settings.RotateActors != 0;
  // One budget for the run: the items get what the pictures left.
  v->Display.ItemBudget = load->PictureBudget;
}

}  // namespace

Image* CaptureDesktop(const Viewer* v, int32_t width, int32_t height) {
  Image* picture = new Image();
  const int made = (width > 0 && height > 0) ? picture->Create(24, width, height) : 0;

  DeviceContext* dc = PlatformGetDC(nullptr);
  PaletteObject* palette = nullptr;
  PaletteObject* previous = nullptr;
  if (dc && v->ColourDepth == 8) {
    palette = MakeOmnipalette(v->Run.WorkingDepth);
    if (palette) {
      previous = dc->SelectPalette(palette, 0);
      dc->RealizePalette();
    }
  }
  if (width == 0) {
    ShowError(1, FalseRectMessage, nullptr);
    RequestExit(ExitZeroScreenWidth);
  }
  if (height == 0) {
    ShowError(1, FalseRectMessage, nullptr);
    RequestExit(ExitZeroScreenHeight);
  }
  // Without a picture to copy into (a zero or impossible size) nothing is captured; the
  // background modes that need the desktop then find none.
  const int captured = made && dc && dc->CaptureTo24(0, 0, width, height, picture->Pixels, picture->RowStride(-1));
  if (palette) {
    dc->SelectPalette(previous, 0);
    PlatformDeletePalette(palette);
  }
  if (dc) PlatformReleaseDC(nullptr, dc);
  if (!captured) {
    DeletePicture(&picture);
    return nullptr;
  }

  ShowReason(picture->ScaleTo(v->ScreenWidth, v->ScreenHeight));
  if (v->ColourDepth == 8) {
    ShowReason(picture->MapToOmnipaletteKeyed());
    if (picture->Colours && picture->ColourCount() >= 256 && LoadOmnipalette())
      std::memcpy(picture->Colours, Omnipalette, 1024);
  } else {
    // No desktop pixel may read as the transparent colour.
    picture->ApplyKey(1);
  }
  return picture;
}

namespace {
// The built-in picture (bitmap 102) stretched over the whole window.
void PaintBuiltinPicture(WindowHandle window, int32_t width, int32_t height) {
  size_t size = 0;
  const uint8_t* bytes = PlatformBuiltinPicture(&size);
  Image picture;
  if (!bytes || !ReadBmpFromMemory(bytes, size, "Bitmap 102", &picture, BoxReporter())) return;
  picture.ConvertTo24();
  DeviceContext* dc = PlatformGetDC(window);
  if (!dc) return;
  dc->StretchDIBits(0, 0, width, height, 0, 0, picture.Width(), picture.Height(), picture.Pixels, picture.Info);
  PlatformReleaseDC(window, dc);
}
}  // namespace

// ---------------------------------------------------------------- construction
Viewer::Viewer() {
  Display.Report = BoxReporter();
  Screen = &MoversDisplay;
  Sounds = &Tracks;
  for (Mover*& m : Movers) m = nullptr;
  MoversCount = 0;
  Window = nullptr;
  VisibleWorld = Rect{0, 0, 0, 0};
  ScreenRect = Rect{0, 0, 0, 0};
}

Viewer::~Viewer() {
  Deinitialise();
  PreviewPicture.reset();
  DesktopPicture.reset();
  for (int i = 0; i < 4; ++i) {
    delete[] Tracks.SoundData[i];
    Tracks.SoundData[i] = nullptr;
    Tracks.SoundSize[i] = 0;
  }
  Starfield.reset();
  // The DrawList, the MidiPlayer and the Display follow as members, in that order.
}

// ---------------------------------------------------------------- Initialise
int Viewer::Initialise(const char* projectPath) {
  Actors = nullptr;
  BackdropPicture = nullptr;
  PreviewPicture.reset();
  DesktopPicture.reset();
  Starfield.reset();
  for (int i = 0; i < 4; ++i) Tracks.SoundData[i] = nullptr;
  FirstPlacement = true;
  if (!projectPath || std::strlen(projectPath) >= sizeof ProjectPath) {
    // A path that does not fit would name another file: refuse it as a failed load.
    ShowLoadFailed(projectPath);
    return 0;
  }
  CopyPath(ProjectPath, projectPath);

  DeviceContext* dc = PlatformGetDC(PlatformActiveWindow());
  ScreenWidth = PlatformScreenWidth();
  ScreenHeight = PlatformScreenHeight();
  ColourDepth = PlatformScreenIsPaletteDevice() ? 8 : PlatformScreenBitsPerPixel();
  if (dc) PlatformReleaseDC(PlatformActiveWindow(), dc);

  char value[256];
  PlatformGetProfileString("EnableSound", "SoundsOn", "Y", value, sizeof value);
  SoundsOn = value[0] != 'N';

  Run.WorkingDepth = ColourDepth <= 8 ? 8 : 24;
  ScreenRect = Rect{0, 0, ScreenWidth, ScreenHeight};
  SnapshotInput(&Run.Input);

  ProjectLoad* load = new ProjectLoad();
  load->ColourDepth = ColourDepth;
  load->Preview = Run.Preview;
  load->InputChanged = &InputChangedOf;
  load->InputChangedUser = this;
  load->Report = BoxReporter();
  CopyPath(load->ProjectPath, ProjectPath);
  // A packed project's unpacked files are gone again when the load returns, whatever its outcome.
  const ProjectLoadResult result = LoadProject(load);
  if (result != ProjectLoadDone) {
    ReleaseProjectLoad(load);
    delete load;
    if (result == ProjectLoadFailed) ShowLoadFailed(projectPath);
    return 0;
  }
  TakeLoad(this, load);
  ReleaseProjectLoad(load);
  delete load;

  if (Run.Preview) return 1;
  if (InputChanged(Run.Input)) return 0;
  DesktopPicture.reset(CaptureDesktop(this, PlatformScreenWidth(), PlatformScreenHeight()));
  return 1;
}

// ---------------------------------------------------------------- Start
int Viewer::Start(WindowHandle window) {
  Window = window;
  if (Run.Preview) {
    Rect r{0, 0, 0, 0};
    PlatformGetWindowRect(window, &r);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    if (PreviewPicture && PreviewPicture->Info) {
      PreviewPicture->ConvertTo24();
      ShowReason(PreviewPicture->ScaleTo(width, height));
      if (Run.WorkingDepth < 16) ShowReason(PreviewPicture->MapToOmnipaletteKeyed());
      DeviceContext* dc = PlatformGetDC(window);
      if (dc) {
        PreviewPicture->DrawToDC(dc, 0, 0, 0, 0, 0, 0, RopSourceCopy);
        PlatformReleaseDC(window, dc);
      }
    } else {
      PaintBuiltinPicture(window, width, height);
    }
    return 1;
  }

  Trace("Screen %ld x %ld, %ld bits\n", static_cast<long>(ScreenWidth), static_cast<long>(ScreenHeight),
        static_cast<long>(ColourDepth));
  if (!Display.DXInit(Window, ScreenWidth, ScreenHeight, ColourDepth)) RequestExit(ExitStartFailed);

  const double w = ScreenWidth > 0 ? 8000.0 / ScreenWidth * Display.ModeWidth() : 0.0;
  const double h = ScreenHeight > 0 ? 6000.0 / ScreenHeight * Display.ModeHeight() : 0.0;
  VisibleWorld = Rect{0, 0, TruncToInt32(w), TruncToInt32(h)};
  Mapping.SetFrom(VisibleWorld.left, VisibleWorld.top, VisibleWorld.right, VisibleWorld.bottom);
  Mapping.SetTo(ScreenRect.left, ScreenRect.top, ScreenRect.right, ScreenRect.bottom);
  DrawList.AddDirtyRect(ScreenRect.left, ScreenRect.top, ScreenRect.right, ScreenRect.bottom);

  if (BackdropPicture && Settings.BackgroundMode != 3) BackdropPicture->Free();
  if (Settings.BackgroundMode == 3 && !(BackdropPicture && BackdropPicture->Info)) Settings.BackgroundMode = 2;
  // Modes beyond the four known ones show the colour, like mode 2.
  if (Settings.BackgroundMode < 0 || Settings.BackgroundMode > 3) Settings.BackgroundMode = 2;

  if (!Settings.OverDesktop) {
    switch (Settings.BackgroundMode) {
      case 0:
        Display.SetBackdrop(nullptr, 0);
        Starfield = std::make_unique<::Starfield>(Run.Random);
        Starfield->Create(Display.ModeWidth(), Display.ModeHeight(), StarCount);
        break;
      case 1:
        if (!DesktopPicture) RequestExit(ExitNoDesktopPicture);
        Display.SetBackdrop(DesktopPicture.get(), 0);
        break;
      case 2: Display.SetBackdrop(nullptr, Settings.BackgroundColour); break;
      default: Display.SetBackdrop(BackdropPicture, Settings.BackgroundColour); break;
    }
  } else {
    Display.SetBackdrop(DesktopPicture.get(), 0);
    if (Settings.BackgroundMode == 3) {
      Display.AddXorBuffer(BackdropPicture, Settings.BackgroundColour);
    } else {
      Display.AddXorBuffer(nullptr, Settings.BackgroundColour);
      if (Settings.BackgroundMode == 0) Settings.BackgroundMode = 2;
    }
  }
  DesktopPicture.reset();

  SnapshotInput(&Run.Input);
  NextActor = Actors;
  CreateMovers(this);
  FullRedraw = true;
  Tick();
  StartSoundTracks(&Tracks, &MidiPlayer, SoundsOn, Settings.LoopBackground);
  return 1;
}

// ---------------------------------------------------------------- teardown
void Viewer::Deinitialise() {
  Trace("In Deinitialise");
  DeletePicture(&BackdropPicture);
  // Movers go before the actor chain, so that none is left that could refer to a freed actor.
  DestroyMovers(this);
  FreeChain(&Actors);
  NextActor = nullptr;
  EndSoundTracks(&Tracks, &MidiPlayer);
}

void DestroyTheViewer() {
  // The global is cleared before the delete, so code reached from the destructor finds no Viewer
  // rather than one half torn down. With no Viewer, deleting null does nothing.
  Viewer* v = TheViewer;
  TheViewer = nullptr;
  delete v;
}

// ---------------------------------------------------------------- paths
void ShowLoadFailed(const char* path) {
  // Every failed load names its file, so that the user knows which movie to look at.
  ShowError(1, LoadFailedMessage, path ? path : "");
}

int ProjectPathFromModule(const char* modulePath, char* out, int size) {
  if (!modulePath || !out || size <= 0) return 0;
  const size_t n = std::strlen(modulePath);
  // Fewer than three characters would make n - 3 wrap around, and the extra 1 is the terminator.
  // On failure out is left untouched.
  if (n < 3 || n + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, modulePath, n - 3);
  // The last three characters are replaced whatever they are, so "C:\m\FISH.SCR" becomes
  // "C:\m\FISH.vev". The fourth byte copied is the terminator.
  std::memcpy(out + n - 3, "vev", 4);
  return 1;
}
