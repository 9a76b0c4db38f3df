/*
 * Checks how a program start turns the raw command tail into a command line, a batch request, a
 * usage screen, a host option answer or an error. The first two tests call the pure steps
 * directly: the tail is normalised, then the line is parsed into the shared ProgramState. The next
 * three drive RunProgram with a FakeConsole behind Platform and compare its exit status, output,
 * error streams and key counters. The last one inspects the state that InitialiseProgram leaves
 * behind. Platform holds a bare pointer to the console, so the console is declared first and
 * outlives it.
 */
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "doubles/fake_console.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

TEST(StartUp, CommandLineFromTheTail) {
  struct Case {
    std::string tail, line;
  };
  // The rows with bytes after the cut show that the tail ends at the first carriage return or NUL.
  // The NUL row passes its length, 6, because a plain literal would already stop at the NUL and
  // hide the `b`.
  const Case cases[] = {
      {"/d letter.txt", "/D LETTER.TXT"},
      {"   /?", "/?"},
      {"/k *.txt  ", "/K *.TXT  "},                  // trailing blanks stay
      {"/w \xA0\xE0.txt", "/W \xA0\xE0.TXT"},        // only ASCII letters change
      {std::string("/d a.txt\rjunk"), "/D A.TXT"},   // cut at a carriage return
      {std::string("/d a\0b", 6), "/D A"},           // and at a NUL
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeCommandLine(c.tail), c.line) << c.tail;
}

// A batch line is a slash, a known letter, exactly one blank and a non-empty name.
// ParseCommandLine reports a refusal by emptying CommandLine, so callers test that field and not a
// return value.
TEST(StartUp, ParseCommandLine) {
  struct Case {
    std::string line;
    bool batch;
    std::int16_t code_page;
    std::string source;
  };
  const Case cases[] = {
      {"/D LETTER.TXT", true, 1, "LETTER.TXT"},
      {"/K *.TXT", true, 2, "*.TXT"},
      {"/W C:\\TEXTS\\*.TXT", true, 3, "C:\\TEXTS\\*.TXT"},
      {"/D  A.TXT", true, 1, " A.TXT"},  // the second blank belongs to the name
      {"/D A B", true, 1, "A B"},
      {"/D X", true, 1, "X"},
      {"/W", false, 0, ""},
      {"/D ", false, 0, ""},
      {"/DX.TXT", false, 0, ""},
      {"/X A.TXT", false, 0, ""},
      {"-D A.TXT", false, 0, ""},
      {"/? X", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    // A new state for each case keeps a code page or name from an earlier line from making a later
    // one pass.
    ProgramState state;
    state.CommandLine = c.line;
    ParseCommandLine(state);
    EXPECT_EQ(!state.CommandLine.empty(), c.batch) << c.line;
    // For refused lines the table's 0 and empty name are only fillers: CodePage and SourceName are
    // not compared there.
    if (c.batch) {
      EXPECT_EQ(state.CommandLine, c.line);
      EXPECT_EQ(state.CodePage, c.code_page) << c.line;
      EXPECT_EQ(state.SourceName, c.source) << c.line;
    }
  }
}

TEST(StartUp, UsageTextWaitsForOneKey) {
  for (const char* tail : {"/?", "?", "  /?"}) {
    FakeConsole console;
    // Two keys are on offer so that a start which reads more than one is caught; with a single key
    // the count could not show it.
    console.keys = 2;
    Platform platform;
    platform.console = &console;
    EXPECT_EQ(RunProgram(platform, tail), kExitConverted);
    EXPECT_EQ(console.Text(),
              "`PAGIMA.EXE` - converter of `.TXT` to `.PCX` (b&w)\n"
              "(PAGIMA release " PAGIMA_VERSION " of 05/07/00, written by the PAGIMA project)\n"
              "Usage: pagima.exe [/? textname.txt]\n"
              "char `?` is:\n"
              "     `D` - for DOS-866;\n"
              "     `W` - for Win-1251;\n"
              "     `K` - for KOI-8P.\n"
              "If in a `textname.txt` there are symbols `*` or `?`, the operation\n"
              "is made with all files, satisfying specified to this mask of search.\n")
        << tail;
    EXPECT_EQ(console.keys_read, 1);
  }
}

TEST(StartUp, HostOptionsAnswerAtOnce) {
  // Runs one tail on a console of its own and returns what it printed. A key is ready, so a zero
  // count means that none was asked for. The checks are EXPECT, since ASSERT returns without a
  // value and would not compile in a lambda that returns a string.
  const auto answer = [](const char* tail) {
    FakeConsole console;
    console.keys = 1;
    Platform platform;
    platform.console = &console;
    EXPECT_EQ(RunProgram(platform, tail), kExitConverted) << tail;
    EXPECT_EQ(console.key_waits, 0) << tail;
    EXPECT_EQ(console.keys_read, 0) << tail;
    EXPECT_EQ(console.errors, "") << tail;
    return console.Text();
  };
  EXPECT_EQ(answer("--version"), "PAGIMA " PAGIMA_VERSION "\n");
  const std::string help = answer("--help");
  EXPECT_EQ(answer("-h"), help);
  EXPECT_EQ(answer("  --help"), help);

  // The host's help, not the usage text: what a Linux user needs to know.
  std::string usage;
  for (const char* line : kUsageLines) usage += std::string(line) + "\n";
  EXPECT_NE(help, usage);
  // Fragments that must occur somewhere in the help, in any order. The one beginning with a line
  // break also fixes its place: status 4 has to start a line.
  const char* facts[] = {
      "Usage: pagima [OPTION]... FILE...",   "-e, --encoding=ENC",    "-f, --format=FMT",
      "-o, --output=PATH",                   "-d, --output-dir=DIR",  "-s, --scale=N",
      "pagima -- *.txt",                     "never written to a",    "1 before 2 before 0",
      "pagima /D|/K|/W|/U NAME-OR-MASK", "  /D  texts in DOS-866", "  /K  texts in KOI-8",
      "  /W  texts in WIN-1251",            "  /U  texts in UTF-8",  "pagima /D '*.txt'",     "drive C: is /",
      "at most 127",                        "NAME.pcx",              "unix2dos, from the package dos2unix",
      "2730 lines of at most 4095", "iconv -f KOI8-R -t UTF-8 letter.txt | pagima -o letter.png -",         "DISPLAY",               "Exit status: 0",
      "; 1 a failure",                      "; 2 a bad option, nothing matched",   "\n4 the dialogue was asked for and",
      "man pagima",
  };
  for (const char* fact : facts) EXPECT_NE(help.find(fact), std::string::npos) << fact << "\n" << help;
  // It fits a terminal of 80 columns.
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    // The length leaves out the line break, so a line of exactly 80 bytes passes and one of 81
    // fails. For "ab\ncd\n" the loop measures 0 to 2, then 3 to 5.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }

  // Only the exact options: everything else keeps the DOS rules.
  for (const char* tail : {"--HELP", "--help x", "-H", "--versions"}) {
    // Host options have to be matched before the tail is upper-cased, or `--HELP` and `--help`
    // would look alike. These tails end in the request for the dialogue, which fails because the
    // platform is given no display.
    FakeConsole console;
    Platform platform;
    platform.console = &console;
    EXPECT_EQ(RunProgram(platform, tail), kExitNoDisplay) << tail;
    EXPECT_EQ(console.Text(), "") << tail;
  }
}

// An empty tail and a malformed one both lead to the dialogue, but only the malformed one is
// quoted in the message. The quote shows the normalised line: `  /W ` loses its leading blanks and
// keeps the trailing one.
TEST(StartUp, MalformedLineAsksForTheDialogue) {
  struct Case {
    const char* tail;
    std::string start;  // of the one line on the error stream
  };
  const Case cases[] = {
      {"", "pagima: the dialogue needs a graphical display (no display was offered)"},
      {"/? X", "pagima: `/? X` is not a batch command (a slash, D, K, W or U, one blank, then the name; or options and "
       "names, as in pagima -- letter.txt); the dialogue"},
      {"/DX.TXT", "pagima: `/DX.TXT` is not a batch command"},
      {"  /W ", "pagima: `/W ` is not a batch command"},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    Platform platform;
    platform.console = &console;
    EXPECT_EQ(RunProgram(platform, c.tail), kExitNoDisplay) << c.tail;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(console.host_errors.rfind(c.start, 0), 0u) << console.host_errors;
    EXPECT_TRUE(console.host_errors.ends_with("; convert without it with pagima -- letter.txt or pagima /D letter.txt (or /K, /W, /U; see pagima --help)\n"))
        << console.host_errors;
    // The message must stay one line, and it goes to the host's error stream alone; the program's
    // own error and text output remain empty.
    EXPECT_EQ(std::count(console.host_errors.begin(), console.host_errors.end(), '\n'), 1) << console.host_errors;
    EXPECT_EQ(console.errors, "");
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(console.key_waits, 0);
  }
}

TEST(StartUp, InitialisesTheSharedState) {
  FakeConsole console;
  Platform platform;
  platform.console = &console;
  ProgramState state;
  state.CommandLine = "?";
  InitialiseProgram(platform, state);
  const std::string options = state.ChooserOptions;
  // Stops the test on a wrong size, because the loop below indexes all 23 bytes.
  ASSERT_EQ(options.size(), 23u);
  const int expected[23] = {-1, 11, 8, 3, 1, -63, 9, 0, 64, -2, -2, 0, 0, 1, 1, 1, 0, 0, 0, -1, 127, 127, 0};
  // The cast makes the comparison independent of whether plain char is signed: the byte 0xC1 reads
  // as -63 on every platform.
  for (std::size_t i = 0; i < 23; ++i) EXPECT_EQ(static_cast<signed char>(options[i]), expected[i]) << i;
  EXPECT_EQ(state.PcxHeader.manufacturer, 10);
  EXPECT_EQ(state.PcxHeader.screen_height, 480);
  EXPECT_TRUE(state.FileList.HasBounds(0, 256));
  // Bounds are the first and last valid index. With 12 rows for each of 256 characters, the last
  // glyph byte is 255 * 12 + 11 = 3071.
  EXPECT_TRUE(state.GlyphTable.HasBounds(0, 3071));
  EXPECT_TRUE(state.MenuSaves.MenuGraphicsSave.HasBounds(0, 3200));
  EXPECT_TRUE(state.Font.ScreenFont.HasBounds(0, 2047));
  // This array starts at 1, unlike the others checked here, so index 0 is outside it.
  EXPECT_TRUE(state.MouseSettings.HasBounds(1, 5));
  EXPECT_TRUE(state.PointerShape.HasBounds(0, 31));
  EXPECT_TRUE(state.MenuSaves.MenuTextBase.HasBounds(0, 9));
  EXPECT_TRUE(state.HelpLines.HasBounds(0, 24));
  EXPECT_TRUE(state.CodePageNames.HasBounds(0, 9));
}

}  // namespace
}  // namespace pagima
