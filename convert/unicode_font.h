// The rasteriser's font as the UTF-8 mode draws it: a glyph for every
// character of ASCII, of the shared block's symbols and of the three code
// pages DOS-866, KOI-8 and WIN-1251 as their standards define them, and
// one replacement glyph (a framed question mark) for everything else.
//
// Glyph numbers: 0..127 are the shared block and 128..255 the DOS-866
// block, each under its own code; the glyphs drawn in
// data/glyphs_unicode.txt follow from 256 on, in the order of that file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/glyph_table.h"

namespace pagima {

using GlyphNumber = std::uint16_t;

// Characters looked up in the table; the font has none beyond it.
inline constexpr std::size_t kUnicodeLookupSize = 0x10000;
inline constexpr GlyphNumber kNoGlyph = 0xFFFF;

// The glyph number of every character below kUnicodeLookupSize, kNoGlyph
// where the font has none.
const std::array<GlyphNumber, kUnicodeLookupSize>& UnicodeGlyphLookup();

// The glyph of `character`, or kNoGlyph.
inline GlyphNumber UnicodeGlyph(char32_t character) {
  return character < kUnicodeLookupSize ? UnicodeGlyphLookup()[character] : kNoGlyph;
}

// The number of glyphs and the number of the replacement glyph.
int UnicodeGlyphCount();
GlyphNumber UnicodeReplacementGlyph();

// Every glyph's twelve rows, glyph after glyph (row r of glyph g at
// g * 12 + r; bit 7 is the leftmost pixel, a set bit ink).
std::vector<std::uint8_t> UnicodeGlyphBytes();

// The characters drawn in data/glyphs_unicode.txt, in its order (glyph
// numbers 256 on).
std::span<const char32_t> UnicodeDrawnCharacters();

}  // namespace pagima
