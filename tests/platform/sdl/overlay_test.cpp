// The watcher's banner: its text wrapped to the window, drawn over the canvas for a flush only
// and put back after it, redrawn when what lies under it changes, gone with its file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"

namespace {

using sdlb::WrapBannerText;

// One pixel a character (UTF-8 continuation bytes are no characters).
int CharsWide(const char* text) {
  int n = 0;
  for (const char* p = text; *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

TEST(BannerText, WrapsAtSpacesThenAnywhereAndCutsWithDots) {
  struct Case {
    const char* text;
    int width;
    size_t most;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 10, 4, {"short"}},
      {"one two three four", 9, 4, {"one two", "three", "four"}},
      {"first\nsecond line", 20, 4, {"first", "second line"}},
      {"a\n\nb", 5, 4, {"a", "", "b"}},
      // A path longer than a line breaks between characters, never inside one.
      {"/a/very/long/path", 6, 4, {"/a/ver", "y/long", "/path"}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, 4, {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"one two three four five", 9, 2, {"one two", "three..."}},
      {"x", 0, 3, {"x"}},  // a character too wide for any line still shows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapBannerText(c.text, c.width, CharsWide, c.most), c.lines);
  }
  EXPECT_TRUE(WrapBannerText("anything", 10, CharsWide, 0).empty());
}

class Banner : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/overlay_test_banner_" + std::to_string(getpid());
    w_.canvas.Resize(320, 200);
    for (size_t i = 0; i < w_.canvas.pixels.size(); ++i) w_.canvas.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    movie_.assign(w_.canvas.pixels.begin(), w_.canvas.pixels.end());
    Clean();
  }
  void TearDown() override {
    std::remove(path_.c_str());
    sdlb::ShutdownOverlay();
  }
  void Write(const char* text) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  // What a flush leaves: no dirty tiles.
  void Clean() {
    std::fill(w_.canvas.tiles.begin(), w_.canvas.tiles.end(), 0);
    w_.canvas.anyDirty = w_.canvas.allDirty = false;
  }
  bool Flush() {
    const bool drawn = sdlb::OverlayBeforeFlush(&w_, path_);
    if (drawn) {
      drawnAt_ = SDL_GetTicks();
      EXPECT_EQ(w_.canvas.pixels[0], 0x202020u);  // the strip, where no text reaches
      EXPECT_TRUE(w_.canvas.tiles[0] && w_.canvas.tiles[w_.canvas.tilesX - 1]);
      Clean();
      sdlb::OverlayAfterFlush(&w_);
    }
    EXPECT_TRUE(std::equal(movie_.begin(), movie_.end(), w_.canvas.pixels.begin()))
        << "the canvas must hold the movie's own pixels after every flush";
    return drawn;
  }
  // A flush that finds nothing changed under the banner leaves the window's banner as it is,
  // unless a slow run reaches the banner's periodic redraw.
  void ExpectNoRedraw() {
    const bool drawn = Flush();
    if (SDL_GetTicks() - drawnAt_ < 200) {
      EXPECT_FALSE(drawn);
    }
  }
  uint32_t drawnAt_ = 0;
  std::string path_;
  sdlb::WindowRec w_;
  std::vector<uint32_t> movie_;
};

TEST_F(Banner, DrawnForAFlushOnlyAndAgainWhenWhatIsUnderItChanges) {
  EXPECT_FALSE(Flush());  // no file: no banner
  sdlb::ShutdownOverlay();
  Write("vevsaver: movie.json: not valid JSON (the last good movie plays on)\n");
  EXPECT_TRUE(Flush());
  ExpectNoRedraw();  // nothing changed under it: the window still shows it
  w_.canvas.MarkDirty(100, 150, 5, 5);
  ExpectNoRedraw();  // below the banner
  w_.canvas.MarkDirty(300, 2, 3, 3);
  EXPECT_TRUE(Flush());
  w_.canvas.allDirty = true;
  EXPECT_TRUE(Flush());
  // The file emptied: once it is looked at again, the rows the banner covered are repainted.
  Write("");
  SDL_Delay(600);
  EXPECT_FALSE(sdlb::OverlayBeforeFlush(&w_, path_));
  EXPECT_TRUE(w_.canvas.anyDirty && w_.canvas.tiles[0]);
}

}  // namespace
