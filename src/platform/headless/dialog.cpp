// Headless back end: message boxes (one line each on standard error), the settings dialog's
// controls and the built-in picture painter.
#include "platform/headless/dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// DialogControlIds must fit in this, since HeadlessOpenDialog appends one control for each id.
constexpr int MaxControls = 16;

struct HeadlessControl {
  int id = 0;
  int checked = 0;
};

// Ending does not close: PlatformEndDialog sets ended and leaves open at 1, so the check boxes can
// still be read and changed until a reset.
struct HeadlessDialog {
  int open = 0;
  int ended = 0;
  intptr_t result = 0;
  HeadlessControl controls[MaxControls];
  int controlCount = 0;
};

int BoxCount = 0;
int ErrorBoxCount = 0;
std::string LastBox;
int LastBoxIcon = 0;

HeadlessDialog TheDialog;
int PaintCount = 0;
WindowHandle LastPaintWindow = nullptr;

// The controls of dialog 2003 that have an id.
const int DialogControlIds[] = {1, 1006, 1007, 1010};

// The address of TheDialog is the only handle accepted, and only while it is open. Everything else
// gives null, which the callers turn into a 0 or null result or no action.
HeadlessDialog* FromHandle(WindowHandle dialog) {
  return (dialog == &TheDialog && TheDialog.open) ? &TheDialog : nullptr;
}

// Takes a null dialog so that the result of FromHandle can be passed straight in.
HeadlessControl* FindControl(HeadlessDialog* d, int id) {
  if (!d) return nullptr;
  for (int i = 0; i < d->controlCount; ++i)
    if (d->controls[i].id == id) return &d->controls[i];
  return nullptr;
}
}  // namespace

WindowHandle HeadlessOpenDialog() {
  // A fresh value also sets controlCount back to 0, which the filling loop below relies on. The
  // address stays the same, so a handle from an earlier opening refers to the new dialog.
  TheDialog = HeadlessDialog();
  TheDialog.open = 1;
  for (int id : DialogControlIds) TheDialog.controls[TheDialog.controlCount++].id = id;
  return &TheDialog;
}

intptr_t HeadlessSendDialogMessage(WindowProc procedure, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!procedure || !TheDialog.open) return 0;
  return procedure(&TheDialog, message, wParam, lParam);
}

int HeadlessDialogEnded(intptr_t* result) {
  // Written whether or not the dialog has ended; before that it is 0.
  if (result) *result = TheDialog.result;
  return TheDialog.ended;
}

void HeadlessClickDialogBox(int id) {
  HeadlessControl* c = FindControl(FromHandle(&TheDialog), id);
  if (c) c->checked = !c->checked;
}

int HeadlessPicturePaintCount() { return PaintCount; }
WindowHandle HeadlessLastPictureWindow() { return LastPaintWindow; }

// The message box records are left alone; HeadlessResetMessageBoxes clears those.
void HeadlessResetDialog() {
  TheDialog = HeadlessDialog();
  PaintCount = 0;
  LastPaintWindow = nullptr;
}

int PlatformCheckDlgButton(WindowHandle dialog, int id, int checked) {
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  if (!c) return 0;
  // Any nonzero value is stored as 1, so a box set with 2 reads back as 1.
  c->checked = checked ? 1 : 0;
  return 1;
}

int PlatformIsDlgButtonChecked(WindowHandle dialog, int id) {
  HeadlessControl* c = FindControl(FromHandle(dialog), id);
  return c ? c->checked : 0;
}

int PlatformEndDialog(WindowHandle dialog, intptr_t result) {
  HeadlessDialog* d = FromHandle(dialog);
  if (!d) return 0;
  // A second call while the dialog is open is accepted too and replaces the result.
  d->ended = 1;
  d->result = result;
  return 1;
}

// The handle is the control's own address inside TheDialog, or null for an unknown id; FromHandle
// does not accept it as a dialog.
WindowHandle PlatformGetDlgItem(WindowHandle dialog, int id) { return FindControl(FromHandle(dialog), id); }

// Nothing to draw on without a display; the tests only need to see that the picture was asked for.
void PlatformPaintBuiltinPicture(WindowHandle window) {
  ++PaintCount;
  LastPaintWindow = window;
}

// ---------------------------------------------------------------- message boxes
int PlatformMessageBox(WindowHandle, const char* text, const char* title, int icon) {
  std::string t = text ? text : "";
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const char* kind = (icon == BoxIconStop || (title && std::strcmp(title, "Error") == 0)) ? "Error" : "Information";
  std::fprintf(stderr, "[%s] %s\n", kind, t.c_str());
  std::fflush(stderr);
  ++BoxCount;
  // kind is one of two literals, so its first letter tells them apart.
  if (kind[0] == 'E') ++ErrorBoxCount;
  LastBox = std::string("[") + kind + "] " + t;
  LastBoxIcon = icon;
  return 1;
}

int HeadlessMessageBoxCount() { return BoxCount; }
int HeadlessErrorBoxCount() { return ErrorBoxCount; }
const char* HeadlessLastMessageBox() { return LastBox.c_str(); }
int HeadlessLastMessageBoxIcon() { return LastBoxIcon; }
void HeadlessResetMessageBoxes() {
  BoxCount = 0;
  ErrorBoxCount = 0;
  LastBox.clear();
  LastBoxIcon = 0;
}
