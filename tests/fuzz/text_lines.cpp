// The text line reader and the measurement, then the picture of a measured
// text: any bytes as a text file.
//   - reading the lines again, keeping them whole, gives the measured line
//     count and longest line; no line holds a NUL or a Ctrl-Z;
//   - the kept lines add up to no more than the file;
//   - a text within the limits converts, unchanged, to a picture of exactly
//     the measured size whose pixels are the lines' glyphs.
#include <algorithm>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "app/program_state.h"
#include "convert/dos_file.h"
#include "convert/glyph_table.h"
#include "convert/pcx_writer.h"
#include "convert/text_lines.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/one_text_rig.h"
#include "memory_files.h"
#include "pcx_test_support.h"
#include "platform/hosts/console.h"

namespace pagima::fuzz {

int TextLines(const std::uint8_t* data, std::size_t size) {
  OneTextRig rig(data, size, "/D T.TXT");
  const std::string source = OneTextRig::kSource;
  testing::MemoryFiles& files = rig.files;
  Platform& platform = rig.platform;
  ProgramState& state = rig.state;
  MeasureText(platform, state);

  constexpr std::size_t kKept = kMaxLineLength + 1;
  std::vector<std::string> lines;
  int count = 0;
  std::size_t longest = 0;
  std::size_t total = 0;
  {
    DosFile file = DosFile::OpenForReading(files, source);
    TextLineReader reader(file);
    std::string line;
    std::size_t length = 0;
    while (count <= kLineCountCap && reader.ReadLine(line, kKept, length)) {
      ++count;
      PAGIMA_FUZZ_CHECK(line.size() == std::min(length, kKept));
      PAGIMA_FUZZ_CHECK(line.find('\0') == std::string::npos && line.find('\x1A') == std::string::npos);
      longest = std::max(longest, length);
      total += length;
      if (count <= kMaxLines) lines.push_back(line);
    }
    file.Close();
  }
  PAGIMA_FUZZ_CHECK(count == state.LineCount);
  PAGIMA_FUZZ_CHECK(static_cast<int>(std::min(longest, kKept)) == state.MaxLineLength);
  PAGIMA_FUZZ_CHECK(total <= size);
  PAGIMA_FUZZ_CHECK(files.OpenHandles() == 0);

  if (!rig.WithinLimits()) return 0;
  LoadSharedGlyphs(state.GlyphTable);
  LoadCodePageGlyphs(static_cast<std::int16_t>(1 + size % 3), state.GlyphTable, state.GlyphHeight);
  const testing::Picture decoded = rig.ConvertAndDecode();
  PAGIMA_FUZZ_CHECK(decoded.white == testing::ExpectedPixels(state.GlyphTable, lines));
  PAGIMA_FUZZ_CHECK(files.OpenHandles() == 0);
  return 0;
}

}  // namespace pagima::fuzz

PAGIMA_FUZZ_ENTRY(pagima::fuzz::TextLines)
