// SDL back end: the watcher's banner. The canvas is what the movie draws and reads back (its
// sprites' backgrounds, XOR drawing), so the banner lives there only for the length of a
// flush: drawn over the canvas before it, the covered pixels put back after it. The window
// keeps showing the banner, and a flush only repaints it when something under it changed.
#include "platform/sdl/overlay.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/text.h"

namespace sdlb {
namespace {

constexpr uint32_t PollMs = 500;
// Something outside the canvas's own dirty tiles (a new window surface) may repaint the
// window without the banner: it is drawn again at least this often.
constexpr uint32_t RedrawMs = 250;
constexpr size_t MessageMaxBytes = 4096;
constexpr int Margin = 8;
constexpr uint32_t StripColour = 0x202020, EdgeColour = 0xC03030, TextColour = 0xFFFFFF;

struct FileState {
  bool exists = false;
  long long seconds = 0, nanos = 0, size = 0, inode = 0;
  bool operator!=(const FileState& o) const {
    return exists != o.exists || seconds != o.seconds || nanos != o.nanos || size != o.size || inode != o.inode;
  }
};

}  // namespace

// The banner over the saver's picture, and the file it comes from.
struct SdlOverlayPart {
  bool polled = false;
  uint32_t polledAt = 0;
  FileState file;
  std::string text;
  bool changed = false;
  int laidOutWidth = -1;
  std::vector<std::string> lines;
  int height = 0;                 // rows of the canvas the banner covers
  std::vector<uint32_t> picture;  // the banner's pixels, drawn once for each text and width
  int shownHeight = 0;            // of the banner last drawn, to repaint when it goes or shrinks
  uint32_t drawnAt = 0;
  std::vector<uint32_t> under;  // the canvas rows under the banner during a flush
  bool drawn = false;
};
using Banner = SdlOverlayPart;

SdlOverlayPart* NewOverlayPart() { return new SdlOverlayPart(); }
void FreePart::operator()(SdlOverlayPart* part) const { delete part; }

namespace {
Banner& TheBanner() { return *Host().overlay; }

FileState Look(const std::string& path) {
  FileState s;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.seconds = static_cast<long long>(st.st_mtim.tv_sec);
  s.nanos = static_cast<long long>(st.st_mtim.tv_nsec);
  s.size = static_cast<long long>(st.st_size);
  s.inode = static_cast<long long>(st.st_ino);
  return s;
}

// The message in the file: its first MessageMaxBytes, control characters as spaces, without
// trailing blanks. Not a regular file, or unreadable: no message.
std::string ReadMessage(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[MessageMaxBytes];
    size_t got = 0;
    while (got < sizeof buf) {
      const ssize_t n = read(fd, buf + got, sizeof buf - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    text.assign(buf, got);
  }
  close(fd);
  for (char& ch : text)
    if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7F) ch = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

void Poll(const std::string& path) {
  Banner& banner = TheBanner();
  const uint32_t now = SDL_GetTicks();
  if (banner.polled && now - banner.polledAt < PollMs) return;
  banner.polled = true;
  banner.polledAt = now;
  const FileState seen = Look(path);
  if (!(seen != banner.file)) return;
  banner.file = seen;
  std::string text = seen.exists ? ReadMessage(path) : std::string();
  if (text == banner.text) return;
  banner.text = text;
  banner.changed = true;
  banner.laidOutWidth = -1;
}

bool TilesDirtyAbove(const Canvas& c, int height) {
  if (!c.anyDirty) return false;
  const int rows = std::min(c.tilesY, (height + Canvas::Tile - 1) / Canvas::Tile);
  const size_t n = size_t(std::max(rows, 0)) * size_t(c.tilesX);
  for (size_t i = 0; i < n && i < c.tiles.size(); ++i)
    if (c.tiles[i]) return true;
  return false;
}

void FillRows(Canvas& c, int y0, int y1, uint32_t colour) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, c.height);
  if (y1 > y0)
    std::fill(&c.pixels[size_t(y0) * c.width], &c.pixels[size_t(y0) * c.width] + size_t(y1 - y0) * c.width, colour);
}

// Where the UTF-8 character after the one at byte i begins.
size_t NextChar(const std::string& s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Where the UTF-8 character holding byte i begins.
size_t CharStart(const std::string& s, size_t i) {
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::vector<std::string> WrapBannerText(const std::string& text, int width, int (*widthOf)(const char*),
                                        size_t maxLines) {
  std::vector<std::string> lines;
  if (maxLines == 0) return lines;
  bool cut = false;
  auto fits = [&](const std::string& s) { return widthOf(s.c_str()) <= width; };
  size_t start = 0;
  while (start <= text.size() && !cut) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string rest = text.substr(start, end - start);
    start = end + 1;
    do {
      if (lines.size() == maxLines) {
        cut = true;
        break;
      }
      if (fits(rest)) {
        lines.push_back(rest);
        break;
      }
      // The longest head that fits: up to a space where one is, else up to any character.
      size_t take = 0;
      for (size_t sp = rest.find(' '); sp != std::string::npos; sp = rest.find(' ', sp + 1)) {
        if (!fits(rest.substr(0, sp))) break;
        take = sp;
      }
      size_t skip = take;
      if (take == 0) {
        size_t fitting = 0;
        for (size_t next = NextChar(rest, 0); fits(rest.substr(0, next)); next = NextChar(rest, next)) {
          fitting = next;
          if (next >= rest.size()) break;
        }
        take = fitting ? fitting : NextChar(rest, 0);  // a character too wide still takes a line
        skip = take;
      } else {
        skip = take + 1;
      }
      lines.push_back(rest.substr(0, take));
      rest = rest.substr(skip);
    } while (!rest.empty());
    if (end == text.size()) break;
  }
  if (cut && !lines.empty()) {
    std::string& last = lines.back();
    while (!last.empty() && !fits(last + "...")) last.erase(CharStart(last, last.size() - 1));
    last += "...";
  }
  return lines;
}

bool OverlayBeforeFlush(WindowRec* w, const std::string& path) {
  Banner& banner = TheBanner();
  if (path.empty() || !w || w->destroyed) return false;
  Poll(path);
  Canvas& c = w->canvas;
  if (c.width <= 0 || c.height <= 0 || c.pixels.size() < size_t(c.width) * size_t(c.height)) return false;
  if (banner.laidOutWidth != c.width || banner.height > c.height) {
    banner.laidOutWidth = c.width;
    banner.lines.clear();
    banner.height = 0;
    const int line = CanvasLineHeight();
    if (!banner.text.empty() && line > 0) {
      const size_t most = size_t(std::max(1, std::min(8, (c.height / 3) / line)));
      banner.lines = WrapBannerText(banner.text, c.width - 2 * Margin, CanvasTextWidth, most);
      banner.height = std::min(c.height, int(banner.lines.size()) * line + Margin + Margin / 2 + 2);
    } else if (!banner.text.empty()) {
      banner.height = std::min(c.height, 24);  // no font: at least the strip says something is wrong
    }
    banner.picture.clear();
    if (banner.height > 0) {
      Canvas scratch;
      scratch.Resize(c.width, banner.height);
      FillRows(scratch, 0, banner.height - 2, StripColour);
      FillRows(scratch, banner.height - 2, banner.height, EdgeColour);
      for (size_t i = 0; i < banner.lines.size(); ++i)
        DrawCanvasText(scratch, Margin, Margin / 2 + int(i) * line, c.width - 2 * Margin, line, banner.lines[i].c_str(),
                       0, TextColour, false);
      banner.picture.assign(scratch.pixels.begin(), scratch.pixels.end());
    }
  }
  if (banner.shownHeight > banner.height) {
    // The banner went or shrank: the movie's own pixels are shown again there.
    c.MarkDirty(0, banner.height, c.width, banner.shownHeight - banner.height);
    banner.shownHeight = banner.height;
  }
  if (banner.height <= 0) return false;
  const uint32_t now = SDL_GetTicks();
  bool outputsRepaint = false;
  for (const Output& o : w->outputs) outputsRepaint = outputsRepaint || o.allDirty;
  if (!banner.changed && !c.allDirty && !outputsRepaint && now - banner.drawnAt < RedrawMs &&
      !TilesDirtyAbove(c, banner.height))
    return false;
  const int h = banner.height;
  banner.under.assign(c.pixels.data(), c.pixels.data() + size_t(h) * c.width);
  std::copy(banner.picture.begin(), banner.picture.end(), c.pixels.data());
  c.MarkDirty(0, 0, c.width, h);
  banner.changed = false;
  banner.drawnAt = now;
  banner.shownHeight = h;
  banner.drawn = true;
  return true;
}

void OverlayAfterFlush(WindowRec* w) {
  Banner& banner = TheBanner();
  if (!banner.drawn || !w) return;
  banner.drawn = false;
  Canvas& c = w->canvas;
  if (banner.under.size() <= c.pixels.size()) std::copy(banner.under.begin(), banner.under.end(), c.pixels.data());
}

void ShutdownOverlay() {
  Banner& banner = TheBanner();
  banner = Banner();
}

}  // namespace sdlb
