/*
 * Builds the glyph blocks while the program is compiled and copies them into a GlyphTable at run
 * time. The three upper blocks come from one drawing: UpperBlock cuts it out of the parsed font,
 * Reorder rearranges it for KOI-8 and WIN-1251, and ToRecords packs the bytes into words. The two
 * Load functions fill separate halves of the table, so their order does not matter.
 */
#include "convert/glyph_table.h"

#include <bit>

#include "convert/glyph_sources.h"
#include "data/kGlyphsDos866Text.inc"
#include "data/kGlyphsSharedText.inc"
#include "platform/font_text.h"

namespace pagima {
namespace {

constexpr int kBlockBytes = kGlyphsPerBlock * kGlyphRows;  // 1536
constexpr int kFirstUpperCode = 128;
constexpr int kCodes = kFirstUpperCode + kGlyphsPerBlock;  // 256

using GlyphBytes = std::array<std::uint8_t, kBlockBytes>;

// The glyphs are drawn in data/ as font text; both files are read while
// the program is compiled, so a malformed one stops the build.
constexpr auto kSharedFont = ParseFontText<kGlyphsPerBlock, kGlyphRows>(kGlyphsSharedText);
static_assert(kSharedFont.Complete(), "glyphs_shared.txt must draw codes 0..127, twelve rows each");

// The DOS-866 file names its glyphs by their own codes 128..255.
using UpperFont = ParsedFont<kCodes, kGlyphRows>;
constexpr UpperFont kDos866Font = ParseFontText<kCodes, kGlyphRows>(kGlyphsDos866Text);

// Codes below 128 must have no rows: UpperBlock would drop a glyph drawn there without a word.
constexpr bool DrawsUpperCodesOnly(const UpperFont& font) {
  if (font.error) return false;
  for (int code = 0; code < kCodes; ++code) {
    if (font.rows[static_cast<std::size_t>(code)] != (code < kFirstUpperCode ? 0 : kGlyphRows)) return false;
  }
  return true;
}
static_assert(DrawsUpperCodesOnly(kDos866Font), "glyphs_dos866.txt must draw codes 128..255, twelve rows each");

constexpr GlyphBytes UpperBlock(const UpperFont& font) {
  GlyphBytes bytes{};
  // Code 128 begins at byte 128 * 12 = 1536, which equals kBlockBytes only because the lower half
  // is also one block.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = font.bytes[kBlockBytes + i];
  return bytes;
}

constexpr GlyphBytes kSharedGlyphs = kSharedFont.bytes;
constexpr GlyphBytes kDos866Glyphs = UpperBlock(kDos866Font);

constexpr GlyphBytes Reorder(const GlyphBytes& dos866, const GlyphSources& sources) {
  GlyphBytes bytes{};
  for (int slot = 0; slot < kGlyphsPerBlock; ++slot) {
    // The slot keeps its zero bytes, an empty glyph; going on with kBlank would give from = -129,
    // before the array.
    if (sources[slot] == kBlank) continue;
    // KOI-8 code 193 is slot 65 with source 160, so from is 32 and bytes 384..395 go to 780..791.
    const int from = sources[slot] - kFirstUpperCode;
    for (int row = 0; row < kGlyphRows; ++row) bytes[slot * kGlyphRows + row] = dos866[from * kGlyphRows + row];
  }
  return bytes;
}

constexpr GlyphBlockRecords ToRecords(const GlyphBytes& bytes) {
  GlyphBlockRecords records{};
  for (int word = 0; word < kGlyphBlockWords; ++word) {
    // Bytes 0x18 and 0xFF pack to 0xFF18, stored as -232; the sign means nothing, and CopyBlock
    // casts the same bits back.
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
  // Reached only by a value outside the enumerators; it keeps the returned reference valid.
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
  // The upper block starts at word 768, just behind the shared one, and the height changes only
  // together with it.
  CopyBlock(*block, kGlyphBlockWords, table);
  glyph_height = kGlyphRows;
}

}  // namespace pagima
