// The program's shared state: created once at start, alive until the end,
// handed by reference to every routine that reads or writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "convert/text_measurement.h"
#include "input/sery_menu.h"
#include "platform/bounded_array.h"
#include "screen/font_screen.h"

namespace pagima {

inline constexpr std::size_t kChooserOptionsLength = 23;
inline constexpr std::int16_t kCodePageMenuItems = 4;

// Exit statuses of the process.
inline constexpr int kExitConverted = 0;          // every file converted
inline constexpr int kExitFatal = 1;              // a run-time failure ended the run
inline constexpr int kExitSkippedOrNotFound = 2;  // batch found nothing or skipped a file
inline constexpr int kExitNoDisplay = 4;          // the line asked for the dialogue and no display could be opened

// What the command line decided for the whole run.
struct RunOptions {
  std::string CommandLine;  // empty: interactive; after ParseCommandLine non-empty: batch
  std::string CommandTail;  // the tail as typed, letters in their own case (host paths need it)
  // The arguments exactly as the host gave them, joined by blanks, when the
  // program was started by the host: raw bytes, carriage returns and all.
  std::string HostTail;
  // The arguments one by one as the host gave them, when it did.
  std::vector<std::string> HostArguments;
  // A name typed on the command line that reaches no file.
  bool SourceMissing = false;
};

// The dialogue's screens: the query line's place, the chooser's and the
// menus' state, the help text, the screen font and the mouse.
struct DialogueState {
  std::int16_t QueryRow = 3;
  std::int16_t QueryColumn = 1;
  // The first query line when the dialogue was started on a file: that
  // file's DOS path. Empty: the usual "*.txt".
  std::string FirstQuery;
  std::int16_t BackgroundColour = 0;
  std::int16_t ChooserStatus = 0;
  std::int16_t MousePresent = 0;
  std::string ChooserOptions;
  BoundedArray<std::string> CodePageNames{0, 9};
  BoundedArray<std::string> HelpLines{0, 24};

  // Work areas of the menu, the screen font and the mouse.
  MenuSaveTables MenuSaves;
  MenuMouseState MenuMouse;
  ScreenFontState Font;
  BoundedArray<std::int32_t> MouseSettings{1, 5};
  BoundedArray<std::uint16_t> PointerShape{0, 31};

  // The dialogue's display is open (the interactive run has begun).
  bool DialogueOpen = false;
};

// The whole of it. The parts keep the names the shared state has always
// had, so a routine reads `state.LineCount` as before; a routine that
// needs only one part takes that part (the converter takes the job and
// the measurement, nothing of the dialogue).
struct ProgramState : RunOptions, ConversionJob, TextMeasurement, DialogueState {
  std::string MessageText;  // empty: no message
  BoundedArray<std::string> FileList{0, 256};
  // The pictures this run has written (folded DOS names): a later text of
  // the same run does not overwrite one.
  std::set<std::string> PicturesWritten;

  // How the run ends for the host (kExit... above).
  int ExitStatus = kExitConverted;
};

// The width of the chooser's query line in cells, and the longest text it
// keeps for editing (the option string's 193, read as -63).
inline constexpr std::size_t kQueryLineWidth = 63;

// The option string of the file chooser as it is built at start.
std::string MakeChooserOptions(std::int16_t query_row, std::int16_t query_column);

}  // namespace pagima
