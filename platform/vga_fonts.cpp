/*
 * Parses a 16-row font from text at compile time and builds the 14-row and 8-row fonts from it by
 * picking rows. The accessors only hand out references to these constants.
 */
#include "platform/vga_fonts.h"

#include "platform/font_text.h"

#include "data/kScreenFontText.inc"

namespace pagima {
namespace {

constexpr auto kDesign = ParseFontText<kAdapterGlyphs, 16>(kScreenFontText);
static_assert(kDesign.Complete(), "data/screen_font.txt must hold 256 glyphs of 16 rows");
constexpr const auto& kDesignBytes = kDesign.bytes;

// Rows of the 16-row design kept in the 8-row font, spread over the part
// of the cell where the letters are.
constexpr std::array<int, 8> kRowsOf8 = {1, 3, 4, 6, 7, 9, 10, 12};

// Glyphs lie one after another, a byte per row: in the 8-row font, row 2 of glyph 65 is byte 65 *
// 8 + 2 = 522, copied from design byte 65 * 16 + 4 = 1044. A pick above 15 would reach into the
// next glyph.
template <int kRows>
constexpr std::array<std::uint8_t, kAdapterGlyphs * kRows> Reduce(const std::array<int, kRows>& pick) {
  std::array<std::uint8_t, kAdapterGlyphs * kRows> bytes{};
  for (int code = 0; code < kAdapterGlyphs; ++code) {
    for (int row = 0; row < kRows; ++row) {
      bytes[static_cast<std::size_t>(code * kRows + row)] =
          kDesignBytes[static_cast<std::size_t>(code * 16 + pick[static_cast<std::size_t>(row)])];
    }
  }
  return bytes;
}

constexpr std::array<int, 14> kRowsOf14 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

constexpr auto kFont8x14 = Reduce<14>(kRowsOf14);
constexpr auto kFont8x8 = Reduce<8>(kRowsOf8);

}  // namespace

const std::array<std::uint8_t, kAdapterGlyphs * 16>& AdapterFont8x16() { return kDesignBytes; }
const std::array<std::uint8_t, kAdapterGlyphs * 14>& AdapterFont8x14() { return kFont8x14; }
const std::array<std::uint8_t, kAdapterGlyphs * 8>& AdapterFont8x8() { return kFont8x8; }

}  // namespace pagima
