// The adapter's own fonts: 256 glyphs each, one byte per pixel row, bit 7
// leftmost, glyph after glyph in code order. They share the design of the
// screen font: the 8 x 14 font is its top 14 rows, and the 8 x 8 font of the
// low-resolution graphics mode picks 8 of its rows.
#pragma once

#include <array>
#include <cstdint>

namespace pagima {

inline constexpr int kAdapterGlyphs = 256;

const std::array<std::uint8_t, kAdapterGlyphs * 16>& AdapterFont8x16();
const std::array<std::uint8_t, kAdapterGlyphs * 14>& AdapterFont8x14();
const std::array<std::uint8_t, kAdapterGlyphs * 8>& AdapterFont8x8();

}  // namespace pagima
