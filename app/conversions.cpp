#include "app/conversions.h"

#include <algorithm>

#include "app/dos_file.h"
#include "app/pcx_writer.h"
#include "app/text_lines.h"
#include "files/diva_paths.h"
#include "files/fatr_listing.h"
#include "input/klav_keyboard.h"
#include "platform/hosts/console.h"
#include "platform/cp866_literal.h"
#include "platform/devices/sound.h"

namespace pagima {

namespace {

// Messages of the driver, CP866 in the program.
constexpr std::string_view kTooManyLines = "Слишком много строк!"_cp866;
constexpr std::string_view kLineTooLong = "Символов в строке больше 4095!"_cp866;
constexpr std::string_view kFilePrefix = "Файл `"_cp866;
constexpr std::string_view kEmptySuffix = "` пустой!"_cp866;
constexpr std::string_view kAlreadyPictureSuffix = "` уже является картинкой PCX!"_cp866;
constexpr const char* kNothingFound = "File not found or access error!";

constexpr const char* kPictureExtension = ".pcx";
constexpr double kMessageSeconds = 2.0;

// The listing pads names to 12 characters; those blanks are not part of
// the name.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Creates the output as an empty file and removes it again: proves that it
// can be written before any work is done, and removes an older picture.
void ProveOutputCanBeCreated(Platform& platform, const std::string& name) {
  DosFile::Create(*platform.files, name).Close();
  DeleteFile(*platform.files, name);
}

void FillPerFileHeaderFields(ProgramState& state) {
  PcxHeader& header = state.PcxHeader;
  header.x_max = static_cast<std::uint16_t>(state.MaxLineLength * 8 + header.x_min - 1);
  header.y_max = static_cast<std::uint16_t>(state.GlyphHeight * state.LineCount + header.y_min - 1);
  header.bytes_per_line = static_cast<std::uint16_t>(state.MaxLineLength);
}

// "Файл `name` ..." with the given ending.
std::string FileMessage(const std::string& name, std::string_view suffix) {
  return std::string(kFilePrefix).append(name).append(suffix);
}

void Refuse(Platform& platform, ProgramState& state, std::string message) {
  state.MessageText = std::move(message);
  ReportMessage(platform, state);
  state.ExitStatus = kExitSkippedOrNotFound;
}

void ConvertListedFile(Platform& platform, ProgramState& state, const std::string& directory, int entry) {
  std::string dir;
  std::string name;
  std::string ext;
  std::int16_t status = 0;
  SplitPath(platform, directory + state.FileList[entry], dir, name, ext, status);
  name = WithoutTrailingBlanks(name);
  ext = WithoutTrailingBlanks(ext);
  state.SourceName = dir + name + ext;
  state.OutputName = dir + name + kPictureExtension;
  state.MessageText.clear();

  // A picture as a source would be destroyed by its own output.
  if (ext == kPictureExtension) {
    Refuse(platform, state, FileMessage(state.SourceName, kAlreadyPictureSuffix));
    return;
  }

  ProveOutputCanBeCreated(platform, state.OutputName);
  MeasureText(platform, state);

  if (state.LineCount > kMaxLines) {
    Refuse(platform, state, std::string(kTooManyLines));
  } else if (state.MaxLineLength > kMaxLineLength) {
    Refuse(platform, state, std::string(kLineTooLong));
  } else if (state.LineCount == 0 || state.MaxLineLength == 0) {
    // Lines that are all empty would make a picture without width.
    Refuse(platform, state, FileMessage(state.SourceName, kEmptySuffix));
  } else {
    FillPerFileHeaderFields(state);
    ConvertToPcx(platform, state);
  }
}

}  // namespace

void MeasureText(Platform& platform, ProgramState& state) {
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  TextLineReader reader(source);
  state.LineCount = 0;
  state.MaxLineLength = 0;
  state.MessageText.clear();
  // Only the lengths count: nothing of a line is kept.
  constexpr std::size_t kLongestMeasured = kMaxLineLength + 1;
  std::string line;
  std::size_t length = 0;
  while (state.LineCount <= kLineCountCap && reader.ReadLine(line, 0, length)) {
    ++state.LineCount;
    const auto measured = static_cast<std::int16_t>(std::min(length, kLongestMeasured));
    state.MaxLineLength = std::max(state.MaxLineLength, measured);
  }
  source.Close();
}

void ReportMessage(Platform& platform, ProgramState& state) {
  if (state.CommandLine.empty()) {
    // The interactive screen shows its messages with the dialogue.
    return;
  }
  Console& console = *platform.console;
  console.Write("\n");
  console.Write(state.SourceName);
  console.Write("\n");
  console.Write(state.MessageText);
  console.Write("\n");
}

void ConvertListedFiles(Platform& platform, ProgramState& state, const std::string& directory,
                        std::int16_t file_count) {
  for (int i = 1; i <= file_count; ++i) ConvertListedFile(platform, state, directory, i);
}

void RunConversions(Platform& platform, ProgramState& state) {
  if (state.CommandLine.empty()) {
    // The dialogue is not part of this build.
    return;
  }
  std::int16_t count = kMaxBatchFiles;
  std::int16_t status = 0;
  ListDirectory(platform, state.FileList, count, 1, 0, state.SourceName, status);
  if (count <= 0) {
    Console& console = *platform.console;
    console.Write(kNothingFound);
    console.Write("\n");
    platform.sound->Beep();
    if (console.IsTerminal()) PauseSeconds(platform, kMessageSeconds);
    state.ExitStatus = kExitSkippedOrNotFound;
    return;
  }
  LoadCodePageGlyphs(state.CodePage, state.GlyphTable, state.GlyphHeight);
  std::string dir;
  std::string name;
  std::string ext;
  SplitPath(platform, state.SourceName, dir, name, ext, status);
  ConvertListedFiles(platform, state, dir, count);
}

}  // namespace pagima
