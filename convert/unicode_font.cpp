#include "convert/unicode_font.h"

#include <bit>

#include "data/kGlyphsUnicodeText.inc"
#include "platform/font_text.h"

namespace pagima {
namespace {

constexpr int kMostDrawn = 128;
constexpr auto kDrawn = ParseCharacterFontText<kMostDrawn, kGlyphRows>(kGlyphsUnicodeText);
static_assert(!kDrawn.error, "glyphs_unicode.txt must draw each character once, twelve rows each");

constexpr int kFirstDrawnGlyph = 2 * kGlyphsPerBlock;  // after the shared and DOS-866 blocks
constexpr int kGlyphCount = kFirstDrawnGlyph + kDrawn.count;
constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr int DrawnIndex(char32_t character) {
  for (int i = 0; i < kDrawn.count; ++i) {
    if (kDrawn.characters[static_cast<std::size_t>(i)] == character) return i;
  }
  return -1;
}
static_assert(DrawnIndex(kReplacementCharacter) >= 0, "glyphs_unicode.txt must draw the replacement glyph U+FFFD");

struct GlyphCharacter {
  int glyph;
  char32_t character;
};

// Codes 0..127 draw the characters of their own code (the control codes
// with the shared block's pictures); these symbols of the shared block are
// also characters of their own.
constexpr GlyphCharacter kSharedSymbols[] = {
    {3, U'♥'},  {4, U'♦'},  {5, U'♣'},  {6, U'♠'},  {7, U'•'},  {9, U'○'},  {11, U'♂'}, {12, U'♀'},
    {13, U'♪'}, {14, U'♫'}, {15, U'☼'}, {16, U'►'}, {17, U'◄'}, {18, U'↕'}, {19, U'‼'}, {20, U'¶'},
    {21, U'§'}, {22, U'▬'}, {23, U'↨'}, {24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {28, U'∟'},
    {29, U'↔'}, {30, U'▲'}, {31, U'▼'}, {127, U'⌂'},
};

// The characters of the DOS-866 block, codes 128..255; 0 for the frame
// pieces of the font's own design and the final blank, which stand for no
// character of their own.
constexpr char32_t kDos866Characters[kGlyphsPerBlock + 1] =
    U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
    U"абвгдежзийклмноп"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"
    U"\0\0\0\0\0"
    U"рстуфхцчшщъыьэюя"
    U"Σ±πØ⌠⌡∈∋∞∪∩√№²°"
    U"\0";
static_assert(kDos866Characters[0xDA - kGlyphsPerBlock] == U'┌' && kDos866Characters[0xEF - kGlyphsPerBlock] == U'я' &&
                  kDos866Characters[0xFE - kGlyphsPerBlock] == U'°',
              "the DOS-866 characters must stand under their codes");

// Characters drawn with the glyph of another, as they look the same in
// this font: the no-break space as a blank, the soft hyphen as a hyphen,
// the Cyrillic letters that are the Latin ones, the em dash as the
// horizontal line that joins its neighbours.
constexpr GlyphCharacter kDrawnAlike[] = {
    {' ', U'\u00A0'}, {'-', U'\u00AD'}, {'I', U'І'}, {'i', U'і'}, {'J', U'Ј'},
    {'j', U'ј'},      {'S', U'Ѕ'},      {'s', U'ѕ'}, {0xC4, U'—'},
};

using Lookup = std::array<GlyphNumber, kUnicodeLookupSize>;

constexpr Lookup MakeLookup() {
  Lookup lookup{};
  for (GlyphNumber& glyph : lookup) glyph = kNoGlyph;
  for (int code = 0; code < kGlyphsPerBlock; ++code) lookup[static_cast<std::size_t>(code)] = static_cast<GlyphNumber>(code);
  for (const GlyphCharacter& symbol : kSharedSymbols) lookup[symbol.character] = static_cast<GlyphNumber>(symbol.glyph);
  for (int i = 0; i < kGlyphsPerBlock; ++i) {
    const char32_t character = kDos866Characters[i];
    if (character != 0) lookup[character] = static_cast<GlyphNumber>(kGlyphsPerBlock + i);
  }
  for (int i = 0; i < kDrawn.count; ++i) {
    lookup[kDrawn.characters[static_cast<std::size_t>(i)]] = static_cast<GlyphNumber>(kFirstDrawnGlyph + i);
  }
  for (const GlyphCharacter& alike : kDrawnAlike) lookup[alike.character] = static_cast<GlyphNumber>(alike.glyph);
  return lookup;
}

constexpr Lookup kLookup = MakeLookup();

// A character drawn in the file must be new to the font.
constexpr bool DrawnCharactersAreNew() {
  for (int i = 0; i < kDrawn.count; ++i) {
    const char32_t character = kDrawn.characters[static_cast<std::size_t>(i)];
    if (character < static_cast<char32_t>(kGlyphsPerBlock)) return false;
    for (const GlyphCharacter& symbol : kSharedSymbols) {
      if (symbol.character == character) return false;
    }
    for (const char32_t old : kDos866Characters) {
      if (old == character) return false;
    }
    for (const GlyphCharacter& alike : kDrawnAlike) {
      if (alike.character == character) return false;
    }
  }
  return true;
}
static_assert(DrawnCharactersAreNew(), "glyphs_unicode.txt draws a character the other blocks already have");

void AppendBlock(const GlyphBlockRecords& records, std::vector<std::uint8_t>& bytes) {
  for (const GlyphRecord& record : records) {
    for (const std::int16_t value : record) {
      const auto word = std::bit_cast<std::uint16_t>(value);
      bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
  }
}

}  // namespace

const std::array<GlyphNumber, kUnicodeLookupSize>& UnicodeGlyphLookup() { return kLookup; }

int UnicodeGlyphCount() { return kGlyphCount; }

GlyphNumber UnicodeReplacementGlyph() {
  return static_cast<GlyphNumber>(kFirstDrawnGlyph + DrawnIndex(kReplacementCharacter));
}

std::vector<std::uint8_t> UnicodeGlyphBytes() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(kGlyphCount) * kGlyphRows);
  AppendBlock(BuiltInGlyphRecords(GlyphBlock::kShared), bytes);
  AppendBlock(BuiltInGlyphRecords(GlyphBlock::kDos866), bytes);
  const std::size_t drawn = static_cast<std::size_t>(kDrawn.count) * kGlyphRows;
  bytes.insert(bytes.end(), kDrawn.bytes.begin(), kDrawn.bytes.begin() + static_cast<std::ptrdiff_t>(drawn));
  return bytes;
}

std::span<const char32_t> UnicodeDrawnCharacters() {
  return {kDrawn.characters.data(), static_cast<std::size_t>(kDrawn.count)};
}

}  // namespace pagima
