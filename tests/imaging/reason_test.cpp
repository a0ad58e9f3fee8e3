// Reasons as the user meets them: the text of every code, the detail in brackets, and the box
// each is shown in.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/message.h"

namespace {

TEST(Reason, EachCodeShowsItsBoxAndPrintsAsItsLine) {
  struct Case {
    Reason reason;
    const char* box;   // as the headless back end logs it
    const char* line;  // as a tool prints it
  } cases[] = {
      {{ReasonCode::BmpTooShort, "pic.bmp"},
       "[Error] Invalid BMP File (too short) (pic.bmp)",
       "Invalid BMP File (too short) (pic.bmp)"},
      {{ReasonCode::BmpIncomplete, "f"},
       "[Information] BMP file may be incomplete (loaded it anyway) (f)",
       "BMP file may be incomplete (loaded it anyway) (f)"},
      {{ReasonCode::BlitCode8Bit, nullptr},
       "[Error] Unsupported Blt code passed to SPDrawingSurface8Bit",
       "Unsupported Blt code passed to SPDrawingSurface8Bit"},
      {{ReasonCode::ActorNamedLoaded, "bird.act"},
       "[Information] Actor bird.act has already been loaded (bird.act)",
       "Actor bird.act has already been loaded (bird.act)"},
      {{ReasonCode::ActorLoaded, "x"},
       "[Information] Actor has already been loaded (x)",
       "Actor has already been loaded (x)"},
      {{ReasonCode::FileDamaged, ""}, "[Error] File is damaged or truncated ()", "File is damaged or truncated ()"},
      // The display's restore names the picture inside its text, never in brackets after it.
      {{ReasonCode::DdRestoreResource, "bird"},
       "[Error] Unable to restore out-scoped resource bird",
       "Unable to restore out-scoped resource bird\n"},
      {{ReasonCode::DdSurface, nullptr}, "[Error] Failed to create DD Surface", "Failed to create DD Surface"},
  };
  for (const Case& c : cases) {
    HeadlessResetMessageBoxes();
    EXPECT_EQ(ShowReason(c.reason), 1) << c.box;
    EXPECT_EQ(HeadlessMessageBoxCount(), 1) << c.box;
    EXPECT_EQ(std::string(HeadlessLastMessageBox()), c.box);
    char line[512];
    FormatReason(c.reason, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(Reason, EveryCodeHasTextAndNoneShowsNothing) {
  for (int code = 1; code <= static_cast<int>(ReasonCode::DdRestoreDisplayMode); ++code)
    EXPECT_STRNE(ReasonText(static_cast<ReasonCode>(code)), "") << code;
  HeadlessResetMessageBoxes();
  EXPECT_EQ(ShowReason(Reason()), 0);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
  char line[8] = "x";
  FormatReason(Reason(), line, sizeof line);
  EXPECT_STREQ(line, "");
  // A short buffer is cut, never overrun.
  FormatReason(Reason{ReasonCode::BmpTooLarge, "a-long-detail"}, line, sizeof line);
  EXPECT_STREQ(line, "Invalid");
}

TEST(Reason, ReporterPassesReasonsOnAndDropsWithoutAFunction) {
  int told = 0;
  Reporter count;
  count.User = &told;
  count.Tell = [](void* user, const Reason&) { ++*static_cast<int*>(user); };
  EXPECT_EQ(count(Reason{ReasonCode::ScaleDepth, nullptr}), 1);
  EXPECT_EQ(count(Reason()), 0);
  EXPECT_EQ(told, 1);
  HeadlessResetMessageBoxes();
  EXPECT_EQ(Reporter()(Reason{ReasonCode::ScaleDepth, nullptr}), 1);
  EXPECT_EQ(HeadlessMessageBoxCount(), 0);
}

}  // namespace
