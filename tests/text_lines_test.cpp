/*
 * Checks how a text is cut into lines on DOS rules, using files held in memory. A helper reads a
 * whole text into a list of lines and checks the reader's outputs on each call and at the end, and
 * a table of byte strings runs through it. Two further tests cover lines longer than the part kept
 * and a line end split between two reads.
 */
#include "convert/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"

namespace pagima {
namespace {

std::vector<std::string> LinesOf(const std::string& bytes, std::size_t keep = 100) {
  testing::MemoryFiles files;
  files.Put("C:\\T.TXT", bytes);
  DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
  TextLineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  std::size_t length = 0;
  // `length` counts the whole line while `line` holds at most `keep` bytes, so a 150-byte line
  // read with 100 gives 150 and 100.
  while (reader.ReadLine(line, keep, length)) {
    EXPECT_EQ(std::min(length, keep), line.size());
    lines.push_back(line);
  }
  // The call that returns false must also clear both outputs, which still held the last line.
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(length, 0u);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLines, LineRules) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // Texts with NUL bytes pass their length, since construction from a bare literal would stop at
  // the first NUL.
  const Case cases[] = {
      {"CR LF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR alone ends a line", "ab\rcd\r", {"ab", "cd"}},
      {"lone LF stays in the line", "ab\ncd\n", {"ab\ncd\n"}},
      {"CR after a lone LF stays too", "ab\n\rcd\r\nef", {"ab\n\rcd", "ef"}},
      {"a CR after that CR ends the line", "a\n\r\rb", {"a\n\r", "b"}},
      {"NUL bytes are dropped", std::string("a\0b\r\n\0c", 7), {"ab", "c"}},
      {"NUL between CR and LF is transparent", std::string("a\r\0\nb", 5), {"a", "b"}},
      {"Ctrl-Z ends the file", "ab\r\ncd\x1A" "ef\r\n", {"ab", "cd"}},
      {"Ctrl-Z first: no line", "\x1A" "ab\r\n", {}},
      {"last line without CR counts", "ab\r\ncd", {"ab", "cd"}},
      {"nothing after the last CR is no line", "ab\r\n", {"ab"}},
      {"empty lines in between count", "\r\n\r\nab\r\n\r\n", {"", "", "ab", ""}},
      {"empty file", "", {}},
      {"only NULs", std::string("\0\0", 2), {}},
      {"tab and form feed are characters", "a\tb\fc\r\n", {"a\tb\fc"}},
      {"high bytes pass unchanged", "\xC1\xF0\xFF\r\n", {"\xC1\xF0\xFF"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.bytes), c.lines) << c.what;
}

TEST(TextLines, KeepsOnlyTheAskedPartButCountsTheWhole) {
  // Longer than the reader's own buffer, without any line break.
  const std::string huge(100000, 'x');
  testing::MemoryFiles files;
  files.Put("C:\\T.TXT", huge + "\r\nab");
  DosFile file = DosFile::OpenForReading(files, "C:\\T.TXT");
  TextLineReader reader(file);
  std::string line;
  std::size_t length = 0;
  ASSERT_TRUE(reader.ReadLine(line, 4096, length));
  EXPECT_EQ(length, huge.size());
  EXPECT_EQ(line, std::string(4096, 'x'));
  // The 95904 characters beyond the kept 4096 must be skipped, not returned as a further line.
  ASSERT_TRUE(reader.ReadLine(line, 4096, length));
  EXPECT_EQ(line, "ab");
  EXPECT_FALSE(reader.ReadLine(line, 4096, length));
}

TEST(TextLines, CrLfSplitAcrossReadBuffers) {
  // The CR is the last byte of one read and the LF the first of the next.
  std::string bytes(16383, 'a');
  // This puts the CR at offset 16383 and the LF at 16384; another read size would need another
  // count of letters.
  bytes += "\r\nb";
  // The limit must exceed 16383, as the default of 100 would cut the first line.
  const Lines lines = LinesOf(bytes, 20000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 16383u);
  EXPECT_EQ(lines[1], "b");
}

}  // namespace
}  // namespace pagima
