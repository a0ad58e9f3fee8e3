// The system's two message boxes, shown through the platform. Text is "%s (%s)\n", or "%s\n"
// without a detail. Also what a box says for a reason a lower layer gives instead of showing
// one itself: readers and image operations return a Reason, and whoever owns the user
// interface (the shell, a tool) shows it, prints it or passes it on.
#pragma once
#include <cstddef>
#include <cstdint>

// When flag is non-zero, shows the box and returns 1; otherwise shows nothing and returns 0.
int ShowError(int flag, const char* text, const char* detail);   // title "Error", stop icon
int ShowNotice(int flag, const char* text, const char* detail);  // title "Information", information icon

// Formats the box text as both boxes do; out gets at most size - 1 characters.
void FormatMessageText(char* out, int size, const char* text, const char* detail);

enum class ReasonCode : uint8_t {
  None = 0,
  // BMP pictures (imaging/bmp.h says which close the file)
  BmpTooShort,
  BmpWrongHeader,
  BmpOs2,  // notice
  BmpNotWindows,
  BmpCompressed,  // notice
  BmpWrongBitcount,
  BmpTooLarge,
  BmpIncomplete,  // notice: the picture was loaded all the same
  // image operations
  OmnipaletteMissing,
  ScaleDepth,
  BlitCode8Bit,
  // actor and project files
  ActorCannotOpen,
  ActorNotValid,
  ActorVersion,
  FileDamaged,
  ProjectNotValid,
  ProjectEdition,
  NotProject,
  ActorLoaded,       // notice, an inline actor met again (the detail is its name)
  ActorNamedLoaded,  // notice, a named actor met again: the text names it (the detail)
  UnpackFolder,
  // the display's DirectDraw back end
  DdSurface,
  DdBackSurface,
  DdAlreadyRunning,
  DdInitFailed,
  DdCooperativeLevel,
  DdRestoreResource,  // the detail (the picture's name) is put into the text, not after it
  DdRestoreDc,
  DdResetCooperativeLevel,
  DdRestoreDisplayMode,
};

// Why something was refused or what it noticed: a code and the detail its box shows in
// brackets (borrowed: valid until the call that gave it returns to its caller; null for none).
struct Reason {
  ReasonCode Code = ReasonCode::None;
  const char* Detail = nullptr;
  explicit operator bool() const { return Code != ReasonCode::None; }
};

// The box text of a code; for ActorNamedLoaded a format with one %s for the name.
const char* ReasonText(ReasonCode code);
// 1 when the code is shown as an "Information" box, 0 for an "Error" box.
int ReasonIsNotice(ReasonCode code);
// The whole box line ("text (detail)", no newline), as printed by tools; "" for no reason.
void FormatReason(const Reason& reason, char* out, size_t size);
// The box of a reason (nothing for ReasonCode::None); 1 when a box was shown.
int ShowReason(const Reason& reason);

// Where reasons go while a reader goes on after them (notices, then perhaps a refusal), in the
// order they arise. A reporter without a function drops them.
struct Reporter {
  void (*Tell)(void* user, const Reason& reason) = nullptr;
  void* User = nullptr;
  // Gives the reason on when there is one; 1 when there was.
  int operator()(const Reason& reason) const {
    if (!reason) return 0;
    if (Tell) Tell(User, reason);
    return 1;
  }
};
// A reporter that shows every reason as its box.
Reporter BoxReporter();
