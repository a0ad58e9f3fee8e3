// Every exit code the run requests (RequestExit, platform/exit_request.h), by name. The numbers
// are the ones users and scripts see; never renumber one.
#pragma once
#include <cstdint>

// Shell and project files.
constexpr int32_t ExitInputSeen = 0;            // the keyboard or mouse was touched during the start-up
constexpr int32_t ExitStartFailed = 1;          // an actor cannot be loaded, or the display cannot start
constexpr int32_t ExitBadMotionStyle = 99;      // the motion style is outside 0..7
constexpr int32_t ExitZeroScreenWidth = 145;    // the desktop capture was given a width of 0
constexpr int32_t ExitZeroScreenHeight = 146;   // ... or a height of 0
constexpr int32_t ExitNoDesktopPicture = 1313;  // background mode 1 without a desktop picture

// Display.
constexpr int32_t ExitUnknownScreenWidth = 8;  // the screen width is not in the mode table
constexpr int32_t ExitNoPalette = 33;          // no 256-colour table for an 8-bit surface
constexpr int32_t ExitNoDirectDraw = 95;       // "DirectDrawCreate" cannot be found
constexpr int32_t ExitSurfacesLost = 995;      // a lost DirectDraw surface cannot be restored
constexpr int32_t ExitLostSpritePicture = 12;  // ... and an item has no picture to repaint
constexpr int32_t ExitLostSpriteSurface = 13;  // ... or no surface

// Draw items.
constexpr int32_t ExitItemWithoutSource = 104;     // AddObject without an actor frame
constexpr int32_t ExitItemSurfaceTooSmall = 1113;  // the item's surface cannot hold its largest picture
constexpr int32_t ExitNoTurnedCopy = 977;          // a frame lacks the turned copy an angle needs
constexpr int32_t ExitFrameMissing = 84;           // the frame index runs past the actor's frames
constexpr int32_t ExitItemNotSquare = 11;          // an item's surface is not square when repainted
constexpr int32_t ExitItemOutgrown = 876;          // an item's picture is wider than its surface
constexpr int32_t ExitUnknownItem = 88;            // a blit names an item that does not exist
constexpr int32_t ExitBlitItemFault = 14;          // a blit finds a surface not square, or no reveal picture

// Sound and effects.
constexpr int32_t ExitNoNotifyClass = 400;   // the MIDI notify window's class cannot be registered
constexpr int32_t ExitNoNotifyWindow = 401;  // the MIDI notify window cannot be made
constexpr int32_t ExitStarfieldNoDC = 1311;  // the screen refuses the starfield a device context
