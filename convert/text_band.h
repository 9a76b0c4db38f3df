// One text line drawn as its band of scan lines: every character becomes
// its glyph, inverted so that ink is black (a clear bit) on white paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/glyph_table.h"

namespace pagima {

// The glyphs bands draw with, kept inverted at 16 bytes a glyph, and how a
// line names them: one byte per cell (the 256 glyphs of a glyph table) or
// two (a 16-bit glyph number in the machine's byte order).
class BandGlyphs {
 public:
  static constexpr std::size_t kStride = 16;  // bytes kept per glyph
  static constexpr int kMostRows = 16;

  // The table's 256 glyphs of `rows` scan lines (at most 16), one-byte cells.
  static BandGlyphs FromTable(const GlyphTable& table, int rows);
  // `count` glyphs of `rows` scan lines, row r of glyph g at g * rows + r of
  // `bytes` (set bits ink), two-byte cells.
  static BandGlyphs FromFont(std::span<const std::uint8_t> bytes, int count, int rows);

  int Rows() const { return rows_; }
  bool TwoByteCells() const { return two_byte_cells_; }
  std::size_t CellBytes() const { return two_byte_cells_ ? 2 : 1; }
  const std::uint8_t* Inverted() const { return inverted_.data(); }

 private:
  BandGlyphs(int rows, bool two_byte_cells, std::size_t count);

  int rows_;
  bool two_byte_cells_;
  std::vector<std::uint8_t> inverted_;  // glyph g at g * 16: its rows, inverted
};

class TextBand {
 public:
  // Glyphs of `rows` scan lines (at most 16) for lines of `width` characters.
  TextBand(const GlyphTable& table, int rows, std::size_t width);
  // Lines of `width` cells drawn with `glyphs`, which outlive the band.
  TextBand(const BandGlyphs& glyphs, std::size_t width);

  // Draws `line`, blank-padded to `width` cells (a longer line is cut
  // there); the line holds the glyphs' cells, one or two bytes each.
  void Draw(std::string_view line);

  // Scan line `r` of the band: `width` bytes, byte k showing character k.
  const std::uint8_t* Row(int r) const { return rows_.data() + static_cast<std::size_t>(r) * stride_; }

 private:
  static constexpr std::size_t kStep = 32;  // characters drawn together

  TextBand(std::unique_ptr<BandGlyphs> owned, std::size_t width);

  template <typename Cell>
  void DrawCells(const Cell* cells);

  std::unique_ptr<BandGlyphs> owned_;  // the glyphs made from a table
  const BandGlyphs* glyphs_;
  int rows_count_;
  std::size_t width_;
  std::size_t stride_;             // width rounded up to whole steps, and a skew
  std::vector<std::uint8_t> rows_;    // the band, row by row
  std::string padded_;                // one-byte cells, blank-padded to the stride
  std::vector<std::uint16_t> padded_wide_;  // two-byte cells, blank-padded to the stride
};

}  // namespace pagima
