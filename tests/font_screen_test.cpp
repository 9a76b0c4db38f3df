/*
 * Tests how LoadScreenFont takes glyphs of 16 rows from the built-in design or a file and packs 14
 * or 16 of them into a table of words, and how ScreenGlyphRow reads them back. In graphics mode
 * only the table and the stride change, while in text mode the adapter's character generator is
 * loaded as well and blinking is switched off. Status -1 is success, 0 a lack of memory, 1 to 3
 * are refusals and 4 is a font file that cannot be read.
 */
#include "screen/font_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/vga_fonts.h"
#include "screen_rig.h"

namespace pagima {
namespace {

using testing::ScreenRig;

std::int16_t Load(ScreenRig& rig, const std::string& name, std::int32_t offset, std::int16_t mode) {
  std::int16_t status = 99;
  LoadScreenFont(rig.platform, rig.font, name, offset, mode, status);
  return status;
}

// Reads the packed words as bytes, low byte first, without using GlyphStride, so a wrong stride
// cannot hide a wrong table. Byte 45, glyph 3 row 3 at 14 rows, is the high byte of word 22.
std::uint8_t TableByte(const ScreenFontState& font, int index) {
  const std::uint16_t word = font.ScreenFont[index / 2];
  return static_cast<std::uint8_t>(index % 2 == 0 ? word & 0xFF : word >> 8);
}

// A font file whose every byte tells its glyph and row.
std::vector<std::uint8_t> FontFile(std::size_t lead, std::size_t total) {
  // The filler around the font makes a read from the wrong offset show.
  std::vector<std::uint8_t> bytes(total, 0xEE);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kFontFileBytes) && lead + i < total; ++i) {
    // Must agree with FileByte: byte 33 is glyph 2, row 1, and gives 14 + 31 = 45.
    bytes[lead + i] = static_cast<std::uint8_t>((i / 16) * 7 + (i % 16) * 31);
  }
  return bytes;
}

std::uint8_t FileByte(int glyph, int row) { return static_cast<std::uint8_t>(glyph * 7 + row * 31); }

TEST(ScreenFontState, StartsWithTheSharedBoundsAndGlyphRowsComeLowByteFirst) {
  ScreenFontState font;
  // 2048 words hold 256 glyphs of 16 bytes, the larger of the two layouts.
  EXPECT_TRUE(font.ScreenFont.HasBounds(0, 2047));
  EXPECT_EQ(font.GlyphStride, 0);
  font.GlyphStride = 7;
  font.ScreenFont[7 * 3 + 1] = 0xA55A;  // code 3, rows 2 and 3
  EXPECT_EQ(ScreenGlyphRow(font, 3, 2), 0x5A);
  EXPECT_EQ(ScreenGlyphRow(font, 3, 3), 0xA5);
}

class LoadScreenFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A marker in each word, so that the tests can tell which ones a load has written.
    for (int i = 0; i <= kScreenFontLastWord; ++i) rig.font.ScreenFont[i] = 0xBEEF;
  }
  ScreenRig rig;
};

TEST_F(LoadScreenFontTest, BuiltInFontOf14RowsPacksTheTopRows) {
  rig.vga.SetMode(video_mode::kGraphics640x480);
  ASSERT_EQ(Load(rig, "", 0, font_mode::kLoad14), -1);
  EXPECT_EQ(rig.font.GlyphStride, 7);
  const std::uint8_t* design = BuiltInScreenFont();
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int row = 0; row < 14; ++row) {
      // The source steps by 16 bytes and the table by 14, so rows 14 and 15 of each glyph are
      // dropped.
      ASSERT_EQ(TableByte(rig.font, glyph * 14 + row), design[glyph * 16 + row]) << glyph << " " << row;
      ASSERT_EQ(ScreenGlyphRow(rig.font, glyph, row), design[glyph * 16 + row]);
    }
  }
  // 256 glyphs of 7 words end at word 1791; what lies behind them must not be cleared.
  for (int word = 1792; word <= kScreenFontLastWord; ++word) ASSERT_EQ(rig.font.ScreenFont[word], 0xBEEF);
}

TEST_F(LoadScreenFontTest, BuiltInFontOf16RowsFillsTheWholeTableAndLeavesTheAdapterInGraphics) {
  rig.vga.SetMode(video_mode::kGraphics640x480);
  // Marks the generator, so the checks below can prove that a load in graphics mode leaves it
  // alone.
  rig.vga.LoadUserFont(std::vector<std::uint8_t>(256 * 16, 0x81).data(), 256, 0, 16);
  ASSERT_EQ(Load(rig, "", 0, font_mode::kLoad16), -1);
  EXPECT_EQ(rig.font.GlyphStride, 8);
  const std::uint8_t* design = BuiltInScreenFont();
  for (int i = 0; i < kFontFileBytes; ++i) ASSERT_EQ(TableByte(rig.font, i), design[i]) << i;
  EXPECT_EQ(rig.vga.generator_row('A', 3), 0x81);
  EXPECT_TRUE(rig.vga.blink());
}

TEST_F(LoadScreenFontTest, TextModeLoadsTheGeneratorAndSwitchesToBrightBackgrounds) {
  rig.files.files["FONT.BIN"] = FontFile(0, 4096);
  ASSERT_EQ(Load(rig, "FONT.BIN", 0, font_mode::kLoad14), -1);
  EXPECT_FALSE(rig.vga.blink());
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int row = 0; row < 14; ++row) ASSERT_EQ(rig.vga.generator_row(glyph, row), FileByte(glyph, row));
    // Rows the 14-row load does not give keep the adapter's.
    ASSERT_EQ(rig.vga.generator_row(glyph, 14), AdapterFont8x16()[static_cast<std::size_t>(glyph * 16 + 14)]);
  }

  ASSERT_EQ(Load(rig, "", 0, font_mode::kRestoreAdapter14), -1);
  EXPECT_TRUE(rig.vga.blink());
  // The stride becomes 8 even though the 14-row font was restored and the table still holds glyphs
  // packed at 7.
  EXPECT_EQ(rig.font.GlyphStride, 8);
  for (int row = 0; row < 14; ++row) EXPECT_EQ(rig.vga.generator_row('g', row), AdapterFont8x14()['g' * 14 + row]);
  // The table keeps the file's glyphs.
  EXPECT_EQ(TableByte(rig.font, 'g' * 14 + 5), FileByte('g', 5));

  ASSERT_EQ(Load(rig, "", 0, font_mode::kLoad16), -1);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(rig.vga.generator_row('g', row), BuiltInScreenFont()['g' * 16 + row]);
}

TEST_F(LoadScreenFontTest, FontFilesAreReadAtTheirOffset) {
  rig.files.files["A.FNT"] = FontFile(0, 4096);
  rig.files.files["B.FNT"] = FontFile(100, 4196);
  // From offset 1 only 4095 of the 4096 bytes are left. The short read must fail before the table
  // is changed, and the file must still be closed.
  EXPECT_EQ(Load(rig, "A.FNT", 1, font_mode::kLoad14), 4);
  EXPECT_EQ(rig.font.ScreenFont[0], 0xBEEF);
  EXPECT_EQ(rig.files.OpenHandles(), 0u);

  ASSERT_EQ(Load(rig, "A.FNT", 0, font_mode::kLoad14), -1);
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int row = 0; row < 14; ++row) ASSERT_EQ(ScreenGlyphRow(rig.font, glyph, row), FileByte(glyph, row));
  }
  EXPECT_EQ(rig.font.ScreenFont[1792], 0xBEEF);

  // 100 + 4096 is exactly the file's length, so this is the last offset that works.
  ASSERT_EQ(Load(rig, "B.FNT", 100, font_mode::kLoad16), -1);
  for (int glyph = 0; glyph < 256; ++glyph) {
    for (int row = 0; row < 16; ++row) ASSERT_EQ(ScreenGlyphRow(rig.font, glyph, row), FileByte(glyph, row));
  }
  EXPECT_EQ(Load(rig, "B.FNT", 101, font_mode::kLoad16), 4);
  EXPECT_EQ(Load(rig, "B.FNT", -1, font_mode::kLoad16), 4);
  EXPECT_EQ(Load(rig, "MISSING.FNT", 0, font_mode::kLoad16), 4);
  EXPECT_EQ(rig.files.OpenHandles(), 0u);
}

TEST_F(LoadScreenFontTest, RestoringInGraphicsTouchesNothingButTheStride) {
  rig.vga.SetMode(video_mode::kGraphics640x480);
  // Starts at the other stride, as a fresh state's 0 would not show that a stride already in use
  // is replaced.
  rig.font.GlyphStride = 7;
  rig.vga.LoadUserFont(std::vector<std::uint8_t>(256 * 16, 0x42).data(), 256, 0, 16);
  // A restore in text mode turns blinking on again; here it has to stay off.
  rig.vga.SetBlink(false);
  ASSERT_EQ(Load(rig, "", 0, font_mode::kRestoreAdapter16), -1);
  EXPECT_EQ(rig.font.GlyphStride, 8);
  EXPECT_EQ(rig.font.ScreenFont[100], 0xBEEF);
  EXPECT_EQ(rig.vga.generator_row('A', 0), 0x42);
  EXPECT_FALSE(rig.vga.blink());
}

TEST_F(LoadScreenFontTest, RefusalsInTheirOrder) {
  const std::string long_name(128, 'N');
  struct Case {
    const char* what;
    std::string name;
    std::int16_t mode;
    bool bad_bounds;
    std::int16_t status;
  };
  // The mode is checked first, then the length of the name, then the table's bounds, and only
  // after these is a file looked for. Rows with two faults pin that order.
  const Case cases[] = {
      {"mode 10", "", 10, false, 1},
      {"mode 0", "", 0, false, 1},
      {"mode before the bounds", "", 10, true, 1},
      {"long name", long_name, 9, false, 3},
      {"long name before the bounds", long_name, 12, true, 3},
      {"bounds", "", 12, true, 2},
      {"long name does not matter when restoring", long_name, -9, false, -1},
      {"127 characters are a name to look for", std::string(127, 'N'), 9, false, 4},
  };
  for (const Case& c : cases) {
    ScreenRig fresh;
    // One word too many is refused just as too few would be: the bounds must match exactly.
    if (c.bad_bounds) fresh.font.ScreenFont = BoundedArray<std::uint16_t>(0, 2048);
    EXPECT_EQ(Load(fresh, c.name, 0, c.mode), c.status) << c.what;
    // Status 4 is left out, so the table says nothing about the stride after a missing file.
    if (c.status > 0 && c.status < 4) {
      EXPECT_EQ(fresh.font.GlyphStride, 0) << c.what;
    }
  }

  rig.memory.general = 16383;
  EXPECT_EQ(Load(rig, "", 0, font_mode::kLoad16), 0);
  rig.memory.general = 16384;
  // General memory is now just sufficient, so the second refusal can only come from the string
  // space.
  rig.memory.string = 5119;
  EXPECT_EQ(Load(rig, "", 0, font_mode::kLoad16), 0);
  EXPECT_EQ(rig.font.GlyphStride, 0);
  EXPECT_EQ(rig.font.ScreenFont[0], 0xBEEF);
}

}  // namespace
}  // namespace pagima
