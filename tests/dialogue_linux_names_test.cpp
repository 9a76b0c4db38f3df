// The dialogue over a Linux user's own files: the long name of the
// highlighted menu entry beside the menu, and a deep tree of Cyrillic
// directories from every screen of which Esc and Return lead out, with the
// viewer offering the picture in a form its query line can hold.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dialogue_rig.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/video.h"

namespace pagima::testing {
namespace {

constexpr int kWhite = 15, kBlack = 0, kDarkGrey = 8, kLightCyan = 11, kYellow = 14, kRed = 4;

std::string Readable(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += *p;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

constexpr int kLightCyanOnBlack[] = {kLightCyan, kBlack};
constexpr int kLongNameRow = 5;
constexpr int kLongNameWidth = 63;
constexpr int kPagingColumn = 80;  // the menu's right-most column

class LongNameRowTest : public DialogueTest {
 protected:
  // The long-name row shows `name` (UTF-8) in its colours, and nothing
  // after it.
  bool Shows(const std::string& name) {
    const std::string cp866 = Cp866(name.c_str());
    return TextShows(kLongNameRow, 1, cp866, kLightCyanOnBlack[0], kLightCyanOnBlack[1]) &&
           RowText(display.vga(), kLongNameRow, static_cast<int>(cp866.size()) + 1,
                   kLongNameWidth - static_cast<int>(cp866.size())).empty();
  }
  // The script waits on the menu until a click has been taken: a press
  // and its release each take a few looks, and a click in the paging
  // column moves the pointer and changes its shape first.
  void ClickAt(int row, int column, std::uint16_t button = mouse_button::kLeft) {
    keyboard.Do([this, row, column, button] { mouse.Click(row, column, button); }).Quiet(kLooksForAClick);
  }
  static constexpr int kLooksForAClick = 40;
};

// Two pages of entries in C:\WORK: ".", "..", a directory, and ten texts
// whose aliases alone do not tell them apart. The row follows the highlight
// through keys, paging keys and paging clicks, and is blank once the menu
// has closed.
TEST_F(LongNameRowTest, FollowsTheHighlightThroughThePages) {
  const std::string wide = "Глава 10, в которой название длиннее строки запроса и не помещается в ней.txt";
  tree.MakeDir("work/Документы");
  tree.MakeFile("work/Документы/Письмо маме.txt", "x\r\n");
  tree.MakeFile("work/Документы/Письмо папе.txt", "x\r\n");
  for (int i = 1; i <= 9; ++i) tree.MakeFile("work/Глава 0" + std::to_string(i) + ".txt", "x\r\n");
  tree.MakeFile("work/" + wide, "x\r\n");
  // Directories first, then the files rotated: page 2 holds the tenth
  // file, then the first three.
  const std::string wide_cp866 = Cp866(wide.c_str());
  const std::string wide_shown =
      Cp866ToUtf8(wide_cp866.substr(0, 30) + "..." + wide_cp866.substr(wide_cp866.size() - 30));
  std::vector<std::pair<std::string, bool>> seen;  // step, shown
  const auto expect = [&](const std::string& step, const std::string& name) {
    keyboard.Do([&, step, name] { seen.emplace_back(step, Shows(name)); });
  };
  keyboard.Type("\r");
  expect("menu opened on \".\"", "./");
  keyboard.TypeExtended(key_code::kDown).TypeExtended(key_code::kDown);
  expect("down twice to the directory", "Документы/");
  keyboard.TypeExtended(key_code::kDown);
  expect("down to the fourth file", "Глава 04.txt");
  keyboard.Do([&] { Screenshot("long-name-row", "dialogue-long-name-row.png"); });
  keyboard.TypeExtended(key_code::kPgDn);
  expect("PgDn to the wide tenth file", wide_shown);
  keyboard.TypeExtended(key_code::kDown);
  expect("down to the first file", "Глава 01.txt");
  ClickAt(1, kPagingColumn);
  expect("left click in the paging column: page 1", "./");
  ClickAt(1, kPagingColumn, mouse_button::kRight);
  expect("right click in the paging column: page 2", wide_shown);
  keyboard.TypeExtended(key_code::kUp);
  expect("up from the first row wraps to the last", "Глава 03.txt");
  keyboard.Type("\x1b");
  keyboard.Do([&] { seen.emplace_back("menu closed", RowText(display.vga(), kLongNameRow, 1, 80).empty()); });
  // Into the Cyrillic directory: its listing, then back out.
  keyboard.Type("\r").Type("C");
  expect("in the directory", "./");
  keyboard.TypeExtended(key_code::kDown).TypeExtended(key_code::kDown);
  expect("a Cyrillic file", "Письмо маме.txt");
  keyboard.Do([&] { Screenshot("cyrillic-listing", "dialogue-cyrillic-listing.png"); });
  keyboard.Type("\x1b");
  keyboard.Type("\x1b\r");
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  ASSERT_EQ(seen.size(), 11u);
  for (const auto& [step, shown] : seen) EXPECT_TRUE(shown) << step;
}

// One way of reaching a file on the query line: the text typed, then the
// menu entries chosen one after another (by their letters).
struct Reach {
  const char* what;
  std::string typed;  // CP866
  std::vector<std::string> entries;
  const char* text;     // the file reached, below C:\WORK (UTF-8)
  const char* picture;  // its picture's entry in the viewer's menu
};

// C:\WORK holds Cyrillic, long, blank and 8.3 names; "meeting minutes.txt"
// comes first in host-name order and is MEETIN~1.TXT.
const Reach kReaches[] = {
    {"a Cyrillic name by its host path", Cp866("Документы/Письма 2026/письмо маме.txt"), {"pismom~1.txt"},
     "Документы/Письма 2026/письмо маме.txt", "pismom~1.pcx"},
    {"a Cyrillic name by its DOS path", "DOKUME~1\\PISMA2~1\\PISMOM~1.TXT", {"pismom~1.txt"},
     "Документы/Письма 2026/письмо маме.txt", "pismom~1.pcx"},
    {"a Cyrillic name by a mask", Cp866("DOKUME~1\\PISMA2~1\\*маме*.txt"), {"pismom~1.txt"},
     "Документы/Письма 2026/письмо маме.txt", "pismom~1.pcx"},
    {"a Cyrillic name by the menu", "*.txt", {"DOKUME~1", "PISMA2~1", "pismom~1.txt"},
     "Документы/Письма 2026/письмо маме.txt", "pismom~1.pcx"},
    {"a blank name by its host name", "meeting notes.txt", {"meetin~2.txt"}, "meeting notes.txt", "meetin~2.pcx"},
    {"a blank name by its alias", "MEETIN~2.TXT", {"meetin~2.txt"}, "meeting notes.txt", "meetin~2.pcx"},
    {"a blank name by a mask", "*notes.txt", {"meetin~2.txt"}, "meeting notes.txt", "meetin~2.pcx"},
    {"a blank name by the menu", "*.txt", {"meetin~2.txt"}, "meeting notes.txt", "meetin~2.pcx"},
    {"letters CP866 lacks by their alias", "GROSSE~1.TXT", {"grosse~1.txt"}, "Größe notes.txt", "grosse~1.pcx"},
    {"letters CP866 lacks by a mask", "gr??e*.txt", {"grosse~1.txt"}, "Größe notes.txt", "grosse~1.pcx"},
    {"an 8.3 name as typed", "readme.txt", {"readme.txt"}, "README.TXT", "readme.pcx"},
    {"an 8.3 name by the menu", "*.txt", {"readme.txt"}, "README.TXT", "readme.pcx"},
};

class EveryWay : public DialogueTest, public ::testing::WithParamInterface<Reach> {
 protected:
  // Chooses a menu entry by its letter when the script gets there (a
  // scripted action may press a key of its own).
  void Choose(const std::string& entry) {
    keyboard.Do([this, entry] {
      for (int row = 1; row <= 9; ++row) {
        if (RowText(display.vga(), row, 68, 12) != entry) continue;
        keyboard.PressKey(static_cast<std::uint8_t>('A' + row - 1));
        return;
      }
      ADD_FAILURE() << entry << " is not in the menu";
      keyboard.PressKey(0x1B);
    });
    // The next step waits until the menu has taken that key.
    keyboard.Quiet(1);
  }
};

// The file is reached, converted with DOS-866 beside itself under its own
// stem, and the viewer's offer leads to its picture.
TEST_P(EveryWay, ReachesConvertsAndViews) {
  const Reach& c = GetParam();
  for (const char* name : {"Документы/Письма 2026/письмо маме.txt", "Документы/Письма 2026/письмо папе.txt",
                           "meeting notes.txt", "meeting minutes.txt", "Größe notes.txt", "README.TXT"}) {
    tree.MakeFile(std::string("work/") + name, std::string(name) + "\r\n");
  }
  bool viewed = false;
  keyboard.Type("\x1b").Type(c.typed).Type("\r");
  for (const std::string& entry : c.entries) Choose(entry);
  keyboard.Type("A");    // DOS-866
  keyboard.Type("\r");  // the picture offered
  Choose(c.picture);
  keyboard.Do([&] { viewed = display.vga().GetMode() == video_mode::kGraphics640x480Mono; });
  keyboard.Type("\x1b");
  keyboard.Type("\x1b\r");
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(viewed);
  const std::string text = c.text;
  const std::string picture = "work/" + text.substr(0, text.rfind('.')) + ".pcx";
  EXPECT_TRUE(tree.Exists(picture)) << picture;
}

INSTANTIATE_TEST_SUITE_P(LinuxNames, EveryWay, ::testing::ValuesIn(kReaches),
                         [](const ::testing::TestParamInfo<Reach>& param) { return Readable(param.param.what); });

// Directories below C:\WORK, one inside the other; each holds only the
// next, the last the text.
const char* const kLevels[] = {"Документы", "Письма 2026", "Очень длинное имя", "Ещё уровень",
                               "Пятый",     "Шестой",      "Седьмой"};
constexpr int kDeepest = static_cast<int>(std::size(kLevels));
// With five levels the picture's DOS path is longer than the query line,
// though not its path relative to C:\WORK; with seven both are.
constexpr int kRelativeFits = 5;

class DeepTreeTest : public DialogueTest {
 public:
  // What the screens of the table below reach for.
  using DialogueTest::display;
  using DialogueTest::keyboard;
  using DialogueTest::TextShows;

  // The text "отчёт за май.txt" at `depth` levels below C:\WORK.
  void MakeTree(int depth) {
    std::string path = "work";
    for (int level = 0; level < depth; ++level) path += std::string("/") + kLevels[level];
    tree.MakeFile(path + "/отчёт за май.txt", "report\r\n");
  }
  // The letter of the directory or file below "." and ".." in a menu of
  // one subdirectory or one file, `times` times.
  void WalkDown(int times) {
    for (int i = 0; i < times; ++i) keyboard.Type("C");
  }
  // From the conversion prompt to the code-page menu of the deep text.
  void ChooseText(int depth) {
    keyboard.Type("\r");  // "*.txt" in C:\WORK
    WalkDown(depth + 1);
  }
  // On to the viewer's prompt: DOS-866 and the conversion.
  void Convert(int depth) {
    ChooseText(depth);
    keyboard.Type("A");
  }
  // Esc as often as a screen needs, then Return: enough rounds to leave
  // from any screen of the dialogue.
  void EscapeAndReturn() {
    constexpr int kRounds = 4;
    for (int i = 0; i < kRounds; ++i) keyboard.Type("\x1b\x1b\r");
  }
  bool MenuShown() { return !RowText(display.vga(), 1, 68, 12).empty(); }
};

// A screen of the dialogue: how it is reached from the start and how a test
// sees that it is up.
struct Screen {
  const char* name;
  void (*reach)(DeepTreeTest&);
  bool (*shown)(DeepTreeTest&);
};

const Screen kScreens[] = {
    {"conversion prompt", [](DeepTreeTest&) {},
     [](DeepTreeTest& t) { return t.TextShows(3, 1, "*.txt", kDarkGrey, kLightCyan); }},
    {"file menu", [](DeepTreeTest& t) { t.keyboard.Type("\r"); }, [](DeepTreeTest& t) { return t.MenuShown(); }},
    {"file menu at the deepest level",
     [](DeepTreeTest& t) {
       t.keyboard.Type("\r");
       t.WalkDown(kDeepest);
     },
     [](DeepTreeTest& t) { return t.MenuShown() && RowText(t.display.vga(), 3, 1, 63).ends_with("SEDMOY~1\\*.txt"); }},
    {"code-page menu", [](DeepTreeTest& t) { t.ChooseText(kDeepest); },
     [](DeepTreeTest& t) { return RowText(t.display.vga(), 5, 15, 8) == "DOS-866"; }},
    {"viewer prompt", [](DeepTreeTest& t) { t.Convert(kDeepest); },
     [](DeepTreeTest& t) {
       return t.TextShows(1, 1, Cp866("Укажите файл"), kWhite, kBlack) && t.QueryLine().empty() && !t.MenuShown();
     }},
    {"viewer menu",
     [](DeepTreeTest& t) {
       t.Convert(kDeepest);
       t.keyboard.Type("*.pcx\r");
     },
     [](DeepTreeTest& t) { return t.MenuShown(); }},
    {"picture view",
     [](DeepTreeTest& t) {
       t.Convert(kDeepest);
       t.keyboard.Type("*.pcx\r");
       t.WalkDown(kDeepest + 1);
     },
     [](DeepTreeTest& t) { return t.display.vga().GetMode() == video_mode::kGraphics640x480Mono; }},
};

class EveryScreen : public DeepTreeTest, public ::testing::WithParamInterface<Screen> {};

// Each screen is reached, seen, and left by Esc and Return alone.
TEST_P(EveryScreen, EscAndReturnLeadOut) {
  const Screen& screen = GetParam();
  MakeTree(kDeepest);
  bool shown = false;
  screen.reach(*this);
  keyboard.Do([&] { shown = screen.shown(*this); });
  EscapeAndReturn();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(shown);
  EXPECT_EQ(display.vga().GetMode(), video_mode::kText80x25);
}


INSTANTIATE_TEST_SUITE_P(DeepTree, EveryScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& param) { return Readable(param.param.name); });

struct Offer {
  const char* what;
  int depth;
  const char* offered;  // empty: none fits, and row 4 says why
};

const Offer kOffers[] = {
    {"the path as it is", 2, "C:\\WORK\\DOKUME~1\\PISMA2~1\\otchet~1.pcx"},
    {"relative to the current directory", kRelativeFits,
     "DOKUME~1\\PISMA2~1\\OCHEND~1\\ESHCHE~1\\PYATYY~1\\otchet~1.pcx"},
    {"nothing fits", kDeepest, ""},
};

class ViewerOffer : public DeepTreeTest, public ::testing::WithParamInterface<Offer> {};

// The viewer offers the picture's path when it fits the query line, else
// the shortest text that reaches it, else an empty line with the reason on
// row 4. An offer reaches the picture.
TEST_P(ViewerOffer, IsATextTheQueryLineHolds) {
  const Offer& c = GetParam();
  const std::string reason = Cp866("Путь к картинке длиннее строки запроса: укажите её маской");
  MakeTree(c.depth);
  std::string line;
  bool reason_seen = false;
  bool viewed = false;
  sound.on_beep = [&] { reason_seen = TextShows(4, 2, reason, kYellow, kRed); };
  Convert(c.depth);
  keyboard.Do([&] { line = QueryLine(); });
  if (*c.offered != '\0') {
    keyboard.Type("\r").Type("C");  // the offer, then the picture in its directory's menu
    keyboard.Do([&] { viewed = display.vga().GetMode() == video_mode::kGraphics640x480Mono; });
  }
  EscapeAndReturn();
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_EQ(line, c.offered);
  EXPECT_EQ(reason_seen, *c.offered == '\0');
  EXPECT_EQ(viewed, *c.offered != '\0');
}

INSTANTIATE_TEST_SUITE_P(DeepTree, ViewerOffer, ::testing::ValuesIn(kOffers),
                         [](const ::testing::TestParamInfo<Offer>& param) { return Readable(param.param.what); });

}  // namespace
}  // namespace pagima::testing

namespace pagima::testing {
namespace {

constexpr const char* kDeepPath = "/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/a.txt";

// A command line that names one existing file, as a file manager's "Open
// with" starts the program, puts that file's DOS path on the first query
// line; anything else keeps the usual "*.txt".
struct OpenedFile {
  const char* what;
  const char* argument;  // "/" first: below the tree's root; else from C:\WORK
  const char* query;     // the first query line
  friend void PrintTo(const OpenedFile& c, std::ostream* out) { *out << c.what; }
};

constexpr OpenedFile kOpenedFiles[] = {
    {"a text by its full path", "/work/letters/b.txt", "C:\\WORK\\LETTERS\\B.TXT"},
    {"a text from the working directory", "letters/b.txt", "C:\\WORK\\LETTERS\\B.TXT"},
    {"a long Cyrillic name", "/work/russian/Письмо маме.txt", "C:\\WORK\\RUSSIAN\\PISMOM~1.TXT"},
    {"a directory", "/work/letters", "*.txt"},
    {"a missing file", "letters/none.txt", "*.txt"},
    {"a mask", "letters/*.txt", "*.txt"},
    {"a path longer than the query line", "/work/deep/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh/a.txt", "*.txt"},
};

class OpenedFileTest : public DialogueTest, public ::testing::WithParamInterface<OpenedFile> {
 protected:
  void SetUp() override {
    tree.MakeFile("work/letters/b.txt", "b\r\n");
    tree.MakeFile("work/russian/Письмо маме.txt", "x\r\n");
    tree.MakeFile(std::string("work/deep") + kDeepPath, "x\r\n");
  }
  // The program started on the host with `argument` as its one argument.
  int RunOn(const std::string& argument) {
    const std::string host = argument.starts_with('/') ? tree.Root() + argument : argument;
    return RunProgram(platform, Utf8ToCp866(host).value_or(host), host);
  }
};

TEST_P(OpenedFileTest, GivesTheFirstQuery) {
  const OpenedFile& c = GetParam();
  std::string first;
  keyboard.Do([&] { first = QueryLine(); });
  keyboard.Type("\x1b").Type("\r");
  EXPECT_EQ(RunOn(c.argument), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_EQ(first, c.query);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OpenedFileTest, ::testing::ValuesIn(kOpenedFiles),
                         [](const ::testing::TestParamInfo<OpenedFile>& param) { return Readable(param.param.what); });

// From the opened file to its picture: Return lists its directory, the
// file is chosen there, and the next prompt is the usual one.
TEST_F(OpenedFileTest, LeadsToItsPictureAndThenToTheUsualPrompt) {
  std::vector<std::string> menu;
  std::string next;
  keyboard.Type("\r");
  keyboard.Do([&] { menu = MenuEntries(display.vga()); });
  keyboard.Type("C").Type("A");  // b.txt, then DOS-866
  keyboard.Type("\x1b").Type("\r");  // past the viewer's offer
  keyboard.Do([&] { next = QueryLine(); });
  keyboard.Type("\x1b").Type("\r");
  EXPECT_EQ(RunOn("/work/letters/b.txt"), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_EQ(menu, (std::vector<std::string>{".", "..", "b.txt"}));
  EXPECT_TRUE(tree.Exists("work/letters/b.pcx"));
  EXPECT_EQ(next, "*.txt");
}

}  // namespace
}  // namespace pagima::testing

namespace pagima::testing {
namespace {

// More matching texts than the menu takes: row 4 says how many were left
// out while the menu is shown, in the messages' yellow on red, and is
// wiped once it closes; a menu that takes them all says nothing.
struct LeftOutCase {
  const char* what;
  int texts;
  const char* line;  // UTF-8; empty: the row stays blank
  friend void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.what; }
};

class LeftOutRowTest : public DialogueTest, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutRowTest, SaysHowManyTheMenuLeftOut) {
  const LeftOutCase& c = GetParam();
  for (int i = 0; i < c.texts; ++i) tree.MakeFile("work/text " + std::to_string(1000 + i) + ".txt", "x\r\n");
  bool shown = false;
  bool wiped = false;
  std::string row;
  const std::string line = Cp866(c.line);
  keyboard.Type("\r");
  keyboard.Do([&] {
    row = RowText(display.vga(), 4, 1, 63);  // left of the menu
    shown = line.empty() ? row.empty() : TextShows(4, 2, line, 14, 4);
    if (c.texts > 127) Screenshot("left-out-row");
  });
  keyboard.Type("\x1b");
  keyboard.Do([&] { wiped = RowText(display.vga(), 4, 1, 80).empty(); });
  keyboard.Type("\x1b\r");
  EXPECT_EQ(Run(), kExitConverted);
  EXPECT_TRUE(keyboard.ScriptDone());
  EXPECT_TRUE(shown) << row;
  EXPECT_TRUE(wiped);
}

const LeftOutCase kLeftOutCases[] = {
    {"AllTaken", 127, ""},
    {"SeventyThreeLeftOut", 200, "Файлов не показано: 73 (меню вмещает не более 127)"},
};

INSTANTIATE_TEST_SUITE_P(Texts, LeftOutRowTest, ::testing::ValuesIn(kLeftOutCases),
                         [](const ::testing::TestParamInfo<LeftOutCase>& param) { return param.param.what; });

}  // namespace
}  // namespace pagima::testing
