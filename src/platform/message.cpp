/*
 * Turns reason codes into wording and shows it in a stop or an information box. Both kinds of box
 * go through ShowBox, which formats the line and hands it to PlatformMessageBox. For a Reason, the
 * text is made first, with the name put in where the wording has a place for it, and then the
 * detail for the brackets is chosen; the result is either written to a caller's buffer or shown in
 * the box that ReasonIsNotice selects. BoxReporter offers the same display as a callback. Nothing
 * is kept between calls.
 */
#include "platform/message.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

// "Bad" with "a.bmp" gives "Bad (a.bmp)" and a newline. Null text counts as empty, while an empty
// detail still gets its brackets. Output that does not fit is cut but stays terminated.
void FormatMessageText(char* out, int size, const char* text, const char* detail) {
  // A negative size has to be refused here, as the cast to size_t would make it huge.
  if (!out || size <= 0) return;
  if (!text) text = "";
  if (detail)
    std::snprintf(out, static_cast<size_t>(size), "%s (%s)\n", text, detail);
  else
    std::snprintf(out, static_cast<size_t>(size), "%s\n", text);
}

static int ShowBox(int flag, const char* text, const char* detail, const char* title, int icon) {
  if (!flag) return 0;
  // Sized to the text: a detail naming a long path is shown whole.
  const size_t size = std::strlen(text ? text : "") + std::strlen(detail ? detail : "") + 8;
  // The space, two brackets, newline and terminator take 5 of the 8 extra bytes. Text of 3 and
  // detail of 5 characters get 16 bytes and use 13.
  std::vector<char> buffer(size);
  FormatMessageText(buffer.data(), static_cast<int>(size), text, detail);
  PlatformMessageBox(nullptr, buffer.data(), title, icon);
  return 1;
}

int ShowError(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Error", BoxIconStop);
}

int ShowNotice(int flag, const char* text, const char* detail) {
  return ShowBox(flag, text, detail, "Information", BoxIconInformation);
}

// The switch has no default, which lets compilers warn about an enumerator without a text; the
// return after it covers values outside the enum. The texts of ActorNamedLoaded and
// DdRestoreResource hold a %s and need TextOf to fill them.
const char* ReasonText(ReasonCode code) {
  switch (code) {
    case ReasonCode::None: return "";
    case ReasonCode::BmpTooShort: return "Invalid BMP File (too short)";
    case ReasonCode::BmpWrongHeader: return "Invalid BMP File (wrong header)";
    case ReasonCode::BmpOs2:
      return "Tessarin does not support OS/2-style bitmaps; please convert this file to Windows Bitmap format";
    case ReasonCode::BmpNotWindows: return "Invalid BMP File (neither OS/2 nor Windows)";
    case ReasonCode::BmpCompressed: return "Tessarin does not support compressed bitmaps; please decompress this file";
    case ReasonCode::BmpWrongBitcount: return "Invalid BMP File (wrong bitcount)";
    case ReasonCode::BmpTooLarge: return "Invalid BMP File (too large)";
    case ReasonCode::BmpIncomplete: return "BMP file may be incomplete (loaded it anyway)";
    case ReasonCode::OmnipaletteMissing:
      return "Cannot locate Omnipalette file (omni.pal) : no images can be displayed until this is restored";
    case ReasonCode::ScaleDepth: return "Can only scale 8/24bit resources";
    case ReasonCode::BlitCode8Bit: return "Unsupported Blt code passed to SPDrawingSurface8Bit";
    case ReasonCode::ActorCannotOpen: return "Unable to open actor file: file may be corrupt or in use";
    case ReasonCode::ActorNotValid: return "File is not valid Tessarin Actor";
    case ReasonCode::ActorVersion:
      return "Version Conflict: This Actor file was created by a later version of Tessarin,\n"
             "and contains features unsupported by release";
    case ReasonCode::FileDamaged: return "File is damaged or truncated";
    case ReasonCode::ProjectNotValid: return "File is not valid Tessarin file";
    case ReasonCode::ProjectEdition:
      return "This project was created by a later edition of Tessarin,\n"
             "and contains features unsupported by this release";
    case ReasonCode::NotProject: return "File is not valid Tessarin Project file";
    case ReasonCode::ActorLoaded: return "Actor has already been loaded";
    case ReasonCode::ActorNamedLoaded: return "Actor %s has already been loaded";
    case ReasonCode::UnpackFolder:
      return "Cannot create a temporary folder to unpack your selected Tessarin Screensaver into: check that the "
             "temporary folder exists and can be written";
    case ReasonCode::DdSurface: return "Failed to create DD Surface";
    case ReasonCode::DdBackSurface: return "Failed to create DD BackSurface";
    case ReasonCode::DdAlreadyRunning:
      return "DirectDraw is already running: close down any other applications that may be using DirectDraw";
    case ReasonCode::DdInitFailed: return "Failed to initialise DirectDraw";
    case ReasonCode::DdCooperativeLevel: return "Failed to set DD Cooperative level";
    case ReasonCode::DdRestoreResource: return "Unable to restore out-scoped resource %s\n";
    case ReasonCode::DdRestoreDc: return "Failed in DD to GetDC for Restore";
    case ReasonCode::DdResetCooperativeLevel: return "Failed to reset DD Cooperative level";
    case ReasonCode::DdRestoreDisplayMode: return "Failed to restore DD DisplayMode";
  }
  return "";
}

// A code not listed here is shown as an error, so a new notice must be added to the list.
int ReasonIsNotice(ReasonCode code) {
  switch (code) {
    case ReasonCode::BmpOs2:
    case ReasonCode::BmpCompressed:
    case ReasonCode::BmpIncomplete:
    case ReasonCode::ActorLoaded:
    case ReasonCode::ActorNamedLoaded: return 1;
    default: return 0;
  }
}

namespace {
// The text part of a reason's box: its code's text, with the name put in where the text holds it.
// A stored name is at most 255 bytes, so the room always suffices.
constexpr size_t ReasonTextRoom = 256 + 64;
// Returns either a literal or room itself, so the caller's room must live as long as the text is
// used. For ActorNamedLoaded with the detail "hero" it gives "Actor hero has already been loaded".
const char* TextOf(const Reason& reason, char (&room)[ReasonTextRoom]) {
  // Only these two texts are used as formats. A new text with a %s must be named here, or the box
  // would show the %s itself.
  if (reason.Code != ReasonCode::ActorNamedLoaded && reason.Code != ReasonCode::DdRestoreResource)
    return ReasonText(reason.Code);
  std::snprintf(room, sizeof room, ReasonText(reason.Code), reason.Detail ? reason.Detail : "");
  return room;
}

// The detail that a box shows in brackets after the text (null: none, or it is in the text).
const char* BracketedDetail(const Reason& reason) {
  return reason.Code == ReasonCode::DdRestoreResource ? nullptr : reason.Detail;
}
}  // namespace

void FormatReason(const Reason& reason, char* out, size_t size) {
  if (!out || size == 0) return;
  // Gives an empty string when there is no reason, so the caller can print out in either case.
  out[0] = 0;
  if (!reason) return;
  char room[ReasonTextRoom];
  const char* text = TextOf(reason, room);
  if (const char* detail = BracketedDetail(reason))
    std::snprintf(out, size, "%s (%s)", text, detail);
  else
    std::snprintf(out, size, "%s", text);
}

int ShowReason(const Reason& reason) {
  // Without this, ReasonCode::None would reach ShowError with an empty text, as ReasonIsNotice
  // gives 0 for it.
  if (!reason) return 0;
  char room[ReasonTextRoom];
  const char* text = TextOf(reason, room);
  const char* detail = BracketedDetail(reason);
  // The flag is fixed at 1, so one box is shown and its 1 becomes the result.
  return ReasonIsNotice(reason.Code) ? ShowNotice(1, text, detail) : ShowError(1, text, detail);
}

namespace {
// Fits ShowReason to the signature of Reporter::Tell, leaving out the user pointer and the result.
void ShowTold(void*, const Reason& reason) { ShowReason(reason); }
}  // namespace

// User stays null because ShowTold ignores it. The reporter refers to no other object, so copies
// of it can be kept for any length of time.
Reporter BoxReporter() {
  Reporter r;
  r.Tell = &ShowTold;
  return r;
}
