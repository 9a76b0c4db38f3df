// Reads the 8 x 14 cell grid of a graphics screen back as characters: a
// cell shows a code when its pixels are the built-in screen font's glyph of
// that code in one colour on another.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/devices/video.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"

namespace pagima::testing {

// Whether the cell at (row, column), counted from 1, shows `code` in
// `foreground` on `background`, pixel for pixel.
inline bool CellShows(Video& video, int row, int column, std::uint8_t code, int foreground, int background) {
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  for (int r = 0; r < kCellHeight; ++r) {
    const std::uint8_t bits = BuiltInScreenFont()[code * kFontFileGlyphRows + r];
    for (int b = 0; b < kCellWidth; ++b) {
      const int want = (bits & (0x80 >> b)) != 0 ? foreground : background;
      if (video.GetPixel(x0 + b, y0 + r) != want) return false;
    }
  }
  return true;
}

// Whether `text` (CP866) stands from (row, column) on in those colours.
inline bool TextShows(Video& video, int row, int column, const std::string& text, int foreground, int background) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!CellShows(video, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), foreground,
                   background)) {
      return false;
    }
  }
  return true;
}

// The code a cell shows in any two colours: a blank for a cell of one
// colour, '?' when its pixels are no glyph of the font. Printable ASCII is
// tried first, then the upper half, then the control codes.
inline char CellCode(Video& video, int row, int column) {
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * kCellHeight;
  auto matches = [&](int code) {
    int ink = -1;
    int paper = -1;
    for (int r = 0; r < kCellHeight; ++r) {
      const std::uint8_t bits = BuiltInScreenFont()[code * kFontFileGlyphRows + r];
      for (int b = 0; b < kCellWidth; ++b) {
        int& colour = (bits & (0x80 >> b)) != 0 ? ink : paper;
        const int pixel = video.GetPixel(x0 + b, y0 + r);
        if (colour < 0) colour = pixel;
        if (colour != pixel) return false;
      }
    }
    return ink != paper;
  };
  bool uniform = true;
  for (int r = 0; r < kCellHeight && uniform; ++r) {
    for (int b = 0; b < kCellWidth; ++b) uniform = uniform && video.GetPixel(x0 + b, y0 + r) == video.GetPixel(x0, y0);
  }
  if (uniform) return ' ';
  for (const auto& [first, last] : {std::pair{33, 126}, std::pair{128, 255}, std::pair{0, 31}}) {
    for (int code = first; code <= last; ++code) {
      if (matches(code)) return static_cast<char>(code);
    }
  }
  return '?';
}

// `length` cells from (row, column) on, blanks at the end dropped.
inline std::string RowText(Video& video, int row, int column, int length) {
  std::string text;
  for (int c = 0; c < length; ++c) text += CellCode(video, row, column + c);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace pagima::testing
