#include "app/start_up.h"

#include <algorithm>

#include "app/conversions.h"
#include "app/fatal_error.h"
#include "app/glyph_table.h"
#include "platform/hosts/console.h"
#include "platform/dos/dos_names.h"

namespace pagima {

namespace {

constexpr const char* kNoDialogue =
    "The interactive dialogue is not available in this build; convert with "
    "pagima /D, /K or /W and a file name or mask (see pagima /?).";

void ShowUsage(Platform& platform) {
  Console& console = *platform.console;
  for (const char* line : kUsageLines) {
    console.Write(line);
    console.Write("\n");
  }
  console.WaitForKey();
}

}  // namespace

std::string MakeCommandLine(std::string_view tail) {
  const std::size_t start = std::min(tail.find_first_not_of(' '), tail.size());
  const std::string_view line = tail.substr(start);
  return AsciiUpper(line.substr(0, line.find_first_of(std::string_view("\r\0", 2))));
}

void ParseCommandLine(ProgramState& state) {
  std::string& line = state.CommandLine;
  if (line.size() < 4 || line[0] != '/' || line[2] != ' ') {
    line.clear();
    return;
  }
  const char letter = AsciiUpper(line[1]);
  state.SourceName = line.substr(3);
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
  if (state.CommandLine.empty()) {
    platform.console->Write(kNoDialogue);
    platform.console->Write("\n");
    state.ExitStatus = kExitNoDialogue;
    return;
  }
  LoadSharedGlyphs(state.GlyphTable);
  RunConversions(platform, state);
}

int RunProgram(Platform& platform, std::string_view tail) {
  try {
    ProgramState state;
    state.CommandLine = MakeCommandLine(tail);
    InitialiseProgram(platform, state);
    return state.ExitStatus;
  } catch (...) {
    ReportFatalError(platform, FailureOfCurrentException());
    return kExitFatal;
  }
}

}  // namespace pagima
