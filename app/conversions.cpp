#include "app/conversions.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <utility>

#include "app/dialogue_screens.h"
#include "app/fatal_error.h"
#include "app/viewer.h"
#include "convert/code_page_meaning.h"
#include "convert/dos_file.h"
#include "convert/line_source.h"
#include "convert/pcx_writer.h"
#include "convert/text_lines.h"
#include "convert/utf8_lines.h"
#include "files/diva_paths.h"
#include "files/fatr_listing.h"
#include "files/losa_chooser.h"
#include "input/klav_keyboard.h"
#include "platform/cp866.h"
#include "platform/cp866_literal.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "platform/dos/dos_names.h"
#include "platform/hosts/console.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

// Messages of the driver, CP866 in the program.
constexpr std::string_view kTooManyLines = "Слишком много строк!"_cp866;
constexpr std::string_view kLineTooLong = "Символов в строке больше 4095!"_cp866;
constexpr std::string_view kFilePrefix = "Файл `"_cp866;
constexpr std::string_view kEmptySuffix = "` пустой!"_cp866;
constexpr std::string_view kAlreadyPictureSuffix = "` уже является картинкой PCX!"_cp866;
constexpr std::string_view kChangedSuffix = "` изменился во время преобразования!"_cp866;
constexpr std::string_view kPictureTakenSuffix = "` не преобразован: картинка с этим именем уже создана!"_cp866;
// After the percentage of a text whose lines end in line feeds alone.
constexpr const char* kLineFeedsOnlyHint =
    "Note: this text has Linux line ends (LF without CR), so it was drawn as one line; "
    "convert it first with unix2dos (from the package dos2unix) or sed 's/$/\\r/', "
    "or draw a UTF-8 or ASCII text with /U.\n";
// The same two notes on the dialogue's message row.
constexpr std::string_view kLineFeedsOnlyNote = "Концы строк LF без CR (Linux): текст нарисован одной строкой; выберите UTF-8"_cp866;
constexpr std::string_view kReplacedCellsStart = "Символов, нарисованных как ? в рамке: "_cp866;
constexpr std::string_view kReplacedCellsEnd = " (нет в шрифте или не UTF-8)"_cp866;
constexpr std::string_view kAskForSource = "Укажите исходный файл или маску для выбора:"_cp866;
constexpr std::string_view kHowToLeave = "(Для выхода из программы очистите строку и нажмите <Enter>)"_cp866;
constexpr std::string_view kNoSuchFile = "Указанный файл не существует!"_cp866;
constexpr const char* kInitialMask = "*.txt";
constexpr const char* kLeftOutEnding = " more matching files were left out: one run converts at most 127.";

constexpr const char* kPictureExtension = ".pcx";
// Statuses of the path and listing routines met here.
constexpr std::int16_t kSplitPathNotFound = 1;
constexpr std::int16_t kListingFull = -2;
constexpr std::int16_t kListingMemoryShort = 0;
constexpr double kMessageSeconds = 2.0;
// The bytes a note on a text's code page names at most.
constexpr std::size_t kMisdrawnBytesNamed = 3;

// The listing pads names to 12 characters; those blanks are not part of
// the name.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool IsPictureName(const std::string& name_and_extension) {
  const std::string_view extension = kPictureExtension;
  return name_and_extension.size() >= extension.size() &&
         AsciiLower(name_and_extension.substr(name_and_extension.size() - extension.size())) == extension;
}

// The matches of a mask among the ordinary files, pictures aside (the
// listing's own search).
int CountTextMatches(Platform& platform, const std::string& mask) {
  FindData area;
  int count = 0;
  for (DosError error = platform.files->FindFirst(mask, 0, area); error == dos_error::kNone;
       error = platform.files->FindNext(area)) {
    if (!IsPictureName(area.name)) ++count;
  }
  return count;
}

// The source as the reports name it: by the names the user knows (the
// long form), in batch mode and on row 4 of the dialogue alike.
std::string ShownSourceName(Platform& platform, const ProgramState& state) {
  const std::string long_form = platform.files->LongPathName(state.SourceName);
  // The console shows control characters in caret form; the screen font
  // has a glyph for each.
  return state.CommandLine.empty() ? long_form : VisibleText(long_form);
}

// "Файл `name` ..." with the given ending, for the current source.
std::string FileMessage(Platform& platform, const ProgramState& state, std::string_view suffix) {
  return std::string(kFilePrefix).append(ShownSourceName(platform, state)).append(suffix);
}

void Refuse(Platform& platform, ProgramState& state, std::string message) {
  state.MessageText = std::move(message);
  ReportMessage(platform, state);
  state.ExitStatus = kExitSkippedOrNotFound;
}

// The notes after a text, on the error stream in batch mode and on the
// message row of the dialogue (where a note leaves the outcome as it was:
// the viewer still follows a picture). The hint on Linux line ends follows
// either outcome, since such a text reads as one long line; the count of
// replaced characters follows a picture.
void NoteTheText(Platform& platform, ProgramState& state, bool converted) {
  const bool batch = !state.CommandLine.empty();
  std::vector<std::string> notes;
  if (converted && state.SourceReplacedCells > 0) {
    notes.push_back(batch ? ReplacedCellsNote(state.SourceReplacedCells, state.SourceReplacedNamed)
                          : std::string(kReplacedCellsStart) + std::to_string(state.SourceReplacedCells) +
                                std::string(kReplacedCellsEnd));
  }
  if (state.SourceHasLineFeedsOnly) notes.push_back(batch ? kLineFeedsOnlyHint : std::string(kLineFeedsOnlyNote));
  for (const std::string& note : notes) {
    if (batch) {
      platform.console->WriteError(note);
      continue;
    }
    const std::string outcome = std::move(state.MessageText);
    state.MessageText = note;
    ShowDialogueMessage(platform, state);
    state.MessageText = outcome;
  }
  // In UTF-8, as the host names the text.
  if (batch && converted && !state.SourceMisdrawnBytes.empty()) {
    platform.console->WriteHostError(MisdrawnBytesNote(state.CodePage, state.SourceMisdrawnBytes,
                                                       state.SourceMisdrawnLine,
                                                       platform.files->HostPathOf(state.SourceName)));
  }
}

// Where the dialogue shows the percentage: white on black on row 9.
constexpr std::int16_t kProgressRow = 9;
constexpr std::int16_t kProgressForeground = 15;
constexpr std::int16_t kProgressBackground = 0;

class DialogueProgress final : public ConversionProgress {
 public:
  DialogueProgress(Platform& platform, const ScreenFontState& font) : platform_(platform), font_(font) {}
  void LineDrawn(int line, int count) override {
    std::int16_t status = 0;
    WriteText(platform_, font_, ProgressText(ProgressPercent(line, count)), kProgressRow, 1, kProgressForeground,
              kProgressBackground, text_mode::kCellGrid, status);
    // Nothing else gives the window a turn while a conversion runs.
    platform_.clock->ShowWork();
  }

 private:
  Platform& platform_;
  const ScreenFontState& font_;
};

// The batch percentage goes after the source's name on its console line,
// one empty column between; a name that leaves no room on the 80-column
// line puts it at the start of the next line. A log gets only the finished
// figure; a terminal watches it run.
class BatchProgress final : public ConversionProgress {
 public:
  BatchProgress(Console& console, const std::string& source_name) : console_(console) {
    console_.Write(source_name);
    column_ = console_.CursorColumn() + 1;
    const int widest = static_cast<int>(ProgressText(100).size());
    if (column_ + widest - 1 > kConsoleColumns) {
      console_.Write("\n");
      column_ = 1;
    }
  }
  void LineDrawn(int line, int count) override {
    if (!console_.IsTerminal() && line != count) return;
    console_.WriteAtColumn(column_, ProgressText(ProgressPercent(line, count)));
  }

 private:
  Console& console_;
  int column_ = 1;
};

// The current text's picture as a user would know it once made: beside
// the text and named after the text's host name, as the drive names a new
// picture ("Letter to mom.txt" gives "Letter to mom.pcx", not its alias
// LETTER~1.pcx). Its DOS path when the text has no host name, or one
// CP866 cannot write.
std::string PictureAsItWouldBeNamed(Platform& platform, const ProgramState& state) {
  const std::string text = platform.files->HostNameOf(state.SourceName);
  const std::optional<std::string> stem = Utf8ToCp866(HostStem(text));
  if (text.empty() || !stem) return state.OutputName;
  const std::size_t name_start = state.OutputName.find_last_of("\\:") + 1;  // 0 when neither is there
  return state.OutputName.substr(0, name_start) + *stem + kPictureExtension;
}

// The replacement of the current text's picture. A picture whose path
// cannot be made (a name longer than the host takes: a text's long name
// with a longer extension) is reported as its failure in a batch run, the
// picture named by the long name it would have had, and the run goes on
// with the next text; nothing then.
std::optional<DosFile> CreatePicture(Platform& platform, ProgramState& state) {
  try {
    return DosFile::CreateReplacement(*platform.files, state.OutputName);
  } catch (const FatalError& failed) {
    if (state.CommandLine.empty() || failed.Number() != failure::kPathNotFound) throw;
    ReportFatalError(platform, failed.Number(), false, PictureAsItWouldBeNamed(platform, state), failed.HostReason());
    state.ExitStatus = kExitSkippedOrNotFound;
    return std::nullopt;
  }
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
  state.SourceHasLineFeedsOnly = false;

  // A picture as a source would be destroyed by its own output. So would a
  // text whose DOS name ends in ".pcx" ("notes.pcxt" as NOTES~2.PCX): its
  // picture's DOS name is its own.
  if (ext == kPictureExtension) {
    Refuse(platform, state, FileMessage(platform, state, kAlreadyPictureSuffix));
    return;
  }
  // The first text of a batch run keeps a picture name; a later one
  // ("a.doc" after "a.txt") would overwrite its picture. (The dialogue
  // converts one chosen file at a time and may convert it again.)
  const bool batch = !state.CommandLine.empty();
  const std::string picture = AsciiUpper(state.OutputName);
  if (batch && state.PicturesWritten.count(picture) != 0) {
    Refuse(platform, state, FileMessage(platform, state, kPictureTakenSuffix));
    return;
  }

  // The picture is drawn out of sight and takes its name only when it is
  // complete; creating it first proves, before any work, that it can be
  // created there. Every refusal below discards it, and an older picture
  // of that name stays as it was.
  std::optional<DosFile> replacement = CreatePicture(platform, state);
  if (!replacement) return;
  DosFile& output = *replacement;
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  // A text that is a link to its own picture would lose its only copy.
  if (source.ReachesReplacedEntry(output)) {
    source.Close();
    Refuse(platform, state, FileMessage(platform, state, kAlreadyPictureSuffix));
    return;
  }
  MeasureText(platform, state, source);

  bool converted = false;
  switch (TextLimitOutcome(state)) {
    case TextOutcome::kTooManyLines:
      Refuse(platform, state, std::string(kTooManyLines));
      break;
    case TextOutcome::kLineTooLong:
      Refuse(platform, state, std::string(kLineTooLong));
      break;
    case TextOutcome::kEmpty:
      Refuse(platform, state, FileMessage(platform, state, kEmptySuffix));
      break;
    default:
      FillPerFileHeaderFields(state);
      converted = ConvertToPcx(platform, state, output);
      if (converted && batch) state.PicturesWritten.insert(picture);
      if (!converted) Refuse(platform, state, FileMessage(platform, state, kChangedSuffix));
      break;
  }
  NoteTheText(platform, state, converted);
}

// --- The dialogue ---

constexpr std::int16_t kPromptForeground = 15;     // white
constexpr std::int16_t kChosenForeground = 8;      // dark grey, as the query line
constexpr std::int16_t kChosenBackground = 11;     // light cyan
constexpr std::int16_t kBlankTheBox = -2;

// The working screen: help panel and the two prompt lines.
void DrawPromptScreen(Platform& platform, ProgramState& state) {
  platform.video->SetMode(video_mode::kGraphics640x480);
  ShowHelpPanel(platform, state);
  WriteCells(platform, state, kAskForSource, 1, 1, kPromptForeground, state.BackgroundColour);
  WriteCells(platform, state, kHowToLeave, 2, 1, kPromptForeground, state.BackgroundColour);
}

// One pass of the dialogue: the source, its code page, the conversion and
// the viewer. False when the user has emptied the query line.
bool RunDialogueOnce(Platform& platform, ProgramState& state) {
  DrawPromptScreen(platform, state);

  // The file the program was started on comes first; then "*.txt" each time.
  state.SourceName = state.FirstQuery.empty() ? std::string(kInitialMask) : std::exchange(state.FirstQuery, {});
  ChooserScreen screen{state.Font,         state.MousePresent,          state.MenuSaves,
                       state.MenuMouse,    DialogueLongNameRow(state), DialogueLeftOutRow(state)};
  std::int16_t backup = 0;
  std::int16_t not_found = 0;
  ChooseFile(platform, screen, 1, state.SourceName, state.ChooserOptions, backup, not_found, state.ChooserStatus);
  ShowChooserError(platform, state);
  if (state.SourceName.empty() || state.ChooserStatus == chooser_status::kLineEmptied) return false;
  if (!state.MessageText.empty()) return true;
  if (not_found != 0) {
    state.MessageText = std::string(kNoSuchFile);
    ReportMessage(platform, state);
    return true;
  }

  // The chosen name in the query line's colours, on a blanked line (the
  // mask typed may have been longer); a name longer than the line shows
  // its end, as the chooser shows it.
  const std::string& chosen = state.SourceName;
  const std::string shown = chosen.size() > kQueryLineWidth ? chosen.substr(chosen.size() - kQueryLineWidth) : chosen;
  WriteCells(platform, state, std::string(kQueryLineWidth, ' '), state.QueryRow, state.QueryColumn, kChosenForeground,
             kChosenBackground);
  WriteCells(platform, state, shown, state.QueryRow, state.QueryColumn, kChosenForeground, kChosenBackground);

  ShowMenu(platform, state.Font, state.MousePresent, state.MenuSaves, state.MenuMouse, state.CodePageNames,
           kCodePageMenuItems, kCodePageMenuItems, static_cast<std::int16_t>(state.QueryRow + 1),
           static_cast<std::int16_t>(state.QueryColumn + 10), kBlankTheBox, kBlankTheBox, 0, 0, 1,
           text_mode::kCellGrid, "", state.CodePage);
  if (state.CodePage <= 0) return true;

  LoadGlyphsOfCodePage(state);
  std::string dir;
  std::string name;
  std::string ext;
  std::int16_t status = 0;
  SplitPath(platform, state.SourceName, dir, name, ext, status);
  state.FileList[1] = name + ext;
  ConvertListedFiles(platform, state, dir, 1);

  // A picture was written to OutputName: the viewer offers it.
  if (state.MessageText.empty()) ViewPicture(platform, state);
  return true;
}

}  // namespace

void LoadGlyphsOfCodePage(ProgramState& state) {
  // The UTF-8 mode draws with a font of its own; the table stays as it is.
  if (state.CodePage == kUtf8CodePage) {
    state.GlyphHeight = kGlyphRows;
    return;
  }
  LoadCodePageGlyphs(state.CodePage, state.GlyphTable, state.GlyphHeight);
}

TextOutcome TextLimitOutcome(const TextMeasurement& text) {
  if (text.LineCount > kMaxLines) return TextOutcome::kTooManyLines;
  if (text.MaxLineLength > kMaxLineLength) return TextOutcome::kLineTooLong;
  // Lines that are all empty would make a picture without width.
  if (text.LineCount == 0 || text.MaxLineLength == 0) return TextOutcome::kEmpty;
  return TextOutcome::kConverted;
}

namespace {

// Measures the open text and draws it into `output` once it is within the
// limits of the text and of the format.
TextConversion MeasureAndDraw(Platform& platform, ProgramState& state, const ConversionOptions& options,
                              DosFile& source, PictureOutput& output, ConversionProgress& progress) {
  MeasureText(platform, state, source);
  TextConversion result{TextLimitOutcome(state), {}};
  if (result.outcome != TextOutcome::kConverted) return result;
  result.refusal = PictureLimitRefusal(options.format, MeasuredShape(state, state, options.scale));
  if (!result.refusal.empty()) {
    result.outcome = TextOutcome::kTooLarge;
    return result;
  }
  FillPerFileHeaderFields(state);
  if (!WritePicture(platform, state, state, options, output, progress)) result.outcome = TextOutcome::kChanged;
  return result;
}

}  // namespace

TextConversion ConvertTextToPicture(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                    ConversionProgress& progress) {
  DosFile replacement = DosFile::CreateReplacement(*platform.files, state.OutputName);
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  // A text that is its own picture, or a link to it, would lose its only
  // copy.
  if (source.ReachesReplacedEntry(replacement)) return TextConversion{TextOutcome::kIsPicture, {}};
  DosFileOutput output(replacement);
  return MeasureAndDraw(platform, state, options, source, output, progress);
}

TextConversion ConvertTextToPicture(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                    DosFile& replacement, ConversionProgress& progress) {
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  if (source.ReachesReplacedEntry(replacement) || source.HoldsReplacedFile(replacement)) {
    return TextConversion{TextOutcome::kIsPicture, {}};
  }
  DosFileOutput output(replacement);
  return MeasureAndDraw(platform, state, options, source, output, progress);
}

std::string RefusalMessage(const TextConversion& conversion, const std::string& shown_name) {
  const auto about_file = [&](std::string_view suffix) {
    return Cp866ToUtf8(kFilePrefix) + VisibleHostText(shown_name) + Cp866ToUtf8(suffix);
  };
  switch (conversion.outcome) {
    case TextOutcome::kConverted:
      return {};
    case TextOutcome::kTooManyLines:
      return Cp866ToUtf8(kTooManyLines);
    case TextOutcome::kLineTooLong:
      return Cp866ToUtf8(kLineTooLong);
    case TextOutcome::kEmpty:
      return about_file(kEmptySuffix);
    case TextOutcome::kTooLarge:
      return conversion.refusal;
    case TextOutcome::kIsPicture:
      return about_file(kAlreadyPictureSuffix);
    case TextOutcome::kChanged:
      return about_file(kChangedSuffix);
  }
  return {};
}

TextConversion ConvertTextToStream(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                   ByteStream& stream, ConversionProgress& progress) {
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  StreamOutput output(stream);
  return MeasureAndDraw(platform, state, options, source, output, progress);
}

void FillPerFileHeaderFields(ProgramState& state) {
  SetPcxHeaderSize(state.PcxHeader, static_cast<std::uint32_t>(state.MaxLineLength),
                   static_cast<std::uint32_t>(state.GlyphHeight * state.LineCount));
}

void MeasureText(Platform& platform, ProgramState& state) {
  DosFile source = DosFile::OpenForReading(*platform.files, state.SourceName);
  MeasureText(platform, state, source);
}

void MeasureText(Platform& platform, ProgramState& state, DosFile& source) {
  // The dialogue's window is given its turns while a long text is read.
  const bool watched = state.CommandLine.empty() && platform.clock != nullptr;
  state.SourceLength = source.Length();
  source.Stamp(state.SourceDate, state.SourceTime);
  state.SourceHostStampKnown = source.HostStamp(state.SourceHostStamp);
  state.LineCount = 0;
  state.MaxLineLength = 0;
  state.SourceLineEnds.clear();
  state.MessageText.clear();
  // Only the lengths count: nothing of a line is kept.
  constexpr std::size_t kLongestMeasured = kMaxLineLength + 1;
  const auto measure = [&](LineSource& reader) {
    std::string line;
    std::size_t length = 0;
    while (state.LineCount <= kLineCountCap && reader.ReadLine(line, 0, length)) {
      if (watched) platform.clock->ShowWork();
      ++state.LineCount;
      state.SourceLineEnds.push_back(reader.Consumed());
      const auto measured = static_cast<std::int16_t>(std::min(length, kLongestMeasured));
      state.MaxLineLength = std::max(state.MaxLineLength, measured);
    }
  };
  state.SourceHasLineFeedsOnly = false;
  state.SourceReplacedCells = 0;
  state.SourceReplacedNamed.clear();
  state.SourceMisdrawnBytes.clear();
  state.SourceMisdrawnLine = 0;
  if (state.CodePage == kUtf8CodePage) {
    // Decoded on helper threads, part by part, where the file allows it.
    Utf8Measurement measured = MeasureUtf8Text(source, state.SourceLength, kLineCountCap + 1, kLongestMeasured);
    state.LineCount = static_cast<std::int16_t>(measured.lines);
    state.MaxLineLength = static_cast<std::int16_t>(measured.longest);
    state.SourceLineEnds = std::move(measured.ends);
    state.SourceReplacedCells = measured.replaced.count;
    state.SourceReplacedNamed = std::move(measured.replaced.named);
  } else {
    TextLineReader reader(source);
    if (const ByteFlags* misdrawn = MisdrawnBytes(state.CodePage)) reader.WatchBytes(*misdrawn, kMisdrawnBytesNamed);
    measure(reader);
    state.SourceHasLineFeedsOnly = reader.LineFeedsOnly();
    state.SourceMisdrawnBytes = reader.WatchedFound();
    state.SourceMisdrawnLine = reader.FirstWatchedLine();
  }
  source.Close();
}

bool ConvertToPcx(Platform& platform, ProgramState& state) {
  DosFile output = DosFile::CreateReplacement(*platform.files, state.OutputName);
  return ConvertToPcx(platform, state, output);
}

bool ConvertToPcx(Platform& platform, ProgramState& state, DosFile& output) {
  bool drawn = false;
  if (state.CommandLine.empty()) {
    DialogueProgress progress(platform, state.Font);
    drawn = WritePicture(platform, state, state, output, progress);
  } else {
    // The report names the source by the names the user knows.
    BatchProgress progress(*platform.console, VisibleText(platform.files->LongPathName(state.SourceName)));
    drawn = WritePicture(platform, state, state, output, progress);
    platform.console->Write("\n");
  }
  state.MessageText.clear();
  return drawn;
}

void ReportMessage(Platform& platform, ProgramState& state) {
  if (state.CommandLine.empty()) {
    ShowDialogueMessage(platform, state);
    return;
  }
  // Refusals go to the error stream: the output keeps the record of the
  // files converted and their percentages.
  Console& console = *platform.console;
  console.WriteError("\n");
  console.WriteError(ShownSourceName(platform, state));
  console.WriteError("\n");
  console.WriteError(state.MessageText);
  console.WriteError("\n");
}

void ConvertListedFiles(Platform& platform, ProgramState& state, const std::string& directory,
                        std::int16_t file_count) {
  for (int i = 1; i <= file_count; ++i) ConvertListedFile(platform, state, directory, i);
}

void AnnounceNothingFound(Platform& platform, bool with_message) {
  Console& console = *platform.console;
  if (with_message) {
    console.WriteError(kNothingFound);
    console.WriteError("\n");
  }
  platform.sound->Beep();
  if (console.ErrorIsTerminal()) PauseSeconds(platform, kMessageSeconds);
}

void RunConversions(Platform& platform, ProgramState& state) {
  if (state.CommandLine.empty()) {
    while (RunDialogueOnce(platform, state)) {
    }
    return;
  }
  std::string dir;
  std::string name;
  std::string ext;
  std::int16_t status = 0;
  SplitPath(platform, state.SourceName, dir, name, ext, status);
  // A relative name whose current directory cannot be reached.
  if (status == kSplitPathNotFound) {
    throw FatalError(failure::kPathNotFound, state.SourceName, HostReasonOfDosError(dos_error::kPathNotFound));
  }

  std::int16_t count = kMaxBatchFiles;
  if (state.SourceMissing) {
    // The name typed reaches no file: nothing is listed for it.
    count = 0;
  } else {
    // A file named on its own is converted whatever its attributes; a mask
    // passes over hidden files (dot-files on the host).
    const std::uint16_t attributes = HasWildcards(state.SourceName) ? 0 : dos_attr::kHidden;
    ListDirectory(platform, state.FileList, count, 1, attributes, state.SourceName, status);
    if (status == kListingMemoryShort) {
      throw FatalError(failure::kOutOfMemory, state.SourceName, HostReasonOfDosError(dos_error::kInsufficientMemory));
    }
  }
  const bool listing_full = status == kListingFull;
  if (HasWildcards(state.SourceName)) {
    // Pictures matched by a mask are passed over without a word.
    std::int16_t kept = 0;
    for (int i = 1; i <= count; ++i) {
      if (!IsPictureName(WithoutTrailingBlanks(state.FileList[i]))) state.FileList[++kept] = state.FileList[i];
    }
    count = kept;
  }
  if (count <= 0) {
    AnnounceNothingFound(platform, true);
    state.ExitStatus = kExitSkippedOrNotFound;
    return;
  }
  // Counted before the pictures of this run join the directory.
  const int left_out = listing_full ? CountTextMatches(platform, state.SourceName) - count : 0;
  LoadGlyphsOfCodePage(state);
  ConvertListedFiles(platform, state, dir, count);
  if (left_out > 0) {
    Console& console = *platform.console;
    console.WriteError("\n");
    console.WriteError(std::to_string(left_out) + kLeftOutEnding);
    console.WriteError("\n");
    state.ExitStatus = kExitSkippedOrNotFound;
  }
}

}  // namespace pagima
