/*
 * Drives the emulated adapter through its public calls and reads back cells, pixels, cursor
 * positions and font rows to check what each call left behind. Every test builds its own adapter,
 * so it starts in the 80x25 text mode with blank pages and shares no state with the others. Order
 * inside a test matters, because a successful mode set wipes text pages, pixels and cursors. Calls
 * that take a page get it first, then row and column, counted from 0.
 */
#include "platform/devices/vga_virtual.h"

#include <gtest/gtest.h>

#include "platform/devices/vga_fonts.h"

namespace pagima {
namespace {

// Counts over the whole picture, so an exact total also shows that nothing was drawn outside the
// expected area.
int CountPixels(VirtualVga& vga, std::uint8_t colour) {
  int count = 0;
  for (std::uint8_t pixel : vga.pixels()) count += pixel == colour;
  return count;
}

TEST(VirtualVga, StartsInTextModeWithBlankPagesAndTheAdapterFont) {
  VirtualVga vga;
  EXPECT_EQ(vga.GetMode(), video_mode::kText80x25);
  // Text mode has no pixel picture, hence the zero width.
  EXPECT_EQ(vga.Width(), 0);
  EXPECT_EQ(vga.ReadCell(3, 24, 79), (TextCell{' ', 0x07}));
  EXPECT_TRUE(vga.blink());
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(vga.generator_row('A', row), AdapterFont8x16()['A' * 16 + row]);
  }
}

TEST(VirtualVga, ModeSetSizesAndClearsEverything) {
  VirtualVga vga;
  // Cell, cursor and cursor shape are changed on different pages first, so that the mode set has
  // something to undo.
  vga.WriteCell(2, 5, 5, TextCell{'X', 0x1E});
  vga.SetCursorPosition(1, 3, 4);
  vga.SetCursorShape(0x20, 7);
  ASSERT_TRUE(vga.SetMode(video_mode::kGraphics640x480));
  EXPECT_EQ(vga.Width(), 640);
  EXPECT_EQ(vga.Height(), 480);
  vga.FillRect(0, 0, 639, 479, 9);
  ASSERT_TRUE(vga.SetMode(video_mode::kGraphics320x200));
  EXPECT_EQ(vga.Width(), 320);
  EXPECT_EQ(vga.Height(), 200);
  // The total must match the new size: a buffer still holding 640 x 480 zeros would count too
  // many.
  EXPECT_EQ(CountPixels(vga, 0), 320 * 200);
  EXPECT_EQ(vga.ReadCell(2, 5, 5), (TextCell{' ', 0x07}));
  // Starting from -1 makes the test fail if the call leaves its outputs unset.
  int row = -1, column = -1;
  vga.GetCursorPosition(1, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(vga.cursor_start(), 6);
  EXPECT_EQ(vga.cursor_end(), 7);
}

TEST(VirtualVga, UnknownModeChangesNothing) {
  VirtualVga vga;
  vga.WriteCell(0, 0, 0, TextCell{'Q', 0x4E});
  // A refused mode returns false and must not clear the page on the way.
  EXPECT_FALSE(vga.SetMode(0x13));
  EXPECT_EQ(vga.GetMode(), video_mode::kText80x25);
  EXPECT_EQ(vga.ReadCell(0, 0, 0), (TextCell{'Q', 0x4E}));
}

TEST(VirtualVga, PagesAreSeparateAndCellsOutsideAreIgnored) {
  VirtualVga vga;
  vga.WriteCell(0, 24, 79, TextCell{'a', 0x01});
  vga.WriteCell(1, 24, 79, TextCell{'b', 0x02});
  // Page 4, row 25 and column 80 are each one past the last valid value.
  vga.WriteCell(4, 0, 0, TextCell{'c', 0x03});
  vga.WriteCell(0, 25, 0, TextCell{'d', 0x04});
  vga.WriteCell(0, 0, 80, TextCell{'e', 0x05});
  EXPECT_EQ(vga.ReadCell(0, 24, 79).character, 'a');
  EXPECT_EQ(vga.ReadCell(1, 24, 79).character, 'b');
  // A read outside the pages gives a zero cell, which differs from a blank one (space, 0x07).
  EXPECT_EQ(vga.ReadCell(4, 0, 0), (TextCell{0, 0}));
  EXPECT_EQ(vga.ReadCell(0, 1, 0).character, ' ');  // no spill from column 80
}

TEST(VirtualVga, FillAndOutlineAreClippedAndTakeCornersInAnyOrder) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480);
  vga.FillRect(645, 490, 630, 470, 4);  // clipped to 630..639 x 470..479
  EXPECT_EQ(CountPixels(vga, 4), 10 * 10);
  EXPECT_EQ(vga.GetPixel(630, 470), 4);
  EXPECT_EQ(vga.GetPixel(629, 470), 0);
  vga.DrawRect(10, 10, 13, 12, 14);
  // The outline is 4 wide and 3 high: two full rows of 4, then one pixel on each side of the
  // middle row, so corners count once.
  EXPECT_EQ(CountPixels(vga, 14), 4 + 4 + 1 + 1);
  EXPECT_EQ(vga.GetPixel(11, 11), 0);
  EXPECT_EQ(vga.GetPixel(13, 11), 14);
  vga.SetPixel(-1, 0, 7);
  // In a flat pixel array x 640 of row 0 would be x 0 of row 1; the count below would catch that.
  vga.SetPixel(640, 0, 7);
  EXPECT_EQ(vga.GetPixel(-1, 0), 0);
  EXPECT_EQ(CountPixels(vga, 7), 0);
}

TEST(VirtualVga, TwoColourModeKeepsOnlyTheLowBit) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480Mono);
  // 15 is odd and is stored as 1, 14 is even and is stored as 0.
  vga.SetPixel(1, 1, 15);
  vga.SetPixel(2, 1, 14);
  EXPECT_EQ(vga.GetPixel(1, 1), 1);
  EXPECT_EQ(vga.GetPixel(2, 1), 0);
  // The stored 1 is displayed with palette entry 15, not entry 1.
  EXPECT_EQ(DisplayRgb(video_mode::kGraphics640x480Mono, 1), kStandardPalette[15]);
}

TEST(VirtualVga, ClearScreenUsesTheColours) {
  VirtualVga vga;
  vga.WriteCell(0, 0, 0, TextCell{'A', 0x1F});
  vga.WriteCell(0, 24, 79, TextCell{'Z', 0x1F});
  vga.WriteCell(1, 0, 0, TextCell{'B', 0x1F});
  vga.SetCursorPosition(0, 5, 6);
  // In text mode the two colours form the attribute, the second in the high four bits: 8 * 16 + 7
  // = 0x87. In graphics the second one fills the picture.
  vga.ClearScreen(7, 8);
  EXPECT_EQ(vga.ReadCell(0, 0, 0), (TextCell{' ', 0x87}));
  EXPECT_EQ(vga.ReadCell(0, 12, 40), (TextCell{' ', 0x87}));
  EXPECT_EQ(vga.ReadCell(0, 24, 79), (TextCell{' ', 0x87}));
  EXPECT_EQ(vga.ReadCell(1, 0, 0), (TextCell{'B', 0x1F}));  // other pages stay
  EXPECT_EQ(vga.ReadCell(1, 12, 40), (TextCell{' ', 0x07}));
  EXPECT_EQ(vga.cursor_row(0), 0);
  EXPECT_EQ(vga.cursor_column(0), 0);
  vga.SetMode(video_mode::kGraphics640x480);
  vga.ClearScreen(7, 8);
  EXPECT_EQ(CountPixels(vga, 8), 640 * 480);
}

TEST(VirtualVga, WriteCharacterLeavesTheCursor) {
  VirtualVga vga;
  vga.SetCursorPosition(2, 24, 78);
  vga.WriteCharacter(2, 'Z', 0x4E, 3);  // runs off the page after two cells
  EXPECT_EQ(vga.ReadCell(2, 24, 78), (TextCell{'Z', 0x4E}));
  EXPECT_EQ(vga.ReadCell(2, 24, 79), (TextCell{'Z', 0x4E}));
  EXPECT_EQ(vga.cursor_row(2), 24);
  EXPECT_EQ(vga.cursor_column(2), 78);
}

TEST(VirtualVga, TeletypeInTextModeWrapsAndScrolls) {
  VirtualVga vga;
  vga.WriteCell(0, 0, 0, TextCell{'T', 0x1F});
  vga.WriteCell(0, 1, 5, TextCell{'S', 0x2A});
  vga.WriteCell(0, 24, 0, TextCell{'L', 0x3B});
  vga.WriteCell(1, 0, 0, TextCell{'P', 0x4C});
  vga.SetCursorPosition(0, 24, 79);
  vga.WriteTeletype('x', 0);
  // The last cell is written, then the page moves up a line and a blank
  // line comes in at the bottom; the other pages stay.
  EXPECT_EQ(vga.ReadCell(0, 23, 79).character, 'x');
  EXPECT_EQ(vga.ReadCell(0, 24, 79).character, ' ');
  EXPECT_EQ(vga.ReadCell(0, 0, 0), (TextCell{' ', 0x07}));
  EXPECT_EQ(vga.ReadCell(0, 0, 5), (TextCell{'S', 0x2A}));
  EXPECT_EQ(vga.ReadCell(0, 23, 0), (TextCell{'L', 0x3B}));
  EXPECT_EQ(vga.ReadCell(0, 24, 0), (TextCell{' ', 0x07}));
  EXPECT_EQ(vga.ReadCell(1, 0, 0), (TextCell{'P', 0x4C}));
  EXPECT_EQ(vga.cursor_row(0), 24);
  EXPECT_EQ(vga.cursor_column(0), 0);
  vga.WriteTeletype('a', 0);
  // Backspace takes the cursor from column 1 back to 0, so 'b' replaces 'a'.
  vga.WriteTeletype('\b', 0);
  vga.WriteTeletype('b', 0);
  vga.WriteTeletype('\r', 0);
  EXPECT_EQ(vga.ReadCell(0, 24, 0).character, 'b');
  EXPECT_EQ(vga.cursor_column(0), 0);
}

TEST(VirtualVga, TeletypeInGraphicsDrawsTheAdapterGlyph) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480);
  // Text row 1, column 0 covers x 0..7 and y 16..31. Colour 3 is laid there first, so a pixel the
  // glyph fails to paint shows up.
  vga.FillRect(0, 16, 7, 31, 3);
  vga.SetCursorPosition(0, 1, 0);
  vga.WriteTeletype(0xDB, 12);  // the full block
  const std::uint8_t* glyph = AdapterFont8x16().data() + 0xDB * 16;
  for (int row = 0; row < 16; ++row) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool set = (glyph[row] & (0x80 >> bit)) != 0;
      ASSERT_EQ(vga.GetPixel(bit, 16 + row), set ? 12 : 0) << row << " " << bit;
    }
  }
  EXPECT_EQ(vga.cursor_column(0), 1);
}

TEST(VirtualVga, UserFontKeepsTheRowsItDoesNotGive) {
  VirtualVga vga;
  std::uint8_t glyphs[2 * 14];
  // The bytes run from 1 to 28, so each names its place: row 13 of the second glyph is 14 + 13 + 1
  // = 28.
  for (int i = 0; i < 2 * 14; ++i) glyphs[i] = static_cast<std::uint8_t>(i + 1);
  vga.LoadUserFont(glyphs, 2, 'A', 14);
  EXPECT_EQ(vga.generator_row('A', 0), 1);
  EXPECT_EQ(vga.generator_row('B', 13), 28);
  // The glyphs given have 14 rows, so rows 14 and 15 still come from the adapter's font, as does
  // 'C', which lies past the two loaded characters.
  EXPECT_EQ(vga.generator_row('B', 14), AdapterFont8x16()['B' * 16 + 14]);
  EXPECT_EQ(vga.generator_row('C', 0), AdapterFont8x16()['C' * 16]);
  vga.LoadAdapterFont(AdapterFont::k8x16);
  EXPECT_EQ(vga.generator_row('A', 0), AdapterFont8x16()['A' * 16]);
}

}  // namespace
}  // namespace pagima
