// SDL back end: message boxes, the settings dialog (template 2003 laid out in pixels, drawn
// with SDL2_ttf), its controls as the dialog procedure reaches them, and the built-in picture
// painter.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/text.h"

namespace sdlb {
namespace {

// ---------------------------------------------------------------- the dialog's layout
// Dialog units of MS Sans Serif 8 (6 x 13 pixels per 4 x 8 units), enlarged for today's screens.
constexpr int BaseX = 6, BaseY = 13;
constexpr int ScaleNum = 3, ScaleDen = 2;
int Dx(int units) { return units * BaseX * ScaleNum / (4 * ScaleDen); }
int Dy(int units) { return units * BaseY * ScaleNum / (8 * ScaleDen); }
Rect UnitsRect(int x, int y, int w, int h) { return MakeRect(Dx(x), Dy(y), Dx(x + w), Dy(y + h)); }

constexpr uint32_t Face = 0xC0C0C0, Shadow = 0x808080, Light = 0xFFFFFF, Dark = 0x000000;

}  // namespace

// The dialog being shown (one at a time).
struct SdlDialogPart {
  WindowRec* window = nullptr;
  WindowRec* ok = nullptr;
  WindowRec* picture = nullptr;
  WindowRec* caption = nullptr;
  WindowRec* box = nullptr;
  bool checked = false;
  bool ended = false;
  intptr_t result = 0;
  int focus = 0;  // 0: OK, 1: the check box (the two tab stops, in template order)
  bool okPressed = false;
  WindowProc proc = nullptr;
};
using DialogState = SdlDialogPart;

SdlDialogPart* NewDialogPart() { return new SdlDialogPart(); }
void FreePart::operator()(SdlDialogPart* part) const { delete part; }

namespace {
DialogState& Dialog() { return *Host().dialog; }

void Fill(Canvas& c, const Rect& r, uint32_t rgb) {
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, c.height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, c.width); ++x) c.pixels[size_t(y) * c.width + x] = rgb;
  c.MarkDirty(r.left, r.top, r.Width(), r.Height());
}

void Frame(Canvas& c, const Rect& r, uint32_t topLeft, uint32_t bottomRight) {
  Fill(c, MakeRect(r.left, r.top, r.right, r.top + 1), topLeft);
  Fill(c, MakeRect(r.left, r.top, r.left + 1, r.bottom), topLeft);
  Fill(c, MakeRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
  Fill(c, MakeRect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
}

void FocusRect(Canvas& c, const Rect& r) {
  for (int x = r.left; x < r.right; x += 2) {
    Fill(c, MakeRect(x, r.top, x + 1, r.top + 1), Dark);
    Fill(c, MakeRect(x, r.bottom - 1, x + 1, r.bottom), Dark);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    Fill(c, MakeRect(r.left, y, r.left + 1, y + 1), Dark);
    Fill(c, MakeRect(r.right - 1, y, r.right, y + 1), Dark);
  }
}

Rect Inset(const Rect& r, int d) { return MakeRect(r.left + d, r.top + d, r.right - d, r.bottom - d); }

void DrawOk(Canvas& c) {
  Rect r = Dialog().ok->controlRect;
  Fill(c, r, Face);
  // The default push button carries a black outline; a pressed one is drawn sunken.
  Frame(c, r, Dark, Dark);
  if (Dialog().okPressed) {
    Frame(c, Inset(r, 1), Shadow, Shadow);
  } else {
    Frame(c, Inset(r, 1), Light, Dark);
    Frame(c, Inset(r, 2), Face, Shadow);
  }
  int shift = Dialog().okPressed ? 1 : 0;
  DrawCanvasText(c, r.left + shift, r.top + shift, r.Width(), r.Height(), "OK", 1, Dark, true);
  if (Dialog().focus == 0) FocusRect(c, Inset(r, 4));
}

void DrawBox(Canvas& c) {
  Rect r = Dialog().box->controlRect;
  Fill(c, r, Face);
  int side = std::min(Dy(10), 13 * ScaleNum / ScaleDen) - 2;
  Rect b = MakeRect(r.left, r.top + (r.Height() - side) / 2, r.left + side, r.top + (r.Height() - side) / 2 + side);
  Fill(c, b, Light);
  Frame(c, b, Shadow, Light);
  Frame(c, Inset(b, 1), Dark, Face);
  if (Dialog().checked) {
    // A tick of short strokes, drawn as squares along two lines.
    int x0 = b.left + 3, y0 = b.top + side / 2, s = std::max(1, side / 10);
    for (int i = 0; i < side / 3; ++i) Fill(c, MakeRect(x0 + i, y0 + i - s, x0 + i + s + 1, y0 + i + s), Dark);
    int xm = x0 + side / 3, ym = y0 + side / 3;
    for (int i = 0; i < side / 2; ++i) Fill(c, MakeRect(xm + i, ym - i - s, xm + i + s + 1, ym - i + s), Dark);
  }
  int textX = b.right + 4;
  int w = DrawCanvasText(c, textX, r.top, r.right - textX, r.Height(), "Sound Effects", 0, Dark, true);
  if (Dialog().focus == 1 && w > 0)
    FocusRect(c, MakeRect(textX - 2, r.top, std::min(textX + w + 2, r.right), r.bottom));
}

void DrawWholeDialog() {
  Canvas& c = Dialog().window->canvas;
  Fill(c, MakeRect(0, 0, c.width, c.height), Face);
  Rect cap = Dialog().caption->controlRect;
  DrawCanvasText(c, cap.left, cap.top, cap.Width(), cap.Height(), "A Tessarin Screensaver", 1, Dark, true);
  Frame(c, Dialog().picture->controlRect, Dark, Dark);
  DrawOk(c);
  DrawBox(c);
}

WindowRec* NewControl(WindowRec* dialog, int id, const Rect& r) {
  WindowRec* w = NewWindow(WindowKind::Control, nullptr);
  w->parent = dialog;
  w->controlId = id;
  w->controlRect = r;
  return w;
}

intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!Dialog().proc || Dialog().ended) return 0;
  return Dialog().proc(Dialog().window, message, wParam, lParam);
}

void Command(int id) {
  WindowRec* from = id == DialogIdOk ? Dialog().ok : id == 1010 ? Dialog().box : nullptr;
  Send(VWM_COMMAND, static_cast<uintptr_t>(id & 0xFFFF), reinterpret_cast<intptr_t>(from));
}

void ClickBox() {
  // An automatic check box changes itself, then tells the dialog.
  Dialog().checked = !Dialog().checked;
  DrawBox(Dialog().window->canvas);
  Command(1010);
}

bool Inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Repaint() {
  DrawWholeDialog();
  Send(VWM_PAINT, 0, 0);
}

}  // namespace

}  // namespace sdlb

using namespace sdlb;

namespace {

// The dialog's window and controls, drawn and shown; false (and why, on standard error) when
// there is no display to show it on.
bool OpenDialog(WindowProc dialogProc) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "vevsaver: the settings dialog needs a display: %s\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    std::fprintf(stderr, "vevsaver: the settings dialog needs a display (set DISPLAY)\n");
    return false;
  }
  DialogState& d = Dialog();
  d = DialogState();
  d.proc = dialogProc;
  const int width = Dx(172), height = Dy(129);
  d.window = NewWindow(WindowKind::Dialog, nullptr);
  d.window->sdl = SDL_CreateWindow("About Tessarin Screensavers", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_HIDDEN);
  if (!d.window->sdl) {
    std::fprintf(stderr, "vevsaver: cannot open the settings dialog: %s\n", SDL_GetError());
    return false;
  }
  d.window->sdlId = SDL_GetWindowID(d.window->sdl);
  d.window->canvas.Resize(width, height);
  d.ok = NewControl(d.window, DialogIdOk, UnitsRect(62, 108, 50, 14));
  d.picture = NewControl(d.window, 1006, UnitsRect(25, 7, 120, 70));
  d.caption = NewControl(d.window, 1007, UnitsRect(27, 81, 118, 8));
  d.box = NewControl(d.window, 1010, UnitsRect(59, 93, 61, 10));

  DrawWholeDialog();
  Send(VWM_INITDIALOG, reinterpret_cast<uintptr_t>(d.ok), 0);
  DrawWholeDialog();
  SDL_ShowWindow(d.window->sdl);
  SDL_RaiseWindow(d.window->sdl);
  Send(VWM_PAINT, 0, 0);
  FlushWindow(d.window);
  return true;
}

void OnDialogKey(const SDL_KeyboardEvent& key, Canvas& c) {
  DialogState& d = Dialog();
  switch (key.keysym.sym) {
    case SDLK_TAB:
      d.focus = 1 - d.focus;
      DrawOk(c);
      DrawBox(c);
      break;
    case SDLK_SPACE:
      if (d.focus == 1) {
        ClickBox();
      } else if (!key.repeat) {
        d.okPressed = true;
        DrawOk(c);
      }
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: Command(DialogIdOk); break;
    case SDLK_ESCAPE: Command(DialogIdCancel); break;
    case SDLK_s:
      if (SDL_GetModState() & KMOD_ALT) ClickBox();
      break;
    default: break;
  }
}

// One event of the dialog's window; mouseOnOk: the left button went down on OK.
void OnDialogEvent(const SDL_Event& e, bool* mouseOnOk) {
  DialogState& d = Dialog();
  Canvas& c = d.window->canvas;
  switch (e.type) {
    case SDL_QUIT: Command(DialogIdCancel); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        Command(DialogIdCancel);  // the close box is Esc; only OK ends the dialog
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        c.allDirty = true;
        Repaint();
      }
      break;
    case SDL_KEYDOWN: OnDialogKey(e.key, c); break;
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_SPACE && d.okPressed) {
        d.okPressed = false;
        DrawOk(c);
        Command(DialogIdOk);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      if (Inside(d.ok->controlRect, e.button.x, e.button.y)) {
        d.focus = 0;
        d.okPressed = *mouseOnOk = true;
        DrawOk(c);
        DrawBox(c);
      } else if (Inside(d.box->controlRect, e.button.x, e.button.y)) {
        d.focus = 1;
        DrawOk(c);
        ClickBox();
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && *mouseOnOk) {
        *mouseOnOk = false;
        d.okPressed = false;
        DrawOk(c);
        if (Inside(d.ok->controlRect, e.button.x, e.button.y)) Command(DialogIdOk);
      }
      break;
    default: break;
  }
}

}  // namespace

int SdlRunSettingsDialog(WindowProc dialogProc) {
  if (!OpenDialog(dialogProc)) return 0;
  DialogState& d = Dialog();
  bool mouseOnOk = false;
  while (!d.ended) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) OnDialogEvent(e, &mouseOnOk);
    FlushWindow(d.window);
  }
  const bool ok = d.result == DialogIdOk;
  SDL_DestroyWindow(d.window->sdl);
  d.window->sdl = nullptr;
  d.window->destroyed = true;
  CloseCanvasFont();
  SDL_Quit();
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------- platform.h: dialog controls
namespace {
WindowRec* Control(WindowHandle dialog, int id) {
  if (!Dialog().window || dialog != Dialog().window) return nullptr;
  for (WindowRec* w : {Dialog().ok, Dialog().picture, Dialog().caption, Dialog().box})
    if (w && w->controlId == id) return w;
  return nullptr;
}
}  // namespace

int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked) {
  WindowRec* w = Control(dialog, id);
  if (!w || w != Dialog().box) return 0;
  Dialog().checked = checked != 0;
  DrawBox(Dialog().window->canvas);
  return 1;
}

int PlatformIsDlgButtonChecked(WindowHandle dialog, int id) {
  WindowRec* w = Control(dialog, id);
  return w && w == Dialog().box && Dialog().checked ? 1 : 0;
}

int PlatformEndDialog(WindowHandle dialog, intptr_t result) {
  if (!Dialog().window || dialog != Dialog().window) return 0;
  Dialog().ended = true;
  Dialog().result = result;
  return 1;
}

WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id) { return Control(dialog, id); }

void PlatformPaintBuiltinPicture(WindowHandle window) {
  Rect r;
  if (!PlatformGetWindowRect(window, &r)) return;
  size_t size = 0;
  const uint8_t* bmp = PlatformBuiltinPicture(&size);
  if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') return;
  uint32_t offBits = uint32_t(bmp[10]) | uint32_t(bmp[11]) << 8 | uint32_t(bmp[12]) << 16 | uint32_t(bmp[13]) << 24;
  BitmapInfoHeader info;
  std::memcpy(&info, bmp + 14, sizeof info);
  int64_t rows = info.biHeight < 0 ? -int64_t(info.biHeight) : info.biHeight;
  int64_t stride = ((int64_t(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  if (info.biWidth <= 0 || offBits > size || int64_t(size - offBits) < stride * rows) return;
  DeviceContext* dc = PlatformGetDC(window);
  if (!dc) return;
  dc->StretchDIBits(0, 0, r.Width(), r.Height(), 0, 0, info.biWidth, int(rows), bmp + offBits,
                    reinterpret_cast<const BitmapInfoHeader*>(bmp + 14));
  PlatformReleaseDC(window, dc);
}

// ---------------------------------------------------------------- message boxes
namespace sdlb {
void SetMessageBoxesToStandardError(bool only) { Host().boxesOnStandardErrorOnly = only; }
// Read by the host's watchdog thread too, when it ends the process after a stop signal.
int ErrorBoxesShown() { return Host().errorBoxes.load(); }
}  // namespace sdlb

int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  bool error = icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0);
  // Standard error always gets the line, so that a saver started by xscreensaver or a script
  // leaves a trace of why it ended.
  std::fprintf(stderr, "[%s] %s\n", error ? "Error" : "Information", t.c_str());
  std::fflush(stderr);
  if (error) ++sdlb::Host().errorBoxes;
  const char* env = std::getenv("VEVSAVER_BOXES");
  // In a window of xscreensaver's or of a settings dialog nobody could click the box: it would
  // wait for ever, the saver with it. The line on standard error is the whole box there.
  bool stderrOnly = sdlb::Host().boxesOnStandardErrorOnly || (env && std::strcmp(env, "stderr") == 0) ||
                    sdlb::DrawsIntoForeignWindow();
  if (!stderrOnly && sdlb::VideoAvailable()) {
    sdlb::WindowRec* saver = sdlb::SaverWindow();
    SDL_Window* parent = saver && !saver->foreign ? saver->sdl : nullptr;
    if (parent) SDL_SetWindowFullscreen(parent, 0);  // a box behind a full-screen window would block unseen
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, title ? title : "", t.c_str(),
                             parent);
  }
  return 1;
}
