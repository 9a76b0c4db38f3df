#include "app/pcx_writer.h"

#include <algorithm>
#include <vector>

#include "app/dos_file.h"
#include "app/pcx_encode.h"
#include "app/text_band.h"
#include "app/text_lines.h"
#include "platform/hosts/console.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

// Encoded scan lines are collected and written in large pieces.
constexpr std::size_t kOutputBufferSize = 1024 * 1024;

// Where the dialogue shows the percentage: white on black on row 9.
constexpr std::int16_t kProgressRow = 9;
constexpr std::int16_t kProgressForeground = 15;
constexpr std::int16_t kProgressBackground = 0;

class BufferedOutput {
 public:
  BufferedOutput(DosFile& file, std::size_t most_per_line)
      : file_(file), most_per_line_(most_per_line), buffer_(std::max(kOutputBufferSize, most_per_line) + kEncodeSlack) {}

  // Encodes one scan line onto the end of the buffer, writing the buffer
  // first when the line might not fit.
  void AppendEncoded(const std::uint8_t* scan, std::size_t width) {
    if (used_ + most_per_line_ + kEncodeSlack > buffer_.size()) Flush();
    used_ += EncodeScanLine(scan, width, buffer_.data() + used_);
  }

  void Flush() {
    if (used_ > 0) file_.Write(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  DosFile& file_;
  std::size_t most_per_line_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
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
    std::int16_t status = 0;
    WriteText(platform, state.Font, ProgressText(ProgressPercent(line, state.LineCount)), kProgressRow, 1,
              kProgressForeground, kProgressBackground, text_mode::kCellGrid, status);
    return;
  }
  Console& console = *platform.console;
  // A log gets only the finished figure; a terminal watches it run.
  if (!console.IsTerminal() && line != state.LineCount) return;
  console.WriteAtColumn(progress_column, ProgressText(ProgressPercent(line, state.LineCount)));
}

// Draws the picture into a replacement of `OutputName` and puts it in place
// when it is complete. False, with nothing put in place, when the text no
// longer agrees with its measurement: fewer or more lines, a longer one,
// another length or time stamp.
bool DrawPicture(Platform& platform, const ProgramState& state, int progress_column) {
  const auto width = static_cast<std::size_t>(state.MaxLineLength);
  const int rows = state.GlyphHeight;

  DosFile output = DosFile::CreateReplacement(*platform.files, state.OutputName);
  std::uint8_t header[128];
  SerialisePcxHeader(state.PcxHeader, header);
  output.Write(header, sizeof header);

  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  TextLineReader reader(source);
  BufferedOutput out(output, MostEncodedBytes(width));

  TextBand band(state.GlyphTable, rows, width);
  std::string line;
  line.reserve(width);
  std::size_t length = 0;
  for (int e = 1; e <= state.LineCount; ++e) {
    if (!reader.ReadLine(line, width, length) || length > width) return false;
    band.Draw(line);
    for (int r = 0; r < rows; ++r) out.AppendEncoded(band.Row(r), width);
    // The last figure waits until the picture is in place.
    if (e < state.LineCount) ShowProgress(platform, state, progress_column, e);
  }
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  source.Stamp(date, time);
  if (reader.ReadLine(line, 0, length) || source.Length() != state.SourceLength || date != state.SourceDate ||
      time != state.SourceTime) {
    return false;
  }
  out.Flush();
  output.Commit();
  source.Close();
  ShowProgress(platform, state, progress_column, state.LineCount);
  return true;
}

}  // namespace

int ProgressPercent(int line, int count) {
  const long long scaled = static_cast<long long>(line) * 100;
  long long percent = scaled / count;
  const long long twice_rest = 2 * (scaled % count);
  if (twice_rest > count || (twice_rest == count && percent % 2 != 0)) ++percent;
  return static_cast<int>(percent);
}

std::string ProgressText(int percent) {
  std::string text(1, ' ');  // the sign position
  text += std::to_string(percent);
  text += '%';
  return text;
}

bool ConvertToPcx(Platform& platform, ProgramState& state) {
  const bool batch = !state.CommandLine.empty();
  int progress_column = 1;
  // The report names the source by the names the user knows.
  if (batch) progress_column = StartBatchProgress(*platform.console, platform.files->LongPathName(state.SourceName));
  const bool drawn = DrawPicture(platform, state, progress_column);
  state.MessageText.clear();
  if (batch) platform.console->Write("\n");
  return drawn;
}

}  // namespace pagima
