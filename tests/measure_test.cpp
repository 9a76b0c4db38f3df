/*
 * Feeds texts to MeasureText through an in-memory file service and checks the line count and
 * longest line it leaves in the program state. MeasureBytes runs one measurement and also expects
 * each file handle to be closed again. The cases cover line ends, Ctrl-Z and the points where
 * counting and measuring stop.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/conversions.h"
#include "memory_files.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

struct Measured {
  int lines;
  int longest;
};

// A caller that wants the read counters afterwards passes its own file service as seen; otherwise
// a local one is used and dropped.
Measured MeasureBytes(const std::string& bytes, testing::MemoryFiles* seen = nullptr) {
  testing::MemoryFiles local;
  testing::MemoryFiles& files = seen != nullptr ? *seen : local;
  files.Put("C:\\T.TXT", bytes);
  Platform platform;
  platform.files = &files;
  ProgramState state;
  state.SourceName = "C:\\T.TXT";
  MeasureText(platform, state);
  EXPECT_EQ(files.OpenHandles(), 0u);
  return {state.LineCount, state.MaxLineLength};
}

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

TEST(MeasureText, CountsLinesAndTheLongest) {
  struct Case {
    const char* what;
    std::string bytes;
    int lines, longest;
  };
  const Case cases[] = {
      {"three lines", "ab\r\nabcde\r\nabc", 3, 5},
      {"trailing blanks count", "ab   \r\n", 1, 5},
      {"only empty lines", "\r\n\r\n\r\n", 3, 0},
      {"empty", "", 0, 0},
      {"Ctrl-Z first", "\x1A" "abc", 0, 0},
      {"2730 lines", Lines(2730, "x"), 2730, 1},
      {"2731 lines", Lines(2731, "x"), 2731, 1},
      {"4095 characters", std::string(4095, 'x'), 1, 4095},
      {"4096 characters", std::string(4096, 'x') + "\r\n", 1, 4096},
      {"counting stops above 32766 lines", Lines(40000, ""), 32767, 0},
  };
  for (const Case& c : cases) {
    const Measured m = MeasureBytes(c.bytes);
    EXPECT_EQ(m.lines, c.lines) << c.what;
    EXPECT_EQ(m.longest, c.longest) << c.what;
  }
}

TEST(MeasureText, AHugeLineIsMeasuredInBoundedPieces) {
  // Several megabytes without a line break: measured as "too wide" while
  // reading in fixed pieces and keeping no more than the limit of a line.
  testing::MemoryFiles files;
  // 6u << 20 is 6,291,456 characters. The result 4096 is the same as for a line of exactly 4096,
  // so it stands for that length or more.
  const Measured m = MeasureBytes(std::string(6u << 20, 'x'), &files);
  EXPECT_EQ(m.lines, 1);
  EXPECT_EQ(m.longest, 4096);
  // largest_read records the size asked for in a Read call, not the number of bytes delivered.
  EXPECT_LE(files.largest_read, 65536u);
}

}  // namespace
}  // namespace pagima
