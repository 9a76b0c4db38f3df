// ANVO: text output. Writes coloured text at a row and column of a text
// page, or draws it from the screen font on a graphics screen, on the grid
// of 8 x 14-pixel cells or at a free pixel position. It never scrolls,
// wraps or moves to a new line: a text that does not fit is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/context.h"
#include "screen/font_screen.h"

namespace pagima {

// Values of the mode argument.
namespace text_mode {
inline constexpr std::int16_t kFirstPage = 0;
inline constexpr std::int16_t kLastPage = 3;
inline constexpr std::int16_t kCellGrid = -1;        // -1 .. -9 alike
inline constexpr std::int16_t kLastCellGrid = -9;
inline constexpr std::int16_t kPixelPosition = -10;  // -10 and below
}  // namespace text_mode

// Cell size on graphics screens.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 14;
// A pixel position names the centre of its cell: the cell's top-left pixel
// is kPixelCentreX left of and kPixelCentreY above it.
inline constexpr int kPixelCentreX = 3;
inline constexpr int kPixelCentreY = 7;

// Writes `text` at (row, column), counted from 1 (pixel position: row is x
// and column is y of the centre of the first cell), in `foreground` (0..15)
// on `background`:
//   0..15      opaque background;
//   -16..-1    blanks skipped, other cells on (-background) mod 16;
//   -32..-17   graphics only: glyph pixels XOR foreground, no fill;
//   below -32  graphics only: glyph pixels in foreground, no fill.
// `mode`: 0..3 text page, -1..-9 cell grid, -10 and below pixel position.
// Status: -1 done (also for an empty text), 0 memory short, 5 ScreenFont
// without the bounds 0..2047, 1 mode not matching the video mode, 2 start
// outside its limits, 3 text past the right edge, 4 colour refused.
void WriteText(Platform& platform, const ScreenFontState& font, const std::string& text, std::int16_t row,
               std::int16_t column, std::int16_t foreground, std::int16_t background, std::int16_t mode,
               std::int16_t& status);

// `text` cut to `width` characters by leaving out its middle: its head and
// its tail around "...". Text that fits stays as it is.
std::string ElideMiddle(const std::string& text, std::size_t width);

}  // namespace pagima
