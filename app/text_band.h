// One text line drawn as its band of scan lines: every character becomes
// its glyph, inverted so that ink is black (a clear bit) on white paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/glyph_table.h"

namespace pagima {

class TextBand {
 public:
  // Glyphs of `rows` scan lines (at most 16) for lines of `width` characters.
  TextBand(const GlyphTable& table, int rows, std::size_t width);

  // Draws `line`, blank-padded to `width` characters (a longer line is
  // cut there).
  void Draw(std::string_view line);

  // Scan line `r` of the band: `width` bytes, byte k showing character k.
  const std::uint8_t* Row(int r) const { return rows_.data() + static_cast<std::size_t>(r) * stride_; }

 private:
  static constexpr std::size_t kGlyphStride = 16;  // bytes kept per glyph
  static constexpr std::size_t kStep = 32;         // characters drawn together

  int rows_count_;
  std::size_t width_;
  std::size_t stride_;             // width rounded up to whole steps, and a skew
  std::vector<std::uint8_t> glyphs_;  // code c at c * 16: its rows, inverted
  std::vector<std::uint8_t> rows_;    // the band, row by row
  std::string padded_;                // the line, blank-padded to the stride
};

}  // namespace pagima
