// Which DOS-866 glyph each upper code of a code page is drawn with: the
// KOI-8 and WIN-1251 blocks are re-orderings of the DOS-866 glyphs.
#pragma once

#include <array>

#include "convert/glyph_table.h"

namespace pagima {

// A table gives, for each upper code, the DOS-866 code of its glyph, or
// kBlank.
inline constexpr int kBlank = -1;
using GlyphSources = std::array<int, kGlyphsPerBlock>;

// DOS-866 codes of the Cyrillic alphabet, а..я and А..Я by position 0..31.
constexpr int Dos866Lower(int letter) { return letter < 16 ? 0xA0 + letter : 0xE0 + letter - 16; }
constexpr int Dos866Upper(int letter) { return 0x80 + letter; }

// KOI-8 letter order by alphabet position: ю а б ц д е ф г х и й к л м н о
// п я р с т у ж в ь ы з ш э щ ч ъ.
inline constexpr std::array<int, 32> kKoi8LetterOrder = {30, 0,  1,  22, 4,  5,  20, 3,  21, 8,  9,
                                                  10, 11, 12, 13, 14, 15, 31, 16, 17, 18, 19,
                                                  6,  2,  28, 27, 7,  24, 29, 25, 23, 26};

constexpr GlyphSources MakeKoi8Sources() {
  GlyphSources sources{};
  for (int code = 128; code <= 159; ++code) sources[code - 128] = code + 64;        // box drawing, frames
  for (int code = 160; code <= 174; ++code) sources[code - 128] = code + 80;        // symbols
  sources[175 - 128] = kBlank;
  for (int code = 176; code <= 191; ++code) sources[code - 128] = code;             // shades, box drawing
  for (int k = 0; k < 32; ++k) {
    sources[192 + k - 128] = Dos866Lower(kKoi8LetterOrder[k]);
    sources[224 + k - 128] = Dos866Upper(kKoi8LetterOrder[k]);
  }
  return sources;
}

constexpr GlyphSources MakeWin1251Sources() {
  GlyphSources sources{};
  for (int code = 128; code <= 175; ++code) sources[code - 128] = code + 48;        // shades, box drawing, frames
  for (int code = 176; code <= 190; ++code) sources[code - 128] = code + 64;        // symbols
  sources[191 - 128] = kBlank;
  for (int code = 192; code <= 223; ++code) sources[code - 128] = code - 64;        // А..Я
  for (int code = 224; code <= 239; ++code) sources[code - 128] = code - 64;        // а..п
  for (int code = 240; code <= 255; ++code) sources[code - 128] = code - 16;        // р..я
  return sources;
}

constexpr GlyphSources MakeDos866Sources() {
  GlyphSources sources{};
  for (int code = 128; code <= 255; ++code) sources[code - 128] = code;
  return sources;
}

}  // namespace pagima
