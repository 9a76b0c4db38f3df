/*
 * Checks WriteText against a fake VGA card, reading back the status it stores and the cells or
 * pixels it leaves. Status -1 means drawn, 0 short memory, 1 a wrong mode, 2 position, 3 length, 4
 * colours and 5 wrong font bounds. A mode of 0 to 3 names a text page, a negative one asks for
 * graphics, and -10 counts in pixels instead of grid cells. Graphics tests first call Graphics(),
 * usually paint a pattern, then compare pixels with values worked out from the font.
 */
#include "screen/anvo_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include <vector>

#include "doubles/fake_memory.h"
#include "screen_rig.h"

namespace pagima {
namespace {

using testing::ScreenRig;

std::int16_t Write(ScreenRig& rig, const std::string& text, int row, int column, int foreground, int background,
                   int mode) {
  // No expected status is 99, so a call that never sets the status fails its test.
  std::int16_t status = 99;
  WriteText(rig.platform, rig.font, text, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
            static_cast<std::int16_t>(foreground), static_cast<std::int16_t>(background),
            static_cast<std::int16_t>(mode), status);
  return status;
}

// Every cell of every page, to see that a refused call drew nothing.
std::vector<TextCell> AllCells(VirtualVga& vga) {
  std::vector<TextCell> cells;
  for (int page = 0; page < kTextPages; ++page) {
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) cells.push_back(vga.ReadCell(page, row, column));
    }
  }
  return cells;
}

// A background where neighbouring pixels differ.
void PaintPattern(VirtualVga& vga) {
  // Going right adds 3 and going down adds 5, both modulo 16, so a pixel never equals its
  // neighbour and a misplaced or stray write shows up.
  for (int y = 0; y < vga.Height(); ++y) {
    for (int x = 0; x < vga.Width(); ++x) vga.SetPixel(x, y, static_cast<std::uint8_t>((x * 3 + y * 5) % 16));
  }
}

// Must stay the same formula as in PaintPattern, since the tests use it to tell which pixels were
// left alone.
std::uint8_t PatternAt(int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 5) % 16); }

// Pixel p counts from the left, 0 to 7: p 0 tests bit 0x80, p 7 tests bit 0x01.
bool GlyphBit(ScreenRig& rig, int code, int row, int p) { return (ScreenGlyphRow(rig.font, code, row) & (0x80 >> p)) != 0; }

class WriteTextTest : public ::testing::Test {
 protected:
  // Tests that change the font do so after this; those that never call Graphics() work on the text
  // screen.
  void SetUp() override { rig.UseTestFont14(); }
  void Graphics(std::uint8_t mode = video_mode::kGraphics640x480) { rig.vga.SetMode(mode); }
  ScreenRig rig;
};

TEST_F(WriteTextTest, EmptyTextIsDoneBeforeAnyOtherTest) {
  Graphics();
  PaintPattern(rig.vga);
  const auto before = rig.vga.pixels();
  EXPECT_EQ(Write(rig, "", 0, 0, 99, 99, 7), -1);  // mode, position and colours all wrong
  EXPECT_EQ(rig.vga.pixels(), before);
  // Memory and the font's bounds are still tested first.
  rig.memory.string = 1023;
  EXPECT_EQ(Write(rig, "", 1, 1, 7, 0, -1), 0);
  // Memory is restored first, so that the 5 below can only come from the font's bounds.
  rig.memory.string = FakeMemory::kPlenty;
  rig.font.ScreenFont = BoundedArray<std::uint16_t>(0, 2046);
  EXPECT_EQ(Write(rig, "", 1, 1, 7, 0, -1), 5);
}

struct Refusal {
  const char* what;
  bool text_screen;
  const char* text;
  // Grid and text positions count from 1. In mode -10 the field row holds x and column holds y, so
  // {2, 7} is x 2, y 7.
  int row, column, foreground, background, mode;
  std::int16_t status;
};

class WriteTextRefusals : public WriteTextTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WriteTextRefusals, GiveTheirStatusAndDrawNothing) {
  const Refusal& c = GetParam();
  if (!c.text_screen) {
    Graphics();
    PaintPattern(rig.vga);
  }
  // Pixels and cells are both compared whichever screen is active, so a refused call that wrote to
  // the other kind of memory would be noticed too.
  const auto pixels = rig.vga.pixels();
  const auto cells = AllCells(rig.vga);
  int cursor_row = -1, cursor_column = -1;
  rig.vga.GetCursorPosition(0, cursor_row, cursor_column);
  EXPECT_EQ(Write(rig, c.text, c.row, c.column, c.foreground, c.background, c.mode), c.status) << c.what;
  EXPECT_EQ(rig.vga.pixels(), pixels) << c.what;
  EXPECT_EQ(AllCells(rig.vga), cells) << c.what;
  EXPECT_EQ(rig.vga.cursor_row(0), cursor_row) << c.what;
  EXPECT_EQ(rig.vga.cursor_column(0), cursor_column) << c.what;
}

// Refusal keeps only the pointer from c_str(), so this string has to outlive the cases; a
// temporary would leave them dangling.
const std::string k80(80, 'x');
const std::string k79(79, 'x');

// Cases with two faults fix the order of the tests: mode, position, length, colours. The limits
// sit just past the accepted values: 34 grid rows of 14 pixels end at 476 of 480, so row 35 is
// refused. In pixel mode the cell starts 3 left of x, so 80 characters from x 4 would end at 1 +
// 640 = 641, one too many. Background -40 is refused on the text screen but accepted in graphics,
// where the foreground is still tested.
INSTANTIATE_TEST_SUITE_P(
    All, WriteTextRefusals,
    ::testing::Values(
        Refusal{"graphics mode on the text screen", true, "x", 1, 1, 7, 0, -1, 1},
        Refusal{"page 4 on the text screen", true, "x", 1, 1, 7, 0, 4, 1},
        Refusal{"page 0 on a graphics screen", false, "x", 1, 1, 7, 0, 0, 1},
        Refusal{"page 7 on a graphics screen", false, "x", 1, 1, 7, 0, 7, 1},
        Refusal{"mode before position", true, "x", 0, 0, 7, 0, 5, 1},
        Refusal{"text column 81", true, "x", 25, 81, 7, 0, 0, 2},
        Refusal{"text row 26", true, "x", 26, 1, 7, 0, 0, 2},
        Refusal{"text row 0", true, "x", 0, 1, 7, 0, 0, 2},
        Refusal{"text column 0", true, "x", 1, 0, 7, 0, 0, 2},
        Refusal{"text two characters at column 80", true, "xy", 25, 80, 7, 0, 0, 3},
        Refusal{"position before length", true, "xy", 25, 81, 99, 0, 0, 2},
        Refusal{"length before colours", true, "xy", 25, 80, 99, 0, 0, 3},
        Refusal{"text foreground 16", true, "x", 1, 1, 16, 0, 0, 4},
        Refusal{"text foreground -1", true, "x", 1, 1, -1, 0, 0, 4},
        Refusal{"text background 16", true, "x", 1, 1, 7, 16, 0, 4},
        Refusal{"text background -17", true, "x", 1, 1, 7, -17, 0, 4},
        Refusal{"text background -40", true, "x", 1, 1, 7, -40, 0, 4},
        Refusal{"grid row 35", false, "x", 35, 1, 7, 0, -1, 2},
        Refusal{"grid column 81", false, "x", 1, 81, 7, 0, -9, 2},
        Refusal{"grid row 0", false, "x", 0, 1, 7, 0, -1, 2},
        Refusal{"grid past column 80", false, "xy", 34, 80, 7, 0, -1, 3},
        Refusal{"pixel x 2", false, "x", 2, 7, 7, 0, -10, 2},
        Refusal{"pixel y 6", false, "x", 3, 6, 7, 0, -10, 2},
        Refusal{"pixel x 639", false, "x", 639, 7, 7, 0, -10, 2},
        Refusal{"pixel y 481", false, "x", 3, 481, 7, 0, -10, 2},
        Refusal{"pixel 80 characters from x 4", false, k80.c_str(), 4, 7, 7, 0, -10, 3},
        Refusal{"pixel 80 characters from x 11", false, k80.c_str(), 11, 7, 7, 0, -10, 3},
        Refusal{"graphics background 16", false, "x", 1, 1, 7, 16, -1, 4},
        Refusal{"graphics foreground 16", false, "x", 1, 1, 16, -40, -1, 4}),
    [](const ::testing::TestParamInfo<Refusal>& param) {
      // The case's description as a test name: letters and digits kept, the rest joined by '_'.
      std::string name;
      // GoogleTest wants unique names made of letters, digits and underscores, so descriptions
      // must still differ after this: "text row 0" becomes "text_row_0". The cast is needed
      // because isalnum is undefined for negative char values.
      for (const char c : std::string_view(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(WriteTextTest, ShortMemoryOrWrongFontBoundsRefuse) {
  rig.memory.general = 4095;
  EXPECT_EQ(Write(rig, "x", 1, 1, 7, 0, 0), 0);
  // Each limit is raised to exactly enough before the next is broken, so 4096 and 1024 are shown
  // to pass as well.
  rig.memory.general = 4096;
  rig.memory.string = 1023;
  EXPECT_EQ(Write(rig, "x", 1, 1, 7, 0, 0), 0);
  rig.memory.string = 1024;
  rig.font.ScreenFont = BoundedArray<std::uint16_t>(1, 2047);
  EXPECT_EQ(Write(rig, "x", 1, 1, 7, 0, 0), 5);
  EXPECT_EQ(rig.vga.ReadCell(0, 0, 0).character, ' ');
}

TEST_F(WriteTextTest, TextModeWritesAttributesAndLeavesTheCursorAfterTheText) {
  EXPECT_EQ(Write(rig, "z", 25, 80, 14, 1, 0), -1);
  // The attribute is background * 16 + foreground: 1 * 16 + 14 = 0x1E. Row 25, column 80 is cell
  // (24, 79) counted from 0.
  EXPECT_EQ(rig.vga.ReadCell(0, 24, 79), (TextCell{'z', 0x1E}));
  EXPECT_EQ(rig.vga.cursor_row(0), 24);
  // One past the last column, 79: the cursor neither wraps nor scrolls after a full line.
  EXPECT_EQ(rig.vga.cursor_column(0), 80);

  EXPECT_EQ(Write(rig, "a b", 3, 5, 15, 9, 2), -1);  // bright background sets the top bit
  EXPECT_EQ(rig.vga.ReadCell(2, 2, 4), (TextCell{'a', 0x9F}));
  EXPECT_EQ(rig.vga.ReadCell(2, 2, 5), (TextCell{' ', 0x9F}));
  EXPECT_EQ(rig.vga.ReadCell(2, 2, 6), (TextCell{'b', 0x9F}));
  EXPECT_EQ(rig.vga.cursor_column(2), 7);
  EXPECT_EQ(rig.vga.ReadCell(0, 2, 4).character, ' ');  // other pages untouched
}

TEST_F(WriteTextTest, TextModeNegativeBackgroundsSkipBlanks) {
  struct Case {
    int background;
    std::uint8_t attribute;
  };
  // Here -16 stands for black and -1 to -15 for the colour without its sign: -4 with foreground 14
  // gives 0x4E.
  for (const Case c : {Case{-16, 0x0E}, Case{-4, 0x4E}, Case{-1, 0x1E}}) {
    // The filler shows that a skipped blank keeps both the character and the attribute beneath it.
    for (int column = 0; column < 5; ++column) rig.vga.WriteCell(1, 9, column, TextCell{'Q', 0x5A});
    EXPECT_EQ(Write(rig, "a  b", 10, 1, 14, c.background, 1), -1);
    EXPECT_EQ(rig.vga.ReadCell(1, 9, 0), (TextCell{'a', c.attribute})) << c.background;
    EXPECT_EQ(rig.vga.ReadCell(1, 9, 1), (TextCell{'Q', 0x5A})) << c.background;
    EXPECT_EQ(rig.vga.ReadCell(1, 9, 2), (TextCell{'Q', 0x5A})) << c.background;
    EXPECT_EQ(rig.vga.ReadCell(1, 9, 3), (TextCell{'b', c.attribute})) << c.background;
    // Skipped blanks still advance the cursor: four characters from column 0 end at 4.
    EXPECT_EQ(rig.vga.cursor_column(1), 4);
  }
}

TEST_F(WriteTextTest, OpaqueGraphicsTextFillsTheBoxAndDrawsTheGlyphs) {
  Graphics();
  PaintPattern(rig.vga);
  // Column 3 starts at x (3 - 1) * 8 = 16 and row 2 at y (2 - 1) * 14 = 14. The loops reach a few
  // pixels beyond the box to catch spills.
  ASSERT_EQ(Write(rig, "A ~", 2, 3, 14, 1, -1), -1);
  const std::string text = "A ~";
  for (int y = 10; y < 32; ++y) {
    for (int x = 10; x < 48; ++x) {
      const bool inside = x >= 16 && x < 16 + 24 && y >= 14 && y < 28;
      std::uint8_t expected = PatternAt(x, y);
      if (inside) {
        const int code = static_cast<std::uint8_t>(text[static_cast<std::size_t>((x - 16) / 8)]);
        expected = GlyphBit(rig, code, y - 14, (x - 16) % 8) ? 14 : 1;
      }
      ASSERT_EQ(rig.vga.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(WriteTextTest, LastGridRowAndPixelPositionCorners) {
  Graphics();
  rig.font.GlyphStride = 7;
  // A solid block makes the edges of the cell exact: every pixel inside is lit.
  for (int row = 0; row < 14; ++row) rig.SetGlyphRow(0xDB, row, 0xFF);
  // Row 34 spans pixel rows 462 to 475; column 80 spans 632 to 639.
  ASSERT_EQ(Write(rig, "\xDB", 34, 80, 13, -40, -1), -1);
  EXPECT_EQ(rig.vga.GetPixel(632, 462), 13);
  EXPECT_EQ(rig.vga.GetPixel(639, 475), 13);
  EXPECT_EQ(rig.vga.GetPixel(632, 461), 0);
  EXPECT_EQ(rig.vga.GetPixel(632, 476), 0);
  EXPECT_EQ(rig.vga.GetPixel(631, 470), 0);

  // x 3, y 7 is the centre of a cell whose corner is (0, 0).
  ASSERT_EQ(Write(rig, "\xDB", 3, 7, 12, -40, -10), -1);
  EXPECT_EQ(rig.vga.GetPixel(0, 0), 12);
  EXPECT_EQ(rig.vga.GetPixel(7, 13), 12);
  EXPECT_EQ(rig.vga.GetPixel(8, 0), 0);
  EXPECT_EQ(rig.vga.GetPixel(0, 14), 0);

  // The full-width texts that just fit.
  EXPECT_EQ(Write(rig, k80, 3, 7, 12, 0, -10), -1);
  EXPECT_EQ(Write(rig, k79, 11, 7, 12, 0, -10), -1);
  // The last start x, 638, leaves no room for even one character; at the
  // last y the cell's lower rows fall off the screen.
  EXPECT_EQ(Write(rig, "\xDB", 638, 480, 12, -40, -10), 3);
  // The cell starts at x 635 - 3 = 632 and y 480 - 7 = 473, so only its first 7 rows, 473 to 479,
  // are on the screen.
  EXPECT_EQ(Write(rig, "\xDB", 635, 480, 12, -40, -10), -1);
  EXPECT_EQ(rig.vga.GetPixel(632, 473), 12);
  EXPECT_EQ(rig.vga.GetPixel(639, 479), 12);
  EXPECT_EQ(rig.vga.GetPixel(631, 479), 0);
}

TEST_F(WriteTextTest, GraphicsBlankSkippingFillsOnlyNonBlankCells) {
  Graphics();
  PaintPattern(rig.vga);
  ASSERT_EQ(Write(rig, "A B", 5, 10, 15, -16, -1), -1);
  const int x0 = 72, y0 = 56;
  for (int y = y0; y < y0 + 14; ++y) {
    for (int x = x0; x < x0 + 24; ++x) {
      const int cell = (x - x0) / 8;
      std::uint8_t expected = PatternAt(x, y);
      // Cell 1 is the blank and keeps the pattern; the others are filled with colour 0 behind the
      // glyph.
      if (cell != 1) expected = GlyphBit(rig, cell == 0 ? 'A' : 'B', y - y0, (x - x0) % 8) ? 15 : 0;
      ASSERT_EQ(rig.vga.GetPixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(WriteTextTest, XorTextWrittenTwiceRestoresTheScreen) {
  Graphics();
  PaintPattern(rig.vga);
  const auto before = rig.vga.pixels();
  // Background -20 selects XOR. The cell's corner is 3 left of and 7 above the given point, hence
  // (97, 193).
  ASSERT_EQ(Write(rig, "Xor me", 100, 200, 9, -20, -10), -1);
  const int x0 = 97, y0 = 193;
  int changed = 0;
  for (int y = y0; y < y0 + 14; ++y) {
    for (int x = x0; x < x0 + 8; ++x) {
      const bool set = GlyphBit(rig, 'X', y - y0, x - x0);
      ASSERT_EQ(rig.vga.GetPixel(x, y), set ? PatternAt(x, y) ^ 9 : PatternAt(x, y));
      changed += set;
    }
  }
  // Without this an empty glyph would pass the loop above, and the restore check below would prove
  // nothing.
  EXPECT_GT(changed, 0);
  ASSERT_EQ(Write(rig, "Xor me", 100, 200, 9, -20, -10), -1);
  EXPECT_EQ(rig.vga.pixels(), before);
}

TEST_F(WriteTextTest, TransparentTextDrawsOnlyTheGlyphPixels) {
  Graphics();
  PaintPattern(rig.vga);
  ASSERT_EQ(Write(rig, "W", 1, 1, 11, -40, -1), -1);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(rig.vga.GetPixel(x, y), GlyphBit(rig, 'W', y, x) ? 11 : PatternAt(x, y));
    }
  }
}

TEST_F(WriteTextTest, SixteenRowFontLosesItsBottomRows) {
  Graphics();
  rig.font.GlyphStride = 8;
  for (int code = 0; code < 256; ++code) {
    // Only the two rows below a 14-row cell are solid, so any of them being drawn would light
    // pixels.
    for (int row = 0; row < 16; ++row) rig.SetGlyphRow(code, row, row >= 14 ? 0xFF : 0x00);
  }
  rig.SetGlyphRow('i', 0, 0x18);
  std::string all;
  // Code 32 is replaced to keep the blank out of the text. 'i' is code 105, beyond these 80, so
  // this line of text should light nothing.
  for (int code = 0; code < 80; ++code) all.push_back(static_cast<char>(code == 32 ? 33 : code));
  ASSERT_EQ(Write(rig, all, 1, 1, 15, -40, -1), -1);
  ASSERT_EQ(Write(rig, "i", 3, 1, 15, -40, -1), -1);
  int lit = 0;
  for (std::uint8_t pixel : rig.vga.pixels()) lit += pixel != 0;
  EXPECT_EQ(lit, 2);  // only row 0 of 'i'
  // 0x18 sets pixels 3 and 4, and grid row 3 starts at y 2 * 14 = 28.
  EXPECT_EQ(rig.vga.GetPixel(3, 28), 15);
}

TEST_F(WriteTextTest, SmallScreensClipAndTwoColourModeKeepsOneBit) {
  Graphics(video_mode::kGraphics320x200);
  // The grid keeps its 34 rows of 80 on the smaller screen: row 34 starts at y 462, below 200, yet
  // the call succeeds.
  EXPECT_EQ(Write(rig, k80, 34, 1, 15, 2, -1), -1);  // entirely below the screen
  int count = 0;
  for (std::uint8_t pixel : rig.vga.pixels()) count += pixel != 0;
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Write(rig, k80, 14, 1, 15, 2, -1), -1);  // rows 182..195, half of it to the right is cut
  // Foreground 15 and background 2 are both nonzero, so this pixel is lit whatever the glyph's
  // shape.
  EXPECT_EQ(rig.vga.GetPixel(319, 190) != 0, true);

  Graphics(video_mode::kGraphics640x480Mono);
  ASSERT_EQ(Write(rig, "A", 1, 1, 14, 15, -1), -1);
  for (int y = 0; y < 14; ++y) {
    // Only the lowest bit of a colour survives: 14 becomes 0 and 15 becomes 1, so the glyph is
    // dark on a lit box.
    for (int x = 0; x < 8; ++x) ASSERT_EQ(rig.vga.GetPixel(x, y), GlyphBit(rig, 'A', y, x) ? 0 : 1);
  }
}

}  // namespace
}  // namespace pagima
