#include "platform/devices/vga_fonts.h"

#include "platform/font_text.h"

#include "data/kScreenFontText.inc"

namespace pagima {
namespace {

constexpr auto kDesign = ParseFontText<kAdapterGlyphs, 16>(kScreenFontText);
static_assert(kDesign.Complete(), "data/screen_font.txt must hold 256 glyphs of 16 rows");
constexpr const auto& kDesignBytes = kDesign.bytes;

// Rows of the 16-row design kept in the 8-row font. Letters keep their top
// and bottom strokes and the first descender row; the shades, lines and
// blocks (codes B0h..DFh) keep the rows of their single and double lines
// and reach the top and bottom edges so they still join.
constexpr std::array<int, 8> kLetterRowsOf8 = {2, 3, 4, 6, 7, 8, 10, 11};
constexpr std::array<int, 8> kBoxRowsOf8 = {0, 2, 4, 5, 6, 8, 11, 15};
constexpr int kFirstBoxCode = 0xB0;
constexpr int kLastBoxCode = 0xDF;

constexpr const std::array<int, 8>& RowsOf8(int code) {
  return code >= kFirstBoxCode && code <= kLastBoxCode ? kBoxRowsOf8 : kLetterRowsOf8;
}

template <int kRows>
constexpr std::array<std::uint8_t, kAdapterGlyphs * kRows> Reduce(const std::array<int, kRows>& (*pick)(int)) {
  std::array<std::uint8_t, kAdapterGlyphs * kRows> bytes{};
  for (int code = 0; code < kAdapterGlyphs; ++code) {
    const auto& rows = pick(code);
    for (int row = 0; row < kRows; ++row) {
      bytes[static_cast<std::size_t>(code * kRows + row)] =
          kDesignBytes[static_cast<std::size_t>(code * 16 + rows[static_cast<std::size_t>(row)])];
    }
  }
  return bytes;
}

constexpr std::array<int, 14> kRowsOf14 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr const std::array<int, 14>& RowsOf14(int) { return kRowsOf14; }

constexpr auto kFont8x14 = Reduce<14>(RowsOf14);
constexpr auto kFont8x8 = Reduce<8>(RowsOf8);

}  // namespace

const std::array<std::uint8_t, kAdapterGlyphs * 16>& AdapterFont8x16() { return kDesignBytes; }
const std::array<std::uint8_t, kAdapterGlyphs * 14>& AdapterFont8x14() { return kFont8x14; }
const std::array<std::uint8_t, kAdapterGlyphs * 8>& AdapterFont8x8() { return kFont8x8; }

}  // namespace pagima
