// The rasteriser's built-in 8 x 12 font: 256 glyphs of 12 bytes held as
// 16-bit words (two consecutive glyph bytes per word, the lower-addressed
// byte in the low half). Codes 0..127 are shared by every code page; codes
// 128..255 are loaded for the code page of the file being drawn.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bounded_array.h"

namespace pagima {

inline constexpr int kGlyphRows = 12;
inline constexpr int kGlyphTableLastWord = 3071;  // words 1536..3071 are reserved

using GlyphTable = BoundedArray<std::uint16_t>;

inline GlyphTable MakeGlyphTable() { return GlyphTable(0, kGlyphTableLastWord); }

// Byte number `index` of the table (glyph byte of code c, row r is c * 12 + r).
inline std::uint8_t GlyphByte(const GlyphTable& table, int index) {
  const std::uint16_t word = table[index / 2];
  return static_cast<std::uint8_t>(index % 2 == 0 ? word & 0xFF : word >> 8);
}

// Fills words 0..767 (codes 0..127) with the shared block.
void LoadSharedGlyphs(GlyphTable& table);

// Fills words 768..1535 (codes 128..255) with the block of `code_page`
// (1 DOS-866, 2 KOI-8, 3 WIN-1251) and sets `glyph_height` to 12; any other
// code page changes nothing.
void LoadCodePageGlyphs(std::int16_t code_page, GlyphTable& table, std::int16_t& glyph_height);

// The built-in font data: four blocks of 128 glyphs, each block kept as 64
// records of twelve signed 16-bit integers, a record holding two consecutive
// glyphs (glyph bytes in table order, the lower-addressed byte of each pair
// in the low half of the integer).
inline constexpr int kGlyphsPerBlock = 128;
inline constexpr int kGlyphBlockWords = kGlyphsPerBlock * kGlyphRows / 2;  // 768
inline constexpr int kGlyphBlockRecordCount = kGlyphsPerBlock / 2;         // 64

using GlyphRecord = std::array<std::int16_t, kGlyphRows>;
using GlyphBlockRecords = std::array<GlyphRecord, kGlyphBlockRecordCount>;

enum class GlyphBlock { kShared, kDos866, kKoi8, kWin1251 };

const GlyphBlockRecords& BuiltInGlyphRecords(GlyphBlock block);

}  // namespace pagima
