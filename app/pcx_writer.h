// The rasteriser and PCX writer: draws a measured text file with the glyph
// table and writes it as a black-and-white run-length-encoded PCX picture,
// a few lines at a time (drawn and encoded on helper threads) while a
// percentage runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/dos_file.h"
#include "formats/pcx_encode.h"
#include "app/program_state.h"
#include "platform/context.h"

namespace pagima {

// line / count * 100 rounded to the nearest whole number, halves to even.
int ProgressPercent(int line, int count);

// The progress text: a blank, the number and "%".
std::string ProgressText(int percent);

// Writes `OutputName` from `SourceName` with `LineCount`, `MaxLineLength`,
// `GlyphHeight`, `GlyphTable` and `PcxHeader` (per-file fields already set),
// and leaves `MessageText` empty. The picture is drawn out of sight and
// takes its name only when it is complete; on a failure on the way it is
// discarded before the failure is passed on. False, with no picture
// written, when the text no longer agrees with its measurement (`LineCount`,
// `MaxLineLength`, `SourceLength`, `SourceDate`, `SourceTime` and, where
// known, `SourceHostStamp`).
bool ConvertToPcx(Platform& platform, ProgramState& state);
// The same, drawn into `output`, a replacement of `OutputName` made before
// (it was the proof that the picture can be created there).
bool ConvertToPcx(Platform& platform, ProgramState& state, DosFile& output);

}  // namespace pagima
