// A piece of a text's lines, read from its own bytes (in memory or as a
// bounded part of the file), gives exactly the lines the whole text gives
// there, and nothing after them; the measurement says where each line ends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "convert/line_source.h"
#include "memory_files.h"

namespace pagima {
namespace {

using namespace std::string_view_literals;

// Reads a text once as a whole and notes after which byte each line ends, then cuts out every
// possible run of consecutive lines and reads it again alone. Each run is read from memory and
// from a bounded part of the file, and both must give the lines of the whole reading. This only
// works if Consumed is exact after every line, since those values are the cutting points.
constexpr std::int16_t kDos866 = 1;
constexpr std::size_t kKeep = 4095;

struct Line {
  std::string cells;
  std::size_t length;
  bool operator==(const Line&) const = default;
};

std::vector<Line> ReadAll(LineSource& reader) {
  std::vector<Line> lines;
  Line line;
  while (reader.ReadLine(line.cells, kKeep, line.length)) lines.push_back(line);
  return lines;
}

struct Text {
  const char* name;
  std::int16_t code_page;
  std::string bytes;
};

class LinePieces : public ::testing::TestWithParam<Text> {};

TEST_P(LinePieces, EveryRunOfLinesReadFromItsOwnBytesIsTheSame) {
  const Text& text = GetParam();
  testing::MemoryFiles files;
  files.Put("C:\\T.TXT", text.bytes);
  std::vector<Line> whole;
  std::vector<std::uint64_t> ends;
  {
    DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
    const auto reader = OpenLineSource(text.code_page, file);
    Line line;
    while (reader->ReadLine(line.cells, kKeep, line.length)) {
      whole.push_back(line);
      // Line i occupies the bytes from ends[i - 1] up to ends[i], and the first line starts at 0.
      ends.push_back(reader->Consumed());
    }
  }
  ASSERT_GE(whole.size(), 2u);
  for (std::size_t first = 0; first < whole.size(); ++first) {
    for (std::size_t count = 1; first + count <= whole.size(); ++count) {
      const std::uint64_t begin = first == 0 ? 0 : ends[first - 1];
      const std::uint64_t end = ends[first + count - 1];
      const std::vector<Line> expected(whole.begin() + static_cast<std::ptrdiff_t>(first),
                                       whole.begin() + static_cast<std::ptrdiff_t>(first + count));
      const std::string bytes = text.bytes.substr(begin, end - begin);
      // The last argument is true only for a piece that begins the text. A byte order mark's bytes
      // at the start of a later line belong to that line and must not be dropped.
      const auto from_memory = OpenLineSource(
          text.code_page, TextBytes::Memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
          first == 0);
      EXPECT_EQ(ReadAll(*from_memory), expected) << "lines " << first << " to " << first + count - 1;
      EXPECT_EQ(from_memory->Consumed(), bytes.size());

      DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
      // Reading and discarding the first bytes brings the file to the start of the piece, which
      // then takes end - begin bytes from there.
      std::string skipped(begin, '\0');
      ASSERT_EQ(file.Read(skipped.data(), skipped.size()), skipped.size());
      const auto from_file = OpenLineSource(text.code_page, TextBytes::FilePart(file, end - begin), first == 0);
      EXPECT_EQ(ReadAll(*from_file), expected) << "lines " << first << " to " << first + count - 1;
      // The part stops the file where the lines end: the rest gives the
      // lines after them.
      const auto rest = OpenLineSource(text.code_page, TextBytes::WholeFile(file), false);
      EXPECT_EQ(ReadAll(*rest).size(), whole.size() - first - count);
    }
  }
}

// The sv suffix keeps the zero bytes inside a text. Literals are split after some hex escapes
// because a following letter such as f or b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, LinePieces,
    ::testing::Values(
        Text{"dos_line_ends", kDos866, std::string("ab\r\ncd\re\n\rf\r\0\0\ng\r\n\r\nh\n\r\ri\0\r"sv)},
        Text{"dos_ends_at_ctrl_z", kDos866, "one\r\ntwo\r\nthree\x1A" "four\r\n"},
        Text{"dos_last_line_open", kDos866, std::string("\0x\r\ny\r\0\0z"sv)},
        Text{"utf8_line_ends", kUtf8CodePage, "ab\r\ncd\re\n\nf\r\r\ng"},
        Text{"utf8_byte_order_mark_only_at_the_start",
             kUtf8CodePage, "\xEF\xBB\xBF" "Ёж\n\xEF\xBB\xBF" "b\n\tc\n"},
        Text{"utf8_broken_sequences_at_line_ends", kUtf8CodePage, "a\xE2\x80\nb\xF0\x9F\r\n\xFF\n\xC3"}),
    [](const ::testing::TestParamInfo<Text>& text) { return std::string(text.param.name); });

}  // namespace
}  // namespace pagima
