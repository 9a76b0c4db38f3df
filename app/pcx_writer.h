// The rasteriser and picture writer: draws a measured text file with the
// glyph table and writes it as a black-and-white picture (PCX, PNG or PBM,
// formats/picture_format.h), a few lines at a time (drawn and encoded on
// helper threads) while a percentage runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/dos_file.h"
#include "app/picture_output.h"
#include "app/program_state.h"
#include "formats/picture_format.h"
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

// Told the number of each text line once its picture is written, in
// order; the last line's only when the picture is complete.
using DrawProgress = std::function<void(int line)>;

// The shape of the picture of the measured text at `scale`.
PictureShape MeasuredShape(const ProgramState& state, unsigned scale);

// Draws `SourceName` as its measurement (`LineCount`, `MaxLineLength`,
// `GlyphHeight`, the glyphs of `CodePage`) gives it into `output`, in
// `options`' format and scale, which the format must hold
// (PictureLimitRefusal), and commits it. The resolution is `PcxHeader`'s.
// False, with nothing committed, when the text no longer agrees with its
// measurement. `progress` may be empty. Failures to read or write are
// thrown.
bool DrawPicture(Platform& platform, const ProgramState& state, const ConversionOptions& options,
                 PictureOutput& output, const DrawProgress& progress);

}  // namespace pagima
