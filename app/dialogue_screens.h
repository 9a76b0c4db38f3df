// The dialogue's fixed screens: the title shown once at start, the framed
// help panel below the prompts, the report of a chooser failure, and the
// per-file message row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/program_state.h"
#include "files/losa_chooser.h"
#include "platform/context.h"

namespace pagima {

inline constexpr int kHelpLineCount = 24;

// Help line `line` (1..24) in CP866, as data/help_text.txt gives it.
std::string_view HelpLine(int line);

// The nine rows of the title emblem in CP866, nine cells each.
inline constexpr int kEmblemRows = 9;
std::string_view EmblemRow(int row);

// Switches to the 320 x 200 screen, loads the 16-row screen font, shows the
// title and the emblem for 2 seconds and wipes them. A font that cannot be
// loaded ends the run with "Out of memory".
void ShowTitleScreen(Platform& platform, ProgramState& state);

// Fills `HelpLines` 1..24.
void ReadHelpLines(ProgramState& state);

// The help frame and text on rows 11 to 34 of the 640 x 480 screen.
void ShowHelpPanel(Platform& platform, ProgramState& state);

// Sets `MessageText` from `ChooserStatus` (empty for -1 and 0) and shows a
// message on row 4 for 2 seconds.
void ShowChooserError(Platform& platform, ProgramState& state);

// Shows `MessageText` on row 4 in yellow on red with the beep for 2 seconds
// and wipes the row again. A message wider than the row is shown with the
// middle left out (FitMessage).
std::string FitMessage(const std::string& message);
void ShowDialogueMessage(Platform& platform, ProgramState& state);

// Writes `text` from (row, column) of the graphics screen's cell grid; a
// text that does not fit is not drawn, as WriteText refuses it.
void WriteCells(Platform& platform, ProgramState& state, std::string_view text, std::int16_t row,
                std::int16_t column, std::int16_t foreground, std::int16_t background);

// The column of a title line: centred on the 40 columns of the title screen,
// the half length truncated.
std::int16_t TitleColumn(std::string_view line);

// Where the dialogue's chooser writes the host name of the highlighted
// menu entry: two rows below the query line, as wide as it, a row that the
// prompt screens leave free while a menu of files is shown.
LongNameRow DialogueLongNameRow(const ProgramState& state);

// Where the dialogue's chooser says how many matching files its menu has
// left out: the message row, in the messages' colours.
LeftOutRow DialogueLeftOutRow(const ProgramState& state);

}  // namespace pagima
