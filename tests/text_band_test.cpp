#include "convert/text_band.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/glyph_table.h"
#include "pcx_test_support.h"

namespace pagima {
namespace {

// Every row of every character of a band must be the inverted glyph byte,
// whichever way the band is drawn: twelve rows take the vector path where
// the processor has one, other heights the plain loop.
TEST(TextBand, EveryRowIsTheInvertedGlyphByteOfItsCharacter) {
  const GlyphTable table = testing::LoadedGlyphTable(1);

  for (const int rows : {12, 11, 8}) {
    for (const std::size_t width : {1u, 31u, 32u, 33u, 255u, 4095u}) {
      std::string line(width, ' ');
      for (std::size_t k = 0; k < width; ++k) line[k] = static_cast<char>((k * 7 + 1) % 256);
      TextBand band(table, rows, width);
      band.Draw(line);
      for (int r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < width; ++k) {
          const auto code = static_cast<std::uint8_t>(line[k]);
          ASSERT_EQ(band.Row(r)[k], static_cast<std::uint8_t>(~GlyphByte(table, code * rows + r)))
              << "rows " << rows << " width " << width << " row " << r << " column " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pagima
