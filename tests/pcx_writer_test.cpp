#include "app/conversions.h"
#include "convert/pcx_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fatal_error.h"
#include "convert/line_source.h"
#include "doubles/fake_console.h"
#include "memory_files.h"
#include "pcx_test_support.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Progress, PercentRoundsHalvesToEven) {
  struct Case {
    int line, count, percent;
  };
  const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {8, 8, 100}, {1, 3, 33}, {2, 3, 67},
                        {1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {1, 2730, 0}, {2730, 2730, 100}};
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.line, c.count), c.percent) << c.line << "/" << c.count;
  EXPECT_EQ(ProgressText(12), " 12%");
  EXPECT_EQ(ProgressText(100), " 100%");
  EXPECT_EQ(ProgressText(0), " 0%");
}

TEST(PcxHeader, BytesOfThreeLinesOfTen) {
  PcxHeader header{};
  FillPcxHeaderConstants(header);
  header.x_max = 79;
  header.y_max = 35;
  header.bytes_per_line = 10;
  std::uint8_t bytes[128];
  SerialisePcxHeader(header, bytes);
  std::uint8_t expected[128] = {10, 5, 1, 1, 0, 0, 0, 0, 79, 0, 35, 0, 120, 0, 144, 0};
  expected[16 + 3] = expected[16 + 4] = expected[16 + 5] = 255;  // colour 1 white
  expected[65] = 1;
  expected[66] = 10;
  expected[68] = 1;
  expected[70] = 640 & 0xFF;
  expected[71] = 640 >> 8;
  expected[72] = 480 & 0xFF;
  expected[73] = 480 >> 8;
  EXPECT_EQ(Bytes(bytes, bytes + 128), Bytes(expected, expected + 128));
}

// ConvertToPcx on an in-memory disk with a patterned glyph table.
class ConvertToPcxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.files = &files_;
    platform_.console = &console_;
    state_.CommandLine = "/D T.TXT";
    state_.SourceName = "C:\\T.TXT";
    state_.OutputName = "C:\\T.pcx";
    state_.GlyphTable = testing::PatternGlyphs();
    state_.GlyphHeight = kGlyphRows;
    FillPcxHeaderConstants(state_.PcxHeader);
  }

  void Measure(const std::vector<std::string>& lines, std::size_t width) {
    state_.LineCount = static_cast<std::int16_t>(lines.size());
    state_.MaxLineLength = static_cast<std::int16_t>(width);
    state_.PcxHeader.x_max = static_cast<std::uint16_t>(width * 8 - 1);
    state_.PcxHeader.y_max = static_cast<std::uint16_t>(12 * lines.size() - 1);
    state_.PcxHeader.bytes_per_line = static_cast<std::uint16_t>(width);
    // The text as it stood when it was measured.
    const auto source = files_.files.find(state_.SourceName);
    state_.SourceLength = source == files_.files.end() ? 0 : static_cast<std::uint32_t>(source->second.size());
    files_.GetFileTime(0, state_.SourceDate, state_.SourceTime);
    FileHandle handle = 0;
    state_.SourceHostStampKnown = files_.OpenForReading(state_.SourceName, handle) == dos_error::kNone &&
                                  files_.GetHostStamp(handle, state_.SourceHostStamp) == dos_error::kNone;
    if (state_.SourceHostStampKnown) files_.Close(handle);
    // Where the lines end, as the measurement notes it; the writer then
    // reads each piece's lines as bytes. Measured lines that are not the
    // text's leave them out, and the writer reads the text as lines.
    state_.SourceLineEnds.clear();
    if (source == files_.files.end()) return;
    DosFile file = DosFile::OpenForReading(files_, state_.SourceName);
    const auto reader = OpenLineSource(state_.CodePage, file);
    std::string line;
    std::size_t length = 0;
    while (reader->ReadLine(line, 0, length)) state_.SourceLineEnds.push_back(reader->Consumed());
  }

  testing::MemoryFiles files_;
  FakeConsole console_;
  Platform platform_;
  ProgramState state_;
};

TEST_F(ConvertToPcxTest, DrawsEveryCharacterWithItsGlyph) {
  // Odd width, trailing blanks, a tab, a lone line feed and upper bytes.
  const std::vector<std::string> lines = {"Ab\tc\x01\xC1\xF0", "", "x\ny  ", "\xFF"};
  files_.Put(state_.SourceName, "Ab\tc\x01\xC1\xF0\r\n\r\nx\ny  \r\xFF\x1A" "ignored");
  Measure(lines, 7);
  state_.MessageText = "left over";
  ConvertToPcx(platform_, state_);

  const testing::Picture picture = testing::DecodePcx(files_.files.at(state_.OutputName));
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(picture.width, 56);
  EXPECT_EQ(picture.height, 48);
  EXPECT_EQ(picture.bytes_per_line, 7);
  EXPECT_EQ(picture.white, testing::ExpectedPixels(state_.GlyphTable, lines));
  EXPECT_TRUE(state_.MessageText.empty());
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

TEST_F(ConvertToPcxTest, WideLinesDrawEveryCodeInEveryColumn) {
  // Every code that can stand inside a line, forwards and backwards (so
  // each code lands in columns of every kind), and a shorter line padded
  // with blanks; the widths do not fall on any power of two.
  std::string forwards;
  for (int c = 1; c < 256; ++c) {
    if (c != '\r' && c != 0x1A) forwards += static_cast<char>(c);
  }
  const std::string backwards(forwards.rbegin(), forwards.rend());
  const std::vector<std::string> lines = {forwards, backwards, forwards.substr(7, 45), backwards + "!!!"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  files_.Put(state_.SourceName, text);
  Measure(lines, backwards.size() + 3);
  ConvertToPcx(platform_, state_);

  const testing::Picture picture = testing::DecodePcx(files_.files.at(state_.OutputName));
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(picture.white, testing::ExpectedPixels(state_.GlyphTable, lines));
}

// A text of many wide lines is drawn in pieces of a few lines on several
// threads; the pieces must come out whole and in order, the last one short.
std::vector<std::string> ManyWideLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 63; ++i) {
    std::string line(2800 + 5 * i, ' ');
    for (std::size_t k = 0; k < line.size(); ++k) line[k] = static_cast<char>(32 + (i * 7 + k * 3) % 220);
    lines.push_back(line);
  }
  lines[20].clear();  // an empty line in the middle, all blanks
  return lines;
}

std::string AsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(ConvertToPcxTest, ManyWideLinesComeOutWholeAndInOrder) {
  const std::vector<std::string> lines = ManyWideLines();
  files_.Put(state_.SourceName, AsText(lines));
  Measure(lines, lines.back().size());
  ASSERT_TRUE(ConvertToPcx(platform_, state_));

  const testing::Picture picture = testing::DecodePcx(files_.files.at(state_.OutputName));
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(picture.height, 12 * 63);
  EXPECT_TRUE(picture.white == testing::ExpectedPixels(state_.GlyphTable, lines));
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

// The text read again disagrees with its measurement somewhere in the
// middle, while pieces before it are being encoded.
TEST_F(ConvertToPcxTest, AWideTextThatDisagreesHalfwayLeavesNoPicture) {
  struct Case {
    const char* what;
    std::size_t measured_lines;
    std::size_t measured_width;
  };
  const std::vector<std::string> lines = ManyWideLines();
  const Case cases[] = {
      {"fewer lines than measured", 90, lines.back().size()},
      {"a line longer than measured", 63, lines[40].size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.files.clear();
    files_.Put(state_.SourceName, AsText(lines));
    Measure(std::vector<std::string>(c.measured_lines), c.measured_width);
    EXPECT_FALSE(ConvertToPcx(platform_, state_));
    EXPECT_EQ(files_.files.size(), 1u);  // the text alone
    EXPECT_EQ(files_.OpenHandles(), 0u);
  }
}

// The text changed after it was measured, so that the pieces read by the
// measured line ends no longer hold the measured lines; the changes keep
// the text's stamps, and the last two its length as well.
TEST_F(ConvertToPcxTest, AWideTextChangedAfterItsMeasurementLeavesNoPicture) {
  struct Case {
    const char* what;
    void (*change)(std::string& text);
  };
  const std::vector<std::string> lines = ManyWideLines();
  const Case cases[] = {
      {"cut short in the middle", [](std::string& text) { text.resize(text.size() / 2); }},
      {"a line break taken out", [](std::string& text) { text.erase(text.find("\r\n", text.size() / 2), 2); }},
      {"a line break put in", [](std::string& text) { text.insert(text.size() / 3, "\r\n"); }},
      {"a byte put in", [](std::string& text) { text.insert(text.size() / 2, "x"); }},
      {"a byte made a line break", [](std::string& text) { text[text.size() / 3] = '\r'; }},
      {"a line break made a byte", [](std::string& text) { text[text.find('\r', text.size() / 2)] = 'x'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.files.clear();
    files_.Put(state_.SourceName, AsText(lines));
    Measure(lines, lines.back().size());
    std::string changed = AsText(lines);
    c.change(changed);
    files_.files.at(state_.SourceName).assign(changed.begin(), changed.end());
    EXPECT_FALSE(ConvertToPcx(platform_, state_));
    EXPECT_EQ(files_.files.size(), 1u);  // the text alone
    EXPECT_EQ(files_.OpenHandles(), 0u);
  }
}

// The threads that encode the pieces read their bytes too; a read that
// fails there, in the first piece, half way through the text or in the
// last piece, fails the conversion as a read on this thread would, and
// leaves nothing behind.
TEST_F(ConvertToPcxTest, AReadThatFailsOnAHelperLeavesNoPicture) {
  const std::vector<std::string> lines = ManyWideLines();
  const std::size_t size = AsText(lines).size();
  struct Case {
    const char* what;
    std::uint64_t failing_byte;
  };
  const Case cases[] = {
      {"the first byte", 0},
      {"the last byte of the first line", lines[0].size() - 1},
      {"two thirds in", size * 2 / 3},
      {"the last line end", size - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.files.clear();
    files_.Put(state_.SourceName, AsText(lines));
    Measure(lines, lines.back().size());
    files_.failing_byte = c.failing_byte;
    try {
      ConvertToPcx(platform_, state_);
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Number(), FailureOfDosError(dos_error::kReadFault));
    }
    EXPECT_EQ(files_.files.size(), 1u);  // the text alone
    EXPECT_EQ(files_.OpenHandles(), 0u);
  }
}

// NUL bytes are dropped: lines that hold many of them take more bytes of
// the text than a piece's place holds, and are read as lines instead; the
// picture is the same either way, and the same as without line ends.
TEST_F(ConvertToPcxTest, LinesFullOfNulBytesGiveThePictureWithoutThem) {
  const std::vector<std::string> lines = ManyWideLines();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string nuls(i % 3 == 1 ? 20000 : 0, '\0');
    const std::size_t half = lines[i].size() / 2;
    text += lines[i].substr(0, half) + nuls + lines[i].substr(half) + "\r" + nuls + "\n";
  }
  for (const bool ends_known : {true, false}) {
    SCOPED_TRACE(ends_known ? "line ends known" : "line ends not known");
    files_.files.clear();
    files_.Put(state_.SourceName, text);
    Measure(lines, lines.back().size());
    ASSERT_EQ(state_.SourceLineEnds.size(), lines.size());
    if (!ends_known) state_.SourceLineEnds.clear();
    ASSERT_TRUE(ConvertToPcx(platform_, state_));
    const testing::Picture picture = testing::DecodePcx(files_.files.at(state_.OutputName));
    ASSERT_TRUE(picture.ok) << picture.error;
    EXPECT_TRUE(picture.white == testing::ExpectedPixels(state_.GlyphTable, lines));
    EXPECT_EQ(files_.OpenHandles(), 0u);
  }
}

// Only the host stamp tells this rewrite from the measured text.
TEST_F(ConvertToPcxTest, ARewriteThatKeepsLengthLinesAndTimeLeavesNoPicture) {
  files_.Put(state_.SourceName, "one\r\ntwo\r\n");
  Measure({"one", "two"}, 3);
  files_.Put(state_.SourceName, "owt\r\neno\r\n");
  EXPECT_FALSE(ConvertToPcx(platform_, state_));
  EXPECT_FALSE(files_.Has(state_.OutputName));
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

TEST_F(ConvertToPcxTest, OneLetterGivesOneBytePerScanLine) {
  state_.GlyphTable = MakeGlyphTable();  // every glyph empty
  files_.Put(state_.SourceName, "A");
  Measure({"A"}, 1);
  ConvertToPcx(platform_, state_);
  const auto& file = files_.files.at(state_.OutputName);
  ASSERT_EQ(file.size(), 128u + 12 * 2);
  EXPECT_EQ(file[8], 7);
  EXPECT_EQ(file[10], 11);
  EXPECT_EQ(file[66], 1);
  for (std::size_t i = 128; i < file.size(); i += 2) {
    EXPECT_EQ(file[i], 193);
    EXPECT_EQ(file[i + 1], 255);
  }
}

TEST_F(ConvertToPcxTest, BatchProgressOnATerminalRunsInPlace) {
  console_.terminal = true;
  files_.Put(state_.SourceName, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  Measure({"a", "b", "c", "d", "e", "f", "g", "h"}, 1);
  ConvertToPcx(platform_, state_);
  EXPECT_EQ(console_.in_place,
            (std::vector<std::string>{" 12%", " 25%", " 38%", " 50%", " 62%", " 75%", " 88%", " 100%"}));
  // The name, one empty column, then the figure; the line is ended.
  EXPECT_EQ(console_.Text(), "C:\\T.TXT  100%\n");
}

TEST_F(ConvertToPcxTest, BatchProgressInALogShowsOnlyTheFinishedFigure) {
  console_.terminal = false;
  files_.Put(state_.SourceName, "a\r\nb\r\nc\r\n");
  Measure({"a", "b", "c"}, 1);
  ConvertToPcx(platform_, state_);
  EXPECT_EQ(console_.in_place, std::vector<std::string>{" 100%"});
  EXPECT_EQ(console_.Text(), "C:\\T.TXT  100%\n");
}

TEST_F(ConvertToPcxTest, ALongNameMovesTheFigureToTheNextLine) {
  state_.SourceName = "C:\\" + std::string(70, 'D') + "\\T.TXT";  // 79 characters
  files_.Put(state_.SourceName, "a");
  Measure({"a"}, 1);
  ConvertToPcx(platform_, state_);
  EXPECT_EQ(console_.Text(), state_.SourceName + "\n 100%\n");
}

TEST_F(ConvertToPcxTest, FullDiskLeavesNoPartialPicture) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "The quick brown fox\r\n";
  files_.Put(state_.SourceName, text);
  Measure(std::vector<std::string>(50, "The quick brown fox"), 19);
  files_.disk_capacity = text.size() + 128 + 300;  // room for the header and a little
  try {
    ConvertToPcx(platform_, state_);
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Number(), failure::kDiskFull);
  }
  EXPECT_FALSE(files_.Has(state_.OutputName));
  EXPECT_TRUE(files_.Has(state_.SourceName));
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

TEST_F(ConvertToPcxTest, MissingSourceLeavesNoPicture) {
  Measure({"a"}, 1);
  try {
    ConvertToPcx(platform_, state_);
    FAIL() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Number(), failure::kFileNotFound);
  }
  EXPECT_FALSE(files_.Has(state_.OutputName));
}

}  // namespace
}  // namespace pagima
