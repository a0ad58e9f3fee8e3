// Headless back end: message boxes (one line each on standard error), the settings dialog's
// controls and the built-in picture painter.
#include "platform/headless/dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/headless/state.h"

namespace {
// Simulates one modal dialog and the message boxes in memory, all in the record of the currently
// selected host. Opening the dialog fills its controls; messages sent to it run the caller's
// procedure, which reads and changes those controls through the Platform functions and ends the
// dialog. The Headless functions then report what happened.
HeadlessDialogPart& D() { return CurrentHeadlessHost().boxes; }

// The controls of dialog 2003 that have an id.
constexpr int DialogControlIds[] = {1, 1006, 1007, 1010, 1011, 1012, 1013};

// Ending a dialog does not clear open, so its controls can still be read afterwards.
HeadlessDialog* FromHandle(WindowHandle dialog) {
  HeadlessDialog& d = D().dialog;
  return (dialog == &d && d.open) ? &d : nullptr;
}

HeadlessControl* FindControl(HeadlessDialog* d, int id) {
  if (!d) return nullptr;
  for (int i = 0; i < d->controlCount; ++i)
    if (d->controls[i].id == id) return &d->controls[i];
  return nullptr;
}
}  // namespace

WindowHandle HeadlessOpenDialog() {
  HeadlessDialog& d = D().dialog;
  // Overwritten in place: a handle kept from an earlier dialog of this host equals the new one and
  // reaches the new controls.
  d = HeadlessDialog();
  d.open = true;
  for (int id : DialogControlIds) d.controls[d.controlCount++].id = id;
  return &d;
}

intptr_t HeadlessSendDialogMessage(WindowProc procedure, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HeadlessDialog& d = D().dialog;
  if (!procedure || !d.open) return 0;
  return procedure(&d, message, wParam, lParam);
}

// The result is written even while the dialog is still running, so check the return value before
// using it.
int HeadlessDialogEnded(intptr_t* result) {
  const HeadlessDialog& d = D().dialog;
  if (result) *result = d.result;
  return d.ended ? 1 : 0;
}

// The answer stays for later pickers too, until it is set again or reset.
void HeadlessSetBrowseAnswer(const char* path) {
  D().browseChooses = path != nullptr;
  D().browseAnswer = path ? path : "";
}

// Only flips the state; the procedure gets no message about the click.
void HeadlessClickDialogBox(int id) {
  HeadlessControl* c = FindControl(FromHandle(&D().dialog), id);
  if (c) c->checked = !c->checked;
}

int HeadlessPicturePaintCount() { return D().paintCount; }
WindowHandle HeadlessLastPictureWindow() { return D().lastPaintWindow; }

// Opening a dialog keeps the paint count and the browse answer; this resets them as well, but
// leaves the message box records alone.
void HeadlessResetDialog() {
  D().dialog = HeadlessDialog();
  D().paintCount = 0;
  D().lastPaintWindow = nullptr;
  D().browseChooses = false;
  D().browseAnswer.clear();
}

int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked) {
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  if (!c) return 0;
  c->checked = checked != 0;
  return 1;
}

int PlatformIsDlgButtonChecked(WindowHandle dialog, int id) {
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  return c && c->checked ? 1 : 0;
}

int PlatformEndDialog(WindowHandle dialog, intptr_t result) {
  HeadlessDialog* d = FromHandle(dialog);
  if (!d) return 0;
  d->ended = true;
  d->result = result;
  return 1;
}

WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id) { return FindControl(FromHandle(dialog), id); }

int PlatformSetDlgItemText(WindowHandle dialog, int id, const char* text) {
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  if (!c) return 0;
  c->text = text ? text : "";
  return 1;
}

int PlatformGetDlgItemText(WindowHandle dialog, int id, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  // The terminator needs room too: a text of 5 characters fits size 6, while size 5 returns 0 and
  // leaves out empty rather than cut short.
  if (!c || c->text.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, c->text.c_str(), c->text.size() + 1);
  return 1;
}

// Returns 1 for a chosen path, 0 for a cancelled picker or bad arguments, and -1 when the path
// does not fit; path is written only for 1.
int PlatformBrowseForMovie(WindowHandle dialog, char* path, int size) {
  if (!FromHandle(dialog) || !path || size <= 0 || !D().browseChooses) return 0;
  if (D().browseAnswer.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(path, D().browseAnswer.c_str(), D().browseAnswer.size() + 1);
  return 1;
}

// Nothing to draw on without a display; the tests only need to see that the picture was asked for.
void PlatformPaintBuiltinPicture(WindowHandle window) {
  ++D().paintCount;
  D().lastPaintWindow = window;
}

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  // Either the stop icon or the exact title "Error" makes it an error; a null title leaves the
  // choice to the icon.
  const char* kind = (icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0)) ? "Error" : "Information";
  std::fprintf(stderr, "[%s] %s\n", kind, t.c_str());
  std::fflush(stderr);
  HeadlessDialogPart& d = D();
  ++d.boxCount;
  if (kind[0] == 'E') ++d.errorBoxCount;
  // For example, text "No file\n" under the title "Error" is kept as "[Error] No file".
  d.lastBox = std::string("[") + kind + "] " + t;
  d.lastBoxIcon = icon;
  return 1;
}

int HeadlessMessageBoxCount() { return D().boxCount; }
int HeadlessErrorBoxCount() { return D().errorBoxCount; }
// The pointer goes into the stored string, so copy the text before another box is shown or the
// boxes are reset.
const char* HeadlessLastMessageBox() { return D().lastBox.c_str(); }
int HeadlessLastMessageBoxIcon() { return D().lastBoxIcon; }
void HeadlessResetMessageBoxes() {
  HeadlessDialogPart& d = D();
  d.boxCount = 0;
  d.errorBoxCount = 0;
  d.lastBox.clear();
  d.lastBoxIcon = 0;
}
