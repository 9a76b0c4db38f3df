// An independent reading of the pictures the converter writes, and the
// picture a text should give by definition, for comparing the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/glyph_table.h"

namespace pagima::testing {

struct Picture {
  int width = 0;
  int height = 0;
  int bytes_per_line = 0;
  std::vector<std::vector<bool>> white;  // [y][x]
  bool ok = false;
  std::string error;
};

// Decodes a 1-bit, one-plane run-length PCX file.
inline Picture DecodePcx(const std::vector<unsigned char>& file) {
  Picture p;
  if (file.size() < 128) {
    p.error = "shorter than a header";
    return p;
  }
  auto word = [&](std::size_t o) { return file[o] | (file[o + 1] << 8); };
  p.width = word(8) - word(4) + 1;
  p.height = word(10) - word(6) + 1;
  p.bytes_per_line = word(66);
  std::size_t at = 128;
  for (int y = 0; y < p.height; ++y) {
    std::vector<unsigned char> line;
    while (static_cast<int>(line.size()) < p.bytes_per_line) {
      if (at >= file.size()) {
        p.error = "data ends at scan line " + std::to_string(y);
        return p;
      }
      unsigned char b = file[at++];
      int count = 1;
      if (b >= 192) {
        count = b - 192;
        if (at >= file.size()) {
          p.error = "pair cut off";
          return p;
        }
        b = file[at++];
      }
      line.insert(line.end(), static_cast<std::size_t>(count), b);
    }
    if (static_cast<int>(line.size()) != p.bytes_per_line) {
      p.error = "a run crosses the end of scan line " + std::to_string(y);
      return p;
    }
    std::vector<bool> row(static_cast<std::size_t>(p.width));
    for (int x = 0; x < p.width; ++x) row[static_cast<std::size_t>(x)] = ((line[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1) != 0;
    p.white.push_back(std::move(row));
  }
  if (at != file.size()) {
    p.error = "bytes after the last scan line";
    return p;
  }
  p.ok = true;
  return p;
}

// What lines of cells should look like, ink black, each line padded with
// blanks to the widest: `glyph_row(c, r)` is row r of the glyph of cell c.
template <typename Line, typename GlyphRow>
std::vector<std::vector<bool>> PixelsOfLines(const std::vector<Line>& lines, typename Line::value_type blank,
                                             GlyphRow glyph_row) {
  std::size_t width = 0;
  for (const auto& l : lines) width = std::max(width, l.size());
  std::vector<std::vector<bool>> white;
  for (const auto& text : lines) {
    for (int r = 0; r < kGlyphRows; ++r) {
      std::vector<bool> row;
      for (std::size_t k = 0; k < width; ++k) {
        const int glyph = glyph_row(k < text.size() ? text[k] : blank, r);
        for (int bit = 7; bit >= 0; --bit) row.push_back(((glyph >> bit) & 1) == 0);
      }
      white.push_back(std::move(row));
    }
  }
  return white;
}

// What the lines should look like: every character a cell of its glyph.
inline std::vector<std::vector<bool>> ExpectedPixels(const GlyphTable& table, const std::vector<std::string>& lines) {
  return PixelsOfLines(lines, ' ', [&table](char c, int r) {
    return static_cast<int>(GlyphByte(table, static_cast<unsigned char>(c) * kGlyphRows + r));
  });
}

// The glyph table as the converter fills it for one code page.
inline GlyphTable LoadedGlyphTable(std::int16_t code_page) {
  GlyphTable table = MakeGlyphTable();
  std::int16_t height = 0;
  LoadSharedGlyphs(table);
  LoadCodePageGlyphs(code_page, table, height);
  return table;
}

// A glyph table whose every byte differs by code and row, so that a wrong
// glyph, row or bit order shows in the picture.
inline GlyphTable PatternGlyphs() {
  GlyphTable table = MakeGlyphTable();
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < kGlyphRows; r += 2) {
      const int index = c * kGlyphRows + r;
      const auto low = static_cast<std::uint16_t>((c * 7 + r * 13 + 1) & 0xFF);
      const auto high = static_cast<std::uint16_t>((c * 11 + r * 5 + 3) & 0xFF);
      table[index / 2] = static_cast<std::uint16_t>(low | (high << 8));
    }
  }
  // The blank stays blank, as in every font.
  for (int r = 0; r < kGlyphRows; r += 2) table[(32 * kGlyphRows + r) / 2] = 0;
  return table;
}

}  // namespace pagima::testing
