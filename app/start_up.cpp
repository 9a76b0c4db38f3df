#include "app/start_up.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/conversions.h"
#include "app/dialogue_screens.h"
#include "app/fatal_error.h"
#include "app/host_run.h"
#include "convert/glyph_table.h"
#include "platform/cp866.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/video.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/hosts/console.h"
#include "screen/mous_mouse.h"

namespace pagima {

namespace {

// Where the name or mask begins in a batch line ("/D name").
constexpr std::size_t kBatchNameStart = 3;

constexpr const char* kProgramPrefix = "pagima: ";
constexpr const char* kNoDisplay = "the dialogue needs a graphical display";
constexpr const char* kBatchInstead =
    "; convert without it with pagima -- letter.txt or pagima /D letter.txt (or /K, /W, /U; see pagima --help)\n";
// A non-empty line that is not a batch command still opens the dialogue;
// the error stream says what was typed and what a batch command looks like.
constexpr const char* kNotBatchOpen = "`";
constexpr const char* kNotBatchClose =
    "` is not a batch command (a slash, D, K, W or U, one blank, then the name; or options and names, as in "
    "pagima -- letter.txt); ";
constexpr const char* kOpeningDialogue = "opening the dialogue (see pagima --help)\n";

constexpr std::int16_t kMouseReset = 0;
constexpr std::int16_t kMouseSettingsCount = 5;
constexpr std::int16_t kPointerShapeCount = 31;
constexpr const char* kCodePageNames[] = {"DOS-866", "KOI-8", "WIN-1251", "UTF-8"};

// Opens the dialogue's display unless the host has already given one, and
// makes sure the dialogue has every device it reads and draws on. False,
// after a line on the error stream, when it has not.
bool HasDialogueDevices(const Platform& platform) {
  return platform.video != nullptr && platform.mouse != nullptr && platform.keyboard != nullptr &&
         platform.sound != nullptr && platform.clock != nullptr;
}

// `typed` is the command line as typed (the host's bytes) when it was not
// empty: the line on the error stream, whether the dialogue opens or not,
// begins with it. The line goes to the host's channel in UTF-8, so that
// the typed name shows as it was typed, whatever CP866 can write of it.
bool OpenDisplay(Platform& platform, std::string_view typed) {
  Console& console = *platform.console;
  std::string not_batch;
  if (!typed.empty()) not_batch = kNotBatchOpen + VisibleHostText(typed) + kNotBatchClose;
  if (platform.video != nullptr && HasDialogueDevices(platform)) {
    if (!typed.empty()) console.WriteHostError(kProgramPrefix + not_batch + kOpeningDialogue);
    return true;
  }
  std::string why = "no display was offered";
  if (platform.video == nullptr && platform.open_display && platform.open_display(platform, why)) {
    if (HasDialogueDevices(platform)) {
      if (!typed.empty()) console.WriteHostError(kProgramPrefix + not_batch + kOpeningDialogue);
      return true;
    }
    // A display without its keyboard or mouse could show the dialogue but
    // never be answered.
    why = "the display came without all of its devices";
  }
  std::string line = kProgramPrefix + not_batch + kNoDisplay;
  // The host's reason is UTF-8 already.
  if (!why.empty()) line += " (" + VisibleHostText(why) + ")";
  console.WriteHostError(line + kBatchInstead);
  return false;
}

// The interactive start: the mouse, the title, the menu's names and the
// help text.
void StartDialogue(Platform& platform, ProgramState& state) {
  SetupMouse(platform, state.Font, state.MousePresent, state.MouseSettings, kMouseSettingsCount, state.PointerShape,
             kPointerShapeCount, kMouseReset, 0, state.MousePresent);
  ShowTitleScreen(platform, state);
  for (int i = 1; i <= kCodePageMenuItems; ++i) state.CodePageNames[i] = kCodePageNames[i - 1];
  for (int i = kCodePageMenuItems + 1; i <= kEmblemRows; ++i) state.CodePageNames[i].clear();
  ReadHelpLines(state);
}

// Back to the 80 x 25 text screen in light grey on black.
void EndDialogue(Platform& platform) {
  Video& video = *platform.video;
  video.SetMode(video_mode::kText80x25);
  video.ClearScreen(colour::kLightGrey, colour::kBlack);
}

void WriteUsage(Console& console) {
  for (const char* line : kUsageLines) {
    console.Write(line);
    console.Write("\n");
  }
}

void ShowUsage(Platform& platform) {
  WriteUsage(*platform.console);
  platform.console->WaitForKey();
}

// A path written wholly in DOS form: an optional drive, "\" between
// components, each of them ".", ".." or an 8.3 name (a mask in the last).
bool IsDosPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.size() > 1 && part.back() == '.' && part != "..") part.remove_suffix(1);
    const bool last = end == std::string_view::npos;
    std::string plain(part);
    if (last) std::replace_if(plain.begin(), plain.end(), [](char ch) { return ch == '*' || ch == '?'; }, 'X');
    if (part != "." && part != ".." && !IsValidShortName(plain)) return false;
    if (last) return true;
    start = end + 1;
  }
}

// The tail without its leading blanks, cut where the command line is cut.
std::string_view TrimmedTail(std::string_view tail) {
  tail.remove_prefix(std::min(tail.find_first_not_of(' '), tail.size()));
  return tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
}

// Answers --help, -h and --version as a host program does: at once, without
// waiting for a key; --help with the host's help, not the usage text. False for every other tail.
bool AnswerHostOption(Platform& platform, std::string_view tail) {
  const std::string_view line = TrimmedTail(tail);
  if (std::find(std::begin(kHostHelpOptions), std::end(kHostHelpOptions), line) != std::end(kHostHelpOptions)) {
    WriteHostHelp(*platform.console);
    return true;
  }
  if (line == kHostVersionOption) {
    platform.console->Write(kVersionLine);
    platform.console->Write("\n");
    return true;
  }
  return false;
}

// Whether a name or mask typed after the switch reaches a file.
bool NamesSomething(Platform& platform, const std::string& typed) {
  std::string dos_path;
  if (platform.files->DosPathOfHostPath(typed, dos_path) != dos_error::kNone) return false;
  FindData area;
  return platform.files->FindFirst(dos_path, dos_attr::kHidden, area) == dos_error::kNone;
}

// The names after the switch when the shell has split an unquoted mask
// ("/U *.txt" arriving as "/U a.txt b.txt"): several arguments whose
// joined tail reaches nothing. Empty otherwise, and a line that names
// something with its blanks stays one name.
std::vector<std::string> NamesSplitByShell(Platform& platform, const ProgramState& state) {
  const std::vector<std::string>& arguments = state.HostArguments;
  if (arguments.size() < 3 || state.CommandLine.empty() || state.HostTail.size() <= kBatchNameStart) return {};
  if (!state.SourceMissing && NamesSomething(platform, state.HostTail.substr(kBatchNameStart))) return {};
  return {arguments.begin() + 1, arguments.end()};
}

// Converts each name as a batch line of its own with the same switch, in
// the order given. A name that reaches nothing is reported by name; the
// beep and the pause of the not-found message come once, at the end.
void RunEachName(Platform& platform, ProgramState& state, const std::vector<std::string>& names) {
  LoadSharedGlyphs(state.GlyphTable);
  const std::string switch_part = state.HostArguments.front() + " ";
  bool any_missing = false;
  for (const std::string& name : names) {
    state.HostTail = switch_part + name;
    state.CommandTail = state.HostTail;
    state.SourceName = AsciiUpper(Utf8ToCp866(name).value_or(name));
    state.SourceMissing = false;
    if (!NamesSomething(platform, name)) {
      Console& console = *platform.console;
      console.WriteError("\n");
      console.WriteError(VisibleText(Utf8ToCp866(name).value_or(name)));
      console.WriteError("\n");
      console.WriteError(kNothingFound);
      console.WriteError("\n");
      state.ExitStatus = kExitSkippedOrNotFound;
      any_missing = true;
      continue;
    }
    TranslateHostSource(platform, state);
    RunConversions(platform, state);
  }
  if (any_missing) AnnounceNothingFound(platform, false);
}

// The tail as typed, without its leading blanks. The host's own arguments
// are taken as they are: on this host a carriage return inside one is part
// of the name, not its end.
std::string_view TypedTail(const ProgramState& state) {
  if (state.HostTail.empty()) return TrimmedTail(state.CommandTail);
  std::string_view typed = state.HostTail;
  typed.remove_prefix(std::min(typed.find_first_not_of(' '), typed.size()));
  return typed;
}

// The same in the host's bytes, as host paths are written: the host's own
// arguments as they are (UTF-8, or bytes that are not), a tail without
// them turned from CP866, as DOS hands it over.
std::string HostTypedTail(const ProgramState& state) {
  const std::string_view typed = TypedTail(state);
  return state.HostTail.empty() ? Cp866ToUtf8(typed) : std::string(typed);
}

// A line that names one existing file, as a file manager's "Open with"
// gives it, starts the dialogue on that file: its DOS path is the first
// query. Empty when the line names no such file, or when the path would
// not fit the query line, whose editor would then refuse it.
std::string OpenedFileQuery(Platform& platform, const ProgramState& state) {
  const std::string typed = HostTypedTail(state);
  if (typed.empty() || HasWildcards(typed)) return {};
  std::string dos_path;
  if (platform.files->DosPathOfHostPath(typed, dos_path) != dos_error::kNone) return {};
  std::uint8_t attributes = 0;
  if (HasWildcards(dos_path) || dos_path.size() > kQueryLineWidth ||
      platform.files->GetAttributes(dos_path, attributes) != dos_error::kNone ||
      (attributes & dos_attr::kDirectory) != 0) {
    return {};
  }
  return dos_path;
}

}  // namespace

std::string MakeCommandLine(std::string_view tail) { return AsciiUpper(TrimmedTail(tail)); }

void TranslateHostSource(Platform& platform, ProgramState& state) {
  // The command line keeps the tail's positions: only its letters changed.
  const std::string typed = HostTypedTail(state);
  if (typed.size() <= kBatchNameStart) return;
  const std::string name = typed.substr(kBatchNameStart);
  std::string dos_path;
  const DosError error = platform.files->DosPathOfHostPath(name, dos_path);
  if (error != dos_error::kNone) {
    // A name is never read as a mask or with blanks as padding when it
    // reaches nothing, nor a mask in bytes that are not UTF-8 read in
    // another code page: it is not found.
    if (error == dos_error::kFileNotFound || error == dos_error::kPathNotFound) {
      state.SourceMissing = true;
    }
    return;
  }
  // A DOS path that stands at the end of the path it reaches ("SUB\A.TXT",
  // "*.TXT") is kept as typed; any other form is replaced by the path
  // reached: "SUB\..\A.TXT" is reported without its "..", and
  // "NOTES.TXT" that reaches NOTES~1.TXT through the host name "notes.txt"
  // is looked for by its DOS name.
  const std::string& typed_dos = state.SourceName;
  const bool dos_form =
      IsDosPath(typed_dos) && dos_path.ends_with(typed_dos) &&
      (typed_dos.size() == dos_path.size() || typed_dos.front() == '\\' ||
       dos_path[dos_path.size() - typed_dos.size() - 1] == '\\');
  if (!dos_form) state.SourceName = dos_path;
}

void ParseCommandLine(ProgramState& state) {
  std::string& line = state.CommandLine;
  if (line.size() < 4 || line[0] != '/' || line[2] != ' ') {
    line.clear();
    return;
  }
  const char letter = AsciiUpper(line[1]);
  state.SourceName = line.substr(kBatchNameStart);
  switch (letter) {
    case 'D':
      state.CodePage = 1;
      break;
    case 'K':
      state.CodePage = 2;
      break;
    case 'W':
      state.CodePage = 3;
      break;
    case 'U':
      state.CodePage = kUtf8CodePage;
      break;
    default:
      line.clear();
      break;
  }
}

void InitialiseProgram(Platform& platform, ProgramState& state) {
  state.BackgroundColour = 0;
  state.QueryRow = 3;
  state.QueryColumn = 1;
  state.ChooserOptions = MakeChooserOptions(state.QueryRow, state.QueryColumn);
  FillPcxHeaderConstants(state.PcxHeader);

  if (state.CommandLine == "/?" || state.CommandLine == "?") {
    ShowUsage(platform);
    return;
  }
  ParseCommandLine(state);
  if (!state.CommandLine.empty()) TranslateHostSource(platform, state);
  if (const std::vector<std::string> names = NamesSplitByShell(platform, state); !names.empty()) {
    RunEachName(platform, state, names);
    return;
  }
  if (state.CommandLine.empty()) {
    if (!OpenDisplay(platform, HostTypedTail(state))) {
      state.ExitStatus = kExitNoDisplay;
      return;
    }
    state.DialogueOpen = true;
    StartDialogue(platform, state);
    state.FirstQuery = OpenedFileQuery(platform, state);
  }
  LoadSharedGlyphs(state.GlyphTable);
  RunConversions(platform, state);
}

int RunProgram(Platform& platform, std::string_view tail) { return RunProgram(platform, tail, {}, {}); }

int RunProgram(Platform& platform, std::string_view tail, std::string_view host_tail) {
  return RunProgram(platform, tail, host_tail, {});
}

int RunProgram(Platform& platform, std::string_view tail, std::string_view host_tail,
               const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments.front().rfind('-', 0) == 0) return RunHostCommandLine(platform, arguments);
  std::unique_ptr<ProgramState> state;
  try {
    if (AnswerHostOption(platform, tail)) return kExitConverted;
    state = std::make_unique<ProgramState>();
    state->CommandTail = tail;
    state->HostTail = host_tail;
    state->HostArguments = arguments;
    state->CommandLine = MakeCommandLine(tail);
    InitialiseProgram(platform, *state);
    if (state->DialogueOpen) {
      EndDialogue(platform);
      // Leaving the dialogue is a normal end, whatever files it refused.
      state->ExitStatus = kExitConverted;
    }
    return state->ExitStatus;
  } catch (const WindowClosed&) {
    // Closing the window ends the dialogue the way emptying the query line
    // does: back to the text screen, and a clean status.
    EndDialogue(platform);
    return kExitConverted;
  } catch (...) {
    ReportFatalError(platform, FailureOfCurrentException(), state && state->DialogueOpen, FileOfCurrentException(),
                     HostReasonOfCurrentException());
    return kExitFatal;
  }
}

}  // namespace pagima
