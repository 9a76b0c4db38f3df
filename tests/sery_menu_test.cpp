// The multi-page menu: checks, keys, mouse, paging, save tables and the
// finishing actions.
#include "input/sery_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/klav_keyboard.h"
#include "input_doubles.h"
#include "platform/devices/keyboard.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

using testing::InputRig;
using testing::TestVideo;

constexpr std::int16_t kNoMouse = 0;
// Default colours: 1 = 3 (box background), 2 = 4, 3 = 10 (items), 4 = 1
// (letters), 5 = 14 (marked item).
constexpr std::uint8_t kBlankAttribute = 16 * 3 + 4;
constexpr std::uint8_t kItemAttribute = 16 * 3 + 10;
constexpr std::uint8_t kLetterAttribute = 16 * 3 + 1;
constexpr std::uint8_t kMarkedAttribute = 16 * 4 + 14;

struct MenuCall {
  std::vector<std::string> items;
  int count = -1;  // the number of items unless set
  std::int16_t rows = 3, top = 2, left = 10;
  std::int16_t select = 2, cancel = 2, save = 0, level = 0, initial = 1;
  std::int16_t screen = 0;
  std::string colours;
  std::int16_t mouse_present = kNoMouse;
};

MenuCall With(std::vector<std::string> items) {
  MenuCall call;
  call.items = std::move(items);
  return call;
}

struct MenuRig {
  MenuRig() { font.GlyphStride = 7; }

  std::int16_t Menu(const MenuCall& call) {
    BoundedArray<std::string> items(1, std::max(1, static_cast<int>(call.items.size())));
    for (std::size_t i = 0; i < call.items.size(); ++i) items[static_cast<int>(i) + 1] = call.items[i];
    const auto count = static_cast<std::int16_t>(call.count >= 0 ? call.count : static_cast<int>(call.items.size()));
    std::int16_t result = 12345;
    ShowMenu(rig.platform, font, call.mouse_present, saves, mouse_state, items, count, call.rows, call.top,
             call.left, call.select, call.cancel, call.save, call.level, call.initial, call.screen, call.colours,
             result);
    return result;
  }

  // Text cell at a screen row and column counted from 1.
  TextCell Cell(int row, int column, int page = 0) { return rig.video.ReadCell(page, row - 1, column - 1); }
  std::string Row(int row, int column, int length, int page = 0) {
    std::string text;
    for (int c = 0; c < length; ++c) text.push_back(static_cast<char>(Cell(row, column + c, page).character));
    return text;
  }
  void FillTextPattern(int page = 0) {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        rig.video.WriteCell(page, r, c,
                            {static_cast<std::uint8_t>('!' + (r * 80 + c) % 90), static_cast<std::uint8_t>((r * 7 + c) % 256)});
      }
    }
  }
  bool TextPatternIntact(int page = 0) {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        const TextCell expected{static_cast<std::uint8_t>('!' + (r * 80 + c) % 90),
                                static_cast<std::uint8_t>((r * 7 + c) % 256)};
        if (!(rig.video.ReadCell(page, r, c) == expected)) return false;
      }
    }
    return true;
  }
  bool GraphicsPatternIntact() {
    for (int y = 0; y < TestVideo::kHeight; ++y) {
      for (int x = 0; x < TestVideo::kWidth; ++x) {
        if (rig.video.GetPixel(x, y) != TestVideo::Pattern(x, y)) return false;
      }
    }
    return true;
  }

  static std::string Ext(std::uint8_t code) { return {'\0', static_cast<char>(code)}; }

  InputRig rig;
  ScreenFontState font;
  MenuSaveTables saves;
  MenuMouseState mouse_state;
};

struct SeryTest : ::testing::Test, MenuRig {};

const std::vector<std::string> kThree = {"alpha", "beta", "gamma"};
const std::vector<std::string> kSeven = {"one", "two", "three", "four", "five", "six", "seven"};

// ------------------------------------------------------------ checks

TEST_F(SeryTest, EveryErrorCodeInItsOrder) {
  struct Case {
    const char* what;
    int expected;
    void (*change)(MenuCall&, MenuRig&);
  };
  const Case cases[] = {
      {"general memory short", -100, [](MenuCall& c, MenuRig& t) { t.rig.memory.general = 8191; c.cancel = 0; }},
      {"string memory short", -100, [](MenuCall&, MenuRig& t) { t.rig.memory.string = 1023; }},
      {"a per-level table of 0..8", -12,
       [](MenuCall& c, MenuRig& t) { t.saves.MenuGraphicsBase = BoundedArray<std::int16_t>(0, 8); c.cancel = 0; }},
      {"a saved-flag table from 1", -12,
       [](MenuCall&, MenuRig& t) { t.saves.MenuTextSaved = BoundedArray<std::int16_t>(1, 10); }},
      {"a save table from 1", -12,
       [](MenuCall&, MenuRig& t) { t.saves.MenuGraphicsSave = BoundedArray<std::int16_t>(1, 3200); }},
      {"cancel action 0", -1, [](MenuCall& c, MenuRig&) { c.cancel = 0; c.count = 0; }},
      {"count 0", -2, [](MenuCall& c, MenuRig&) { c.count = 0; c.initial = 9; }},
      {"count beyond the items", -2, [](MenuCall& c, MenuRig&) { c.count = 4; }},
      {"initial -1", -3, [](MenuCall& c, MenuRig&) { c.initial = -1; c.rows = 0; }},
      {"initial past count", -3, [](MenuCall& c, MenuRig&) { c.initial = 4; }},
      {"rows 0", -4, [](MenuCall& c, MenuRig&) { c.rows = 0; c.left = -1; }},
      {"top -1", -4, [](MenuCall& c, MenuRig&) { c.top = -1; }},
      {"text screen, top 23 and 3 rows", -4, [](MenuCall& c, MenuRig&) { c.top = 23; }},
      {"items of one character", -5, [](MenuCall& c, MenuRig&) { c.items = {"a", "b"}; c.screen = 7; }},
      {"left -1", -5, [](MenuCall& c, MenuRig&) { c.left = -1; }},
      {"left 72 and an item of 5", -5, [](MenuCall& c, MenuRig&) { c.left = 72; }},
      {"screen mode 4", -6, [](MenuCall& c, MenuRig&) { c.screen = 4; c.colours = "x"; }},
      {"screen mode -10", -6, [](MenuCall& c, MenuRig&) { c.screen = -10; }},
      {"colour 15", -7, [](MenuCall& c, MenuRig&) { c.colours = "\x01\x02\x03\x04\x0F"; c.level = 10; c.save = 1; }},
      {"colour 0", -7, [](MenuCall& c, MenuRig&) { c.colours = std::string("\x01\x02\x00\x04\x05", 5); }},
      {"four colours", -7, [](MenuCall& c, MenuRig&) { c.colours = "\x01\x02\x03\x04"; }},
      {"level 10 with a save", -8, [](MenuCall& c, MenuRig&) { c.level = 10; c.save = 1; }},
      {"level -1 with a restore", -8, [](MenuCall& c, MenuRig&) { c.level = -1; c.select = 1; }},
      {"restore of an empty level", -9, [](MenuCall& c, MenuRig&) { c.cancel = 1; c.items = {"a long item"}; }},
      {"no room for 12 x 4 cells", -10,
       [](MenuCall& c, MenuRig&) { c.items = {"12345678"}; c.rows = 4; c.save = 1; }},
      {"no room left after the base", -10,
       [](MenuCall& c, MenuRig& t) { t.saves.MenuTextBase[3] = 20; c.level = 3; c.items = {"123456"}; c.rows = 3; c.save = 1; }},
      {"graphics: no room for 12 x 10 x 28", -10,
       [](MenuCall& c, MenuRig& t) { t.rig.Graphics(); c.screen = -1; c.items = {"12345678"}; c.rows = 10; c.save = 1; }},
      {"level saved already", -11,
       [](MenuCall& c, MenuRig& t) { t.saves.MenuTextSaved[2] = -1; c.level = 2; c.save = 1; }},
  };
  for (const Case& c : cases) {
    MenuRig fresh;
    fresh.rig.keyboard.PressKey('a');
    MenuCall call = With(kThree);
    c.change(call, fresh);
    if (fresh.rig.video.GetMode() == video_mode::kText80x25) fresh.FillTextPattern();
    EXPECT_EQ(fresh.Menu(call), c.expected) << c.what;
    // Nothing drawn, saved, sounded or read.
    if (fresh.rig.video.GetMode() == video_mode::kText80x25) {
      EXPECT_TRUE(fresh.TextPatternIntact()) << c.what;
    }
    EXPECT_TRUE(fresh.rig.sound.played.empty()) << c.what;
    EXPECT_TRUE(fresh.rig.keyboard.KeyWaiting()) << c.what;
  }
}

TEST_F(SeryTest, BorderCasesThatAreAccepted) {
  struct Case {
    const char* what;
    void (*change)(MenuCall&, MenuRig&);
  };
  const Case cases[] = {
      {"text screen, top 22 and 3 rows", [](MenuCall& c, MenuRig&) { c.top = 22; }},
      {"graphics screen, top 23 and 3 rows", [](MenuCall& c, MenuRig& t) { t.rig.Graphics(); c.top = 23; c.screen = -1; }},
      {"left 72 and items of 4", [](MenuCall& c, MenuRig&) { c.left = 72; c.items = {"abcd", "ef"}; }},
      {"colours 1 to 14", [](MenuCall& c, MenuRig&) { c.colours = "\x01\x0E\x03\x04\x05"; }},
      {"level 10 with nothing to save or restore", [](MenuCall& c, MenuRig&) { c.level = 10; }},
      {"40 cells fit the text table", [](MenuCall& c, MenuRig&) { c.items = {"123456"}; c.rows = 4; c.save = 1; }},
      {"3200 entries fit the graphics table",
       [](MenuCall& c, MenuRig& t) { t.rig.Graphics(); c.screen = -1; c.items = {"123456789012345678901234567890123456"}; c.rows = 2; c.save = 1; }},
  };
  for (const Case& c : cases) {
    MenuRig fresh;
    fresh.rig.keyboard.Type("\r");
    MenuCall call = With(kThree);
    c.change(call, fresh);
    EXPECT_EQ(fresh.Menu(call), 1) << c.what;
  }
}

// ------------------------------------------------------------ keys

TEST_F(SeryTest, DrawsThePageOfTheInitialItem) {
  bool checked = false;
  rig.keyboard.Do([&] {
    checked = true;
    // Seven items, three rows: item 7 alone on page 2, on row 1.
    EXPECT_EQ(Row(3, 11, 9), " A seven ");
    EXPECT_EQ(Cell(3, 11).attribute, kLetterAttribute);
    EXPECT_EQ(Cell(3, 12).attribute, kLetterAttribute);
    EXPECT_EQ(Cell(3, 13).attribute, kBlankAttribute);
    for (int c = 14; c <= 18; ++c) EXPECT_EQ(Cell(3, c).attribute, kItemAttribute) << c;
    EXPECT_EQ(Cell(3, 19).attribute, kBlankAttribute);
    // The other rows of the box are blank, in colour 2 on colour 1.
    for (int r = 4; r <= 5; ++r) {
      EXPECT_EQ(Row(r, 11, 9), std::string(9, ' '));
      for (int c = 11; c <= 19; ++c) EXPECT_EQ(Cell(r, c).attribute, kBlankAttribute);
    }
    // Nothing outside the box.
    EXPECT_EQ(Cell(3, 10), TextCell{});
    EXPECT_EQ(Cell(3, 20), TextCell{});
    EXPECT_EQ(Cell(6, 11), TextCell{});
    // The cursor is the 8-line hardware cursor on the current row.
    int row = 0, column = 0;
    rig.video.GetCursorPosition(0, row, column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(rig.video.cursor_start, 0);
  });
  rig.keyboard.Type("\x1b");
  MenuCall call = With(kSeven);
  call.initial = 7;
  call.cancel = 3;
  EXPECT_EQ(Menu(call), 0);
  EXPECT_TRUE(checked);
}

TEST_F(SeryTest, PagingSevenItemsInRowsOfThree) {
  struct Case {
    const char* what;
    std::int16_t initial;
    std::vector<std::string> keys;
    int expected;
  };
  const std::string up = Ext(72), down = Ext(80), pgup = Ext(73), pgdn = Ext(81);
  const Case cases[] = {
      {"PgDn on the last page only moves the row", 7, {pgdn, "\r"}, 7},
      {"PgUp from the last page: page 1, first row", 7, {pgup, "\r"}, 4},
      {"PgDn from a full page 1: page 2, row 3 becomes row 1", 5, {pgdn, "\r"}, 7},
      {"PgDn from page 0 keeps the row number", 2, {pgdn, "\r"}, 6},
      {"PgUp on page 0 moves to row 1", 3, {pgup, "\r"}, 1},
      {"up on row 1 wraps to the end of the same page", 4, {up, "\r"}, 6},
      {"up on a page of one item stays on it", 7, {up, up, "\r"}, 7},
      {"down past the last row wraps to row 1", 3, {down, "\r"}, 1},
      {"down and down", 1, {down, down, "\r"}, 3},
      {"letters count from the page's first item", 4, {"b"}, 5},
      {"upper-case letters too", 4, {"C"}, 6},
      {"a letter beyond the page beeps", 7, {"b", "a"}, 7},
      {"Esc cancels", 5, {"\x1b"}, 0},
      {"PgDn twice then PgUp", 1, {pgdn, pgdn, pgup, "\r"}, 4},
  };
  for (const Case& c : cases) {
    MenuRig fresh;
    for (const std::string& key : c.keys) {
      if (key.size() == 2) {
        fresh.rig.keyboard.TypeExtended(static_cast<std::uint8_t>(key[1]));
      } else {
        fresh.rig.keyboard.Type(key);
      }
    }
    MenuCall call = With(kSeven);
    call.initial = c.initial;
    EXPECT_EQ(fresh.Menu(call), c.expected) << c.what;
    EXPECT_TRUE(fresh.rig.keyboard.ScriptDone()) << c.what;
  }
}

TEST_F(SeryTest, PageTurnsRedrawTheBox) {
  std::vector<std::string> shown;
  auto look = [&] { shown.push_back(Row(3, 11, 9) + "|" + Row(4, 11, 9) + "|" + Row(5, 11, 9)); };
  rig.keyboard.Do(look).TypeExtended(81).Do(look).TypeExtended(73).Do(look).TypeExtended(73).Do(look).Type("\x1b");
  MenuCall call = With(kSeven);
  call.initial = 5;
  Menu(call);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       " A four  | B five  | C six   ",
                       " A seven |         |         ",
                       " A four  | B five  | C six   ",
                       " A one   | B two   | C three ",
                   }));
}

TEST_F(SeryTest, BeepsAt999HzOnKeysWithoutMeaning) {
  rig.keyboard.Type("x1 ").TypeExtended(59).TypeExtended(75).Type("\r");
  MenuCall call = With(kThree);
  call.initial = 2;
  EXPECT_EQ(Menu(call), 2);
  EXPECT_EQ(rig.sound.Count(999), 5);
  EXPECT_EQ(rig.sound.played.size(), 5u);
}

TEST_F(SeryTest, ScrollLockLettersOnlyBeepButArrowsAndEnterWork) {
  rig.keyboard.TypeScrollLock().Type("b").TypeExtended(80).Type("\r");
  MenuCall call = With(kThree);
  EXPECT_EQ(Menu(call), 2);
  EXPECT_EQ(rig.sound.Count(999), 1);
}

TEST_F(SeryTest, KeysTypedBeforeTheMenuAreDropped) {
  rig.keyboard.PressKey('c');
  rig.keyboard.Type("a");
  MenuCall call = With(kThree);
  EXPECT_EQ(Menu(call), 1);
}

TEST_F(SeryTest, GivesUpAfterAHundredFailedReads) {
  // A text page on a graphics screen: every read fails.
  rig.Graphics();
  MenuCall call = With(kThree);
  call.screen = 0;
  call.save = 1;
  call.cancel = 1;
  EXPECT_EQ(Menu(call), -100);
  EXPECT_EQ(rig.sound.Count(999), 99);
  // The cancel action still ran: the level is free again.
  EXPECT_EQ(saves.MenuTextSaved[0], 0);
}

// ------------------------------------------------------------ finishing actions

TEST_F(SeryTest, FinishingActions) {
  // Mark: Enter on row 2 of page 1 writes item 5 again in colour 5 on colour 2.
  {
    MenuRig t;
    t.rig.keyboard.TypeExtended(80).Type("\r");
    MenuCall call = With(kSeven);
    call.initial = 4;
    call.select = 0;
    EXPECT_EQ(t.Menu(call), 5);
    EXPECT_EQ(t.Row(4, 14, 4), "five");
    for (int c = 14; c <= 17; ++c) EXPECT_EQ(t.Cell(4, c).attribute, kMarkedAttribute) << c;
    EXPECT_EQ(t.Cell(4, 18).attribute, kBlankAttribute);
    EXPECT_EQ(t.Cell(3, 14).attribute, kItemAttribute);
  }
  // Blank: the whole box in colour 0 on colour 0, after a choice or a cancel.
  for (const char* key : {"\r", "\x1b"}) {
    MenuRig t;
    t.FillTextPattern();
    t.rig.keyboard.Type(key);
    MenuCall call = With(kSeven);
    call.select = call.cancel = 7;
    t.Menu(call);
    for (int r = 3; r <= 5; ++r) {
      for (int c = 11; c <= 19; ++c) EXPECT_EQ(t.Cell(r, c), (TextCell{' ', 0})) << r << "," << c;
    }
    EXPECT_FALSE(t.Cell(3, 10) == (TextCell{' ', 0}));
  }
  // Clear: grey on dark grey on the text screen, black on a graphics screen.
  {
    MenuRig t;
    t.rig.keyboard.Type("\x1b");
    MenuCall call = With(kThree);
    call.cancel = -1;
    t.Menu(call);
    EXPECT_EQ(t.rig.video.clears, 1);
    EXPECT_EQ(t.rig.video.clear_foreground, 7);
    EXPECT_EQ(t.rig.video.clear_background, 8);
  }
  {
    MenuRig t;
    t.rig.Graphics();
    t.rig.video.FillPattern();
    t.rig.keyboard.Type("a");
    MenuCall call = With(kThree);
    call.screen = -1;
    call.select = -1;
    EXPECT_EQ(t.Menu(call), 1);
    EXPECT_EQ(t.rig.video.clears, 1);
    EXPECT_EQ(t.rig.video.GetPixel(100, 30), 0);
  }
  // Initial 0 carries out only the cancel action.
  {
    MenuRig t;
    t.FillTextPattern();
    MenuCall call = With(kThree);
    call.initial = 0;
    call.cancel = -1;
    EXPECT_EQ(t.Menu(call), 0);
    EXPECT_EQ(t.rig.video.clears, 1);
    EXPECT_EQ(t.rig.keyboard.looks(), 0);
  }
}

// ------------------------------------------------------------ save tables

TEST_F(SeryTest, SavesTheTextAreaAndPutsItBack) {
  FillTextPattern(1);
  // A box of 9 x 3 cells at rows 3..5, columns 11..19 of page 1.
  rig.keyboard.Do([&] { EXPECT_FALSE(TextPatternIntact(1)); }).Type("b");
  MenuCall call = With(kThree);
  call.screen = 1;
  call.save = 1;
  call.select = 1;
  call.level = 0;
  EXPECT_EQ(Menu(call), 2);
  EXPECT_TRUE(TextPatternIntact(1));
  EXPECT_EQ(saves.MenuTextSaved[0], 0);
  EXPECT_EQ(saves.MenuTextBase[1], 27);
  // Entry base + (r - 1) x W + c holds character + 256 x attribute, as a
  // signed 16-bit value.
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 9; ++c) {
      const TextCell cell = Cell(2 + r, 10 + c, 1);
      const int value = cell.character + 256 * cell.attribute;
      EXPECT_EQ(saves.MenuTextSave[(r - 1) * 9 + c], value >= 32768 ? value - 65536 : value) << r << "," << c;
    }
  }
}

TEST_F(SeryTest, NestedTextAreasComeBackInLaterCalls) {
  FillTextPattern();
  // Level 0: a box that stays on the screen (blanked) and stays saved.
  rig.keyboard.Type("a");
  MenuCall outer = With({"abcd", "ef"});  // W = 8, H = 2: 16 cells
  outer.top = 5;
  outer.left = 20;
  outer.save = 1;
  outer.select = 2;
  EXPECT_EQ(Menu(outer), 1);
  EXPECT_EQ(saves.MenuTextSaved[0], -1);
  EXPECT_EQ(saves.MenuTextBase[1], 16);

  // Level 1 over it: W = 6, 3 rows, 18 cells after base 16.
  rig.keyboard.Type("\x1b");
  MenuCall inner = With({"xy", "zw", "uv"});
  inner.top = 6;
  inner.left = 22;
  inner.save = 1;
  inner.level = 1;
  inner.cancel = 2;
  EXPECT_EQ(Menu(inner), 0);
  EXPECT_EQ(saves.MenuTextSaved[1], -1);
  EXPECT_EQ(saves.MenuTextBase[2], 34);
  // A second save at level 1 is refused, so is a third level without room.
  EXPECT_EQ(Menu(inner), -11);
  MenuCall third = inner;
  third.level = 2;
  third.top = 10;
  EXPECT_EQ(Menu(third), -10);

  // Close them in order, each in a later call that opens nothing.
  inner.initial = 0;
  inner.save = 0;
  inner.cancel = 1;
  EXPECT_EQ(Menu(inner), 0);
  EXPECT_EQ(saves.MenuTextSaved[1], 0);
  EXPECT_EQ(Menu(inner), -9);  // nothing left to restore there
  outer.initial = 0;
  outer.save = 0;
  outer.cancel = 1;
  EXPECT_EQ(Menu(outer), 0);
  EXPECT_TRUE(TextPatternIntact());
  EXPECT_EQ(saves.MenuTextSaved[0], 0);
  EXPECT_EQ(saves.MenuTextBase[1], 16);  // bases are not changed by a restore
}

TEST_F(SeryTest, SavesTheGraphicsAreaAndPutsItBack) {
  rig.Graphics();
  rig.video.FillPattern();
  // Items of 2 characters: W = 6 cells = 48 pixels = 12 groups of 4; H = 3
  // rows of 14 lines at pixel row 14 x top.
  rig.keyboard.Do([&] { EXPECT_FALSE(GraphicsPatternIntact()); }).Type("\x1b");
  MenuCall call = With({"ab", "cd", "ef"});
  call.screen = -1;
  call.top = 4;
  call.left = 30;
  call.save = 1;
  call.level = 3;
  call.cancel = 2;
  saves.MenuGraphicsBase[3] = 100;
  EXPECT_EQ(Menu(call), 0);
  EXPECT_EQ(saves.MenuGraphicsSaved[3], -1);
  EXPECT_EQ(saves.MenuGraphicsBase[4], 100 + 12 * 42);
  for (const auto& [y, g] : {std::pair{0, 0}, std::pair{13, 5}, std::pair{41, 11}}) {
    const int x = 8 * 30 + 4 * g;
    const int value = TestVideo::Pattern(x, 56 + y) + 16 * TestVideo::Pattern(x + 1, 56 + y) +
                      256 * TestVideo::Pattern(x + 2, 56 + y) + 4096 * TestVideo::Pattern(x + 3, 56 + y);
    EXPECT_EQ(saves.MenuGraphicsSave[100 + 12 * y + g], value >= 32768 ? value - 65536 : value) << y << "," << g;
  }
  // The box was blanked; a later call puts the area back.
  EXPECT_FALSE(GraphicsPatternIntact());
  call.initial = 0;
  call.save = 0;
  call.cancel = 1;
  EXPECT_EQ(Menu(call), 0);
  EXPECT_TRUE(GraphicsPatternIntact());
  EXPECT_EQ(saves.MenuGraphicsSaved[3], 0);
}

TEST_F(SeryTest, GraphicsBoxAndBlinkingCursor) {
  rig.Graphics();
  bool checked = false;
  rig.keyboard.Do([&] {
    checked = true;
    // Row 1 of the box at cell row 3: the box background (colour 1 = 3)
    // from cell column 11; the cursor cell (column 13) shows the block in
    // colour 2 (4) on its 14 lines while it is drawn.
    const int y0 = 14 * 2;
    EXPECT_EQ(rig.video.GetPixel(8 * 10, y0), 3);
    EXPECT_EQ(rig.video.GetPixel(8 * 18 + 7, y0 + 13), 3);
    EXPECT_EQ(rig.video.GetPixel(8 * 19, y0), 0);  // outside the box
    EXPECT_EQ(rig.video.GetPixel(8 * 12, y0), 4);
    EXPECT_EQ(rig.video.GetPixel(8 * 12 + 7, y0 + 13), 4);
  });
  rig.keyboard.Type("\r");
  MenuCall call = With(kThree);
  call.screen = -1;
  call.select = 5;
  EXPECT_EQ(Menu(call), 1);
  EXPECT_TRUE(checked);
}


}  // namespace
}  // namespace pagima

namespace pagima {
namespace {

// ------------------------------------------------------------ mouse
//
// Three items of up to 5 characters at top 2, left 10 on the text screen:
// box columns 11..19 (the paging column is 19), rows 3..5. The driver
// counts 8 units per text cell.
constexpr std::int16_t X(int column) { return static_cast<std::int16_t>(8 * (column - 1)); }
constexpr std::int16_t Y(int row) { return static_cast<std::int16_t>(8 * (row - 1)); }

struct SeryMouseTest : ::testing::Test, MenuRig {
  MenuCall Call(std::vector<std::string> items) {
    MenuCall call = With(std::move(items));
    call.mouse_present = -1;
    return call;
  }
};

TEST_F(SeryMouseTest, OpeningConfinesAndPlacesThePointer) {
  rig.keyboard.Type("\x1b");
  MenuCall call = Call(kThree);
  call.initial = 2;
  EXPECT_EQ(Menu(call), 0);
  EXPECT_EQ(rig.mouse.horizontal, (std::pair<int, int>(X(15), X(19))));  // columns left + 5 .. left + W
  EXPECT_EQ(rig.mouse.vertical, (std::pair<int, int>(Y(3), Y(5))));     // rows top + 1 .. top + H
  EXPECT_EQ(rig.mouse.position, (std::pair<int, int>(X(19), Y(4))));
  ASSERT_EQ(rig.mouse.text_pointers.size(), 1u);
  EXPECT_EQ(rig.mouse.text_pointers[0], (std::pair<std::uint16_t, std::uint16_t>(0xFFFF, 0xFF00)));  // inverting block
}

TEST_F(SeryMouseTest, ClicksChooseCancelAndTurnPages) {
  struct Case {
    const char* what;
    std::vector<std::string> items;
    std::int16_t initial;
    std::uint16_t button;
    int column, row;
    int expected;
  };
  const Case cases[] = {
      {"left click on the second item", kThree, 1, 1, 15, 4, 2},
      {"left click on the letter column counts too", kThree, 1, 1, 12, 5, 3},
      {"right click on an item cancels", kThree, 1, 2, 15, 4, 0},
      {"left click in the paging column of one page: row 1", kThree, 3, 1, 19, 5, 1},
      {"right click in the paging column: PgDn", kSeven, 1, 2, 19, 3, 6},
      {"left click in the paging column: PgUp", kSeven, 7, 1, 19, 3, 4},
      {"left click on an empty row of the last page is ignored", kSeven, 7, 1, 15, 4, 7},
      {"both buttons are ignored", kThree, 2, 3, 15, 3, 2},
  };
  for (const Case& c : cases) {
    MenuRig t;
    // Press, release, then keep still; Enter arrives after the click (the
    // press and the release read one key look each).
    t.rig.mouse.Then(c.button, X(c.column), Y(c.row)).Then(0, X(c.column), Y(c.row));
    t.rig.keyboard.Quiet(2).Type("\r");
    MenuCall call = With(c.items);
    call.mouse_present = -1;
    call.initial = c.initial;
    const int result = t.Menu(call);
    if (c.expected == 0) {
      EXPECT_EQ(result, 0) << c.what;
      EXPECT_FALSE(t.rig.keyboard.ScriptDone()) << c.what;  // the click decided, not the key
    } else {
      EXPECT_EQ(result, c.expected) << c.what;
    }
    EXPECT_TRUE(t.rig.sound.played.empty()) << c.what;
  }
}

TEST_F(SeryMouseTest, AClickWaitsForTheButtonToBeReleased) {
  rig.mouse.Then(1, X(15), Y(4)).Hold(5, 1, X(15), Y(4)).Then(0, X(16), Y(5));
  MenuCall call = Call(kThree);
  EXPECT_EQ(Menu(call), 2);  // the place of the press decides
  EXPECT_EQ(rig.mouse.reads, 7);
  // The menu keeps the state of its last main read for the next call.
  EXPECT_EQ(mouse_state.buttons, 1);
  EXPECT_EQ(mouse_state.column, 15);
  EXPECT_EQ(mouse_state.row, 4);
}

TEST_F(SeryMouseTest, AButtonPressedWithAKeyIsHandledFirst) {
  // One sample holds the key "C" and the left button on item 2.
  rig.mouse.Then(1, X(15), Y(4)).Then(0, X(15), Y(4));
  rig.keyboard.Type("c");
  EXPECT_EQ(Menu(Call(kThree)), 2);
  EXPECT_EQ(rig.mouse.reads, 2);  // the release was waited for
  EXPECT_TRUE(rig.sound.played.empty());
}

TEST_F(SeryMouseTest, PointerShowsTheArrowOverThePagingColumn) {
  // Several pages: moves are events. Into the paging column, back onto an
  // item, then Esc.
  rig.mouse.Then(0, X(19), Y(3)).Then(0, X(15), Y(3));
  rig.keyboard.Quiet(2).Type("\x1b");
  MenuCall call = Call(kSeven);
  EXPECT_EQ(Menu(call), 0);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {0x0000, 0x0F00 + 18},  // opening a menu of several pages: the arrow
      {0x0000, 0x0F00 + 18},  // over the paging column
      {0xFFFF, 0xFF00},       // over an item: the block
  };
  EXPECT_EQ(rig.mouse.text_pointers, expected);
}

TEST_F(SeryMouseTest, OnePageMenuDoesNotFollowMoves) {
  rig.mouse.Then(0, X(19), Y(3)).Then(0, X(15), Y(4));
  rig.keyboard.Quiet(2).Type("\x1b");
  MenuCall call = Call(kThree);
  EXPECT_EQ(Menu(call), 0);
  EXPECT_EQ(rig.mouse.text_pointers.size(), 1u);
}

TEST_F(SeryMouseTest, GraphicsPointerIsBuiltForTheGraphicsScreen) {
  rig.Graphics();
  rig.keyboard.Type("\x1b");
  MenuCall call = Call(kSeven);
  call.screen = -1;
  EXPECT_EQ(Menu(call), 0);
  ASSERT_EQ(rig.mouse.graphics_shapes.size(), 1u);
  EXPECT_TRUE(rig.mouse.text_pointers.empty());
  // Limits in pixels of 8 x 14 cells.
  EXPECT_EQ(rig.mouse.horizontal, (std::pair<int, int>(8 * 14, 8 * 19 - 1)));
  EXPECT_EQ(rig.mouse.vertical, (std::pair<int, int>(14 * 2, 14 * 5 - 1)));
}

TEST_F(SeryMouseTest, MouseThatRefusesItsSettingsFailsTheMenu) {
  // A box reaching below the graphics screen (rows 33..35) is drawn as far
  // as it fits, but the mouse set-up refuses limits below pixel row 480.
  rig.Graphics();
  rig.keyboard.Type("a");
  MenuCall call = Call(kThree);
  call.screen = -1;
  call.top = 32;
  call.save = 1;
  EXPECT_EQ(Menu(call), -100);
  // The page was drawn and the area saved before the set-up failed; no
  // key was read.
  EXPECT_EQ(rig.video.GetPixel(8 * 10, 14 * 32), 3);
  EXPECT_EQ(saves.MenuGraphicsSaved[0], -1);
  EXPECT_FALSE(rig.keyboard.ScriptDone());
}

TEST_F(SeryMouseTest, WithoutAMouseTheKeyboardAloneWorks) {
  font.ScreenFont = BoundedArray<std::uint16_t>(0, 100);  // would fail a mouse set-up
  rig.mouse.Then(1, X(15), Y(4));
  rig.keyboard.Type("c");
  MenuCall call = Call(kSeven);
  call.mouse_present = 0;
  EXPECT_EQ(Menu(call), 3);
  EXPECT_EQ(rig.mouse.reads, 0);
  EXPECT_TRUE(rig.mouse.text_pointers.empty());
}

}  // namespace
}  // namespace pagima
