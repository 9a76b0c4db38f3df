// FONT: the screen font. 256 glyphs, 8 pixels wide and 14 or 16 rows high,
// from which every character on a graphics screen and the character images
// of the graphics mouse pointer are drawn. In text mode the same glyphs are
// loaded into the adapter's character generator.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bounded_array.h"
#include "platform/context.h"

namespace pagima {

inline constexpr int kScreenFontLastWord = 2047;
inline constexpr int kScreenFontGlyphs = 256;
// Rows per glyph of a font file and of the built-in font.
inline constexpr int kFontFileGlyphRows = 16;
inline constexpr int kFontFileBytes = kScreenFontGlyphs * kFontFileGlyphRows;

// The shared screen font, created at start-up and handed to every routine
// that draws text or pointer images.
//
// ScreenFont holds the glyphs one after another, one byte per pixel row
// (bit 7 leftmost), 2 x GlyphStride bytes per glyph; as words, word k of
// glyph c is ScreenFont[c * GlyphStride + k] with row 2k in the low byte
// and row 2k + 1 in the high byte. GlyphStride is 7 for 14-row glyphs, 8 for
// 16-row glyphs, and 0 until the first load.
struct ScreenFontState {
  BoundedArray<std::uint16_t> ScreenFont{0, kScreenFontLastWord};
  std::int16_t GlyphStride = 0;
};

// Row `row` (0..2 x GlyphStride - 1) of the glyph of `code`.
inline std::uint8_t ScreenGlyphRow(const ScreenFontState& font, int code, int row) {
  const std::uint16_t word = font.ScreenFont[code * font.GlyphStride + row / 2];
  return static_cast<std::uint8_t>(row % 2 == 0 ? word & 0xFF : word >> 8);
}

namespace font_mode {
inline constexpr std::int16_t kLoad14 = 9;
inline constexpr std::int16_t kLoad16 = 12;
inline constexpr std::int16_t kRestoreAdapter14 = -9;
inline constexpr std::int16_t kRestoreAdapter16 = -12;
}  // namespace font_mode

// Fills the screen font from a font file (256 glyphs of 16 bytes starting
// at byte `offset`) or, for an empty name, from the built-in font; in text
// mode loads it into the character generator too. The negative modes give
// the adapter its own font back. Status: -1 done, 0 memory short, 1 unknown
// mode, 2 ScreenFont without the bounds 0..2047, 3 file name of 128
// characters or more, 4 file shorter than offset + 4096 bytes (or not
// readable).
void LoadScreenFont(Platform& platform, ScreenFontState& font, const std::string& file_name, std::int32_t offset,
                    std::int16_t mode, std::int16_t& status);

// The built-in font: 4096 bytes, 16 per glyph in code order, bit 7 leftmost.
const std::uint8_t* BuiltInScreenFont();

}  // namespace pagima
