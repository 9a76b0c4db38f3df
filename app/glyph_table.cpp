#include "app/glyph_table.h"

namespace pagima {

// Placeholder until the font lands: every glyph is blank.
void LoadSharedGlyphs(GlyphTable& table) {
  for (int w = 0; w < 768; ++w) table[w] = 0;
}

void LoadCodePageGlyphs(std::int16_t code_page, GlyphTable& table, std::int16_t& glyph_height) {
  if (code_page < 1 || code_page > 3) return;
  for (int w = 768; w < 1536; ++w) table[w] = 0;
  glyph_height = kGlyphRows;
}

}  // namespace pagima
