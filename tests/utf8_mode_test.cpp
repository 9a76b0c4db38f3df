// The UTF-8 mode as a user meets it: every character of the three code
// pages (by iconv's tables) with a glyph of its own, the same pictures as
// the DOS modes where their glyphs are the standard's characters, the line
// rules of a Linux text, the limits in cells, and the note about what the
// font lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "convert/unicode_font.h"
#include "convert/utf8_lines.h"
#include "docs_pictures.h"
#include "doubles/fake_console.h"
#include "memory_files.h"
#include "platform/hosts/headless_display.h"
#include "utf8_support.h"

namespace pagima {
namespace {

using testing::CellGlyph;
using testing::CellOf;
using testing::Picture;

class Utf8ModeTest : public BatchTest {
 protected:
  // Converts `text` as work/t.txt with the batch line `letter`; its picture.
  Picture Convert(const std::string& text, const char* letter = "/U") {
    tree.MakeFile("work/t.txt", text);
    console = FakeConsole();
    EXPECT_EQ(Run(std::string(letter) + " t.txt"), kExitConverted) << console.Text() << console.errors;
    return PictureAt("work/t.pcx");
  }
};

struct CodePageCase {
  const char* name;
  const char* charset;  // iconv's name
  friend void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.charset; }
};

// Every character of a code page's upper half gets its own glyph: none is
// replaced, and none looks like another character of the code pages or of
// ASCII, except these, which look the same in print.
struct DeliberatelyAlike {
  char32_t character;
  char32_t looks_like;
};
constexpr DeliberatelyAlike kDeliberatelyAlike[] = {
    {U'\u00A0', U' '},  // no-break space
    {U'\u00AD', U'-'},  // soft hyphen
    {U'—', U'─'},       // em dash, a line through the cell
    // Cyrillic letters drawn as the Latin letters and the digit they are.
    {U'А', U'A'}, {U'В', U'B'}, {U'Е', U'E'}, {U'З', U'3'}, {U'К', U'K'}, {U'М', U'M'}, {U'Н', U'H'},
    {U'О', U'O'}, {U'Р', U'P'}, {U'С', U'C'}, {U'Т', U'T'}, {U'Х', U'X'}, {U'а', U'a'}, {U'е', U'e'},
    {U'о', U'o'}, {U'р', U'p'}, {U'с', U'c'}, {U'х', U'x'}, {U'І', U'I'}, {U'і', U'i'}, {U'Ј', U'J'},
    {U'ј', U'j'}, {U'Ѕ', U'S'}, {U'ѕ', U's'},
};

bool Alike(char32_t a, char32_t b) {
  for (const DeliberatelyAlike& pair : kDeliberatelyAlike) {
    if ((pair.character == a && pair.looks_like == b) || (pair.character == b && pair.looks_like == a)) return true;
  }
  return false;
}

class EveryCharacter : public Utf8ModeTest, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(EveryCharacter, HasAGlyphOfItsOwn) {
  const std::vector<char32_t> upper = testing::UpperHalfByIconv(GetParam().charset);
  ASSERT_EQ(upper.size(), 128u);
  std::u32string line;
  for (const char32_t c : upper) {
    if (c != 0) line += c;
  }
  const Picture picture = Convert(testing::Utf8(line) + "\n");
  ASSERT_TRUE(picture.ok) << picture.error;
  ASSERT_EQ(picture.width, 8 * static_cast<int>(line.size()));
  EXPECT_EQ(console.errors, "");  // nothing replaced, nothing to note

  const std::vector<std::uint8_t> bytes = UnicodeGlyphBytes();
  const CellGlyph replacement = testing::FontGlyph(bytes, UnicodeReplacementGlyph());
  // The glyphs of ASCII, of every character of the three code pages and of
  // every other character the font draws (such as the DOS-866 block's Σ and
  // the shared block's ♥), to find look-alikes among them all.
  std::map<CellGlyph, char32_t> seen;
  for (char32_t c = 32; c < 127; ++c) seen.emplace(testing::ExpectedGlyph(bytes, c), c);
  for (const char* charset : {"CP866", "KOI8-R", "CP1251"}) {
    for (const char32_t c : testing::UpperHalfByIconv(charset)) {
      if (c != 0) seen.emplace(testing::ExpectedGlyph(bytes, c), c);
    }
  }
  for (char32_t c = 128; c < kUnicodeLookupSize; ++c) {
    if (UnicodeGlyph(c) != kNoGlyph) seen.emplace(testing::ExpectedGlyph(bytes, c), c);
  }
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char32_t c = line[k];
    const CellGlyph drawn = CellOf(picture, 0, static_cast<int>(k));
    EXPECT_NE(drawn, replacement) << "U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(drawn, testing::ExpectedGlyph(bytes, c)) << "U+" << std::hex << static_cast<unsigned>(c);
    const char32_t first = seen.at(drawn);
    EXPECT_TRUE(first == c || Alike(first, c))
        << "U+" << std::hex << static_cast<unsigned>(c) << " looks like U+" << static_cast<unsigned>(first);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, EveryCharacter,
                         ::testing::Values(CodePageCase{"Cp866", "CP866"}, CodePageCase{"Koi8R", "KOI8-R"},
                                           CodePageCase{"Windows1251", "CP1251"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A chart of the glyphs to look at: those drawn for the UTF-8 mode, then
// the upper half of each code page by its standard, sixteen to a row. It is
// saved as <build>/test-artefacts/utf8-glyph-chart.png and is the README's
// docs/utf8-glyph-chart.png.
TEST_F(Utf8ModeTest, GlyphChart) {
  const auto hex = [](int value) {
    const char digits[] = "0123456789ABCDEF";
    return std::u32string(1, static_cast<char32_t>(digits[value]));
  };
  std::vector<std::u32string> lines = {U"Drawn for /U:"};
  const std::span<const char32_t> drawn = UnicodeDrawnCharacters();
  for (std::size_t i = 0; i < drawn.size(); i += 16) {
    std::u32string line = U"   ";
    for (std::size_t k = i; k < std::min(i + 16, drawn.size()); ++k) line += std::u32string(1, drawn[k]) + U" ";
    lines.push_back(line);
  }
  for (const char* charset : {"CP866", "KOI8-R", "CP1251"}) {
    const std::vector<char32_t> upper = testing::UpperHalfByIconv(charset);
    ASSERT_EQ(upper.size(), 128u);
    lines.push_back(U"");
    lines.push_back(U"Bytes 80..FF of " + std::u32string(charset, charset + std::strlen(charset)) + U":");
    for (int row = 0; row < 8; ++row) {
      std::u32string line = hex(8 + row) + U"  ";
      for (int column = 0; column < 16; ++column) {
        const char32_t c = upper[static_cast<std::size_t>(row * 16 + column)];
        line += std::u32string(1, c == 0 ? U' ' : c) + U" ";
      }
      lines.push_back(line);
    }
  }
  std::string text;
  for (const auto& line : lines) text += testing::Utf8(line) + "\n";
  const Picture picture = Convert(text);
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(console.errors, "");
  EXPECT_EQ(picture.height, 12 * static_cast<int>(lines.size()));
  EXPECT_TRUE(picture.white == testing::ExpectedUnicodePixels(lines));

  // Twice the size, with a margin, black on white.
  constexpr int kScale = 2;
  constexpr int kMargin = 8;
  Frame frame;
  frame.width = picture.width * kScale + 2 * kMargin;
  frame.height = picture.height * kScale + 2 * kMargin;
  frame.pixels.assign(static_cast<std::size_t>(frame.width * frame.height), Rgb{255, 255, 255});
  for (int y = 0; y < picture.height * kScale; ++y) {
    for (int x = 0; x < picture.width * kScale; ++x) {
      if (picture.white[static_cast<std::size_t>(y / kScale)][static_cast<std::size_t>(x / kScale)]) continue;
      frame.pixels[static_cast<std::size_t>((y + kMargin) * frame.width + x + kMargin)] = Rgb{0, 0, 0};
    }
  }
  const std::filesystem::path dir = PAGIMA_ARTEFACT_DIR;
  std::filesystem::create_directories(dir);
  std::string error;
  const bool saved = WritePng(frame, (dir / "utf8-glyph-chart.png").string(), error);
#ifdef PAGIMA_HAVE_PNG
  EXPECT_TRUE(saved) << error;
#else
  (void)saved;
#endif
  testing::ExpectDocsPicture(frame, "utf8-glyph-chart.png");
}

// The DOS modes' glyphs stand for the standard's characters in the letters,
// and for DOS-866 in its box drawing: a text of those gives the same picture
// with its DOS letter as with /U after iconv turned it into UTF-8.
struct SamePictureCase {
  const char* what;
  const char* charset;
  const char* dos_letter;
  std::u32string text;
  friend void PrintTo(const SamePictureCase& c, std::ostream* os) { *os << c.what; }
};

class SamePicture : public Utf8ModeTest, public ::testing::WithParamInterface<SamePictureCase> {};

TEST_P(SamePicture, AsInTheDosMode) {
  const SamePictureCase& c = GetParam();
  const std::string utf8 = testing::Utf8(c.text);
  const std::string dos = testing::RunIconv("-f UTF-8 -t " + std::string(c.charset), utf8);
  ASSERT_FALSE(dos.empty());
  ASSERT_NE(dos, utf8);  // the text has letters beyond ASCII
  Convert(dos, c.dos_letter);
  const std::string dos_picture = tree.Content("work/t.pcx");
  Convert(utf8, "/U");
  const std::string utf8_picture = tree.Content("work/t.pcx");
  ASSERT_FALSE(dos_picture.empty());
  EXPECT_EQ(utf8_picture, dos_picture);
}

const std::u32string kPangram =
    U"Съешь же ещё этих мягких французских булок, да выпей чаю.\r\n"
    U"ЭХ, ЧУЖАК! ОБЩИЙ СЪЁМ ЦЕН ШЛЯП (ЮФТЬ) – ВДРЫЗГ!\r\n"
    U"0123456789 The quick brown fox {jumps} over [the] lazy dog? @#$%^&*\r\n";

std::u32string WithoutYo(std::u32string text) {
  for (char32_t& c : text) {
    if (c == U'ё') c = U'е';
    if (c == U'Ё') c = U'Е';
    if (c == U'–') c = U'-';
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SamePicture,
    ::testing::Values(SamePictureCase{"Koi8LettersAndAscii", "KOI8-R", "/K", WithoutYo(kPangram)},
                      SamePictureCase{"Win1251LettersAndAscii", "CP1251", "/W", WithoutYo(kPangram)},
                      SamePictureCase{"Cp866LettersAndAscii", "CP866", "/D", WithoutYo(kPangram)},
                      SamePictureCase{"Cp866BoxDrawingAndShades", "CP866", "/D",
                                      U"╔══╦══╗ ┌─┬─┐ ░▒▓\r\n║Да║Нет║ │a│б│ ▓▒░\r\n╚══╩══╝ └─┴─┘ ╒╕╓╖\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// How a text reads: line ends, tabs, the byte order mark, control codes,
// bytes that are not UTF-8 and characters the font lacks. U+FFFD in the
// expected lines stands for the replacement glyph.
struct ReadingCase {
  const char* what;
  std::string text;
  std::vector<std::u32string> lines;
  std::string note;  // the note on the error stream, empty for none
  friend void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.what; }
};

class Reading : public Utf8ModeTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(Reading, GivesThePictureAndTheNote) {
  const ReadingCase& c = GetParam();
  const Picture picture = Convert(c.text);
  ASSERT_TRUE(picture.ok) << picture.error;
  std::size_t width = 0;
  for (const auto& line : c.lines) width = std::max(width, line.size());
  EXPECT_EQ(picture.width, 8 * static_cast<int>(width));
  EXPECT_EQ(picture.height, 12 * static_cast<int>(c.lines.size()));
  EXPECT_TRUE(picture.white == testing::ExpectedUnicodePixels(c.lines));
  EXPECT_EQ(console.errors, c.note);
  EXPECT_EQ(console.Text(), "C:\\WORK\\t.txt  100%\n");  // the note goes to the error stream only
}

std::string Tabs(int count) { return std::string(static_cast<std::size_t>(count), '\t'); }
std::u32string Blanks(std::size_t count) { return std::u32string(count, U' '); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Reading,
    ::testing::Values(
        ReadingCase{"LineFeeds", "ab\ncd\n", {U"ab", U"cd"}, ""},
        ReadingCase{"CarriageReturnLineFeeds", "ab\r\ncd\r\n", {U"ab", U"cd"}, ""},
        ReadingCase{"MixedLineEndsAndALastLineWithout", "ab\r\ncd\nef", {U"ab", U"cd", U"ef"}, ""},
        ReadingCase{"EmptyLinesBetweenAndNoneAfterTheLast", "a\n\n\nb\n", {U"a", U"", U"", U"b"}, ""},
        ReadingCase{"LoneCarriageReturnIsACharacter", "a\rb\n\r", {U"a\rb", U"\r"}, ""},
        ReadingCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "ab\n", {U"ab"}, ""},
        ReadingCase{"ByteOrderMarkLaterIsAMissingCharacter", "a\xEF\xBB\xBF\n", {U"a\uFFFD"},
                    "Note: 1 character was drawn as a framed ? (not in the font, or not UTF-8): U+FEFF at line 1.\n"},
        ReadingCase{"TabToTheNextMultipleOfEight", "a\tb\n", {U"a" + Blanks(7) + U"b"}, ""},
        ReadingCase{"TabAtAStopMovesAWholeStop", "12345678\tx\n\t\n", {U"12345678" + Blanks(8) + U"x", Blanks(8)},
                    ""},
        ReadingCase{"TabAfterCyrillicCountsCells", "Ёж\tя\n", {U"Ёж" + Blanks(6) + U"я"}, ""},
        ReadingCase{"NulAndCtrlZAreCharacters", std::string("a\0b\x1A" "c\n\x1A", 8), {std::u32string(U"a\0b\x1A" U"c", 5), U"\x1A"},
                    ""},
        ReadingCase{"InvalidByte", "a\xFF" "b\nc\xFE\n", {U"a\uFFFDb", U"c\uFFFD"},
                    "Note: 2 characters were drawn as a framed ? (not in the font, or not UTF-8): invalid byte 0xFF at "
                    "line 1, invalid byte 0xFE at line 2.\n"},
        ReadingCase{"SequenceCutOffByTheLineEnd", "\xD0\nx\xE2\x80\n", {U"\uFFFD", U"x\uFFFD"},
                    "Note: 2 characters were drawn as a framed ? (not in the font, or not UTF-8): invalid byte 0xD0 at "
                    "line 1, invalid byte 0xE2 at line 2.\n"},
        ReadingCase{"SequenceCutOffByTheEnd", "ab\xF0\x9F\x98", {U"ab\uFFFD"},
                    "Note: 1 character was drawn as a framed ? (not in the font, or not UTF-8): invalid byte 0xF0 at "
                    "line 1.\n"},
        ReadingCase{"OverlongFormAndSurrogateAreBytesEach", "\xC0\xAF|\xED\xA0\x80\n",
                    {U"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"},
                    "Note: 5 characters were drawn as a framed ? (not in the font, or not UTF-8): invalid byte 0xC0 at "
                    "line 1, invalid byte 0xAF at line 1, invalid byte 0xED at line 1, invalid byte 0xA0 at line 1 "
                    "and 1 more.\n"},
        ReadingCase{"CharactersTheFontLacksAreNamedOnce", "中文\nя 中 😀\n", {U"\uFFFD\uFFFD", U"я \uFFFD \uFFFD"},
                    "Note: 4 characters were drawn as a framed ? (not in the font, or not UTF-8): U+4E2D at line 1, "
                    "U+6587 at line 1, U+1F600 at line 2 and 1 more.\n"},
        ReadingCase{"TwoByteCharacterTheFontLacksAmongLetters", "абвгдежзийклмнопѐрстуфхцчшщ\nабвгдежзийклмнопрстуфхцчшщĀ\n",
                    {U"абвгдежзийклмнопѐрстуфхцчшщ", U"абвгдежзийклмнопрстуфхцчшщĀ"},
                    "Note: 2 characters were drawn as a framed ? (not in the font, or not UTF-8): U+0450 at line 1, "
                    "U+0100 at line 2.\n"},
        ReadingCase{"LeadAfterLeadBeforeALongerSequence", "т\xD0\xD3€ abcdefghijklmnop\n", {U"т\uFFFD\uFFFD€ abcdefghijklmnop"},
                    "Note: 2 characters were drawn as a framed ? (not in the font, or not UTF-8): invalid byte 0xD0 at "
                    "line 1, invalid byte 0xD3 at line 1.\n"},
        ReadingCase{"ReplacementCharacterIsItsGlyph", "\xEF\xBF\xBD\n", {U"\uFFFD"}, ""}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// The limits count cells after the tabs are expanded, not bytes.
struct LimitCase {
  const char* what;
  std::string text;
  const char* refusal;  // the message, empty when the text is converted
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }
};

class Limits : public Utf8ModeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, CountCells) {
  const LimitCase& c = GetParam();
  tree.MakeFile("work/t.txt", c.text);
  const bool converted = std::string(c.refusal).empty();
  const int status = Run("/U t.txt");
  EXPECT_EQ(tree.Exists("work/t.pcx"), converted);
  EXPECT_EQ(status, converted ? kExitConverted : kExitSkippedOrNotFound);
  const std::vector<std::string> output = converted ? Output() : ErrorLines();
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.back(), converted ? "C:\\WORK\\t.txt  100%" : Cp866(c.refusal));
}

constexpr const char* kTooWide = "Символов в строке больше 4095!";
constexpr const char* kTooMany = "Слишком много строк!";

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Limits,
    ::testing::Values(LimitCase{"TabsUpTo4095Cells", Tabs(511) + "1234567\n", ""},
                      LimitCase{"TabsBeyond4095Cells", Tabs(511) + "12345678\n", kTooWide},
                      LimitCase{"TabAtTheLastStopBeyond", Tabs(512) + "\n", kTooWide},
                      LimitCase{"CyrillicLettersOfTwoBytesCountOnce", Repeat("я", 4095) + "\n", ""},
                      LimitCase{"OneCyrillicLetterTooMany", Repeat("я", 4096) + "\n", kTooWide},
                      LimitCase{"LinesWithLineFeeds2730", Repeat("ё\n", 2730), ""},
                      LimitCase{"LinesWithLineFeeds2731", Repeat("ё\n", 2731), kTooMany}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// The mode's letter in either case, and the report and statuses of the other
// batch modes for what it refuses.
TEST_F(Utf8ModeTest, LetterInEitherCaseAndTheReportsOfTheOtherModes) {
  tree.MakeFile("work/a.txt", "Ёлка\n");
  tree.MakeFile("work/b.txt", "");
  EXPECT_EQ(Run("/u *.txt"), kExitSkippedOrNotFound);
  EXPECT_TRUE(tree.Exists("work/a.pcx"));
  EXPECT_FALSE(tree.Exists("work/b.pcx"));
  EXPECT_EQ(Output(), std::vector<std::string>{"C:\\WORK\\a.txt  100%"});
  // A Linux text is what the mode expects: no hint about its line ends.
  EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"C:\\WORK\\b.txt", Cp866("Файл `C:\\WORK\\b.txt` пустой!")}));
}

// The reader gives the same cells whatever the size of the pieces it reads
// the file in, and keeps only the cells asked for.
TEST(Utf8LineReader, SameLinesThroughAnyReadSize) {
  const std::string text =
      "\xEF\xBB\xBFЁлка\t«ёж» — a\r\nb\xFF\xE2\x80\n\xF0\x9F\x98\x80中\rz\n\nend of a longer line: съешь же ещё ѐтих";
  const auto read_all = [&](std::size_t read_size, std::size_t keep) {
    testing::MemoryFiles files;
    files.Put("C:\\T.TXT", text);
    DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
    Utf8LineReader reader(file, read_size);
    std::vector<std::pair<std::string, std::size_t>> lines;
    std::string cells;
    std::size_t length = 0;
    while (reader.ReadLine(cells, keep, length)) {
      EXPECT_EQ(cells.size(), 2 * std::min(length, keep));
      lines.emplace_back(cells, length);
    }
    EXPECT_EQ(cells, "");
    EXPECT_EQ(length, 0u);
    lines.emplace_back(std::to_string(reader.Replaced().count), reader.Replaced().named.size());
    return lines;
  };
  const auto whole = read_all(Utf8LineReader::kDefaultReadSize, 4095);
  ASSERT_EQ(whole.size(), 6u);  // five lines and the count of replaced cells
  EXPECT_EQ(whole[0].second, 16u);  // four letters, a tab to 8, then eight cells
  EXPECT_EQ(whole[5].first, "5");
  for (const std::size_t read_size : {1u, 2u, 3u, 4u, 5u, 7u, 13u}) {
    EXPECT_EQ(read_all(read_size, 4095), whole) << read_size;
  }
  const auto cut = read_all(3, 2);
  ASSERT_EQ(cut.size(), whole.size());
  for (std::size_t i = 0; i + 1 < whole.size(); ++i) {
    EXPECT_EQ(cut[i].first, whole[i].first.substr(0, 4)) << i;
    EXPECT_EQ(cut[i].second, whole[i].second) << i;
  }
}

// The measurement in parts, on helper threads, learns what one reader
// learns, wherever the parts begin: in a character, between a carriage
// return and its line feed, after the byte order mark, with a character
// the font lacks in two parts, and with the count of lines reached in an
// early part.
TEST(MeasureUtf8Text, InPartsLearnsWhatOneReaderLearns) {
  const std::string text =
      "\xEF\xBB\xBF中ab\r\n\r\nЁлка\t«ёж»\n\xFF\xE2\x80x\n\n中\rz 😀\xC0\n\x1A\tdef\r\nlast 中 line \xFE";
  testing::MemoryFiles files;
  files.Put("C:\\T.TXT", text);
  for (const std::size_t most_lines : {std::size_t{100}, std::size_t{3}}) {
    Utf8Measurement expected;
    {
      DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
      Utf8LineReader reader(file);
      std::string cells;
      std::size_t length = 0;
      while (expected.lines < most_lines && reader.ReadLine(cells, 0, length)) {
        ++expected.lines;
        expected.ends.push_back(reader.Consumed());
        expected.longest = std::max(expected.longest, std::min<std::size_t>(length, 9));
      }
      expected.replaced = reader.Replaced();
    }
    ASSERT_EQ(expected.lines, most_lines == 3 ? 3u : 8u);
    if (most_lines == 100) {
      ASSERT_GE(expected.replaced.count, 7u);
    }
    for (std::uint64_t part = 1; part <= text.size() + 1; ++part) {
      DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
      ASSERT_TRUE(file.ReadsAt());
      const Utf8Measurement measured = MeasureUtf8Text(file, text.size(), most_lines, 9, part);
      EXPECT_EQ(measured.lines, expected.lines) << "parts of " << part;
      EXPECT_EQ(measured.ends, expected.ends) << "parts of " << part;
      EXPECT_EQ(measured.longest, expected.longest) << "parts of " << part;
      if (most_lines == 100) {
        EXPECT_EQ(measured.replaced.count, expected.replaced.count) << "parts of " << part;
        EXPECT_EQ(measured.replaced.named, expected.replaced.named) << "parts of " << part;
      }
    }
  }
}

}  // namespace
}  // namespace pagima
