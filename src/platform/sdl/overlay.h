// SDL back end: the banner vevsaver --watch puts over the saver's picture (why the last edit
// did not build), read from a file the watcher writes and drawn only for the window.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/sdl/internal.h"

namespace sdlb {

// Before a flush of the saver window: when the file at path holds a message, draws it as a
// banner over the canvas where the flush copies it to the window and answers true; then
// OverlayAfterFlush must follow that flush. The file is looked at twice a second at most.
bool OverlayBeforeFlush(WindowRec* w, const std::string& path);
// Puts back the canvas pixels under the banner: the window goes on showing the banner, while
// whatever reads the canvas (the movie's own drawing) never sees it.
void OverlayAfterFlush(WindowRec* w);
void ShutdownOverlay();

// ---------------------------------------------------------------- pure helpers (tested)
// The message as lines at most width pixels wide (widthOf measures one), breaking at spaces,
// else anywhere between characters; its own line breaks stay. At most maxLines: a message cut
// short ends its last line with "...".
std::vector<std::string> WrapBannerText(const std::string& text, int width, int (*widthOf)(const char*),
                                        size_t maxLines);

}  // namespace sdlb
