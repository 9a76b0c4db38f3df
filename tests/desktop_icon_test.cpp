// The desktop icon: the emblem read back from the title screen is the
// emblem's box pieces in the screen font, yellow on blue, and the SVG made
// of it paints every pixel once, in its colour.
#include "tools/desktop_icon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogue_screens.h"
#include "platform/devices/video.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

constexpr int kBlue = 1;
constexpr int kYellow = 14;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;  // the 16-row glyphs cut to the cell

TEST(DesktopIcon, IsTheEmblemInTheScreenFontYellowOnBlue) {
  const EmblemPicture emblem = ReadEmblemFromTitle();
  // The emblem has as many columns as rows, so one constant serves both ways: 9 cells give 72 by
  // 126 pixels, the size the SVG's viewBox states.
  ASSERT_EQ(emblem.width, kEmblemRows * kCellWidth);
  ASSERT_EQ(emblem.height, kEmblemRows * kCellHeight);
  const std::uint8_t* font = BuiltInScreenFont();
  int yellow = 0;
  for (int row = 0; row < kEmblemRows; ++row) {
    const std::string_view cells = EmblemRow(row + 1);
    for (int column = 0; column < kEmblemRows; ++column) {
      // The box pieces lie above 127, where a signed char would give a negative index into the
      // font.
      const auto code = static_cast<unsigned char>(cells[static_cast<std::size_t>(column)]);
      for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          // A glyph takes 16 bytes, one a row, with the leftmost pixel in the high bit: x = 0
          // tests 80h, x = 7 tests 01h. Rows 14 and 15 are not compared.
          const bool ink = (font[code * 16 + y] & (0x80 >> x)) != 0;
          const int seen = emblem.at(column * kCellWidth + x, row * kCellHeight + y);
          ASSERT_EQ(seen, ink ? kYellow : kBlue) << "cell " << row << "," << column << " pixel " << x << "," << y;
          yellow += ink;
        }
      }
    }
  }
  // Without this an emblem of blank cells, all blue, would pass.
  EXPECT_GT(yellow, 0);
}

TEST(DesktopIcon, SvgPaintsEveryPixelOnceInItsColour) {
  const EmblemPicture emblem = ReadEmblemFromTitle();
  const std::string svg = EmblemSvg(emblem);
  EXPECT_NE(svg.find("viewBox=\"0 0 72 126\""), std::string::npos) << svg.substr(0, 300);
  // One entry a pixel, row by row; an empty string means not painted yet.
  std::vector<std::string> painted(static_cast<std::size_t>(emblem.width * emblem.height));
  std::istringstream lines(svg);
  int rectangles = 0;
  for (std::string line; std::getline(lines, line);) {
    int x = 0, y = 0, width = 0;
    char fill[8] = {};
    // The count is 4 only if x, y, width and fill were all read, so other lines are skipped, as is
    // a rectangle of another height. The fill takes at most 7 characters, "#" and six digits,
    // which leaves room in the buffer for the closing zero.
    if (std::sscanf(line.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"%7[#0-9a-f]\"/>", &x, &y,
                    &width, fill) != 4) {
      continue;
    }
    ++rectangles;
    for (int i = x; i < x + width; ++i) {
      ASSERT_LT(i, emblem.width);
      ASSERT_LT(y, emblem.height);
      std::string& pixel = painted[static_cast<std::size_t>(y * emblem.width + i)];
      ASSERT_EQ(pixel, "") << "painted twice: " << i << "," << y;
      pixel = fill;
    }
  }
  EXPECT_GT(rectangles, emblem.height);  // runs of both colours, not a row each
  for (int y = 0; y < emblem.height; ++y) {
    for (int x = 0; x < emblem.width; ++x) {
      const Rgb& rgb = kStandardPalette[emblem.at(x, y)];
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
      // A pixel that no rectangle covered is still empty and fails here; with the check for double
      // painting above, this proves each is painted exactly once.
      ASSERT_EQ(painted[static_cast<std::size_t>(y * emblem.width + x)], hex) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace pagima
