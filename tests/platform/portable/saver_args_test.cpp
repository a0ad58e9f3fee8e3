// The screen-saver command line: which run is asked for, with which window, and the
// argument list the core sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/portable/saver_args.h"

namespace {
TEST(SaverCommandLine, SwitchesInEitherCaseAfterSlashesDashesAndBlanks) {
  struct Case {
    const char* tail;
    SaverMode mode;
    uintptr_t window;
  } cases[] = {
      {"/s", SaverMode::Run, 0},
      {"/S", SaverMode::Run, 0},
      {"-s", SaverMode::Run, 0},
      {"  //-s", SaverMode::Run, 0},
      {"s", SaverMode::Run, 0},
      {"/p 1234", SaverMode::Preview, 1234},
      {"/P 1234", SaverMode::Preview, 1234},
      {"/p:0x1F", SaverMode::Preview, 31},
      {"/l 77", SaverMode::Preview, 77},
      {"/c", SaverMode::Config, 0},
      {"/c:4242", SaverMode::Config, 4242},
      {"/C 99", SaverMode::Config, 99},
      {"/a 5", SaverMode::Password, 5},
      {"", SaverMode::Config, 0},
      {"   ", SaverMode::Config, 0},
      {"/x", SaverMode::Config, 0},
      {"/p", SaverMode::Preview, 0},                                // no window number: nothing to draw into
      {"/p 99999999999999999999999999999", SaverMode::Preview, 0},  // absurd numbers do not wrap
  };
  for (const Case& c : cases) {
    SaverCommand got = ParseSaverCommandLine(c.tail);
    EXPECT_EQ(got.mode, c.mode) << '"' << c.tail << '"';
    EXPECT_EQ(got.window, c.window) << '"' << c.tail << '"';
  }
  EXPECT_EQ(ParseSaverCommandLine(nullptr).mode, SaverMode::Config);
}

// A command line split into words, as the headless host and vevsaver get it: the window
// number may be a word of its own.
TEST(SaverCommandLine, WordsAreParsedAsOneLine) {
  struct Case {
    std::vector<const char*> args;
    SaverMode mode;
    uintptr_t window;
  } cases[] = {
      {{"X.SCR"}, SaverMode::Config, 0},
      {{"X.SCR", "/s"}, SaverMode::Run, 0},
      {{"X.SCR", "-S"}, SaverMode::Run, 0},
      {{"X.SCR", " s"}, SaverMode::Run, 0},
      {{"X.SCR", "/p", "1234"}, SaverMode::Preview, 1234},
      {{"X.SCR", "/P:1234"}, SaverMode::Preview, 1234},
      {{"X.SCR", "/p"}, SaverMode::Preview, 0},  // no window number: nothing to draw into
      {{"X.SCR", "/c"}, SaverMode::Config, 0},
      {{"X.SCR", "/c:77"}, SaverMode::Config, 77},
      {{"X.SCR", "/a", "5"}, SaverMode::Password, 5},
      {{"X.SCR", "/x"}, SaverMode::Config, 0},
      {{"X.SCR", nullptr, "/s"}, SaverMode::Run, 0},
  };
  for (const Case& c : cases) {
    SaverCommand got = ParseSaverArguments(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(got.mode, c.mode) << c.args.size() << " " << (c.args.back() ? c.args.back() : "null");
    EXPECT_EQ(got.window, c.window) << c.args.size();
  }
  EXPECT_EQ(ParseSaverArguments(0, nullptr).mode, SaverMode::Config);
  // A line longer than anything a switch needs is cut, never overrun.
  std::string big(5000, '7');
  const char* longArgs[] = {"X.SCR", "/p", big.c_str()};
  EXPECT_EQ(ParseSaverArguments(3, longArgs).mode, SaverMode::Preview);
}

TEST(SaverCommandLine, ProgramNameIsSkippedQuotedOrNot) {
  EXPECT_STREQ(SkipProgramName("\"C:\\My Savers\\DANCE.SCR\" /p 12"), "/p 12");
  EXPECT_STREQ(SkipProgramName("C:\\SAVERS\\DANCE.SCR   /s"), "/s");
  EXPECT_STREQ(SkipProgramName("DANCE.SCR"), "");
  EXPECT_STREQ(SkipProgramName("\"unterminated"), "");
  EXPECT_STREQ(SkipProgramName(nullptr), "");
}

TEST(SaverCommandLine, ArgumentsSplitAtBlanksWithQuotesGrouping) {
  char storage[64];
  const char* argv[8];
  int n = SplitArguments("/p   1234 \"a b\"c", storage, sizeof storage, argv, 8);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(argv[0], "/p");
  EXPECT_STREQ(argv[1], "1234");
  EXPECT_STREQ(argv[2], "a bc");
  EXPECT_EQ(SplitArguments("", storage, sizeof storage, argv, 8), 0);
}

TEST(SaverCommandLine, ArgumentsThatDoNotFitAreDroppedNotOverrun) {
  char storage[8];
  const char* argv[2];
  // "/s" fits, the long word does not, the third word is past the argv limit.
  int n = SplitArguments("/s averyveryverylongword x y", storage, sizeof storage, argv, 2);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(argv[0], "/s");
  EXPECT_STREQ(argv[1], "x");
  std::string big(5000, 'q');
  EXPECT_EQ(SplitArguments(big.c_str(), storage, sizeof storage, argv, 2), 0);
}
}  // namespace
