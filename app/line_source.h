// Where the picture writer and the measurement take the lines of a text
// from. A line is a row of cells, each naming the glyph it is drawn with:
// one byte per cell for the 256 glyphs of a code page's table, or two bytes
// per cell (a GlyphNumber of the UTF-8 font, in the machine's byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/dos_file.h"
#include "app/glyph_table.h"
#include "app/program_state.h"
#include "app/text_band.h"

namespace pagima {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // Reads the next line. Keeps its first `keep` cells in `cells` and sets
  // `length` to the line's full length in cells. False at the end of the
  // text (then `cells` is empty and `length` 0).
  virtual bool ReadLine(std::string& cells, std::size_t keep, std::size_t& length) = 0;
};

// The lines of `file` as the code page reads them: UTF-8 for the UTF-8
// mode, the DOS line rules and one byte per cell for the others.
std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, DosFile& file);

// The glyphs the lines of that source are drawn with: the glyph table's for
// a DOS code page, the UTF-8 font for the UTF-8 mode.
BandGlyphs LineSourceGlyphs(std::int16_t code_page, const GlyphTable& table, int rows);

}  // namespace pagima
