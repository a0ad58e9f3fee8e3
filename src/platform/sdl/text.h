// SDL back end: the one font its text is drawn in (the settings dialog, TextOut, the watcher's
// banner) and measuring text in it; drawing is DrawCanvasText (internal.h).
#pragma once

namespace sdlb {

// The width in pixels of one line of UTF-8 text in the font (0 without a font).
int CanvasTextWidth(const char* text);
// The distance in pixels from one line of text to the next (0 without a font).
int CanvasLineHeight();
// Closes the font (and SDL_ttf); the next use opens it again.
void CloseCanvasFont();

}  // namespace sdlb
