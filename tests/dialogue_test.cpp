// The dialogue as a user meets it on the headless host: start-up, the road
// of one file from the query line to its picture, the messages, a failure
// that ends the run, and the way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogue_rig.h"
#include "doubles/fake_console.h"
#include "pcx_test_support.h"
#include "platform/devices/video.h"

namespace pagima::testing {
namespace {

const std::string kAskForSource = Cp866("Укажите исходный файл или маску для выбора:");
const std::string kHowToLeave = Cp866("(Для выхода из программы очистите строку и нажмите <Enter>)");

constexpr int kWhite = 15, kBlack = 0, kDarkGrey = 8, kLightCyan = 11, kYellow = 14, kRed = 4;

std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RoadTest : public DialogueTest {
 protected:
  void PromptIsShown(const char* step) {
    EXPECT_EQ(display.vga().GetMode(), video_mode::kGraphics640x480) << step;
    EXPECT_TRUE(TextShows(1, 1, kAskForSource, kWhite, kBlack)) << step;
    EXPECT_TRUE(TextShows(2, 1, kHowToLeave, kWhite, kBlack)) << step;
    EXPECT_EQ(RowText(display.vga(), 4, 1, 80), "") << step;  // no message left
  }
  // A left click on a cell of the graphics screen; the next steps of the
  // script wait a few looks, until the click has been taken.
  void ClickAt(int row, int column) {
    keyboard.Do([this, row, column] { mouse.Click(row, column); }).Quiet(kLooksForAClick);
  }
  static constexpr int kLooksForAClick = 5;
  void Leave() { keyboard.Type("\x1b").Type("\r"); }
};

TEST_F(RoadTest, OneFileFromTheQueryLineToItsPicture) {
  // C:\TEXTS holds a KOI-8 letter and the subdirectory OLD.
  const std::vector<std::string> lines = {"Dear friend,", "\xF0\xD2\xC9\xD7\xC5\xD4!", "", "Yours, P."};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  tree.MakeDir("texts/old");
  tree.MakeFile("texts/letter.txt", text);

  std::vector<std::string> menu, old_menu, menu_after_up;
  std::string old_line, chosen_line;
  bool percentage_seen = false;

  keyboard.Do([&] {
    PromptIsShown("first prompt");
    EXPECT_TRUE(TextShows(3, 1, "*.txt", kDarkGrey, kLightCyan));
    Screenshot("road-1-prompt");
  });
  keyboard.Type("\x1b").Type("C:\\TEXTS\\*.txt").Type("\r");
  keyboard.Do([&] {
    menu = MenuEntries(display.vga());
    EXPECT_TRUE(TextShows(3, 1, "C:\\TEXTS\\*.txt", kDarkGrey, kLightCyan));
    Screenshot("road-2-listing", "dialogue-listing.png");
  });
  keyboard.Type("C");  // OLD
  keyboard.Do([&] {
    old_menu = MenuEntries(display.vga());
    old_line = RowText(display.vga(), 3, 1, 63);
  });
  keyboard.Type("B");  // ..
  keyboard.Do([&] { menu_after_up = MenuEntries(display.vga()); });
  ClickAt(4, 70);  // letter.txt
  keyboard.Do([&] {
    chosen_line = RowText(display.vga(), 3, 1, 63);
    EXPECT_TRUE(TextShows(3, 1, "C:\\TEXTS\\letter.txt", kDarkGrey, kLightCyan));
    // The code-page menu below and to the right of the query line.
    EXPECT_EQ(RowText(display.vga(), 5, 15, 8), "DOS-866");
    EXPECT_EQ(RowText(display.vga(), 6, 15, 8), "KOI-8");
    EXPECT_EQ(RowText(display.vga(), 7, 15, 8), "WIN-1251");
    Screenshot("road-3-code-page", "dialogue-code-page.png");
  });
  keyboard.Type("B");  // KOI-8
  watched.on_commit = [&] {
    // Three of four lines drawn: the percentage on row 9, white on black.
    percentage_seen = TextShows(9, 1, " 75%", kWhite, kBlack);
    Screenshot("road-4-converting");
  };
  // The viewer offers the picture; emptying its line goes back.
  keyboard.Do([&] { EXPECT_TRUE(TextShows(3, 1, "C:\\TEXTS\\letter.pcx", kDarkGrey, kLightCyan)); });
  Leave();
  keyboard.Do([&] {
    PromptIsShown("after the conversion");
    EXPECT_EQ(RowText(display.vga(), 9, 1, 10), "");
  });
  Leave();

  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_EQ(menu, (std::vector<std::string>{".", "..", "OLD", "letter.txt"}));
  EXPECT_EQ(old_menu, (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(old_line.substr(0, 18), "C:\\TEXTS\\OLD\\*.txt");
  EXPECT_EQ(menu_after_up, menu);
  EXPECT_EQ(chosen_line, "C:\\TEXTS\\letter.txt");
  EXPECT_TRUE(percentage_seen);
  EXPECT_EQ(sound.beeps, 0);  // no message on the way

  const Picture picture = DecodePcx(Bytes(tree.Path("texts/letter.pcx")));
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_TRUE(picture.white == ExpectedPixels(LoadedGlyphTable(2), lines));  // drawn with KOI-8
  EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
  EXPECT_EQ(display.vga().ReadCell(0, 0, 0), (TextCell{' ', 0x07}));
}

TEST_F(RoadTest, MessagesLeadBackToThePromptWithoutAPicture) {
  struct Case {
    const char* what;
    const char* file;        // in C:\MSGS
    std::string content;
    const char* query;
    bool menus;              // the file is picked from the menu and given a code page
    std::string message;
  };
  const Case cases[] = {
      {"an empty text", "empty.txt", "", "C:\\MSGS\\empty.txt", true, Cp866("Файл `C:\\MSGS\\empty.txt` пустой!")},
      {"a text too wide", "wide.txt", std::string(4096, 'w') + "\r\n", "C:\\MSGS\\wide.txt", true,
       Cp866("Символов в строке больше 4095!")},
      {"a text too long", "long.txt", [] {
         std::string lines;
         for (int i = 0; i < 2731; ++i) lines += "x\r\n";
         return lines;
       }(),
       "C:\\MSGS\\long.txt", true, Cp866("Слишком много строк!")},
      {"a name that does not exist", "other.txt", "x", "C:\\MSGS\\gone.txt", false,
       Cp866("Указанный файл не существует!")},
  };
  tree.MakeDir("msgs");
  for (const Case& c : cases) tree.MakeFile(std::string("msgs/") + c.file, c.content);
  // Older pictures of the refused texts stay as they were.
  const std::vector<std::string> older = {"empty.pcx", "long.pcx", "wide.pcx"};
  for (const std::string& name : older) tree.MakeFile("msgs/" + name, "older " + name);
  for (const Case& c : cases) {
    // One run of the program per case, on the same host.
    bool message_seen = false;
    const int beeps_before = sound.beeps;
    sound.on_beep = [&] {
      message_seen = TextShows(4, 2, c.message, kYellow, kRed);
      Screenshot(std::string("message-") + c.file);
    };
    keyboard.Type("\x1b").Type(c.query).Type("\r");
    if (c.menus) keyboard.Type("C").Type("A");  // the file, then DOS-866
    keyboard.Do([&] { PromptIsShown(c.what); });
    Leave();
    EXPECT_EQ(Run(), kExitConverted) << c.what;
    EXPECT_TRUE(message_seen) << c.what;
    EXPECT_EQ(sound.beeps - beeps_before, 1) << c.what;
    EXPECT_TRUE(keyboard.ScriptDone()) << c.what;
  }
  // No new picture.
  EXPECT_EQ(Names(tree.Path("msgs")), (std::vector<std::string>{"empty.pcx", "empty.txt", "long.pcx", "long.txt",
                                                                "other.txt", "wide.pcx", "wide.txt"}));
  for (const std::string& name : older) EXPECT_EQ(tree.Content("msgs/" + name), "older " + name);
}

TEST_F(RoadTest, ALongNameChosenByItsAliasReachesThatFileOnly) {
  tree.MakeDir("long");
  tree.MakeFile("long/Long letter.txt", "first\r\n");
  tree.MakeFile("long/Long list.txt", "second\r\n");
  std::vector<std::string> menu;
  keyboard.Type("\x1b").Type("C:\\LONG\\*.txt").Type("\r");
  keyboard.Do([&] { menu = MenuEntries(display.vga()); });
  keyboard.Type("D").Type("A");  // the second alias, DOS-866
  Leave();                       // the viewer
  Leave();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(menu, (std::vector<std::string>{".", "..", "longle~1.txt", "longli~1.txt"}));
  // One picture, beside the texts, drawn from the text chosen.
  std::vector<std::string> pictures;
  for (const std::string& name : Names(tree.Path("long"))) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pcx") pictures.push_back(name);
  }
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(Names(tree.Path("long")).size(), 3u);
  const Picture drawn = DecodePcx(Bytes(tree.Path("long/" + pictures[0])));
  ASSERT_TRUE(drawn.ok) << pictures[0];
  EXPECT_TRUE(drawn.white == ExpectedPixels(LoadedGlyphTable(1), {"second"})) << pictures[0];
}

// The chosen name is written on a blanked line: nothing of the longer mask
// before it is left.
TEST_F(RoadTest, TheChosenNameReplacesTheWholeMask) {
  tree.MakeFile("work/x.txt", "x\r\n");
  std::string mask_line, chosen_line;
  keyboard.Type("\x1b").Type("*x*.txt").Type("\r");
  keyboard.Do([&] { mask_line = RowText(display.vga(), 3, 1, 63); });
  keyboard.Type("C");  // x.txt, below "." and ".."
  keyboard.Do([&] { chosen_line = RowText(display.vga(), 3, 1, 63); });
  keyboard.Type("\x1b");  // no code page
  Leave();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(mask_line, "C:\\WORK\\*x*.txt");
  EXPECT_EQ(chosen_line, "C:\\WORK\\x.txt");
}

TEST_F(RoadTest, DiskFullEndsOnTheTextScreenWithoutAPicture) {
  tree.MakeDir("texts");
  std::string text;
  for (int i = 0; i < 50; ++i) text += "a line of the letter that fills the disk\r\n";
  tree.MakeFile("texts/letter.txt", text);
  tree.MakeFile("texts/letter.pcx", "an older picture");
  faults.FailWriteAfterBytes(1000);
  std::vector<std::string> text_screen;
  sound.on_beep = [&] {
    EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
    for (int column = 0; column < 17; ++column) {
      const TextCell cell = display.vga().ReadCell(0, 1, column);
      EXPECT_EQ(cell.attribute, 16 * kRed + kYellow) << column;
      text_screen.resize(1);
      text_screen[0] += static_cast<char>(cell.character);
    }
    Screenshot("fatal-disk-full");
  };
  keyboard.Type("\x1b").Type("C:\\TEXTS\\letter.txt").Type("\r").Type("C").Type("A");
  EXPECT_EQ(Run(), kExitFatal);
  EXPECT_EQ(text_screen, (std::vector<std::string>{"Out of disk space"}));
  EXPECT_NE(console.errors.find("Out of disk space"), std::string::npos);  // still readable after the window
  // The screen is cleared after the pause; nothing of the picture is left.
  EXPECT_EQ(display.vga().ReadCell(0, 1, 0), (TextCell{' ', 0x07}));
  EXPECT_EQ(Names(tree.Path("texts")), (std::vector<std::string>{"letter.pcx", "letter.txt"}));
  EXPECT_EQ(tree.Content("texts/letter.pcx"), "an older picture");
}

TEST_F(DialogueTest, EmptiedLineEndsOnTheTextScreenWithStatusZero) {
  keyboard.Type("\x1b").Type("\r");
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
  EXPECT_EQ(display.vga().ReadCell(0, 0, 0), (TextCell{' ', 0x07}));
  EXPECT_EQ(console.Text(), "");
}

// A command line that is not a batch command still opens the dialogue, on
// its own mask; one line on the error stream names what was typed. Without
// a display the no-display line begins with the same words.
TEST_F(DialogueTest, NotABatchCommandIsNamedBeforeTheDialogueOpens) {
  struct Case {
    std::string tail, typed;
  };
  const Case cases[] = {
      {"letter.txt", "letter.txt"}, {"/X letter.txt", "/X letter.txt"}, {"/D", "/D"},
      {"  /? X", "/? X"},           {"/dletter.txt", "/dletter.txt"},   {Cp866("/д письмо.txt"), "/д письмо.txt"},
  };
  for (const Case& c : cases) {
    const std::string words = "pagima: `" + c.typed +
                              "` is not a batch command (a slash, D, K, W or U, one blank, then the name; or options and names, "
                              "as in pagima -- letter.txt); ";
    console = FakeConsole();
    std::string query_line;
    keyboard.Do([&] { query_line = RowText(display.vga(), 3, 1, 5); });  // the cursor stands after it
    keyboard.Type("\x1b").Type("\r");
    EXPECT_EQ(RunProgram(platform, c.tail), kExitConverted) << c.tail;
    EXPECT_TRUE(keyboard.ScriptDone()) << c.tail;
    EXPECT_EQ(query_line, "*.txt") << c.tail;
    EXPECT_EQ(console.host_errors, words + "opening the dialogue (see pagima --help)\n") << c.tail;
    EXPECT_EQ(console.errors, "") << c.tail;

    FakeConsole errors;
    Platform without = WithoutDisplay(errors);
    EXPECT_EQ(RunProgram(without, c.tail), kExitNoDisplay) << c.tail;
    EXPECT_EQ(errors.host_errors, words +
                                 "the dialogue needs a graphical display (DISPLAY is not set); convert without it "
                                 "with pagima -- letter.txt or pagima /D letter.txt (or /K, /W, /U; see pagima --help)\n")
        << c.tail;
  }
}

// What the host typed is named as typed, in UTF-8: every character as
// itself, control characters in caret form, and what would reorder or hide
// the line (bidirectional and other format controls, C1 controls) and bytes
// that are not UTF-8 as escapes.
TEST_F(DialogueTest, TheTypedLineIsNamedWithoutWhatWouldDisguiseIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u202Eabc", "\\u202Eabc"},
      {"a\u2067b\u200Fc\uFEFF", "a\\u2067b\\u200Fc\\uFEFF"},
      {"a\x1b[31mb\tc\x7F", "a^[[31mb^Ic^?"},
      {"a\u009Bb", "a\\u009Bb"},
      {"中文.txt", "中文.txt"},
      {"😀 ½.txt", "😀 ½.txt"},
      {"\xFF.txt\xE4\xB8", "\\xFF.txt\\xE4\\xB8"},
      {"письмо.txt", "письмо.txt"},
  };
  for (const auto& [host, shown] : cases) {
    console = FakeConsole();
    keyboard.Type("\x1b").Type("\r");
    EXPECT_EQ(RunProgram(platform, Utf8ToCp866(host).value_or(host), host), kExitConverted) << shown;
    EXPECT_EQ(console.host_errors, "pagima: `" + shown +
                                       "` is not a batch command (a slash, D, K, W or U, one blank, then the name; or "
                                       "options and names, as in pagima -- letter.txt); opening the dialogue (see "
                                       "pagima --help)\n")
        << shown;
  }
}

TEST_F(DialogueTest, DisplayHookOpensTheDevicesOrExplainsWhyNot) {
  // A host that opens its display when the dialogue starts.
  platform.video = nullptr;
  platform.mouse = nullptr;
  int opened = 0;
  platform.open_display = [&](Platform& p, std::string&) {
    ++opened;
    p.video = &display.vga();
    p.mouse = &mouse;
    return true;
  };
  keyboard.Type("\x1b").Type("\r");
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(console.errors, "");
  EXPECT_EQ(console.host_errors, "");

  // One that cannot: one line on the error stream with the reason.
  FakeConsole errors;
  Platform without = WithoutDisplay(errors);
  EXPECT_EQ(RunProgram(without, ""), kExitNoDisplay);
  EXPECT_EQ(errors.host_errors,
            "pagima: the dialogue needs a graphical display (DISPLAY is not set); convert without it with "
            "pagima -- letter.txt or pagima /D letter.txt (or /K, /W, /U; see pagima --help)\n");

  // One whose display comes without a keyboard: refused, not run deaf.
  Platform deaf = platform;
  deaf.video = nullptr;
  deaf.keyboard = nullptr;
  deaf.open_display = [&](Platform& p, std::string&) {
    p.video = &display.vga();
    return true;
  };
  FakeConsole deaf_errors;
  deaf.console = &deaf_errors;
  EXPECT_EQ(RunProgram(deaf, ""), kExitNoDisplay);
  EXPECT_NE(deaf_errors.host_errors.find("without all of its devices"), std::string::npos);
}

}  // namespace
}  // namespace pagima::testing
