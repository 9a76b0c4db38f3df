// The query-line editor: insert and overwrite, deleting, Esc, the field
// limit, no echo and the refusals.
#include "input/poin_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "input_doubles.h"
#include "platform/devices/keyboard.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

using testing::InputRig;

// Scan codes for TypeExtended, which only queues the key. Sending kIns that way leaves the
// keyboard's insert flag alone, while TypeInsert flips it.
constexpr std::uint8_t kLeft = 75, kRight = 77, kHome = 71, kEnd = 79, kIns = 82, kDel = 83;
// The field: row 5, columns 10..17 of page 0, yellow on blue.
constexpr std::int16_t kRow = 5, kColumn = 10;
// Background times 16 plus foreground, so blue 1 and yellow 14 give 30.
constexpr std::uint8_t kAttribute = 16 * 1 + 14;

// The loops below build a new rig for each case, so that sounds, leftover keys and the insert flag
// do not carry over into the next one.
struct EditorRig {
  // Seven words of two rows each make 14-row glyphs. A new font state has a stride of 0, so it has
  // to be set here.
  EditorRig() { font.GlyphStride = 7; }

  // Keys must be queued before the call, which returns only once the edit ends. `text` goes both
  // in and out, and the sign of `max_length` says whether its old contents are kept.
  std::int16_t Edit(std::string& text, std::int16_t max_length, std::int16_t foreground = 14,
                    std::int16_t background = 1, std::int16_t screen = 0) {
    // No test expects 99, so a result that EditLine leaves unwritten shows up as a failure.
    std::int16_t result = 99;
    EditLine(rig.platform, font, text, kRow, kColumn, max_length, foreground, background, screen, result);
    return result;
  }
  void Insert(bool on) { rig.keyboard.SetShiftFlag(shift_flag::kInsert, on); }
  // What the field shows, n cells from its first column.
  std::string Field(int n = 8) {
    std::string shown;
    // The editor counts rows and columns from 1 and ReadCell from 0, hence the two subtractions.
    for (int c = 0; c < n; ++c) shown.push_back(static_cast<char>(rig.video.ReadCell(0, kRow - 1, kColumn - 1 + c).character));
    return shown;
  }
  int CursorColumn() {
    int row = 0, column = 0;
    rig.video.GetCursorPosition(0, row, column);
    return column + 1;
  }

  InputRig rig;
  ScreenFontState font;
};

struct PoinTest : ::testing::Test, EditorRig {};

TEST_F(PoinTest, PositiveLengthStartsEmptyNegativeFromTheText) {
  std::string text = "ABC";
  int cursor = 0;
  std::string shown;
  // The lambda waits in the key queue ahead of Enter, so it samples the screen while the edit is
  // still open.
  rig.keyboard.Do([&] { cursor = CursorColumn(); shown = Field(); }).Type("\r");
  EXPECT_EQ(Edit(text, 8), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(cursor, kColumn);
  EXPECT_EQ(shown, "        ");

  text = "ABC";
  // The line feed is what Ctrl Enter types. It ends the edit like Enter, but with -2 instead of
  // -1.
  rig.keyboard.Do([&] { cursor = CursorColumn(); shown = Field(); }).Type("\n");
  EXPECT_EQ(Edit(text, -8), -2);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(cursor, kColumn + 3);
  EXPECT_EQ(shown, "ABC     ");
  EXPECT_EQ(rig.video.ReadCell(0, kRow - 1, kColumn - 1).attribute, kAttribute);
  // Counted from 0, kColumn + 6 is 16, which is column 17 and the last of the eight cells.
  EXPECT_EQ(rig.video.ReadCell(0, kRow - 1, kColumn + 6).attribute, kAttribute);
  EXPECT_EQ(rig.video.ReadCell(0, kRow - 1, kColumn + 7), TextCell{});  // past the field
}

TEST_F(PoinTest, InsertAndOverwriteInAFullField) {
  struct Case {
    bool insert;
    std::string expected;
  };
  for (const Case& c : {Case{true, "AXBCDEFG"}, Case{false, "AXCDEFGH"}}) {
    EditorRig t;
    t.Insert(c.insert);
    std::string text = "ABCDEFGH";
    // Home and Right put the cursor on the B. Inserting X there pushes the H out of the full field
    // without a beep; overwriting replaces the B and keeps the H.
    t.rig.keyboard.TypeExtended(kHome).TypeExtended(kRight).Type("X\r");
    EXPECT_EQ(t.Edit(text, -8), -1);
    EXPECT_EQ(text, c.expected);
    // The ninth cell must stay blank, or the H pushed out would have been drawn beyond the field.
    EXPECT_EQ(t.Field(9), c.expected + " ");
    EXPECT_EQ(t.rig.sound.played.size(), 0u);
  }
}

TEST_F(PoinTest, CursorHeightShowsTheMode) {
  std::uint8_t insert_start = 0, overwrite_start = 0;
  rig.keyboard.Do([&] { overwrite_start = rig.video.cursor_start; })
      .TypeInsert()
      .Do([&] { insert_start = rig.video.cursor_start; })
      .Type("\r");
  std::string text;
  Edit(text, 8);
  EXPECT_EQ(overwrite_start, 4);  // 4 lines: scan lines 4..7
  EXPECT_EQ(insert_start, 6);     // 2 lines: 6..7
}

TEST_F(PoinTest, TypingPastTheFieldBeepsAt9999Hz) {
  for (const bool insert : {true, false}) {
    EditorRig t;
    t.Insert(insert);
    std::string text = "ABCDEFGH";
    // The cursor starts behind the H, where a full field has no room in either mode.
    t.rig.keyboard.Type("Z\r");
    EXPECT_EQ(t.Edit(text, -8), -1);
    EXPECT_EQ(text, "ABCDEFGH");
    EXPECT_EQ(t.rig.sound.Count(9999), 1);
    EXPECT_EQ(t.rig.sound.played.size(), 1u);
  }
  std::string text;
  // The field takes three characters, so the d is the one refused and Enter still ends the edit
  // normally.
  rig.keyboard.Type("abcd\r");
  Edit(text, 3);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(rig.sound.Count(9999), 1);
}

TEST_F(PoinTest, BackspaceAndDelInInsertMode) {
  Insert(true);
  std::string text = "ABC";
  int cursor = 0;
  std::string shown;
  rig.keyboard.Type("\b").Do([&] { cursor = CursorColumn(); shown = Field(4); }).Type("\r");
  Edit(text, -8);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(cursor, kColumn + 2);
  EXPECT_EQ(shown, "AB  ");

  text = "ABCD";
  // Del removes the B under the cursor and moves CD left. The fourth cell, which held the D, has
  // to be blanked.
  rig.keyboard.TypeExtended(kHome).TypeExtended(kRight).TypeExtended(kDel).Type("\r");
  Edit(text, -8);
  EXPECT_EQ(text, "ACD");
  EXPECT_EQ(Field(5), "ACD  ");

  // Del at the end of the text and BkSp at its start change nothing; only
  // the BkSp beeps.
  text = "AB";
  rig.keyboard.TypeExtended(kDel).TypeExtended(kHome).Type("\b\r");
  Edit(text, -8);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(rig.sound.Count(9999), 1);
}

TEST_F(PoinTest, BackspaceOnlyMovesAndDelDoesNothingInOverwriteMode) {
  Insert(false);
  std::string text = "ABC";
  int cursor = 0;
  // The cursor starts behind the C at column 13 and BkSp moves it to 12. Home and Del leave the
  // text alone, End returns to 13, BkSp steps back onto the C and x replaces it.
  rig.keyboard.Type("\b").Do([&] { cursor = CursorColumn(); }).TypeExtended(kHome).TypeExtended(kDel).TypeExtended(kEnd)
      .Type("\b").Type("x\r");
  Edit(text, -8);
  EXPECT_EQ(cursor, kColumn + 2);
  EXPECT_EQ(text, "ABx");
  EXPECT_EQ(Field(4), "ABx ");
  EXPECT_TRUE(rig.sound.played.empty());
}

TEST_F(PoinTest, ArrowsStopSilentlyAtTheEnds) {
  std::string text = "AB";
  // From behind the B two Lefts reach the start and the third does nothing, so 1 gives 1AB. The
  // Rights stop at the end, where 2 gives 1AB2, and 3 after Home gives 31AB2.
  rig.keyboard.TypeExtended(kLeft).TypeExtended(kLeft).TypeExtended(kLeft).Type("1")  // pos 0
      .TypeExtended(kRight).TypeExtended(kRight).TypeExtended(kRight).Type("2")     // end
      .TypeExtended(kIns).TypeExtended(kHome).Type("3\r");
  Insert(true);
  Edit(text, -8);
  // Ins is read by the editor as a key that does nothing; the keyboard
  // itself was not pressed, so insert mode stays on.
  EXPECT_EQ(text, "31AB2");
  EXPECT_TRUE(rig.sound.played.empty());

  // Other extended keys beep.
  rig.keyboard.TypeExtended(59).TypeExtended(72).Type("\r");
  Edit(text, -8);
  EXPECT_EQ(rig.sound.Count(9999), 2);
}

TEST_F(PoinTest, InsKeyFlipsTheModeForTheNextKey) {
  std::string text = "ABC";
  // Overwrite mode is on at first. X goes in as XABC with the cursor on the A, then the second Ins
  // makes Y replace that A. The flag therefore has to be looked at for each key, not once at the
  // start.
  rig.keyboard.TypeExtended(kHome).TypeInsert().Type("X").TypeInsert().Type("Y\r");
  Edit(text, -8);
  EXPECT_EQ(text, "XYBC");  // X inserted, Y overwrote the A
}

TEST_F(PoinTest, EscClearsTheFieldAndEditingGoesOn) {
  std::string text = "ABC";
  std::string before, shown;
  int cursor = 0;
  rig.keyboard.Do([&] { before = Field(); })
      .Type("\x1b")
      .Do([&] { shown = Field(); cursor = CursorColumn(); })
      .Type("Q\r");
  EXPECT_EQ(Edit(text, -8), -1);
  EXPECT_EQ(before, "ABC     ");
  EXPECT_EQ(shown, "        ");
  EXPECT_EQ(cursor, kColumn);
  EXPECT_EQ(text, "Q");
}

TEST_F(PoinTest, NoEchoChangesTheTextButShowsNothing) {
  Insert(true);
  std::string text = "ABC";
  std::string after_typing, after_esc;
  // The text runs through ABCx and then empty to pq, while the screen changes only when Esc blanks
  // the field.
  rig.keyboard.Type("xy\b")
      .Do([&] { after_typing = Field(); })
      .Type("\x1b")
      .Do([&] { after_esc = Field(); })
      .Type("pq\r");
  EXPECT_EQ(Edit(text, -8, 18), -1);
  EXPECT_EQ(text, "pq");
  EXPECT_EQ(after_typing, "ABC     ");  // the start text is shown, typing is not
  EXPECT_EQ(after_esc, "        ");
  EXPECT_EQ(Field(), "        ");
  EXPECT_EQ(rig.video.ReadCell(0, kRow - 1, kColumn - 1).attribute, 16 * 1 + 2);  // colour 18 mod 16
}

TEST_F(PoinTest, ControlCharactersAndScrollLockLetters) {
  Insert(true);
  std::string text;
  // With Scroll Lock on, the f key gives the Cyrillic letter at its place in the Russian layout,
  // A0 in CP866. The tab is stored as an ordinary character.
  rig.keyboard.Type("a\tb").TypeScrollLock().Type("f\r");
  Edit(text, 8);
  EXPECT_EQ(text, "a\tb\xA0");
}

TEST_F(PoinTest, RefusedArgumentsInTheirOrder) {
  struct Case {
    const char* what;
    std::string text;
    std::int16_t max_length, foreground, background, screen;
    int expected;
  };
  // Rows with two bad values fix the order of the checks: foreground 32 with length 0 gives 1, not
  // 3, and screen mode 4 with length 0 gives 2. The length -32768 has no positive counterpart in
  // 16 bits and must still be accepted.
  const Case cases[] = {
      {"foreground 32", "ABC", 0, 32, 1, 7, 1},
      {"foreground -1", "ABC", 8, -1, 1, 0, 1},
      {"background 16", "ABC", 8, 14, 16, 0, 1},
      {"background -1", "ABC", 8, 14, -1, 0, 1},
      {"screen mode 4", "ABC", 0, 14, 1, 4, 2},
      {"screen mode -10", "ABC", 8, 14, 1, -10, 2},
      {"max length 0", "ABC", 0, 14, 1, 0, 3},
      {"negative max length, longer text", "ABCDEFGHI", -8, 14, 1, 0, 3},
      {"shortest negative length", "ABC", -32768, 14, 1, 0, -1},  // accepted
  };
  for (const Case& c : cases) {
    EditorRig t;
    // A refused call must leave this key waiting. In the accepted row the text stays ABC, so a key
    // pressed before the edit does not get into it.
    t.rig.keyboard.PressKey('z');
    if (c.expected == -1) t.rig.keyboard.Type("\r");
    std::string text = c.text;
    EXPECT_EQ(t.Edit(text, c.max_length, c.foreground, c.background, c.screen), c.expected) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    if (c.expected > 0) {
      for (int col = 0; col < 80; ++col) EXPECT_EQ(t.rig.video.ReadCell(0, kRow - 1, col), TextCell{}) << c.what;
      EXPECT_TRUE(t.rig.keyboard.KeyWaiting()) << c.what;
    }
  }
}

TEST_F(PoinTest, GivesUpAfterAHundredFailedReadsKeepingTheText) {
  rig.memory.string = 1000;  // enough to start, too little for a read
  std::string text = "ABC";
  EXPECT_EQ(Edit(text, -8), 2);
  EXPECT_EQ(text, "ABC");
  // Each failed read but the last beeps; the hundredth ends the edit with 2, the code a refused
  // screen mode also gives.
  EXPECT_EQ(rig.sound.Count(9999), 99);
}

}  // namespace
}  // namespace pagima
