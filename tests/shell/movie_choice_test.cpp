// The chosen movie: what the settings dialog stores (the field, the picker, "Default", OK's
// checks), how a stored choice reads back, and which movie a run then plays (chosen, none, gone).
#include <gtest/gtest.h>

#include <unistd.h>

#include "shell/settings_dialog.h"
#include "shell_fixture.h"

namespace {

// Gives each test two playable movies in one folder: chosen.vev, which a test may store as the
// choice, and X.vev, which a saver named X.SCR falls back to. The helpers drive the settings
// dialog and a saver run through the headless platform and read back what the profile holds.
class MovieChoiceTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    HeadlessResetDialog();
    dir_ = TempDir();
    movie_ = dir_ + "/chosen.vev";
    Movie m;
    m.settings[SBackgroundMode] = 2;
    WriteFile(movie_, ProjectBytes(m));
    WriteFile(dir_ + "/X.vev", ProjectBytes(m));
  }
  // The chosen-movie switch outlives a single run, so it is turned off here before the base
  // fixture cleans up; otherwise it would carry over into later tests.
  void TearDown() override {
    UseChosenMovie(false);
    HeadlessResetDialog();
    ShellTest::TearDown();
  }
  static std::string StoredValue(const char* section, const char* key) {
    char out[PathCapacity + 1];
    PlatformGetProfileString(section, key, "<none>", out, sizeof out);
    return out;
  }
  // Hands a message straight to the dialog procedure and returns its answer; 1 means it was
  // handled.
  static intptr_t Send(uint32_t message, uintptr_t wParam = 0) {
    return HeadlessSendDialogMessage(ScreenSaverConfigureDialog, message, wParam, 0);
  }
  // Opens the dialog on the stored settings; returns it.
  static WindowHandle Open() {
    WindowHandle dialog = HeadlessOpenDialog();
    // Opening the window does not fill it for the test: this message makes the procedure load the
    // stored settings into the controls.
    EXPECT_EQ(Send(VWM_INITDIALOG), 1);
    return dialog;
  }
  static std::string Field(WindowHandle dialog) {
    char out[PathCapacity + 1];
    EXPECT_EQ(PlatformGetDlgItemText(dialog, SettingsMovieField, out, sizeof out), 1);
    return out;
  }
  // The project a saver run from dir_/X.SCR loads, with the chosen movie in use or not.
  std::string RunPlays(bool useChosen, bool preview = false) {
    // Set before the window is created, since that is when the movie is picked and loaded.
    UseChosenMovie(useChosen);
    const std::string module = dir_ + "/X.SCR";
    const char* argv[] = {module.c_str(), preview ? "/p" : "/s", "1234"};
    // "/s" passes two arguments; only "/p" passes the third, the window number.
    HeadlessSetCommandLine(preview ? 3 : 2, argv);
    HeadlessCreateWindow(&ScreenSaverProc, preview ? 1 : 0);
    // The path is copied out before the viewer is destroyed below. Without a viewer the result is
    // empty, which equals neither movie and so fails the caller's comparison.
    std::string played = TheViewer ? TheViewer->ProjectPath : "";
    EXPECT_EQ(TheViewer && TheViewer->Run.Preview, preview);
    // Also proves that falling back to the module's movie is silent, for each run made through
    // this helper.
    EXPECT_EQ(HeadlessMessageBoxCount(), 0) << HeadlessLastMessageBox();
    DestroyTheViewer();
    return played;
  }
  std::string dir_, movie_;
};

// ---------------------------------------------------------------- the stored choice
TEST_F(MovieChoiceTest, StoredChoiceReadsBackAsChosenNoneGoneOrTooLong) {
  // The name alone is longer than PathCapacity, so the result does not depend on how long the
  // temporary folder's path is.
  const std::string tooLong = dir_ + "/" + std::string(PathCapacity, 'm') + ".vev";
  struct Case {
    const char* name;
    std::string stored;  // "<unset>": no entry at all
    MovieChoice choice;
  } cases[] = {
      {"no entry", "<unset>", MovieChoice::None}, {"empty", "", MovieChoice::None},
      {"a movie", movie_, MovieChoice::Chosen},   {"gone", dir_ + "/moved.vev", MovieChoice::Gone},
      {"a folder", dir_, MovieChoice::Gone},      {"longer than a run's path", tooLong, MovieChoice::TooLong},
  };
  for (const Case& c : cases) {
    // Deleting the profile makes "<unset>" truly a missing entry and stops one case's value from
    // reaching the next.
    std::remove(profile_.c_str());
    if (c.stored != "<unset>") {
      ASSERT_EQ(PlatformWriteProfileString(MovieSection, MovieKey, c.stored.c_str()), 1);
    }
    // The buffer starts with text so the check below shows it is emptied for every result other
    // than Chosen.
    char out[PathCapacity] = "junk";
    EXPECT_EQ(StoredMovie(out, sizeof out), c.choice) << c.name;
    EXPECT_EQ(std::string(out), c.choice == MovieChoice::Chosen ? movie_ : "") << c.name;
  }
  // A buffer too small for the stored path refuses it rather than cutting it.
  PlatformWriteProfileString(MovieSection, MovieKey, movie_.c_str());
  // "/chosen.vev" alone has 11 characters, so the path cannot fit in 8 bytes under any folder.
  char small[8];
  EXPECT_EQ(StoredMovie(small, sizeof small), MovieChoice::TooLong);
  EXPECT_STREQ(small, "");
}

// Normalising returns 1 for a usable path, 0 for one that does not fit and -1 for one with control
// characters. It does not look for the file, so the paths here need not exist.
TEST(NormaliseMoviePath, TrimsQuotesAndMakesRelativePathsAbsolute) {
  char cwd[PathCapacity];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // Blanks and line ends around the text go first, then the quotes, while blanks inside a name
  // stay. Drive and server paths count as absolute even here, so only "sub/a.vev" gets the working
  // folder in front. Text with nothing but blanks becomes the empty path.
  struct Case {
    const char* text;
    std::string stored;
  } cases[] = {
      {"/m/a.vev", "/m/a.vev"},
      {"  /m/a b.vev \r\n", "/m/a b.vev"},
      {"\"/m/quoted name.vev\"", "/m/quoted name.vev"},
      {"   ", ""},
      {"", ""},
      {"C:\\Movies\\a.vev", "C:\\Movies\\a.vev"},
      {"\\\\server\\share\\a.vev", "\\\\server\\share\\a.vev"},
      {"sub/a.vev", std::string(cwd) + "/sub/a.vev"},
  };
  for (const Case& c : cases) {
    char out[PathCapacity];
    ASSERT_EQ(NormaliseMoviePath(c.text, out, sizeof out), 1) << c.text;
    EXPECT_EQ(std::string(out), c.stored) << c.text;
  }
  char out[PathCapacity];
  // This makes exactly PathCapacity characters, one too many once the terminating null is counted.
  const std::string tooLong = "/" + std::string(PathCapacity - 1, 'a');
  EXPECT_EQ(NormaliseMoviePath(tooLong.c_str(), out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // Eight characters and a null against a buffer of 5: the size passed in is what counts, not the
  // array's real size.
  EXPECT_EQ(NormaliseMoviePath("/m/a.vev", out, 5), 0);
  // The same kind of characters are trimmed at the ends, as the "\r\n" case above shows, but
  // inside the path they refuse it.
  for (const char* broken : {"/m/a\nb.vev", "/m/a\tb.vev", "/m/a\x7f.vev"})
    EXPECT_EQ(NormaliseMoviePath(broken, out, sizeof out), -1) << broken;
}

TEST_F(MovieChoiceTest, PathsWithTheProfilesOwnSignsReadBackWhole) {
  // Signs that a profile parser could take for a key's end, a comment or a section header, then
  // UTF-8 text and a blank at the start of the file name.
  for (const char* name :
       {"a=b.vev", "semi;colon.vev", "[section].vev", "#hash.vev", "Ünïcödé 動画.vev", " lead.vev"}) {
    const std::string path = dir_ + "/" + name;
    // The file has to exist, since a path that reads back correctly but leads nowhere would give
    // Gone instead of Chosen.
    WriteFile(path, ProjectBytes(Movie{}));
    ASSERT_EQ(PlatformWriteProfileString(MovieSection, MovieKey, path.c_str()), 1) << name;
    char out[PathCapacity];
    EXPECT_EQ(StoredMovie(out, sizeof out), MovieChoice::Chosen) << name;
    EXPECT_EQ(std::string(out), path) << name;
  }
  EXPECT_EQ(StoredValue(SoundSection, SoundKey), "<none>");  // the sound's entry is another
}

// ---------------------------------------------------------------- the dialog
TEST_F(MovieChoiceTest, DialogShowsTheStoredPathAndOkStoresTheFieldWithTheSound) {
  WindowHandle dialog = Open();
  EXPECT_EQ(Field(dialog), "");
  PlatformSetDlgItemText(dialog, SettingsMovieField, movie_.c_str());
  // With nothing stored the box starts checked, so one click clears it and OK stores "N".
  HeadlessClickDialogBox(SettingsSoundBox);
  EXPECT_EQ(Send(VWM_COMMAND, DialogIdOk), 1);
  EXPECT_EQ(HeadlessDialogEnded(nullptr), 1);
  EXPECT_EQ(StoredValue(MovieSection, MovieKey), movie_);
  EXPECT_EQ(StoredValue(SoundSection, SoundKey), "N");
  // The next opening shows what was stored; the profile's other entries stay as they were.
  dialog = Open();
  // Opening again reads from the profile, so this shows that the value went through storage and
  // not just through the control.
  EXPECT_EQ(Field(dialog), movie_);
  EXPECT_EQ(PlatformIsDlgButtonChecked(dialog, SettingsSoundBox), 0);
}

TEST_F(MovieChoiceTest, DefaultEmptiesTheFieldAndOkStoresTheModulesMovie) {
  PlatformWriteProfileString(MovieSection, MovieKey, movie_.c_str());
  WindowHandle dialog = Open();
  EXPECT_EQ(Field(dialog), movie_);
  EXPECT_EQ(Send(VWM_COMMAND, SettingsMovieDefault), 1);
  EXPECT_EQ(Field(dialog), "");
  // Still 0, so the Default button only edits the field and leaves the dialog open.
  EXPECT_EQ(HeadlessDialogEnded(nullptr), 0);
  EXPECT_EQ(StoredValue(MovieSection, MovieKey), movie_);  // nothing stored before OK
  Send(VWM_COMMAND, DialogIdOk);
  EXPECT_EQ(StoredValue(MovieSection, MovieKey), "");
  char out[PathCapacity];
  EXPECT_EQ(StoredMovie(out, sizeof out), MovieChoice::None);
}

TEST_F(MovieChoiceTest, ThePickerFillsTheFieldOnlyWhenAFileIsChosen) {
  WindowHandle dialog = Open();
  PlatformSetDlgItemText(dialog, SettingsMovieField, "/before.vev");
  // No answer has been given to the picker yet, so the text already in the field must survive.
  EXPECT_EQ(Send(VWM_COMMAND, SettingsMovieBrowse), 1);  // cancelled
  EXPECT_EQ(Field(dialog), "/before.vev");
  HeadlessSetBrowseAnswer(movie_.c_str());
  EXPECT_EQ(Send(VWM_COMMAND, SettingsMovieBrowse), 1);
  EXPECT_EQ(Field(dialog), movie_);
  // PathCapacity + 1 characters: the picker's answer is refused with a message instead of being
  // cut, and the field keeps the previous choice.
  const std::string tooLong = "/" + std::string(PathCapacity, 'p');
  HeadlessSetBrowseAnswer(tooLong.c_str());
  Send(VWM_COMMAND, SettingsMovieBrowse);
  EXPECT_EQ(Field(dialog), movie_);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()), "[Error] The movie's path is too long");
  EXPECT_EQ(HeadlessDialogEnded(nullptr), 0);
}

TEST_F(MovieChoiceTest, OkRefusesAMovieThatWouldNotPlayAndKeepsTheDialogOpen) {
  // A known sound setting, so that a write made before the movie is checked would show.
  PlatformWriteProfileString(SoundSection, SoundKey, "Y");
  // A folder is refused like a missing file. The two long paths are the shortest that cannot fit,
  // PathCapacity characters without room for the null, and one well past it.
  struct Case {
    std::string text;
    std::string box;
  } cases[] = {
      {dir_ + "/missing.vev", "[Error] The movie cannot be opened (" + dir_ + "/missing.vev)"},
      {dir_, "[Error] The movie cannot be opened (" + dir_ + ")"},
      {"/" + std::string(PathCapacity - 1, 'l'), "[Error] The movie's path is too long"},
      {"/" + std::string(PathCapacity + 100, 'l'), "[Error] The movie's path is too long"},
      {"/m/a\nb.vev", "[Error] The movie's path cannot be stored: it holds a line break or a control character"},
  };
  for (const Case& c : cases) {
    // Clears the count left by the case before, so exactly one box is expected per case.
    HeadlessResetMessageBoxes();
    WindowHandle dialog = Open();
    // Moves the box away from the stored "Y"; if OK saved the sound before refusing the movie, the
    // profile would hold "N".
    HeadlessClickDialogBox(SettingsSoundBox);
    PlatformSetDlgItemText(dialog, SettingsMovieField, c.text.c_str());
    EXPECT_EQ(Send(VWM_COMMAND, DialogIdOk), 1);
    EXPECT_EQ(HeadlessMessageBoxCount(), 1) << c.box;
    EXPECT_EQ(std::string(HeadlessLastMessageBox()), c.box);
    EXPECT_EQ(HeadlessDialogEnded(nullptr), 0) << c.box;
    // Neither setting is stored while the dialog stays open.
    EXPECT_EQ(StoredValue(MovieSection, MovieKey), "<none>");
    EXPECT_EQ(StoredValue(SoundSection, SoundKey), "Y");
  }
}

TEST_F(MovieChoiceTest, OkStoresANonAsciiPathWholeAndARelativeOneMadeAbsolute) {
  const std::string cjk = dir_ + "/動画 フォルダ.vev";
  WriteFile(cjk, ProjectBytes(Movie{}));
  WindowHandle dialog = Open();
  // Blanks outside and quotes inside, as a pasted path might have; the stored value has neither,
  // and the blank within the name stays.
  PlatformSetDlgItemText(dialog, SettingsMovieField, ("  \"" + cjk + "\" ").c_str());
  Send(VWM_COMMAND, DialogIdOk);
  EXPECT_EQ(StoredValue(MovieSection, MovieKey), cjk);
  char out[PathCapacity];
  EXPECT_EQ(StoredMovie(out, sizeof out), MovieChoice::Chosen);
  EXPECT_EQ(std::string(out), cjk);

  char cwd[PathCapacity];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The relative name is resolved against the working folder when OK is pressed, so it has to be
  // dir_ at that moment for "chosen.vev" to become movie_.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  dialog = Open();
  PlatformSetDlgItemText(dialog, SettingsMovieField, "chosen.vev");
  Send(VWM_COMMAND, DialogIdOk);
  // The working folder belongs to the whole process, so it is put back before later tests resolve
  // relative names.
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(StoredValue(MovieSection, MovieKey), movie_);
}

// ---------------------------------------------------------------- the run
TEST_F(MovieChoiceTest, RunPlaysTheChosenMovieAndFallsBackSilentlyToTheModules) {
  const std::string modules = dir_ + "/X.vev";
  EXPECT_EQ(RunPlays(true), modules);  // nothing chosen
  PlatformWriteProfileString(MovieSection, MovieKey, movie_.c_str());
  EXPECT_EQ(RunPlays(true), movie_);
  EXPECT_EQ(RunPlays(true, true), movie_);  // the preview shows the chosen movie's picture
  // A host that picks its own movie (the SDL program, headless runs) is not overruled.
  EXPECT_EQ(RunPlays(false), modules);
  // A missing file, a folder and a path too long to hold: each gives the module's movie in a full
  // run and in the preview, without a message.
  for (const std::string& gone : {dir_ + "/moved.vev", dir_, "/" + std::string(PathCapacity + 10, 'g')}) {
    PlatformWriteProfileString(MovieSection, MovieKey, gone.c_str());
    EXPECT_EQ(RunPlays(true), modules) << gone.size();
    EXPECT_EQ(RunPlays(true, true), modules) << gone.size();
  }
  // An empty entry, as the Default button leaves it, also means the module's movie.
  PlatformWriteProfileString(MovieSection, MovieKey, "");
  EXPECT_EQ(RunPlays(true), modules);
}

TEST_F(MovieChoiceTest, AChosenMovieThatFailsToLoadIsNamedInTheBox) {
  const std::string bad = dir_ + "/bad.vev";
  // The file exists, so the stored choice counts as Chosen and there is no fallback; its eight
  // bytes are simply not a project, and loading fails.
  WriteFile(bad, std::vector<uint8_t>{'n', 'o', 'p', 'e', 0, 0, 0, 0});
  PlatformWriteProfileString(MovieSection, MovieKey, bad.c_str());
  // The run is set up by hand because RunPlays expects no message box, while this one must show
  // two.
  UseChosenMovie(true);
  const std::string module = dir_ + "/X.SCR";
  const char* argv[] = {module.c_str(), "/s"};
  HeadlessSetCommandLine(2, argv);
  HeadlessCreateWindow(&ScreenSaverProc, 0);
  // The reason's box, then the failed load's naming the chosen file, as for the module's movie.
  EXPECT_EQ(HeadlessErrorBoxCount(), 2);
  EXPECT_EQ(std::string(HeadlessLastMessageBox()),
            "[Error] Errors occurred while loading the screensaver file: program will terminate (" + bad + ")");
  // A failed load ends the saver by posting quit; X.vev is not tried in its place, although it
  // sits beside the module.
  EXPECT_TRUE(HeadlessQuitPosted(nullptr));
  DestroyTheViewer();
}

}  // namespace
