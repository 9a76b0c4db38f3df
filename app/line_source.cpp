/*
 * Chooses a text's line reader and its glyphs by the same code page test, so both calls need the
 * same code page for cells and glyphs to match.
 */
#include "app/line_source.h"

#include "app/text_lines.h"
#include "app/unicode_font.h"
#include "app/utf8_lines.h"

namespace pagima {

std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, DosFile& file) {
  if (code_page == kUtf8CodePage) return std::make_unique<Utf8LineReader>(file);
  return std::make_unique<TextLineReader>(file);
}

BandGlyphs LineSourceGlyphs(std::int16_t code_page, const GlyphTable& table, int rows) {
  // `rows` is ignored here: the font's glyphs are always kGlyphRows high.
  if (code_page == kUtf8CodePage) return BandGlyphs::FromFont(UnicodeGlyphBytes(), UnicodeGlyphCount(), kGlyphRows);
  return BandGlyphs::FromTable(table, rows);
}

}  // namespace pagima
