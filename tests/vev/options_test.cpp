// The option tables of vev and vevsaver: how a command line is read against one, and the help
// that the same table writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/options/options.h"

namespace {

// Checks how command-line words are read against an option table, and the help and usage errors
// built from that table. One sample table serves most of the tests, and its ids double as indexes
// into the list of printed names, so the enum and that list must stay in the same order. Read()
// flattens a whole command line into one string for the tests that compare complete readings. The
// tests of word positions and of PeekWord and Take drive an ArgReader directly, because that
// string keeps neither.
enum TestOption { Frames, Output, Trace, Window, Root, Help, RunSwitch };

// Between them the rows cover each kind of value, with and without a short letter. Root's trailing
// true is what lets "-root" through, while "-trace" is refused. RunSwitch has no long name or
// letter, so no word matches it; its "/s" shows up only in the help.
const OptionSpec TestOptions[] = {
    {Frames, "frames", 0, OptionValue::Required, "N", "frames to play"},
    {Output, "output", 'o', OptionValue::Required, "FILE", "where it goes"},
    {Trace, "trace", 0, OptionValue::None, nullptr, "the trace on standard error"},
    {Window, "window", 0, OptionValue::Joined, "WxH", "in a window"},
    {Root, "root", 0, OptionValue::None, nullptr, "into the root window", true},
    {Help, "help", 'h', OptionValue::None, nullptr, "this text"},
    {RunSwitch, nullptr, 0, OptionValue::None, nullptr, "full screen", false, "/s"},
};

const OptionTable Table = {"cmd",      TestOptions,     sizeof TestOptions / sizeof TestOptions[0], "usage: cmd FILE\n",
                           "options:", "That is all.\n"};

// Indexed by Arg::Id, so a new TestOption needs its name at the same position here.
const char* const Names[] = {"frames", "output", "trace", "window", "root", "help", "s"};

// Reads a command line to the first error: "name=value" for an option with a value, "name"
// for one without, "[word]" for an operand, "!why" for the error that ends it.
std::string Read(std::vector<const char*> words) {
  // The program name fills slot 0, which the reader skips: the first word it reports has index 1.
  std::vector<char*> argv{const_cast<char*>("cmd")};
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  ArgReader reader(Table, static_cast<int>(argv.size()), argv.data());
  std::string got;
  for (Arg a = reader.Next(); a.Kind != ArgKind::End; a = reader.Next()) {
    // The separator goes in before the kind is known, so an error after an operand reads "[a.vev]
    // !--frames needs a value (N)", with a space before the mark.
    if (!got.empty()) got += ' ';
    if (a.Kind == ArgKind::Error) return got + "!" + reader.Error();
    // For options, a null Value and an empty one print differently: "--trace" gives "trace", but
    // "--frames=" gives "frames=".
    if (a.Kind == ArgKind::Operand)
      got += std::string("[") + a.Value + "]";
    else
      got += std::string(Names[a.Id]) + (a.Value ? std::string("=") + a.Value : std::string());
  }
  return got;
}

TEST(OptionReader, ReadsEachFormOfAnOption) {
  const struct {
    std::vector<const char*> words;
    const char* expected;
  } cases[] = {
      {{"--frames", "10"}, "frames=10"},
      {{"--frames=10"}, "frames=10"},
      {{"--frames="}, "frames="},
      {{"-o", "out.vev"}, "output=out.vev"},
      {{"--output", "out.vev"}, "output=out.vev"},
      {{"--output=a=b"}, "output=a=b"},
      {{"--trace"}, "trace"},
      {{"--window"}, "window"},
      {{"--window=640x480"}, "window=640x480"},
      {{"--window", "640x480"}, "window [640x480]"},  // an optional value comes only after '='
      {{"-root"}, "root"},                            // the one-dash spelling the table allows
      {{"--root"}, "root"},
      {{"--help"}, "help"},
      {{"-h"}, "help"},
      {{"a.vev", "--trace", "b.vev"}, "[a.vev] trace [b.vev]"},
      {{"--output", "-x", "--trace"}, "output=-x trace"},  // a value is the next word whatever it is
      {{"-"}, "[-]"},
      {{"--", "--trace", "-o"}, "[--trace] [-o]"},
      {{"/s"}, "[/s]"},  // a line of the help only: the command reads such words itself
      {{}, ""},
  };
  for (const auto& c : cases) {
    // Built from all the words, since one row has none and words[0] would not exist there.
    std::string shown;
    for (const char* w : c.words) shown += std::string(w) + " ";
    EXPECT_EQ(Read(c.words), c.expected) << "for: " << shown;
  }
}

TEST(OptionReader, RefusesUnknownOptionsAndMissingValues) {
  const struct {
    std::vector<const char*> words;
    const char* expected;
  } cases[] = {
      {{"--bogus"}, "!unknown option --bogus"},
      {{"--bogus=1"}, "!unknown option --bogus"},
      {{"--fr", "1"}, "!unknown option --fr"},  // no abbreviations
      {{"-trace"}, "!unknown option -trace"},   // one dash only where the table allows it
      {{"-x"}, "!unknown option -x"},
      {{"-oout.vev"}, "!unknown option -oout.vev"},
      {{"--"}, ""},
      {{"a.vev", "--frames"}, "[a.vev] !--frames needs a value (N)"},
      {{"-o"}, "!-o needs a value (FILE)"},
      {{"--trace=1"}, "!--trace takes no value"},
      {{"-root=1"}, "!-root takes no value"},
  };
  // Naming the case by words[0] requires at least one word in each row of this table.
  for (const auto& c : cases) EXPECT_EQ(Read(c.words), c.expected) << "for: " << c.words[0];
}

TEST(OptionReader, TellsWhichWordsAnOptionTook) {
  char* argv[] = {const_cast<char*>("cmd"), const_cast<char*>("x"), const_cast<char*>("--frames"),
                  const_cast<char*>("3"), const_cast<char*>("--frames=4")};
  ArgReader reader(Table, 5, argv);
  Arg a = reader.Next();
  EXPECT_EQ(a.First, 1);
  // "--frames" is word 2 and its value "3" is word 3, so First and Last differ; "--frames=4" holds
  // both in word 4, and they agree.
  a = reader.Next();
  EXPECT_EQ(a.First, 2);
  EXPECT_EQ(a.Last, 3);
  a = reader.Next();
  EXPECT_EQ(a.First, 4);
  EXPECT_EQ(a.Last, 4);
  EXPECT_EQ(reader.Next().Kind, ArgKind::End);
}

TEST(OptionReader, LetsTheCommandReadWordsOfItsOwn) {
  char* argv[] = {const_cast<char*>("cmd"),     const_cast<char*>("/p"), const_cast<char*>("12"),
                  const_cast<char*>("--trace"), const_cast<char*>("--"), const_cast<char*>("/s")};
  ArgReader reader(Table, 6, argv);
  // Peeking leaves the word in place, so the Take that follows consumes this same "/p".
  ASSERT_STREQ(reader.PeekWord(), "/p");
  reader.Take();
  EXPECT_STREQ(reader.Take(), "12");
  EXPECT_STREQ(reader.PeekWord(), "--trace");
  EXPECT_EQ(reader.Next().Id, Trace);
  EXPECT_EQ(reader.PeekWord(), nullptr);  // "--": what follows is never an option
  // Next steps over "--" itself and returns the word after it as an operand. With that the words
  // are used up, and both PeekWord and Take give null.
  const Arg a = reader.Next();
  EXPECT_EQ(a.Kind, ArgKind::Operand);
  EXPECT_STREQ(a.Value, "/s");
  EXPECT_EQ(reader.PeekWord(), nullptr);
  EXPECT_EQ(reader.Take(), nullptr);
}

TEST(OptionHelp, ListsEveryOptionFromTheTable) {
  // A required value follows its name after a space, a joined one stands in brackets with its '='.
  // The longest entry, "-o, --output FILE", sets the column where the texts start, two spaces past
  // its end.
  EXPECT_EQ(OptionHelp(Table),
            "usage: cmd FILE\n"
            "options:\n"
            "  --frames N         frames to play\n"
            "  -o, --output FILE  where it goes\n"
            "  --trace            the trace on standard error\n"
            "  --window[=WxH]     in a window\n"
            "  --root             into the root window\n"
            "  -h, --help         this text\n"
            "  /s                 full screen\n"
            "That is all.\n");
}

TEST(OptionHelp, WrapsLongTextsBesideTheNames) {
  // The option row keeps only the c_str() pointer, so this string has to outlive the table.
  const std::string longText =
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
      "seventeen eighteen nineteen twenty";
  const OptionSpec options[] = {
      {0, "a", 0, OptionValue::None, nullptr, longText.c_str()},
      {1, "b", 0, OptionValue::None, nullptr, "first\nsecond"},
      {2, "a-very-long-option-name", 0, OptionValue::Required, "VALUE", "below"},
  };
  // With null for the heading and the closing text, the help goes straight from the synopsis to
  // the options.
  const OptionTable table = {"cmd", options, 3, "usage: cmd\n", nullptr, nullptr};
  // Wrapped words and the part after a newline both continue in the text column. The last name is
  // too long to leave room beside it, so its text starts on the next line.
  EXPECT_EQ(OptionHelp(table),
            "usage: cmd\n"
            "  --a                     one two three four five six seven eight nine ten eleven twelve thirteen\n"
            "                          fourteen fifteen sixteen seventeen eighteen nineteen twenty\n"
            "  --b                     first\n"
            "                          second\n"
            "  --a-very-long-option-name VALUE\n"
            "                          below\n");
}

TEST(OptionHelp, UsageErrorIsOneLineAndTheSynopsis) {
  // Capture has to begin before the call that prints; GetCapturedStderr then ends it and returns
  // the text.
  testing::internal::CaptureStderr();
  EXPECT_EQ(OptionUsageError(Table, "unknown option --x"), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cmd: unknown option --x\nusage: cmd FILE\n");
}

}  // namespace
