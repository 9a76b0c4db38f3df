// The conversion driver: expands the batch mask, and for each file derives
// the output name, proves the output can be created, measures the text,
// enforces the limits, fills the per-file header fields and draws it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/dos_file.h"
#include "app/program_state.h"
#include "platform/cp866_literal.h"
#include "platform/context.h"

namespace pagima {

// Size limits of a text, in cells of the file as read.
inline constexpr int kMaxLines = 2730;
inline constexpr int kMaxLineLength = 4095;
inline constexpr int kLineCountCap = 32766;  // counting stops above this
inline constexpr std::int16_t kMaxBatchFiles = 127;
// What a text beyond them is told.
inline constexpr std::string_view kTooManyLinesMessage = "Слишком много строк!"_cp866;
inline constexpr std::string_view kLineTooLongMessage = "Символов в строке больше 4095!"_cp866;

// What a batch line that matches nothing is told.
inline constexpr const char* kNothingFound = "File not found or access error!";
// The batch answer to nothing found: the message (unless it was written
// already, name by name), the beep and, on a terminal, the pause.
void AnnounceNothingFound(Platform& platform, bool with_message);

// The program's main loop; batch mode converts every file that matches
// `SourceName` and returns.
void RunConversions(Platform& platform, ProgramState& state);

// Converts `FileList` entries 1..file_count, which live in `directory`.
// Shared by both modes (the dialogue hands over one chosen file).
void ConvertListedFiles(Platform& platform, ProgramState& state, const std::string& directory,
                        std::int16_t file_count);

// Measures the text `SourceName` and draws it into `output`, a replacement
// of the picture's name made before. A text beyond the limits, empty,
// reached through a link to its own picture or changed while it was drawn
// is refused, reported and leaves `ExitStatus` at "skipped"; true when the
// picture is in place.
bool ConvertSource(Platform& platform, ProgramState& state, DosFile& output);

// Counts the lines of `SourceName` into `LineCount` and the length of the
// longest into `MaxLineLength` (stops counting above 32766 lines; a line
// longer than the limit counts as limit + 1), reading the text as its
// `CodePage` does (lengths in cells: for UTF-8 after tabs are expanded,
// with the replaced cells counted and named). Only lengths are kept, never
// the text of a line.
void MeasureText(Platform& platform, ProgramState& state);
// The same for `SourceName` open as `source`, which it closes.
void MeasureText(Platform& platform, ProgramState& state, DosFile& source);

// Readies the glyphs of `CodePage` and sets `GlyphHeight`: a DOS code
// page's upper half goes into `GlyphTable`; the UTF-8 mode draws with its
// own font and leaves the table as it is.
void LoadGlyphsOfCodePage(ProgramState& state);

// The per-file header fields of a measured text: right and bottom edges
// and bytes per scan line.
void FillPerFileHeaderFields(ProgramState& state);

// Draws `SourceName` into `OutputName` as measured (WritePicture) while
// the percentage runs on row 9 of the dialogue or after the name on the
// batch console, and leaves `MessageText` empty. False, with no picture
// written, when the text no longer agrees with its measurement.
bool ConvertToPcx(Platform& platform, ProgramState& state);
// The same, drawn into `output`, a replacement of `OutputName` made before.
bool ConvertToPcx(Platform& platform, ProgramState& state, DosFile& output);

// Shows `MessageText` for the current file.
void ReportMessage(Platform& platform, ProgramState& state);

}  // namespace pagima
