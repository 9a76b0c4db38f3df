// The UTF-8 line reader and measurement, then the picture of a measured
// text: any bytes as a UTF-8 text.
//   - every line's cells are counted as they are drawn: a line keeps exactly
//     min(length, keep) cells, each a glyph of the font; the cells of a
//     line, tabs aside, are no more than its bytes, and the replaced ones
//     are no more than all of them;
//   - the reader never reads past the end: the file is read to its end and
//     no handle stays open (the sanitizers see every byte read);
//   - the same lines, lengths and replaced cells come through any size of
//     the pieces the file is read in, through any number of cells kept, and
//     through a measurement in parts of any size;
//   - a text within the limits converts, unchanged, to a picture of exactly
//     the measured size whose cells are the glyphs the reader gave.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "app/program_state.h"
#include "convert/dos_file.h"
#include "convert/pcx_writer.h"
#include "convert/unicode_font.h"
#include "convert/utf8_lines.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/one_text_rig.h"
#include "memory_files.h"
#include "pcx_test_support.h"
#include "platform/hosts/console.h"

namespace pagima::fuzz {

namespace {

struct ReadText {
  std::vector<std::vector<GlyphNumber>> lines;  // the kept cells
  std::vector<std::size_t> lengths;
  std::size_t replaced = 0;
  std::size_t named = 0;
};

ReadText ReadAll(testing::MemoryFiles& files, const std::string& name, std::size_t read_size, std::size_t keep) {
  ReadText text;
  DosFile file = DosFile::OpenForReading(files, name);
  Utf8LineReader reader(file, read_size);
  std::string cells;
  std::size_t length = 0;
  const auto glyphs = static_cast<std::size_t>(UnicodeGlyphCount());
  while (text.lines.size() <= static_cast<std::size_t>(kLineCountCap) && reader.ReadLine(cells, keep, length)) {
    PAGIMA_FUZZ_CHECK(cells.size() == std::min(length, keep) * sizeof(GlyphNumber));
    std::vector<GlyphNumber> line(cells.size() / sizeof(GlyphNumber));
    if (!cells.empty()) std::memcpy(line.data(), cells.data(), cells.size());
    for (const GlyphNumber glyph : line) PAGIMA_FUZZ_CHECK(glyph < glyphs);
    text.lines.push_back(std::move(line));
    text.lengths.push_back(length);
  }
  text.replaced = reader.Replaced().count;
  text.named = reader.Replaced().named.size();
  file.Close();
  return text;
}

}  // namespace

int Utf8Lines(const std::uint8_t* data, std::size_t size) {
  OneTextRig rig(data, size, "/U T.TXT");
  const std::string source = OneTextRig::kSource;
  testing::MemoryFiles& files = rig.files;
  Platform& platform = rig.platform;
  ProgramState& state = rig.state;
  state.CodePage = kUtf8CodePage;
  MeasureText(platform, state);
  PAGIMA_FUZZ_CHECK(files.OpenHandles() == 0);

  constexpr std::size_t kKept = kMaxLineLength + 1;
  const ReadText whole = ReadAll(files, source, Utf8LineReader::kDefaultReadSize, kKept);
  std::size_t longest = 0;
  std::size_t tabs = static_cast<std::size_t>(std::count(data, data + size, '\t'));
  std::size_t cells = 0;
  for (const std::size_t length : whole.lengths) {
    longest = std::max(longest, length);
    cells += length;
  }
  PAGIMA_FUZZ_CHECK(static_cast<int>(whole.lines.size()) == state.LineCount);
  PAGIMA_FUZZ_CHECK(static_cast<int>(std::min(longest, kKept)) == state.MaxLineLength);
  PAGIMA_FUZZ_CHECK(whole.replaced == state.SourceReplacedCells);
  PAGIMA_FUZZ_CHECK(whole.replaced <= cells);
  PAGIMA_FUZZ_CHECK(whole.named <= ReplacedCells::kMostNamed && whole.named <= whole.replaced);
  if (state.LineCount <= kLineCountCap) PAGIMA_FUZZ_CHECK(cells <= size + 7 * tabs);

  // Another read size, taken from the input, and fewer cells kept.
  const std::size_t read_size = size == 0 ? 1 : 1 + data[0] % 17;
  const std::size_t keep = size < 2 ? 0 : data[1] % 9;
  const ReadText pieces = ReadAll(files, source, read_size, kKept);
  PAGIMA_FUZZ_CHECK(pieces.lines == whole.lines && pieces.lengths == whole.lengths);
  PAGIMA_FUZZ_CHECK(pieces.replaced == whole.replaced && pieces.named == whole.named);
  const ReadText cut = ReadAll(files, source, read_size, keep);
  PAGIMA_FUZZ_CHECK(cut.lengths == whole.lengths && cut.replaced == whole.replaced);
  for (std::size_t i = 0; i < cut.lines.size(); ++i) {
    PAGIMA_FUZZ_CHECK(std::equal(cut.lines[i].begin(), cut.lines[i].end(), whole.lines[i].begin()));
  }
  // Measured in parts of a size taken from the input, on helper threads:
  // what the measurement learnt in one.
  {
    DosFile file = DosFile::OpenForReading(files, source);
    const Utf8Measurement parts = MeasureUtf8Text(file, size, static_cast<std::size_t>(kLineCountCap) + 1, kKept,
                                                  size < 3 ? 1 : 1 + data[2] % 23);
    PAGIMA_FUZZ_CHECK(static_cast<int>(parts.lines) == state.LineCount);
    PAGIMA_FUZZ_CHECK(static_cast<int>(parts.longest) == state.MaxLineLength);
    PAGIMA_FUZZ_CHECK(parts.ends == state.SourceLineEnds);
    if (state.LineCount <= kLineCountCap) {
      PAGIMA_FUZZ_CHECK(parts.replaced.count == state.SourceReplacedCells);
      PAGIMA_FUZZ_CHECK(parts.replaced.named == state.SourceReplacedNamed);
    }
  }
  PAGIMA_FUZZ_CHECK(files.OpenHandles() == 0);

  if (!rig.WithinLimits()) return 0;
  LoadSharedGlyphs(state.GlyphTable);
  LoadGlyphsOfCodePage(state);
  const testing::Picture decoded = rig.ConvertAndDecode();
  const std::vector<std::uint8_t> font = UnicodeGlyphBytes();
  for (std::size_t line = 0; line < whole.lines.size(); ++line) {
    for (std::size_t column = 0; column < static_cast<std::size_t>(state.MaxLineLength); ++column) {
      const GlyphNumber glyph = column < whole.lines[line].size() ? whole.lines[line][column] : GlyphNumber{' '};
      for (int r = 0; r < kGlyphRows; ++r) {
        const std::uint8_t ink = font[glyph * static_cast<std::size_t>(kGlyphRows) + static_cast<std::size_t>(r)];
        const auto& row = decoded.white[line * kGlyphRows + static_cast<std::size_t>(r)];
        for (int bit = 0; bit < 8; ++bit) {
          PAGIMA_FUZZ_CHECK(row[column * 8 + static_cast<std::size_t>(bit)] == (((ink >> (7 - bit)) & 1) == 0));
        }
      }
    }
  }
  PAGIMA_FUZZ_CHECK(files.OpenHandles() == 0);
  return 0;
}

}  // namespace pagima::fuzz

PAGIMA_FUZZ_ENTRY(pagima::fuzz::Utf8Lines)
