// The settings dialog procedure on the headless dialog: what starts ticked, what OK writes,
// and that nothing but OK closes the dialog or touches the stored setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/headless/headless.h"
#include "shell/settings_dialog.h"

namespace {
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "settings-dialog-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    std::remove(path_.c_str());
    HeadlessSetProfilePath(path_.c_str());
    HeadlessResetDialog();
  }
  void TearDown() override {
    std::remove(path_.c_str());
    HeadlessSetProfilePath(nullptr);
    HeadlessResetDialog();
  }
  static std::string Stored() {
    char out[256];
    PlatformGetProfileString(SoundSection, SoundKey, "<none>", out, sizeof out);
    return out;
  }
  static intptr_t Send(uint32_t message, uintptr_t wParam = 0) {
    return HeadlessSendDialogMessage(ScreenSaverConfigureDialog, message, wParam, 0);
  }
  // Opens the dialog and runs WM_INITDIALOG; returns whether the box starts ticked.
  static int Open() {
    WindowHandle dialog = HeadlessOpenDialog();
    EXPECT_EQ(Send(VWM_INITDIALOG), 1);
    return PlatformIsDlgButtonChecked(dialog, SettingsSoundBox);
  }
  std::string path_;
};

TEST_F(SettingsDialogTest, StartingStateFollowsOnlyAnUpperCaseN) {
  struct Case {
    const char* stored;  // null: no stored value
    int ticked;
  } cases[] = {{nullptr, 1}, {"Y", 1}, {"N", 0}, {"No", 0}, {"n", 1}, {"", 1}, {"yes", 1}, {" N", 1}};
  for (const Case& c : cases) {
    std::remove(path_.c_str());
    if (c.stored) PlatformWriteProfileString(SoundSection, SoundKey, c.stored);
    EXPECT_EQ(Open(), c.ticked) << "stored: " << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(StoredSoundsOn(), c.ticked) << "stored: " << (c.stored ? c.stored : "(none)");
  }
}

TEST_F(SettingsDialogTest, OkWritesTheBoxAndClosesEvenWhenUnchanged) {
  EXPECT_EQ(Open(), 1);
  EXPECT_EQ(Send(VWM_COMMAND, DialogIdOk), 1);
  intptr_t result = 0;
  EXPECT_EQ(HeadlessDialogEnded(&result), 1);
  EXPECT_EQ(result, DialogIdOk);
  EXPECT_EQ(Stored(), "Y");

  PlatformWriteProfileString(SoundSection, SoundKey, "Nope");
  EXPECT_EQ(Open(), 0);
  Send(VWM_COMMAND, DialogIdOk);
  EXPECT_EQ(Stored(), "N");  // normalised to the two values the dialog writes
}

TEST_F(SettingsDialogTest, UntickingThenOkStoresN) {
  EXPECT_EQ(Open(), 1);
  HeadlessClickDialogBox(SettingsSoundBox);
  // The box's own click notification: repaints, leaves the store alone, keeps the dialog open.
  EXPECT_EQ(Send(VWM_COMMAND, SettingsSoundBox), 0);
  EXPECT_EQ(Stored(), "<none>");
  EXPECT_EQ(HeadlessDialogEnded(nullptr), 0);
  // The notification code in the high word does not make a command OK.
  EXPECT_EQ(Send(VWM_COMMAND, (1u << 16) | DialogIdOk), 1);
  EXPECT_EQ(Stored(), "N");
  EXPECT_EQ(StoredSoundsOn(), 0);
}

TEST_F(SettingsDialogTest, CancelAndCloseLeaveTheDialogOpenAndTheSettingAlone) {
  PlatformWriteProfileString(SoundSection, SoundKey, "Y");
  Open();
  HeadlessClickDialogBox(SettingsSoundBox);
  const int before = HeadlessPicturePaintCount();
  EXPECT_EQ(Send(VWM_COMMAND, DialogIdCancel), 0);  // Esc; the close box arrives as the same command
  EXPECT_EQ(Send(VWM_CLOSE), 0);
  EXPECT_EQ(HeadlessDialogEnded(nullptr), 0);
  EXPECT_EQ(Stored(), "Y");
  EXPECT_EQ(HeadlessPicturePaintCount(), before + 1);
}

TEST_F(SettingsDialogTest, PaintDrawsThePictureIntoItsFrameAndFallsThrough) {
  WindowHandle dialog = HeadlessOpenDialog();
  EXPECT_EQ(Send(VWM_PAINT), 0);
  EXPECT_EQ(HeadlessPicturePaintCount(), 1);
  EXPECT_NE(HeadlessLastPictureWindow(), nullptr);
  EXPECT_EQ(HeadlessLastPictureWindow(), PlatformGetDlgItem(dialog, SettingsPictureControl));
  // Messages the dialog does not handle are left to the default handling.
  EXPECT_EQ(Send(VWM_ERASEBKGND), 0);
  EXPECT_EQ(HeadlessPicturePaintCount(), 1);
}

TEST(RegisterDialogClasses, NeedsNothing) { EXPECT_EQ(RegisterDialogClasses(nullptr), 1); }
}  // namespace
