#include "app/glyph_table.h"

#include <bit>
#include <stdexcept>
#include <string_view>

#include "data/kGlyphsDos866Text.inc"
#include "data/kGlyphsSharedText.inc"

namespace pagima {
namespace {

constexpr int kBlockBytes = kGlyphsPerBlock * kGlyphRows;  // 1536
constexpr int kGlyphWidth = 8;
constexpr int kFirstUpperCode = 128;

using GlyphBytes = std::array<std::uint8_t, kBlockBytes>;

// Reached only while the compiler evaluates a parser below: a malformed
// glyph file then stops the build with this message in the diagnostic.
constexpr void RequireGlyphFile(bool ok, const char* what) {
  if (!ok) throw std::logic_error(what);
}

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  RequireGlyphFile(false, "glyph header: bad hexadecimal digit");
  return 0;
}

// Reads a glyph file: blank lines and lines starting with "#" outside a
// glyph are comments; a glyph is a header line "== 0xNN name" followed by
// twelve rows of eight '#' (ink) or '.' (paper) characters, top row first.
// Every code of the block first_code..first_code+127 must appear once.
constexpr GlyphBytes ParseGlyphBlock(std::string_view text, int first_code) {
  GlyphBytes bytes{};
  std::array<bool, kGlyphsPerBlock> seen{};
  std::size_t pos = 0;
  auto next_line = [&]() {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n') ++end;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    return line;
  };
  while (pos < text.size()) {
    const std::string_view line = next_line();
    if (line.empty() || line.front() == '#') continue;
    RequireGlyphFile(line.starts_with("== 0x") && line.size() >= 7 && (line.size() == 7 || line[7] == ' '),
                     "glyph header must read \"== 0xNN name\"");
    const int code = HexDigit(line[5]) * 16 + HexDigit(line[6]);
    RequireGlyphFile(code >= first_code && code < first_code + kGlyphsPerBlock, "glyph code outside its block");
    const int slot = code - first_code;
    RequireGlyphFile(!seen[slot], "glyph code given twice");
    seen[slot] = true;
    for (int row = 0; row < kGlyphRows; ++row) {
      RequireGlyphFile(pos < text.size(), "glyph file ends inside a glyph");
      const std::string_view pixels = next_line();
      RequireGlyphFile(pixels.size() == kGlyphWidth, "glyph row must have eight pixels");
      int byte = 0;
      for (const char c : pixels) {
        RequireGlyphFile(c == '#' || c == '.', "glyph pixel must be '#' or '.'");
        byte = byte << 1 | (c == '#' ? 1 : 0);
      }
      bytes[slot * kGlyphRows + row] = static_cast<std::uint8_t>(byte);
    }
  }
  for (const bool present : seen) RequireGlyphFile(present, "glyph missing from its block");
  return bytes;
}

constexpr GlyphBytes kSharedGlyphs = ParseGlyphBlock(kGlyphsSharedText, 0);
constexpr GlyphBytes kDos866Glyphs = ParseGlyphBlock(kGlyphsDos866Text, kFirstUpperCode);

// The KOI-8 and WIN-1251 blocks draw each upper code with a DOS-866 glyph;
// these tables give that glyph's DOS-866 code, or kBlank.
constexpr int kBlank = -1;
using GlyphSources = std::array<int, kGlyphsPerBlock>;

// DOS-866 codes of the Cyrillic alphabet, а..я and А..Я by position 0..31.
constexpr int Dos866Lower(int letter) { return letter < 16 ? 0xA0 + letter : 0xE0 + letter - 16; }
constexpr int Dos866Upper(int letter) { return 0x80 + letter; }

// KOI-8 letter order by alphabet position: ю а б ц д е ф г х и й к л м н о
// п я р с т у ж в ь ы з ш э щ ч ъ.
constexpr std::array<int, 32> kKoi8LetterOrder = {30, 0,  1,  22, 4,  5,  20, 3,  21, 8,  9,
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

constexpr GlyphBytes Reorder(const GlyphBytes& dos866, const GlyphSources& sources) {
  GlyphBytes bytes{};
  for (int slot = 0; slot < kGlyphsPerBlock; ++slot) {
    if (sources[slot] == kBlank) continue;
    const int from = sources[slot] - kFirstUpperCode;
    for (int row = 0; row < kGlyphRows; ++row) bytes[slot * kGlyphRows + row] = dos866[from * kGlyphRows + row];
  }
  return bytes;
}

constexpr GlyphBlockRecords ToRecords(const GlyphBytes& bytes) {
  GlyphBlockRecords records{};
  for (int word = 0; word < kGlyphBlockWords; ++word) {
    const auto packed = static_cast<std::uint16_t>(bytes[2 * word] | bytes[2 * word + 1] << 8);
    records[word / kGlyphRows][word % kGlyphRows] = std::bit_cast<std::int16_t>(packed);
  }
  return records;
}

constexpr GlyphBlockRecords kSharedRecords = ToRecords(kSharedGlyphs);
constexpr GlyphBlockRecords kDos866Records = ToRecords(kDos866Glyphs);
constexpr GlyphBlockRecords kKoi8Records = ToRecords(Reorder(kDos866Glyphs, MakeKoi8Sources()));
constexpr GlyphBlockRecords kWin1251Records = ToRecords(Reorder(kDos866Glyphs, MakeWin1251Sources()));

void CopyBlock(const GlyphBlockRecords& records, int first_word, GlyphTable& table) {
  for (int word = 0; word < kGlyphBlockWords; ++word) {
    table[first_word + word] = std::bit_cast<std::uint16_t>(records[word / kGlyphRows][word % kGlyphRows]);
  }
}

}  // namespace

const GlyphBlockRecords& BuiltInGlyphRecords(GlyphBlock block) {
  switch (block) {
    case GlyphBlock::kShared: return kSharedRecords;
    case GlyphBlock::kDos866: return kDos866Records;
    case GlyphBlock::kKoi8: return kKoi8Records;
    case GlyphBlock::kWin1251: return kWin1251Records;
  }
  return kSharedRecords;
}

void LoadSharedGlyphs(GlyphTable& table) { CopyBlock(kSharedRecords, 0, table); }

void LoadCodePageGlyphs(std::int16_t code_page, GlyphTable& table, std::int16_t& glyph_height) {
  const GlyphBlockRecords* block = nullptr;
  switch (code_page) {
    case 1: block = &kDos866Records; break;
    case 2: block = &kKoi8Records; break;
    case 3: block = &kWin1251Records; break;
    default: return;  // not a code page: the table and the height stay as they are
  }
  CopyBlock(*block, kGlyphBlockWords, table);
  glyph_height = kGlyphRows;
}

}  // namespace pagima
