#include "app/pcx_writer.h"

#include <vector>

#include "app/dos_file.h"
#include "app/text_lines.h"
#include "platform/console.h"

namespace pagima {

namespace {

constexpr std::uint8_t kPairMark = 192;  // values from here up must go in a pair
constexpr char kBlank = ' ';

// Encoded scan lines are collected and written in large pieces.
constexpr std::size_t kOutputBufferSize = 64 * 1024;

class BufferedOutput {
 public:
  explicit BufferedOutput(DosFile& file) : file_(file) { buffer_.reserve(kOutputBufferSize); }

  void Append(const std::uint8_t* bytes, std::size_t count) {
    if (buffer_.size() + count > kOutputBufferSize) Flush();
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }

  void Flush() {
    if (!buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  DosFile& file_;
  std::vector<std::uint8_t> buffer_;
};

// Where the batch percentage goes: the console column after the name and
// one empty column; a name that leaves no room on the 80-column line puts
// the percentage at the start of the next line.
int StartBatchProgress(Console& console, const std::string& source_name) {
  console.Write(source_name);
  int column = console.CursorColumn() + 1;
  const int widest = static_cast<int>(ProgressText(100).size());
  if (column + widest - 1 > kConsoleColumns) {
    console.Write("\n");
    column = 1;
  }
  return column;
}

void ShowProgress(Platform& platform, const ProgramState& state, int progress_column, int line) {
  if (state.CommandLine.empty()) {
    // The interactive screen shows its progress with the dialogue.
    return;
  }
  Console& console = *platform.console;
  // A log gets only the finished figure; a terminal watches it run.
  if (!console.IsTerminal() && line != state.LineCount) return;
  console.WriteAtColumn(progress_column, ProgressText(ProgressPercent(line, state.LineCount)));
}

void DrawPicture(Platform& platform, const ProgramState& state, int progress_column, bool& created) {
  const auto width = static_cast<std::size_t>(state.MaxLineLength);
  const int rows = state.GlyphHeight;

  // The glyph bytes inverted (ink becomes black), row by row over all codes.
  std::vector<std::uint8_t> inverted(static_cast<std::size_t>(rows) * 256);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 256; ++c) {
      inverted[static_cast<std::size_t>(r * 256 + c)] =
          static_cast<std::uint8_t>(~GlyphByte(state.GlyphTable, c * rows + r));
    }
  }

  DosFile output = DosFile::Create(*platform.files, state.OutputName);
  created = true;
  std::uint8_t header[128];
  SerialisePcxHeader(state.PcxHeader, header);
  output.Write(header, sizeof header);

  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  TextLineReader reader(source);
  BufferedOutput out(output);

  std::string line;
  line.reserve(width);
  std::vector<std::uint8_t> scan(width);
  std::vector<std::uint8_t> encoded(2 * width);
  for (int e = 1; e <= state.LineCount; ++e) {
    std::size_t length = 0;
    reader.ReadLine(line, width, length);
    line.resize(width, kBlank);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = &inverted[static_cast<std::size_t>(r * 256)];
      for (std::size_t k = 0; k < width; ++k) scan[k] = row[static_cast<std::uint8_t>(line[k])];
      out.Append(encoded.data(), EncodeScanLine(scan.data(), width, encoded.data()));
    }
    ShowProgress(platform, state, progress_column, e);
  }
  out.Flush();
  output.Close();
  source.Close();
}

}  // namespace

std::size_t EncodeScanLine(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t value = line[i];
    std::size_t run = 1;
    while (i + run < count && run < kLongestRun && line[i + run] == value) ++run;
    if (run <= 2 && value < kPairMark) {
      out[written++] = value;
      if (run == 2) out[written++] = value;
    } else {
      out[written++] = static_cast<std::uint8_t>(kPairMark + run);
      out[written++] = value;
    }
    i += run;
  }
  return written;
}

int ProgressPercent(int line, int count) {
  const long long scaled = static_cast<long long>(line) * 100;
  long long percent = scaled / count;
  const long long twice_rest = 2 * (scaled % count);
  if (twice_rest > count || (twice_rest == count && percent % 2 != 0)) ++percent;
  return static_cast<int>(percent);
}

std::string ProgressText(int percent) { return " " + std::to_string(percent) + "%"; }

void ConvertToPcx(Platform& platform, ProgramState& state) {
  const bool batch = !state.CommandLine.empty();
  int progress_column = 1;
  if (batch) progress_column = StartBatchProgress(*platform.console, state.SourceName);
  bool created = false;
  try {
    DrawPicture(platform, state, progress_column, created);
  } catch (...) {
    // A picture cut short would claim a size it does not have.
    if (created) platform.files->Delete(state.OutputName);
    throw;
  }
  state.MessageText.clear();
  if (batch) platform.console->Write("\n");
}

}  // namespace pagima
