// The conversion driver: expands the batch mask, and for each file derives
// the output name, proves the output can be created, measures the text,
// enforces the limits, fills the per-file header fields and draws it.
#pragma once

#include <cstdint>
#include <string>

#include "app/program_state.h"
#include "convert/dos_file.h"
#include "convert/pcx_writer.h"
#include "formats/picture_format.h"
#include "platform/context.h"
#include "platform/hosts/byte_stream.h"

namespace pagima {

// Size limits of a text, in cells of the file as read.
inline constexpr int kMaxLines = 2730;
inline constexpr int kMaxLineLength = 4095;
inline constexpr int kLineCountCap = 32766;  // counting stops above this
inline constexpr std::int16_t kMaxBatchFiles = 127;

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

// What converting one text gave.
enum class TextOutcome : std::uint8_t {
  kConverted,
  kTooManyLines,  // more than kMaxLines lines
  kLineTooLong,   // a line longer than kMaxLineLength
  kEmpty,         // no line, or only empty ones
  kTooLarge,      // the picture would pass its format's limits
  kIsPicture,     // the text is the picture's own file, or a link to it
  kChanged,       // the text changed while it was drawn
};

struct TextConversion {
  TextOutcome outcome = TextOutcome::kConverted;
  // For kTooLarge: the format's limit and the picture's size, in UTF-8.
  std::string refusal;
};

// Which limit of a text the measured text passes; kConverted for none.
TextOutcome TextLimitOutcome(const TextMeasurement& text);

// One text to one picture, the conversion's whole work for a caller that
// reports for itself. `state` holds the text's `SourceName` and `CodePage`,
// whose glyphs are loaded (LoadGlyphsOfCodePage), and `PcxHeader` with its
// constant fields filled; the measurement is left in it. Nothing is shown
// or printed; `progress` (SilentProgress for none) hears of each line
// written. A failure to read or write is thrown as FatalError
// (std::system_error from a stream).
//
// Into `OutputName`: the picture is drawn out of sight and takes that name
// only when it is complete; on any refusal or failure an older picture of
// that name stays as it was.
TextConversion ConvertTextToPicture(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                    ConversionProgress& progress);
// Into `replacement`, made before for the picture's name (a host path's):
// refused as kIsPicture also when the text is the very file that name
// holds, by any name or link.
TextConversion ConvertTextToPicture(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                    DosFile& replacement, ConversionProgress& progress);
// Into `stream`, which is written as the picture is drawn; a refusal writes
// nothing, but a text found changed at the end has been sent whole.
TextConversion ConvertTextToStream(Platform& platform, ProgramState& state, const ConversionOptions& options,
                                   ByteStream& stream, ConversionProgress& progress);

// What a refusal of the current text says, in UTF-8: the messages the
// batch mode gives (the text named as `shown_name`, UTF-8), the format's
// limit for a picture too large. Empty for kConverted.
std::string RefusalMessage(const TextConversion& conversion, const std::string& shown_name);

// Shows `MessageText` for the current file.
void ReportMessage(Platform& platform, ProgramState& state);

}  // namespace pagima
