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

#include "common/runtime.h"
#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/text.h"

namespace sdlb {
namespace {

// ---------------------------------------------------------------- the dialog's layout
// Dialog units of MS Sans Serif 8 (6 x 13 pixels per 4 x 8 units), enlarged for today's screens.
constexpr int BaseX = 6, BaseY = 13;
// Three halves: pixel sizes are one and a half times the classic ones. The factor stays a fraction
// so that Dx and Dy can multiply first and divide once.
constexpr int ScaleNum = 3, ScaleDen = 2;
int Dx(int units) { return units * BaseX * ScaleNum / (4 * ScaleDen); }
int Dy(int units) { return units * BaseY * ScaleNum / (8 * ScaleDen); }
// Converts both edges rather than the size, so controls that share an edge in units share it in
// pixels. The OK button spans units 62 to 112, pixels 139 to 252: 113 wide, where Dx(50) alone
// gives 112.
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
  WindowRec* field = nullptr;       // the movie's path
  WindowRec* clearMovie = nullptr;  // "Default"
  bool checked = false;
  bool ended = false;
  intptr_t result = 0;
  int focus = 0;         // the tab stop with the focus (FocusOk...), in template order
  int pressed = 0;       // the push button held down (its id), 0: none
  std::string text;      // the field's text (UTF-8)
  size_t caret = 0;      // byte offset into text, on a character boundary
  size_t shownFrom = 0;  // the first byte shown: the field scrolls to keep the caret in sight
  WindowProc proc = nullptr;
};
using DialogState = SdlDialogPart;

SdlDialogPart* NewDialogPart() { return new SdlDialogPart(); }
void FreePart::operator()(SdlDialogPart* part) const { delete part; }

namespace {
// The tab stops: OK, the check box, the field, "Default".
constexpr int FocusOk = 0, FocusBox = 1, FocusField = 2, FocusClear = 3, FocusStops = 4;
// Typing stops here; one byte over a run's path, so that OK can say the path is too long.
constexpr size_t FieldLimit = PathCapacity;

DialogState& Dialog() { return *Host().dialog; }

// Clips to the canvas before writing, so a rectangle that sticks out or is empty writes no pixel
// outside. Right and bottom edges are exclusive.
void Fill(Canvas& c, const Rect& r, uint32_t rgb) {
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, c.height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, c.width); ++x) c.pixels[size_t(y) * c.width + x] = rgb;
  c.MarkDirty(r.left, r.top, r.Width(), r.Height());
}

// A one-pixel border inside r. The bottom and right lines come last, so the top right and bottom
// left corners take the second colour.
void Frame(Canvas& c, const Rect& r, uint32_t topLeft, uint32_t bottomRight) {
  Fill(c, MakeRect(r.left, r.top, r.right, r.top + 1), topLeft);
  Fill(c, MakeRect(r.left, r.top, r.left + 1, r.bottom), topLeft);
  Fill(c, MakeRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
  Fill(c, MakeRect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
}

// Dotted border: every second pixel, counted from the top left corner.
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

void DrawButton(Canvas& c, WindowRec* button, const char* label, bool isDefault, int focusIndex) {
  Rect r = button->controlRect;
  const bool down = Dialog().pressed == button->controlId;
  Fill(c, r, Face);
  // The default push button carries a black outline; a pressed one is drawn sunken.
  Rect face = r;
  if (isDefault) {
    Frame(c, r, Dark, Dark);
    face = Inset(r, 1);
  }
  if (down) {
    Frame(c, face, Shadow, Shadow);
  } else {
    Frame(c, face, Light, Dark);
    Frame(c, Inset(face, 1), Face, Shadow);
  }
  int shift = down ? 1 : 0;
  DrawCanvasText(c, r.left + shift, r.top + shift, r.Width(), r.Height(), label, 1, Dark, true);
  if (Dialog().focus == focusIndex) FocusRect(c, Inset(r, 4));
}

void DrawOk(Canvas& c) { DrawButton(c, Dialog().ok, "OK", true, FocusOk); }
void DrawClear(Canvas& c) { DrawButton(c, Dialog().clearMovie, "Default", false, FocusClear); }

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
  if (Dialog().focus == FocusBox && w > 0)
    FocusRect(c, MakeRect(textX - 2, r.top, std::min(textX + w + 2, r.right), r.bottom));
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
size_t NextChar(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  do ++at;
  while (at < s.size() && IsContinuation(s[at]));
  return at;
}
size_t PreviousChar(const std::string& s, size_t at) {
  if (at == 0) return 0;
  do --at;
  while (at > 0 && IsContinuation(s[at]));
  return at;
}

int TextWidth(const std::string& s, size_t from, size_t to) {
  return CanvasTextWidth(s.substr(from, to - from).c_str());
}

void DrawField(Canvas& c) {
  DialogState& d = Dialog();
  Rect r = d.field->controlRect;
  Fill(c, r, Light);
  Frame(c, r, Shadow, Light);
  Frame(c, Inset(r, 1), Dark, Face);
  Rect inner = Inset(r, 3);
  // Scrolled so that the caret stays inside: back to it when it went left of the first character
  // shown, on from there while the text up to it is wider than the field.
  if (d.caret < d.shownFrom) d.shownFrom = d.caret;
  while (d.shownFrom < d.caret && TextWidth(d.text, d.shownFrom, d.caret) > inner.Width() - 2)
    d.shownFrom = NextChar(d.text, d.shownFrom);
  if (d.text.empty() && d.focus != FocusField) {
    DrawCanvasText(c, inner.left, inner.top, inner.Width(), inner.Height(), "(the saver's own movie)", 0, Shadow, true);
  } else {
    DrawCanvasText(c, inner.left, inner.top, inner.Width(), inner.Height(), d.text.c_str() + d.shownFrom, 0, Dark,
                   true);
  }
  if (d.focus == FocusField) {
    const int x = inner.left + TextWidth(d.text, d.shownFrom, d.caret);
    Fill(c, MakeRect(x, inner.top + 1, x + 1, inner.bottom - 1), Dark);
  }
}

void DrawFocusables(Canvas& c) {
  DrawOk(c);
  DrawBox(c);
  DrawField(c);
  DrawClear(c);
}

void DrawWholeDialog() {
  Canvas& c = Dialog().window->canvas;
  Fill(c, MakeRect(0, 0, c.width, c.height), Face);
  Rect cap = Dialog().caption->controlRect;
  DrawCanvasText(c, cap.left, cap.top, cap.Width(), cap.Height(), "A Tessarin Screensaver", 1, Dark, true);
  Rect label = UnitsRect(7, 109, 24, 8);
  DrawCanvasText(c, label.left, label.top, label.Width(), label.Height(), "Movie:", 0, Dark, true);
  Frame(c, Dialog().picture->controlRect, Dark, Dark);
  DrawFocusables(c);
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
  WindowRec* from = nullptr;
  for (WindowRec* w : {Dialog().ok, Dialog().box, Dialog().field, Dialog().clearMovie})
    if (w && w->controlId == id) from = w;
  Send(VWM_COMMAND, static_cast<uintptr_t>(id & 0xFFFF), reinterpret_cast<intptr_t>(from));
}

void ClickBox() {
  // An automatic check box changes itself, then tells the dialog.
  Dialog().checked = !Dialog().checked;
  DrawBox(Dialog().window->canvas);
  Command(1010);
}

// The field's text changed by the user: redrawn, and the dialog told (EN_CHANGE, in the high word).
void FieldChanged() {
  DrawField(Dialog().window->canvas);
  const uintptr_t change = 0x0300u << 16;
  Send(VWM_COMMAND, change | static_cast<uintptr_t>(Dialog().field->controlId),
       reinterpret_cast<intptr_t>(Dialog().field));
}

void InsertText(const char* typed) {
  DialogState& d = Dialog();
  std::string add = typed ? typed : "";
  // One line: a pasted path's line ends go; the field never grows past its limit.
  add.erase(std::remove_if(add.begin(), add.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), add.end());
  if (d.text.size() >= FieldLimit) return;
  size_t room = FieldLimit - d.text.size();
  if (add.size() > room) {
    add.resize(room);
    while (!add.empty() && IsContinuation(add.back())) add.pop_back();
    if (!add.empty() && (static_cast<unsigned char>(add.back()) & 0xC0) == 0xC0) add.pop_back();
  }
  if (add.empty()) return;
  d.text.insert(d.caret, add);
  d.caret += add.size();
  FieldChanged();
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
  const int width = Dx(172), height = Dy(146);
  d.window = NewWindow(WindowKind::Dialog, nullptr);
  d.window->sdl = SDL_CreateWindow("About Tessarin Screensavers", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_HIDDEN);
  if (!d.window->sdl) {
    std::fprintf(stderr, "vevsaver: cannot open the settings dialog: %s\n", SDL_GetError());
    return false;
  }
  d.window->sdlId = SDL_GetWindowID(d.window->sdl);
  d.window->canvas.Resize(width, height);
  d.ok = NewControl(d.window, DialogIdOk, UnitsRect(115, 125, 50, 14));
  d.picture = NewControl(d.window, 1006, UnitsRect(25, 7, 120, 70));
  d.caption = NewControl(d.window, 1007, UnitsRect(27, 81, 118, 8));
  d.box = NewControl(d.window, 1010, UnitsRect(59, 93, 61, 10));
  d.field = NewControl(d.window, 1011, UnitsRect(31, 107, 134, 12));
  // Without a file picker in SDL there is no "Movie..." button: a path is typed, pasted or
  // dropped on the dialog.
  d.clearMovie = NewControl(d.window, 1013, UnitsRect(7, 125, 50, 14));

  DrawWholeDialog();
  Send(VWM_INITDIALOG, reinterpret_cast<uintptr_t>(d.ok), 0);
  DrawWholeDialog();
  SDL_ShowWindow(d.window->sdl);
  SDL_RaiseWindow(d.window->sdl);
  SDL_StartTextInput();
  Send(VWM_PAINT, 0, 0);
  FlushWindow(d.window);
  return true;
}

// The keys of the field: moving the caret, deleting, pasting. True when the key was the field's.
bool OnFieldKey(const SDL_KeyboardEvent& key) {
  DialogState& d = Dialog();
  Canvas& c = d.window->canvas;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  switch (key.keysym.sym) {
    case SDLK_LEFT: d.caret = PreviousChar(d.text, d.caret); break;
    case SDLK_RIGHT: d.caret = NextChar(d.text, d.caret); break;
    case SDLK_HOME: d.caret = 0; break;
    case SDLK_END: d.caret = d.text.size(); break;
    case SDLK_BACKSPACE: {
      const size_t from = PreviousChar(d.text, d.caret);
      d.text.erase(from, d.caret - from);
      d.caret = from;
      FieldChanged();
      return true;
    }
    case SDLK_DELETE:
      d.text.erase(d.caret, NextChar(d.text, d.caret) - d.caret);
      FieldChanged();
      return true;
    case SDLK_v:
      if (!ctrl) return false;
      if (char* clip = SDL_GetClipboardText()) {
        InsertText(clip);
        SDL_free(clip);
      }
      return true;
    case SDLK_u:
      if (!ctrl) return false;
      d.text.clear();
      d.caret = 0;
      FieldChanged();
      return true;
    default: return false;
  }
  DrawField(c);
  return true;
}

void Press(int id) {
  Dialog().pressed = id;
  DrawFocusables(Dialog().window->canvas);
}

void OnDialogKey(const SDL_KeyboardEvent& key, Canvas& c) {
  DialogState& d = Dialog();
  if (d.focus == FocusField && OnFieldKey(key)) return;
  switch (key.keysym.sym) {
    case SDLK_TAB:
      d.focus = (d.focus + ((key.keysym.mod & KMOD_SHIFT) ? FocusStops - 1 : 1)) % FocusStops;
      DrawFocusables(c);
      break;
    case SDLK_SPACE:
      // In the field a space is text (it comes as text input).
      if (d.focus == FocusBox) {
        ClickBox();
      } else if (!key.repeat && (d.focus == FocusOk || d.focus == FocusClear)) {
        Press(d.focus == FocusOk ? DialogIdOk : d.clearMovie->controlId);
      }
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: Command(DialogIdOk); break;
    case SDLK_ESCAPE: Command(DialogIdCancel); break;
    case SDLK_s:
      if (SDL_GetModState() & KMOD_ALT) ClickBox();
      break;
    case SDLK_d:  // "&Default", as the Windows dialog has it
      if (SDL_GetModState() & KMOD_ALT) Command(d.clearMovie->controlId);
      break;
    default: break;
  }
}

// The control under a point that takes the focus and a click, as a tab stop; -1: none.
int FocusAt(int x, int y) {
  DialogState& d = Dialog();
  if (Inside(d.ok->controlRect, x, y)) return FocusOk;
  if (Inside(d.box->controlRect, x, y)) return FocusBox;
  if (Inside(d.field->controlRect, x, y)) return FocusField;
  if (Inside(d.clearMovie->controlRect, x, y)) return FocusClear;
  return -1;
}

void OnMouseDown(int x, int y) {
  DialogState& d = Dialog();
  const int at = FocusAt(x, y);
  if (at < 0) return;
  d.focus = at;
  if (at == FocusField) {
    // The caret goes to the character boundary nearest the click.
    const int inner = d.field->controlRect.left + 3;
    d.caret = d.shownFrom;
    while (d.caret < d.text.size()) {
      const size_t next = NextChar(d.text, d.caret);
      if (inner + TextWidth(d.text, d.shownFrom, next) > x + 2) break;
      d.caret = next;
    }
  }
  if (at == FocusOk || at == FocusClear) {
    Press(at == FocusOk ? DialogIdOk : d.clearMovie->controlId);
  } else {
    DrawFocusables(d.window->canvas);
    if (at == FocusBox) ClickBox();
  }
}

void OnMouseUp(int x, int y) {
  DialogState& d = Dialog();
  const int id = d.pressed;
  d.pressed = 0;
  DrawFocusables(d.window->canvas);
  WindowRec* button = id == DialogIdOk ? d.ok : d.clearMovie;
  if (Inside(button->controlRect, x, y)) Command(id);
}

// One event of the dialog's window.
void OnDialogEvent(const SDL_Event& e) {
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
      if (e.key.keysym.sym == SDLK_SPACE && d.pressed) {
        const int id = d.pressed;
        d.pressed = 0;
        DrawFocusables(c);
        Command(id);
      }
      break;
    case SDL_TEXTINPUT:
      if (d.focus == FocusField && !(SDL_GetModState() & (KMOD_ALT | KMOD_CTRL))) InsertText(e.text.text);
      break;
    case SDL_DROPFILE:
      // A file dropped from a file manager names the movie: the cheap stand-in for a picker.
      if (e.drop.file) {
        d.text.clear();
        d.caret = d.shownFrom = 0;
        InsertText(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) OnMouseDown(e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && d.pressed) OnMouseUp(e.button.x, e.button.y);
      break;
    default: break;
  }
}

}  // namespace

int SdlRunSettingsDialog(WindowProc dialogProc) {
  if (!OpenDialog(dialogProc)) return 0;
  DialogState& d = Dialog();
  while (!d.ended) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) OnDialogEvent(e);
    FlushWindow(d.window);
  }
  const bool ok = d.result == DialogIdOk;
  SDL_StopTextInput();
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
  for (WindowRec* w :
       {Dialog().ok, Dialog().picture, Dialog().caption, Dialog().box, Dialog().field, Dialog().clearMovie})
    if (w && w->controlId == id) return w;
  return nullptr;
}
}  // namespace

int PlatformSetDlgItemText(WindowHandle dialog, int id, const char* text) {
  WindowRec* w = Control(dialog, id);
  if (!w || w != Dialog().field) return 0;
  DialogState& d = Dialog();
  d.text.clear();
  d.caret = d.shownFrom = 0;
  std::string t = text ? text : "";
  if (t.size() > FieldLimit) return 0;
  d.text = t;
  d.caret = d.text.size();
  DrawField(d.window->canvas);
  return 1;
}

int PlatformGetDlgItemText(WindowHandle dialog, int id, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  WindowRec* w = Control(dialog, id);
  if (!w || w != Dialog().field || Dialog().text.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, Dialog().text.c_str(), Dialog().text.size() + 1);
  return 1;
}

// SDL 2 has no file dialog: the field takes a typed, pasted or dropped path instead.
int PlatformBrowseForMovie(WindowHandle, char*, int) { return 0; }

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

// Stretches the built-in bitmap over the whole window or control, and draws nothing if the data
// fails a check. The rectangle may lie anywhere on the desktop, so only its width and height are
// used.
void PlatformPaintBuiltinPicture(WindowHandle window) {
  Rect r;
  if (!PlatformGetWindowRect(window, &r)) return;
  size_t size = 0;
  const uint8_t* bmp = PlatformBuiltinPicture(&size);
  // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP, both read below.
  if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') return;
  uint32_t offBits = uint32_t(bmp[10]) | uint32_t(bmp[11]) << 8 | uint32_t(bmp[12]) << 16 | uint32_t(bmp[13]) << 24;
  BitmapInfoHeader info;
  // Copied out because offset 14 need not be aligned for the structure.
  std::memcpy(&info, bmp + 14, sizeof info);
  // A negative height marks rows stored from the top down. Widening before the minus keeps the
  // lowest 32-bit value from overflowing.
  int64_t rows = info.biHeight < 0 ? -int64_t(info.biHeight) : info.biHeight;
  // BMP rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // 16 bytes.
  int64_t stride = ((int64_t(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  // The offset is compared with size first, since size - offBits is unsigned and would wrap round.
  if (info.biWidth <= 0 || offBits > size || int64_t(size - offBits) < stride * rows) return;
  DeviceContext* dc = PlatformGetDC(window);
  if (!dc) return;
  // Passes the header inside the file, not the copy: a colour table, if there is one, follows it
  // only there.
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
