// The file chooser on a mounted temporary tree, driven by scripted keys and
// clicks: the query line, the listings, walking the tree, the statuses and
// the remembered menu positions.
#include "files/losa_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "clicking_mouse.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_memory.h"
#include "doubles/fake_sound.h"
#include "drive_fixture.h"
#include "platform/cp866.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga_virtual.h"
#include "platform/dos/dos_drive.h"
#include "platform/hosts/headless_display.h"
#include "screen/font_screen.h"
#include "screen_cells.h"

namespace pagima {
namespace {

using testing::ClickingMouse;
using testing::RowText;

// Runs ChooseFile from the query line to its result on a real temporary directory tree. A test
// makes its files, queues keys and clicks with Query, Pick, Click and See, and then calls Choose;
// nothing queued happens before that call, and the hooks among the keys look at the screen while
// the chooser is waiting. Choose collects what the call hands back in an Outcome. The rigs are
// plain structs, so a fixture can inherit one while a table test builds a new one for each case.
std::string Cp866(const char* utf8) { return Utf8ToCp866(utf8).value(); }

// The chooser's menu: rows 1..9 from column 68 (left 64, item margin 4).
constexpr int kMenuItemColumn = 68;
constexpr int kMenuRows = 9;
// Twelve cells take the longest 8.3 name: eight characters, the dot and three more.
constexpr int kNameWidth = 12;
// What the mouse reset answers when there is a mouse.
constexpr std::int16_t kMousePresent = -1;

// The value 99 is none of the results the tests expect, so a call that returns without setting its
// status cannot pass for a success.
struct Outcome {
  std::int16_t status = 99;
  std::string name;
  std::int16_t not_found = 99;
  std::string options;
  std::int16_t backup = 0;
};

// Drive C: is the folder "c" of a temporary tree; C:\ is current. The
// tree's files are made by each test before the first call. With a mouse,
// a test clicks through `mouse`.
struct ChooserRig {
  // The mouse is built from the display's own mouse, so display has to stay declared before mouse.
  // The platform keeps the addresses of members, so a rig must not be copied or moved once built.
  explicit ChooserRig(bool mouse_present = false)
      : display(mouse_present), mouse(display.mouse()), with_mouse(mouse_present) {
    tree.MakeDir("c");
    platform.memory = &memory;
    platform.video = &display.vga();
    platform.mouse = &mouse;
    platform.keyboard = &keyboard;
    platform.clock = &clock;
    platform.sound = &sound;
    display.vga().SetMode(video_mode::kGraphics640x480);
    std::int16_t status = 0;
    LoadScreenFont(platform, font, "", 0, font_mode::kLoad16, status);
  }

  void Dir(const std::string& path) { tree.MakeDir("c/" + path); }
  void File(const std::string& path, const std::string& content = "x") { tree.MakeFile("c/" + path, content); }

  Outcome Choose(const std::string& initial, std::int16_t mode = 1,
                 std::string options = MakeChooserOptions(3, 1), std::int16_t backup = 0) {
    // The drive is made at the first call and kept for later ones, so a test that chooses several
    // times works on one mounted drive.
    if (!drive) drive.emplace(tree.Path("c"), tree.Path("c"));
    platform.files = &*drive;
    ChooserScreen screen{font, static_cast<std::int16_t>(with_mouse ? kMousePresent : 0), saves, mouse_state};
    Outcome out;
    out.name = initial;
    out.backup = backup;
    // The name, options and backup flag go in and come out through the same variables, which is
    // why the call gets copies instead of the test's own values.
    ChooseFile(platform, screen, mode, out.name, options, out.backup, out.not_found, out.status);
    out.options = options;
    return out;
  }

  // A new query: Esc empties the line, then the text and Enter.
  ChooserRig& Query(const std::string& text) {
    keyboard.Type("\x1b").Type(text).Type("\r");
    return *this;
  }
  // Clicks menu row `row` of the current page; the script waits a few
  // looks, until the click has been taken.
  ChooserRig& Click(int row) {
    keyboard.Do([this, row] { mouse.Click(row, kMenuItemColumn); }).Quiet(kLooksForAClick);
    return *this;
  }
  static constexpr int kLooksForAClick = 5;
  // Chooses menu row `row` of the current page by its letter.
  ChooserRig& Pick(int row) {
    // Rows are counted from 1 and lettered from A, so row 3 is chosen with C.
    keyboard.Type(std::string(1, static_cast<char>('A' + row - 1)));
    return *this;
  }
  // Records the entries of the menu on the screen when the script gets
  // there.
  ChooserRig& See(std::vector<std::string>& entries) {
    // The list is filled only when the script reaches this step, so the caller's vector must live
    // until Choose has returned.
    keyboard.Do([this, &entries] { entries = MenuOnScreen(); });
    return *this;
  }
  // Reading stops at the first blank row, so a short page gives just its own entries. Only the
  // page now on the screen is read.
  std::vector<std::string> MenuOnScreen() {
    std::vector<std::string> entries;
    for (int row = 1; row <= kMenuRows; ++row) {
      const std::string text = RowText(display.vga(), row, kMenuItemColumn, kNameWidth);
      if (text.empty()) break;
      entries.push_back(text);
    }
    return entries;
  }
  // The query line is on row 3 and takes columns 1 to 63, directly left of the menu at column 64.
  std::string QueryLineOnScreen() { return RowText(display.vga(), 3, 1, 63); }
  // Esc empties the line, and Enter on an empty line ends the call with kLineEmptied.
  void Leave() { keyboard.Type("\x1b").Type("\r"); }

  // Members are destroyed in reverse order, so with the tree declared first the mounted drive goes
  // away before the folders under it.
  TempTree tree;
  std::optional<VirtualDrive> drive;
  FakeMemory memory;
  HeadlessDisplay display;
  ClickingMouse mouse;
  bool with_mouse;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
  ScreenFontState font;
  MenuSaveTables saves;
  MenuMouseState mouse_state;
};

struct ChooserTest : ::testing::Test, ChooserRig {};

TEST_F(ChooserTest, EmptiedLineLeavesTheNameAsItWas) {
  Leave();
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(out.status, chooser_status::kLineEmptied);
  EXPECT_EQ(out.name, "*.txt");
  EXPECT_EQ(out.options, MakeChooserOptions(3, 1));
}

// A missing name still counts as chosen (-1), with not_found set to -1 to tell it from an existing
// file, which gives 0. The failures keep the caller's name instead.
TEST_F(ChooserTest, OutcomesOfATypedQueryInARootWithoutSubdirectories) {
  struct Case {
    const char* what;
    const char* query;
    std::int16_t status;
    std::int16_t not_found;
    const char* name;  // handed back (status -1) or kept
  };
  const Case cases[] = {
      {"a missing name comes back with its dot", "notes", -1, -1, "C:\\notes."},
      {"a missing name keeps its extension", "C:\\gone.txt", -1, -1, "C:\\gone.txt"},
      {"a mask without a match", "*.doc", 3, 99, "*.txt"},
      {"a directory that does not exist", "C:\\NONE\\*.txt", 1, 99, "*.txt"},
      {"a text that does not split", "a<b.txt", 1, 99, "*.txt"},
      // A path with a drive letter is a DOS path: "/" is no separator in it,
      // even where a host path of the same letters would reach the file.
      {"a drive letter with a slash", "C:/one.txt", 1, 99, "*.txt"},
      {"a drive letter with a slash to nothing", "C:/x.txt", 1, 99, "*.txt"},
      {"one file needs no menu", "*.txt", -1, 0, "C:\\one.txt"},
      {"an existing name in any case", "ONE.TXT", -1, 0, "C:\\one.txt"},
  };
  for (const Case& c : cases) {
    ChooserRig t;
    t.File("one.txt");
    // The extension of this file is bak, so the mask *.doc must not find it although its name
    // contains .doc.
    t.File("skip.doc.bak");
    t.Query(c.query);
    const Outcome out = t.Choose("*.txt");
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.name, c.name) << c.what;
    // Only a chosen name has a not_found worth comparing; the 99 in the other rows is not checked.
    if (c.status == -1) {
      EXPECT_EQ(out.not_found, c.not_found) << c.what;
    }
    EXPECT_TRUE(t.keyboard.ScriptDone()) << c.what;  // no menu waited for a key
  }
}

// C:\WORK holds a.txt, b.txt and SUB; SUB holds c.txt and d.doc.
struct WalkRig : ChooserRig {
  explicit WalkRig(bool mouse_present = false) : ChooserRig(mouse_present) {
    Dir("WORK/SUB");
    File("WORK/a.txt");
    File("WORK/b.txt");
    File("WORK/SUB/c.txt");
    File("WORK/SUB/d.doc");
  }
};

// Inheriting the rig lets a test use Query, Pick and the devices directly as its own members.
struct WalkTest : ::testing::Test, WalkRig {};

// The same tree with a mouse.
struct ClickRig : WalkRig {
  ClickRig() : WalkRig(true) {}
};
struct ClickTest : ::testing::Test, ClickRig {};

// Both clicks land on row 3, because "." and ".." take the first two rows in WORK and in SUB. The
// script waits after each click, so the second one meets the menu of SUB and not that of WORK.
TEST_F(ClickTest, ClicksWalkIntoADirectoryAndChooseAFile) {
  std::vector<std::string> work, sub;
  Query("C:\\WORK\\*.txt").See(work).Click(3);  // SUB
  See(sub).Click(3);                               // c.txt
  const Outcome out = Choose("*.txt");

  EXPECT_EQ(work, (std::vector<std::string>{".", "..", "SUB", "b.txt", "a.txt"}));
  EXPECT_EQ(sub, (std::vector<std::string>{".", "..", "c.txt"}));
  EXPECT_EQ(out.status, chooser_status::kChosen);
  EXPECT_EQ(out.name, "C:\\WORK\\SUB\\c.txt");
  EXPECT_EQ(out.options[14], 3);  // the row clicked last
  EXPECT_TRUE(keyboard.ScriptDone());
}

// The walk goes into SUB, up again through "..", back into SUB with Enter alone, and once more
// through ".". Enter works because the menu of WORK opens on the directory just left; if it opened
// on the first entry, the walk would stay in WORK.
TEST_F(WalkTest, DownUpAndAroundKeepsTheMaskAndPreselectsTheDirectoryLeft) {
  std::vector<std::string> work, sub, sub_again;
  std::string line_in_sub, line_after_up;
  Query("C:\\WORK\\*.txt").See(work).Pick(3);  // SUB
  keyboard.Do([&] { line_in_sub = QueryLineOnScreen(); });
  See(sub).Pick(2);  // ..
  keyboard.Do([&] { line_after_up = QueryLineOnScreen(); });
  keyboard.Type("\r");  // the preselected entry
  See(sub_again).Pick(1);  // "." lists SUB again
  Pick(3);                 // c.txt
  const Outcome out = Choose("*.txt");

  // Directories first; the files behind them in the rotated order.
  EXPECT_EQ(work, (std::vector<std::string>{".", "..", "SUB", "b.txt", "a.txt"}));
  EXPECT_EQ(sub, (std::vector<std::string>{".", "..", "c.txt"}));
  EXPECT_EQ(sub_again, sub);
  EXPECT_EQ(line_in_sub, "C:\\WORK\\SUB\\*.txt");
  EXPECT_EQ(line_after_up, "C:\\WORK\\*.txt");
  EXPECT_EQ(out.status, chooser_status::kChosen);
  EXPECT_EQ(out.not_found, 0);
  EXPECT_EQ(out.name, "C:\\WORK\\SUB\\c.txt");
  EXPECT_EQ(out.options[14], 3);  // the position chosen last, read mode
  EXPECT_EQ(out.options[13], 1);
  EXPECT_TRUE(keyboard.ScriptDone());
}

TEST_F(WalkTest, HostPathsAreTakenToTheirDosNames) {
  struct Case {
    const char* what;
    std::string typed;  // CP866; "<root>" stands for the host path of drive C:
    const char* pick;   // the menu entry chosen; empty: no menu
    std::int16_t not_found;
    const char* name;
  };
  const Case cases[] = {
      {"relative, with a mask", "WORK/*.txt", "a.txt", 0, "C:\\WORK\\a.txt"},
      {"relative, a missing name", "WORK/SUB/new.txt", "", -1, "C:\\WORK\\SUB\\new.txt"},
      {"from the drive's root", "/WORK/SUB/c.txt", "c.txt", 0, "C:\\WORK\\SUB\\c.txt"},
      {"the whole host path", "<root>/WORK/a.txt", "a.txt", 0, "C:\\WORK\\a.txt"},
      {"a long host name becomes its alias", "WORK/Long name.txt", "longna~1.txt", 0, "C:\\WORK\\longna~1.txt"},
      {"a long name typed without a slash", "meeting notes.txt", "meetin~1.txt", 0, "C:\\meetin~1.txt"},
      {"a long name with a backslash", "WORK\\Long name.txt", "longna~1.txt", 0, "C:\\WORK\\longna~1.txt"},
      {"a Cyrillic host path", Cp866("My Texts/письмо.txt"), "pismo~1.txt", 0, "C:\\MYTEXT~1\\pismo~1.txt"},
      {"a Cyrillic name in other case after a DOS directory", Cp866("MYTEXT~1\\ПИСЬМО.txt"), "pismo~1.txt", 0,
       "C:\\MYTEXT~1\\pismo~1.txt"},
      {"a Cyrillic mask", Cp866("MYTEXT~1\\п*.txt"), "pismo~1.txt", 0, "C:\\MYTEXT~1\\pismo~1.txt"},
      {"the alias typed", "mytext~1\\pismo~1.txt", "pismo~1.txt", 0, "C:\\MYTEXT~1\\pismo~1.txt"},
      {"a mask over long names", "*notes.txt", "meetin~1.txt", 0, "C:\\meetin~1.txt"},
      {"below Cyrillic directories", Cp866("Документы/Письма 2026/*.txt"), "otchet~1.txt", 0,
       "C:\\DOKUME~1\\PISMA2~1\\otchet~1.txt"},
      {"a missing name below Cyrillic directories", Cp866("Документы/Письма 2026/new.txt"), "", -1,
       "C:\\DOKUME~1\\PISMA2~1\\new.txt"},
  };
  for (const Case& c : cases) {
    WalkRig t;
    t.File("WORK/Long name.txt");
    t.File("meeting notes.txt");
    t.File("My Texts/письмо.txt");
    // This neighbour has a name close to the alias of the Cyrillic file, so a mix-up of the two in
    // the same directory would show in the result.
    t.File("My Texts/Pismo.txt");
    t.File("Документы/Письма 2026/отчёт.txt");
    std::string typed = c.typed;
    // The host path of the tree is known only once the rig exists, so the placeholder of six
    // characters is replaced here.
    if (typed.rfind("<root>", 0) == 0) typed = t.tree.Path("c") + typed.substr(6);
    t.Query(typed);
    if (*c.pick != '\0') {
      // The row is looked up while the menu is on the screen and its letter queued from within the
      // script, so the cases need not know the order of the entries.
      t.keyboard.Do([&t, &c] {
        const std::vector<std::string> menu = t.MenuOnScreen();
        const auto at = std::find(menu.begin(), menu.end(), c.pick);
        ASSERT_NE(at, menu.end()) << c.what;
        t.Pick(static_cast<int>(at - menu.begin()) + 1);
      });
    }
    const Outcome out = t.Choose("*.txt");
    EXPECT_EQ(out.status, chooser_status::kChosen) << c.what;
    EXPECT_EQ(out.not_found, c.not_found) << c.what;
    EXPECT_EQ(out.name, c.name) << c.what;
  }
}

// After the menu is cancelled, the query line holds the text given to Choose and not the path of
// the directory walked to. Leave then ends the call with that text as the unchanged name.
TEST_F(WalkTest, CancelGoesBackToTheCallersText) {
  std::string line;
  Query("C:\\WORK\\*.txt").Pick(3);  // into SUB
  keyboard.Type("\x1b");             // cancel the menu
  keyboard.Do([&] { line = QueryLineOnScreen(); });
  Leave();
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(line.substr(0, 5), "*.txt");  // and the editor's cursor after it
  EXPECT_LE(line.size(), 6u);
  EXPECT_EQ(out.status, chooser_status::kLineEmptied);
  EXPECT_EQ(out.name, "*.txt");
}

// In a root without subdirectories a mask without a match ends with a status, and a single file is
// taken without a menu. Here the directory entries alone are enough to open the menu, so each case
// needs Esc to close it before Leave.
TEST_F(WalkTest, InASubdirectoryTheDirectoryEntriesAlwaysShow) {
  struct Case {
    const char* query;
    std::vector<std::string> menu;
  };
  const Case cases[] = {
      {"C:\\WORK\\*.xyz", {".", "..", "SUB"}},           // a mask without a match
      {"C:\\WORK\\a.txt", {".", "..", "SUB", "a.txt"}},  // an exact name
  };
  for (const Case& c : cases) {
    WalkRig t;
    std::vector<std::string> menu;
    t.Query(c.query).See(menu);
    t.keyboard.Type("\x1b");
    t.Leave();
    EXPECT_EQ(t.Choose("*.txt").status, chooser_status::kLineEmptied) << c.query;
    EXPECT_EQ(menu, c.menu) << c.query;
  }
}

// A host name beginning with a dot is hidden: the menu passes dot-files and
// dot-directories by, and a dot-file named on its own is chosen all the
// same.
TEST_F(ChooserTest, DotEntriesAreHiddenButReachedByTheirNames) {
  Dir("docs");
  Dir(".config");
  File("a.txt");
  File(".notes.txt");
  std::vector<std::string> menu;
  // The root has no "." and ".." entries, so DOCS is row 1 and the file row 2.
  Query("*.*").See(menu).Pick(2);
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(menu, (std::vector<std::string>{"DOCS", "a.txt"}));
  EXPECT_EQ(out.name, "C:\\a.txt");
  // The same file is asked for by its host name and by its alias, which drops the leading dot.
  // Both must show it in the menu as notes~1.txt.
  for (const char* named : {".notes.txt", "NOTES~1.TXT"}) {
    Query(named).See(menu).Pick(2);
    const Outcome dot_file = Choose("*.txt");
    EXPECT_EQ(menu, (std::vector<std::string>{"DOCS", "notes~1.txt"})) << named;
    EXPECT_EQ(dot_file.status, chooser_status::kChosen) << named;
    EXPECT_EQ(dot_file.not_found, 0) << named;
    EXPECT_EQ(dot_file.name, "C:\\notes~1.txt") << named;
  }
}

// Behind directories the last file comes first and the others follow in order: f1, f2, f3 is
// listed as f3, f1, f2. With two directories ahead of them, row 4 is therefore f1.txt.
TEST_F(ChooserTest, FilesFollowTheDirectoriesRotated) {
  Dir("D1");
  Dir("D2");
  for (const char* name : {"f1.txt", "f2.txt", "f3.txt"}) File(name);
  std::vector<std::string> menu;
  Query("*.txt").See(menu).Pick(4);
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(menu, (std::vector<std::string>{"D1", "D2", "f3.txt", "f1.txt", "f2.txt"}));
  EXPECT_EQ(out.name, "C:\\f1.txt");
}

// Padding to three digits makes the order of the names the order of the numbers. The number must
// lie between 0 and 999, since a longer one would make the count of zeros wrap around.
std::string Numbered(int i) {
  std::string digits = std::to_string(i);
  return "f" + std::string(3 - digits.size(), '0') + digits + ".txt";
}

// Fourteen presses of PgDn lead from page 1 to page 15, past 14 * 9 = 126 entries. Without
// directories the files keep their order, so the one entry left is the 127th file, numbered 126,
// and the last three files are not offered.
TEST_F(ChooserTest, OnlyTheFirst127FilesAreOffered) {
  for (int i = 0; i < 130; ++i) File(Numbered(i));
  std::vector<std::string> last_page;
  Query("*.txt");
  for (int page = 1; page <= 14; ++page) keyboard.TypeExtended(key_code::kPgDn);
  See(last_page).Pick(1);
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(last_page, (std::vector<std::string>{Numbered(126)}));  // 127 = 14 pages of 9 and one more
  EXPECT_EQ(out.name, "C:\\" + Numbered(126));
}

std::string WithReadPosition(int code) {
  std::string options = MakeChooserOptions(3, 1);
  options[14] = static_cast<char>(code);
  return options;
}

// Enter takes the entry on which the menu opens. Position 2 lies within the three entries and
// gives b.txt; 5 is beyond them and 200 reads back as 200 - 256 = -56, so both fall back to entry
// 1. The position actually used is then stored in options[14].
TEST_F(ChooserTest, RememberedPositionOpensTheMenuWhenItIsAnEntry) {
  struct Case {
    const char* what;
    int code;
    const char* chosen;
  };
  const Case cases[] = {
      {"an entry of the list", 2, "C:\\b.txt"},
      {"above the total", 5, "C:\\a.txt"},
      {"above 127, read back negative", 200, "C:\\a.txt"},
  };
  for (const Case& c : cases) {
    ChooserRig t;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) t.File(name);
    t.Query("*.txt");
    t.keyboard.Type("\r");
    const Outcome out = t.Choose("*.txt", 1, WithReadPosition(c.code));
    EXPECT_EQ(out.name, c.chosen) << c.what;
    EXPECT_EQ(out.options[14], std::string(c.chosen) == "C:\\b.txt" ? 2 : 1) << c.what;
  }
}

TEST_F(ChooserTest, PositionAbove127IsStoredAsItsCode) {
  for (int i = 0; i < 127; ++i) File(Numbered(i));
  for (const char* name : {"D1", "D2", "D3"}) Dir(name);
  // 130 entries: the last page (15) holds entries 127 to 130.
  Query("*.txt");
  for (int page = 1; page <= 14; ++page) keyboard.TypeExtended(key_code::kPgDn);
  // Row 4 of the last page is entry 126 + 4 = 130, the last one in the list.
  Pick(4);
  const Outcome out = Choose("*.txt");
  EXPECT_EQ(out.status, chooser_status::kChosen);
  EXPECT_EQ(static_cast<unsigned char>(out.options[14]), 130);
  EXPECT_EQ(static_cast<signed char>(out.options[14]), -126);  // the next call starts at entry 1
}

// The last case fails on memory, mode and options at once and must report the memory, which fixes
// the order of the checks. Twenty-two characters are one too few, because the option at index 22
// is read as well.
TEST_F(ChooserTest, RefusalsBeforeTheQueryLine) {
  struct Case {
    const char* what;
    std::int16_t mode;
    std::size_t options_length;
    std::uint32_t general, string;
    std::int16_t status;
  };
  constexpr std::uint32_t kPlenty = FakeMemory::kPlenty;
  const Case cases[] = {
      {"mode 0", 0, 23, kPlenty, kPlenty, chooser_status::kBadArguments},
      {"22 option characters", 1, 22, kPlenty, kPlenty, chooser_status::kBadArguments},
      {"general memory short", 1, 23, 32767, kPlenty, chooser_status::kMemoryShort},
      {"string memory short", 1, 23, kPlenty, 16383, chooser_status::kMemoryShort},
      {"memory short comes first", 0, 22, 100, 100, chooser_status::kMemoryShort},
  };
  for (const Case& c : cases) {
    ChooserRig t;
    t.memory.general = c.general;
    t.memory.string = c.string;
    const Outcome out = t.Choose("*.txt", c.mode, MakeChooserOptions(3, 1).substr(0, c.options_length));
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(out.name, "*.txt") << c.what;
    EXPECT_EQ(t.keyboard.looks(), 0) << c.what;  // the line was never edited
  }
}

// The usual 23 option characters may be followed by five more that colour the menu. The box then
// takes the first of them, 5, where it is 3 without them.
TEST_F(ChooserTest, TwentyEightCharactersColourTheMenu) {
  for (const auto& [extra, box] : {std::pair<std::string, int>{"", 3}, {"\x05\x06\x07\x09\x0E", 5}}) {
    ChooserRig t;
    t.File("a.txt");
    t.File("b.txt");
    int seen = -1;
    t.Query("*.txt");
    // The pixel has to be read from within the script, while the menu is up. Cells are 8 pixels
    // wide, so x = 520 lies in column 66, between the box's left edge at 64 and the items at 68.
    t.keyboard.Do([&] { seen = t.display.vga().GetPixel(8 * 65, 0); });  // a blank cell of the box
    t.Pick(1);
    EXPECT_EQ(t.Choose("*.txt", 1, MakeChooserOptions(3, 1) + extra).status, chooser_status::kChosen);
    EXPECT_EQ(seen, box) << extra.size();
  }
}

TEST_F(ChooserTest, OverLongInitialTextGoesOnUnedited) {
  // 64 characters: more than the line takes, so the editor refuses it and
  // the chooser carries on with it as it is.
  const std::string dirs = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\";
  Dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF");
  // The text has 3 characters for the drive, 6 * 9 = 54 for the directories and 8 for the name, 65
  // in all. The directories exist and the file does not, so the result is a chosen name with
  // not_found -1.
  const std::string initial = "C:\\" + dirs + "none.txt";
  ASSERT_GT(initial.size(), 63u);
  // No key is queued, so the call has to finish without any typing.
  const Outcome out = Choose(initial);
  EXPECT_EQ(out.status, chooser_status::kChosen);
  EXPECT_EQ(out.not_found, -1);
  EXPECT_EQ(out.name, initial);
  // The line shows the query's last 63 characters.
  EXPECT_EQ(QueryLineOnScreen(), initial.substr(initial.size() - 63));
}

TEST_F(ChooserTest, ReadOnlyFilesAreRefusedOnlyWhenAsked) {
  for (const int refuse : {0, 1}) {
    ChooserRig t;
    t.File("locked.txt");
    t.tree.Chmod("c/locked.txt", 0444);
    std::string options = MakeChooserOptions(3, 1);
    // The character at index 22 decides: with 1 a read-only file is refused with kBadAttributes,
    // with 0 it is chosen like any other.
    options[22] = static_cast<char>(refuse);
    t.Query("*.txt");
    const Outcome out = t.Choose("*.txt", 1, options);
    EXPECT_EQ(out.status, refuse ? chooser_status::kBadAttributes : chooser_status::kChosen);
  }
}

TEST_F(ChooserTest, ListingAgainHandsTheFileBackAfterOneMoreListing) {
  File("a.txt");
  File("b.txt");
  std::string options = MakeChooserOptions(3, 1);
  options[18] = 1;
  // One letter is all the script offers the menu, so the extra listing must hand b.txt back
  // without a second choice.
  Query("*.txt").Pick(2);
  const Outcome out = Choose("*.txt", 1, options);
  EXPECT_EQ(out.status, chooser_status::kChosen);
  EXPECT_EQ(out.name, "C:\\b.txt");
}

// Mode -1 chooses a file for writing, and the final argument 1 asks for a backup. A backup moves
// doc.txt to doc.bak, so afterwards the old name is gone and its content is found under the new
// one. The backup flag comes back as 1 only when that happened.
TEST_F(ChooserTest, WriteModeKeepsABackup) {
  struct Case {
    const char* what;
    const char* content;  // of doc.txt; nullptr: there is none
    const char* old_backup;
    bool backup_read_only;
    std::int16_t backup_after;
    const char* txt_after;  // nullptr: gone
    const char* bak_after;
  };
  const Case cases[] = {
      {"the old backup is replaced", "new", "old", false, 1, nullptr, "new"},
      {"a first backup", "new", nullptr, false, 1, nullptr, "new"},
      {"a read-only backup stays", "new", "old", true, 0, "new", "old"},
      {"an empty file is not backed up", "", "old", false, 0, "", "old"},
      {"a name that does not exist touches nothing", nullptr, "old", false, 0, nullptr, "old"},
  };
  for (const Case& c : cases) {
    ChooserRig t;
    if (c.content) t.File("doc.txt", c.content);
    if (c.old_backup) t.File("doc.bak", c.old_backup);
    if (c.backup_read_only) t.tree.Chmod("c/doc.bak", 0444);
    t.Query("doc.txt");
    const Outcome out = t.Choose("doc.txt", -1, MakeChooserOptions(3, 1), 1);
    // The choice succeeds in each case, even where no backup could be made, so the flag alone
    // tells the caller whether there is one.
    EXPECT_EQ(out.status, chooser_status::kChosen) << c.what;
    EXPECT_EQ(out.name, "C:\\doc.txt") << c.what;
    EXPECT_EQ(out.backup, c.backup_after) << c.what;
    EXPECT_EQ(t.tree.Exists("c/doc.txt"), c.txt_after != nullptr) << c.what;
    if (c.txt_after) {
      EXPECT_EQ(t.tree.Content("c/doc.txt"), c.txt_after) << c.what;
    }
    EXPECT_EQ(t.tree.Exists("c/doc.bak"), c.bak_after != nullptr) << c.what;
    if (c.bak_after) {
      EXPECT_EQ(t.tree.Content("c/doc.bak"), c.bak_after) << c.what;
    }
  }
}

}  // namespace
}  // namespace pagima
