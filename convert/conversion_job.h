// One picture for the converter to draw: which text, which picture, and
// the glyphs and header it is drawn with.
#pragma once

#include <cstdint>
#include <string>

#include "convert/glyph_table.h"
#include "formats/pcx_format.h"

namespace pagima {

// The 128-byte header of every PCX picture written, in the record the
// imaging kit reads headers into: its constant fields are filled at start
// (FillPcxHeaderConstants), x max, y max and bytes per line per file.
using PcxHeader = PcxFileHeader;

inline constexpr std::int16_t kCodePageCount = 3;  // DOS-866, KOI-8, WIN-1251
inline constexpr std::int16_t kDos866CodePage = 1;
inline constexpr std::int16_t kKoi8CodePage = 2;
inline constexpr std::int16_t kWin1251CodePage = 3;
// The UTF-8 mode draws texts as Linux writes them; the code-page menu
// offers it as its fourth item.
inline constexpr std::int16_t kUtf8CodePage = 4;

struct ConversionJob {
  std::string SourceName;
  std::string OutputName;
  std::int16_t CodePage = 0;  // 1 DOS-866, 2 KOI-8, 3 WIN-1251, 4 UTF-8
  std::int16_t GlyphHeight = 0;
  pagima::PcxHeader PcxHeader{};
  pagima::GlyphTable GlyphTable = MakeGlyphTable();
};

}  // namespace pagima
