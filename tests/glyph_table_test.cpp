#include "convert/glyph_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pcx_test_support.h"
#include "platform/cp866.h"

namespace pagima {
namespace {

using Glyph = std::array<std::uint8_t, kGlyphRows>;

constexpr std::int16_t kDos866 = 1;
constexpr std::int16_t kKoi8 = 2;
constexpr std::int16_t kWin1251 = 3;

using testing::LoadedGlyphTable;

Glyph GlyphOf(const GlyphTable& table, int code) {
  Glyph glyph{};
  for (int row = 0; row < kGlyphRows; ++row) glyph[row] = GlyphByte(table, code * kGlyphRows + row);
  return glyph;
}

bool Ink(const Glyph& glyph, int row, int column) { return (glyph[row] >> (7 - column) & 1) != 0; }

int InkCount(const Glyph& glyph) {
  int count = 0;
  for (const std::uint8_t byte : glyph) count += std::popcount(byte);
  return count;
}

std::uint8_t Cp866(const char* utf8_character) {
  const auto bytes = Utf8ToCp866(utf8_character);
  EXPECT_TRUE(bytes.has_value() && bytes->size() == 1) << utf8_character;
  return bytes && bytes->size() == 1 ? static_cast<std::uint8_t>((*bytes)[0]) : 0;
}

std::vector<std::uint8_t> Cp866Codes(const char* utf8) {
  const auto bytes = Utf8ToCp866(utf8);
  EXPECT_TRUE(bytes.has_value()) << utf8;
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

TEST(GlyphTable, TellingRowsComeOutExactly) {
  struct Case {
    std::int16_t code_page;
    int code;
    Glyph bytes;
  };
  const Case cases[] = {
      {kDos866, 32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kDos866, 65, {0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00}},
      {kDos866, 97, {0x00, 0x00, 0x00, 0xF8, 0x0C, 0x06, 0x7E, 0xC6, 0xC6, 0x7E, 0x00, 0x00}},
      {kDos866, 132, {0x00, 0x38, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0xFE, 0xC6, 0x00}},
      {kDos866, 176, {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}},
      {kDos866, 205, {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {kKoi8, 65, {0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00}},
      {kWin1251, 97, {0x00, 0x00, 0x00, 0xF8, 0x0C, 0x06, 0x7E, 0xC6, 0xC6, 0x7E, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOf(LoadedGlyphTable(c.code_page), c.code), c.bytes)
        << "code page " << c.code_page << ", code " << c.code;
  }
}

TEST(GlyphTable, BuiltInRecordOfCodes64And65) {
  const GlyphRecord expected = {31744, -10554, -10538, -16164, 31942, 0, 14336, -14740, -314, -14650, -14650, 0};
  EXPECT_EQ(BuiltInGlyphRecords(GlyphBlock::kShared)[32], expected);
}

TEST(GlyphTable, LoadingCopiesTheRecordsInOrder) {
  struct Case {
    std::int16_t code_page;
    GlyphBlock block;
  };
  for (const Case c : {Case{kDos866, GlyphBlock::kDos866}, Case{kKoi8, GlyphBlock::kKoi8},
                       Case{kWin1251, GlyphBlock::kWin1251}}) {
    const GlyphTable table = LoadedGlyphTable(c.code_page);
    const auto& shared = BuiltInGlyphRecords(GlyphBlock::kShared);
    const auto& upper = BuiltInGlyphRecords(c.block);
    for (int word = 0; word < kGlyphBlockWords; ++word) {
      ASSERT_EQ(table[word], std::bit_cast<std::uint16_t>(shared[word / 12][word % 12])) << word;
      ASSERT_EQ(table[kGlyphBlockWords + word], std::bit_cast<std::uint16_t>(upper[word / 12][word % 12]))
          << "code page " << c.code_page << ", word " << kGlyphBlockWords + word;
    }
    for (int word = 2 * kGlyphBlockWords; word <= kGlyphTableLastWord; ++word) ASSERT_EQ(table[word], 0) << word;
  }
}

// Codes 0..255 of the DOS-866 table that are letters or digits.
std::vector<int> LetterAndDigitCodes() {
  std::vector<int> codes;
  for (int c = '0'; c <= '9'; ++c) codes.push_back(c);
  for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
  for (int c = 'a'; c <= 'z'; ++c) codes.push_back(c);
  for (int c = 0x80; c <= 0xAF; ++c) codes.push_back(c);  // А..Я а..п
  for (int c = 0xE0; c <= 0xEF; ++c) codes.push_back(c);  // р..я
  return codes;
}

TEST(GlyphTable, LettersAndDigitsKeepToTheirRows) {
  const GlyphTable table = LoadedGlyphTable(kDos866);
  std::set<int> descenders = {'p', 'q', 'y'};
  for (const std::uint8_t c : Cp866Codes("ДЦЩдрцщ")) descenders.insert(c);
  const int short_i = Cp866("Й");

  for (const int code : LetterAndDigitCodes()) {
    const Glyph glyph = GlyphOf(table, code);
    int body = 0;
    for (int row = 1; row <= 9; ++row) body += std::popcount(glyph[row]);
    EXPECT_GT(body, 0) << code;
    EXPECT_EQ(glyph[11], 0) << "row 11 of code " << code;
    if (code == short_i) {
      EXPECT_NE(glyph[0], 0) << "the mark over Й";
    } else {
      EXPECT_EQ(glyph[0], 0) << "row 0 of code " << code;
    }
    if (descenders.contains(code)) {
      EXPECT_NE(glyph[10], 0) << "descender of code " << code;
    } else {
      EXPECT_EQ(glyph[10], 0) << "row 10 of code " << code;
    }
  }
}

TEST(GlyphTable, EveryGlyphIsDrawnAndNoTwoAlike) {
  // Within each block every glyph but the blanks has ink and differs from
  // every other: a glyph pasted twice or left empty shows up here.
  const GlyphTable table = LoadedGlyphTable(kDos866);
  const std::set<int> blanks = {0, 32, 255};
  std::set<Glyph> shared;
  std::set<Glyph> upper;
  for (int code = 0; code < 256; ++code) {
    const Glyph glyph = GlyphOf(table, code);
    if (blanks.contains(code)) {
      EXPECT_EQ(InkCount(glyph), 0) << code;
      continue;
    }
    EXPECT_GT(InkCount(glyph), 0) << code;
    EXPECT_TRUE((code < 128 ? shared : upper).insert(glyph).second) << "glyph of code " << code << " is a copy";
  }
}

TEST(GlyphTable, OnlyJoiningGlyphsReachTheRightColumn) {
  // Column 7 keeps neighbours apart ("№5", "√2"); only glyphs meant to
  // join the next cell reach it: the framed patterns, the underscore, the
  // shades, box drawing and frame pieces.
  const GlyphTable table = LoadedGlyphTable(kDos866);
  const std::set<int> joining = {0x02, 0x08, 0x0A, '_'};
  for (int code = 0; code < 256; ++code) {
    if (joining.contains(code) || (code >= 0xB0 && code <= 0xDF)) continue;
    const Glyph glyph = GlyphOf(table, code);
    for (int row = 0; row < kGlyphRows; ++row) EXPECT_FALSE(Ink(glyph, row, 7)) << "code " << code << " row " << row;
  }
}

// Letters that are easily mistaken for one another: each differs from its
// look-alike in the rows that tell them apart.
TEST(GlyphTable, LookAlikeLettersDifferWhereTheyShould) {
  const GlyphTable table = LoadedGlyphTable(kDos866);
  // Ъ has a flag left of its stem where Ь has its stem: at least two ink
  // pixels in rows 1..2 left of where Ъ's stem starts, and Ь none right of
  // its stem in those rows.
  for (const auto& [hard, soft] : {std::pair{"Ъ", "Ь"}, std::pair{"ъ", "ь"}}) {
    const Glyph flag = GlyphOf(table, Cp866(hard));
    const Glyph plain = GlyphOf(table, Cp866(soft));
    const int top = flag[1] != 0 ? 1 : 3;
    EXPECT_GE(std::popcount(static_cast<unsigned>(flag[top] | flag[top + 1])), 4) << hard << " needs a full flag";
    EXPECT_NE(flag[top] & 0xC0, 0) << hard;
    EXPECT_EQ(flag[top + 3] & 0xC0, 0) << hard << ": no stem under the flag";
    EXPECT_NE(plain[top + 3] & 0xC0, 0) << soft;
  }
  // Ы: a bowl with a hollow at least two pixels wide, apart from its bar
  // by a gap that runs the whole height of the letter.
  for (const char* letter : {"Ы", "ы"}) {
    const Glyph glyph = GlyphOf(table, Cp866(letter));
    int gap = -1;
    for (int column = 3; column <= 6 && gap < 0; ++column) {
      bool empty = true;
      for (int row = 1; row <= 9; ++row) empty = empty && !Ink(glyph, row, column);
      if (empty) gap = column;
    }
    ASSERT_GT(gap, 3) << letter << " has no gap between bowl and bar";
    bool closed = false;
    for (int row = 4; row <= 8; ++row) {
      closed = closed || (Ink(glyph, row, gap - 1) && !Ink(glyph, row, gap - 2) && !Ink(glyph, row, gap - 3));
    }
    EXPECT_TRUE(closed) << letter << " has no bowl with a hollow";
  }
  // Щ and щ carry tails as wide as those of Ц and ц.
  for (const auto& [tailed, reference] : {std::pair{"Щ", "Ц"}, std::pair{"щ", "ц"}}) {
    EXPECT_EQ(std::popcount(GlyphOf(table, Cp866(tailed))[10]), std::popcount(GlyphOf(table, Cp866(reference))[10]))
        << tailed;
  }
}

TEST(GlyphTable, ShadesTileAndDarkenInOrder) {
  const GlyphTable table = LoadedGlyphTable(kDos866);
  int previous_ink = 0;
  for (int code = 176; code <= 178; ++code) {
    const Glyph glyph = GlyphOf(table, code);
    for (int row = 0; row < kGlyphRows; ++row) EXPECT_NE(glyph[row], 0) << code << " row " << row;
    EXPECT_GT(InkCount(glyph), previous_ink) << code;
    previous_ink = InkCount(glyph);
  }
}

// Arms of the box-drawing pieces toward each side: 0 none, 1 single, 2 double.
struct BoxPiece {
  const char* name;
  int up, down, left, right;
};

constexpr BoxPiece kBoxPieces[] = {
    {"│", 1, 1, 0, 0}, {"┤", 1, 1, 1, 0}, {"╡", 1, 1, 2, 0}, {"╢", 2, 2, 1, 0}, {"╖", 0, 2, 1, 0},
    {"╕", 0, 1, 2, 0}, {"╣", 2, 2, 2, 0}, {"║", 2, 2, 0, 0}, {"╗", 0, 2, 2, 0}, {"╝", 2, 0, 2, 0},
    {"╜", 2, 0, 1, 0}, {"╛", 1, 0, 2, 0}, {"┐", 0, 1, 1, 0}, {"└", 1, 0, 0, 1}, {"┴", 1, 0, 1, 1},
    {"┬", 0, 1, 1, 1}, {"├", 1, 1, 0, 1}, {"─", 0, 0, 1, 1}, {"┼", 1, 1, 1, 1}, {"╞", 1, 1, 0, 2},
    {"╟", 2, 2, 0, 1}, {"╚", 2, 0, 0, 2}, {"╔", 0, 2, 0, 2}, {"╩", 2, 0, 2, 2}, {"╦", 0, 2, 2, 2},
    {"╠", 2, 2, 0, 2}, {"═", 0, 0, 2, 2}, {"╬", 2, 2, 2, 2}, {"╧", 1, 0, 2, 2}, {"╨", 2, 0, 1, 1},
    {"╤", 0, 1, 2, 2}, {"╥", 0, 2, 1, 1}, {"╙", 2, 0, 0, 1}, {"╘", 1, 0, 0, 2}, {"╒", 0, 1, 0, 2},
    {"╓", 0, 2, 0, 1}, {"╫", 2, 2, 1, 1}, {"╪", 1, 1, 2, 2}, {"┘", 1, 0, 1, 0}, {"┌", 0, 1, 0, 1},
};

// Ink along one edge of a glyph, as a bit set of rows (left and right edges)
// or columns (top and bottom edges).
enum class Edge { kTop, kBottom, kLeft, kRight };

unsigned EdgeInk(const Glyph& glyph, Edge edge) {
  unsigned bits = 0;
  switch (edge) {
    case Edge::kTop: return glyph[0];
    case Edge::kBottom: return glyph[kGlyphRows - 1];
    case Edge::kLeft:
      for (int row = 0; row < kGlyphRows; ++row) bits |= (Ink(glyph, row, 0) ? 1U : 0U) << row;
      return bits;
    case Edge::kRight:
      for (int row = 0; row < kGlyphRows; ++row) bits |= (Ink(glyph, row, 7) ? 1U : 0U) << row;
      return bits;
  }
  return bits;
}

using Pixels = std::array<std::array<bool, 8>, kGlyphRows>;

// Marks every ink pixel that a path of 4-neighbouring ink leads to from the
// pixels already marked.
void Spread(const Glyph& glyph, Pixels& reached) {
  std::vector<std::pair<int, int>> work;
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (reached[row][column]) work.emplace_back(row, column);
    }
  }
  while (!work.empty()) {
    const auto [row, column] = work.back();
    work.pop_back();
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& step : steps) {
      const int r = row + step[0];
      const int c = column + step[1];
      if (r < 0 || r >= kGlyphRows || c < 0 || c >= 8 || reached[r][c] || !Ink(glyph, r, c)) continue;
      reached[r][c] = true;
      work.emplace_back(r, c);
    }
  }
}

int Unreached(const Glyph& glyph, const Pixels& reached) {
  int count = 0;
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < 8; ++column) count += Ink(glyph, row, column) && !reached[row][column] ? 1 : 0;
  }
  return count;
}

// Ink pixels that no path of ink connects to the edge of the cell.
int FloatingInk(const Glyph& glyph) {
  Pixels reached{};
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < 8; ++column) {
      const bool on_edge = row == 0 || row == kGlyphRows - 1 || column == 0 || column == 7;
      reached[row][column] = on_edge && Ink(glyph, row, column);
    }
  }
  Spread(glyph, reached);
  return Unreached(glyph, reached);
}

// Number of separate strokes (4-connected groups of ink).
int StrokeCount(const Glyph& glyph) {
  Pixels reached{};
  int strokes = 0;
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < 8; ++column) {
      if (!Ink(glyph, row, column) || reached[row][column]) continue;
      ++strokes;
      reached[row][column] = true;
      Spread(glyph, reached);
    }
  }
  return strokes;
}

TEST(GlyphTable, BoxDrawingJoinsFromCellToCell) {
  const GlyphTable table = LoadedGlyphTable(kDos866);
  const Glyph single_horizontal = GlyphOf(table, Cp866("─"));
  const Glyph double_horizontal = GlyphOf(table, Cp866("═"));
  const Glyph single_vertical = GlyphOf(table, Cp866("│"));
  const Glyph double_vertical = GlyphOf(table, Cp866("║"));
  // The arms a neighbour meets: rows at the left and right edges, columns
  // at the top and bottom edges; the same at both ends of each straight line.
  const unsigned rows[3] = {0, EdgeInk(single_horizontal, Edge::kLeft), EdgeInk(double_horizontal, Edge::kLeft)};
  const unsigned columns[3] = {0, EdgeInk(single_vertical, Edge::kTop), EdgeInk(double_vertical, Edge::kTop)};
  EXPECT_EQ(rows[2], 1U << 3 | 1U << 6);
  EXPECT_EQ(std::popcount(rows[1]), 1);
  EXPECT_EQ(std::popcount(columns[1]), 1);
  EXPECT_EQ(std::popcount(columns[2]), 2);

  for (const BoxPiece& piece : kBoxPieces) {
    const Glyph glyph = GlyphOf(table, Cp866(piece.name));
    EXPECT_EQ(EdgeInk(glyph, Edge::kTop), columns[piece.up]) << piece.name << " top";
    EXPECT_EQ(EdgeInk(glyph, Edge::kBottom), columns[piece.down]) << piece.name << " bottom";
    EXPECT_EQ(EdgeInk(glyph, Edge::kLeft), rows[piece.left]) << piece.name << " left";
    EXPECT_EQ(EdgeInk(glyph, Edge::kRight), rows[piece.right]) << piece.name << " right";
    EXPECT_EQ(FloatingInk(glyph), 0) << piece.name;
  }
}

TEST(GlyphTable, SingleLinesMeetInOneStroke) {
  // Where only single lines meet, the arms join at the centre: a corner or
  // junction whose arms stop short of each other falls apart in strokes.
  const GlyphTable table = LoadedGlyphTable(kDos866);
  for (const BoxPiece& piece : kBoxPieces) {
    const int arms[] = {piece.up, piece.down, piece.left, piece.right};
    const bool any_double = std::find(std::begin(arms), std::end(arms), 2) != std::end(arms);
    const bool any_single = std::find(std::begin(arms), std::end(arms), 1) != std::end(arms);
    const bool corner = std::count(std::begin(arms), std::end(arms), 0) == 2 && (piece.up == 0) != (piece.down == 0);
    const int strokes = StrokeCount(GlyphOf(table, Cp866(piece.name)));
    if (!any_double || (corner && any_single)) {
      EXPECT_EQ(strokes, 1) << piece.name;
    }
    if (corner && !any_single) {
      EXPECT_EQ(strokes, 2) << piece.name;
    }
  }
  // Double lines stay two strokes wherever they run straight through.
  EXPECT_EQ(StrokeCount(GlyphOf(table, Cp866("═"))), 2);
  EXPECT_EQ(StrokeCount(GlyphOf(table, Cp866("║"))), 2);
  EXPECT_EQ(StrokeCount(GlyphOf(table, Cp866("╬"))), 4);
}

// DOS-866 code of each upper code of the other code pages (-1: blank).
std::array<int, 128> Koi8Sources() {
  std::array<int, 128> sources{};
  for (int code = 128; code <= 159; ++code) sources[code - 128] = code + 64;
  for (int code = 160; code <= 174; ++code) sources[code - 128] = code + 80;
  sources[175 - 128] = -1;
  for (int code = 176; code <= 191; ++code) sources[code - 128] = code;
  const auto lower = Cp866Codes("юабцдефгхийклмнопярстужвьызшэщчъ");
  const auto upper = Cp866Codes("ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ");
  for (std::size_t k = 0; k < 32 && k < lower.size() && k < upper.size(); ++k) {
    sources[192 + k - 128] = lower[k];
    sources[224 + k - 128] = upper[k];
  }
  return sources;
}

std::array<int, 128> Win1251Sources() {
  std::array<int, 128> sources{};
  for (int code = 128; code <= 175; ++code) sources[code - 128] = code + 48;
  for (int code = 176; code <= 190; ++code) sources[code - 128] = code + 64;
  sources[191 - 128] = -1;
  const auto letters = Cp866Codes("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
  for (std::size_t k = 0; k < 64 && k < letters.size(); ++k) sources[192 + k - 128] = letters[k];
  return sources;
}

TEST(GlyphTable, OtherCodePagesReorderTheDos866Glyphs) {
  const GlyphTable dos866 = LoadedGlyphTable(kDos866);
  struct Case {
    std::int16_t code_page;
    std::array<int, 128> sources;
  };
  for (const Case& c : {Case{kKoi8, Koi8Sources()}, Case{kWin1251, Win1251Sources()}}) {
    const GlyphTable table = LoadedGlyphTable(c.code_page);
    for (int code = 128; code < 256; ++code) {
      const int source = c.sources[code - 128];
      const Glyph expected = source < 0 ? Glyph{} : GlyphOf(dos866, source);
      EXPECT_EQ(GlyphOf(table, code), expected) << "code page " << c.code_page << ", code " << code;
    }
    for (int code = 0; code < 128; ++code) EXPECT_EQ(GlyphOf(table, code), GlyphOf(dos866, code)) << code;
  }
}

TEST(GlyphTable, SameByteDifferentGlyphPerCodePage) {
  // Under DOS-866 the bytes are drawn as themselves (┴ and the sum sign);
  // the other two code pages borrow the DOS-866 glyphs named here.
  struct Case {
    int byte;
    int koi8, win1251;  // DOS-866 codes of the glyph drawn
  };
  const Case cases[] = {
      {0xC1, Cp866("а"), Cp866("Б")},
      {0xF0, Cp866("П"), Cp866("р")},
  };
  const GlyphTable dos866 = LoadedGlyphTable(kDos866);
  const GlyphTable koi8 = LoadedGlyphTable(kKoi8);
  const GlyphTable win1251 = LoadedGlyphTable(kWin1251);
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphOf(koi8, c.byte), GlyphOf(dos866, c.koi8)) << c.byte;
    EXPECT_EQ(GlyphOf(win1251, c.byte), GlyphOf(dos866, c.win1251)) << c.byte;
    const std::set<Glyph> three = {GlyphOf(koi8, c.byte), GlyphOf(win1251, c.byte), GlyphOf(dos866, c.byte)};
    EXPECT_EQ(three.size(), 3U) << c.byte;
  }
  EXPECT_EQ(InkCount(GlyphOf(koi8, 175)), 0);
  EXPECT_EQ(InkCount(GlyphOf(win1251, 191)), 0);
}

TEST(GlyphTable, SwitchingCodePagesReplacesOnlyTheUpperHalf) {
  GlyphTable table = MakeGlyphTable();
  std::int16_t height = 0;
  LoadSharedGlyphs(table);
  LoadCodePageGlyphs(kDos866, table, height);
  EXPECT_EQ(height, 12);
  LoadCodePageGlyphs(kWin1251, table, height);
  EXPECT_EQ(height, 12);
  const GlyphTable fresh = LoadedGlyphTable(kWin1251);
  for (int word = 0; word <= kGlyphTableLastWord; ++word) ASSERT_EQ(table[word], fresh[word]) << word;
  EXPECT_NE(GlyphOf(table, 0xC1), GlyphOf(LoadedGlyphTable(kDos866), 0xC1));
}

TEST(GlyphTable, UnknownCodePageChangesNothing) {
  for (const std::int16_t code_page : {std::int16_t{0}, std::int16_t{4}, std::int16_t{-1}, std::int16_t{32767}}) {
    GlyphTable table = MakeGlyphTable();
    for (int word = 0; word <= kGlyphTableLastWord; ++word) table[word] = static_cast<std::uint16_t>(word * 7 + 1);
    std::int16_t height = 0;
    LoadCodePageGlyphs(code_page, table, height);
    EXPECT_EQ(height, 0) << code_page;
    for (int word = 0; word <= kGlyphTableLastWord; ++word) {
      ASSERT_EQ(table[word], static_cast<std::uint16_t>(word * 7 + 1)) << code_page << " word " << word;
    }
  }
}

}  // namespace
}  // namespace pagima
