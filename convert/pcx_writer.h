// The rasteriser and picture writer: draws a measured text file with the
// glyph table and writes it as a black-and-white picture (PCX, PNG or PBM,
// formats/picture_format.h), a few lines at a time (drawn and encoded on
// helper threads) while a percentage runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/conversion_job.h"
#include "convert/dos_file.h"
#include "convert/picture_output.h"
#include "convert/text_measurement.h"
#include "formats/picture_format.h"
#include "platform/context.h"

namespace pagima {

// line / count * 100 rounded to the nearest whole number, halves to even.
int ProgressPercent(int line, int count);

// The progress text: a blank, the number and "%".
std::string ProgressText(int percent);

// How far the drawing of a picture is, for whoever shows it.
class ConversionProgress {
 public:
  virtual ~ConversionProgress() = default;
  // Text line `line` of `count` is drawn; the last one only once the
  // picture is in place.
  virtual void LineDrawn(int line, int count) = 0;
};

// Draws the text `SourceName` of `job` as measured in `text` into
// `output`, a replacement of `OutputName` made before (it was the proof
// that the picture can be created there), with `GlyphHeight`, `GlyphTable`
// and `PcxHeader` (per-file fields already set), and puts it in place when
// it is complete; on a failure on the way it is discarded before the
// failure is passed on. False, with no picture written, when the text no
// longer agrees with its measurement (`LineCount`, `MaxLineLength`,
// `SourceLength`, `SourceDate`, `SourceTime` and, where known,
// `SourceHostStamp`).
bool WritePicture(Platform& platform, const ConversionJob& job, const TextMeasurement& text, DosFile& output,
                  ConversionProgress& progress);

// A progress nobody watches.
class SilentProgress final : public ConversionProgress {
 public:
  void LineDrawn(int line, int count) override {
    (void)line;
    (void)count;
  }
};

// The shape of the picture of the measured text at `scale`.
PictureShape MeasuredShape(const ConversionJob& job, const TextMeasurement& text, unsigned scale);

// The same as above in `options`' format and scale, which the format must
// hold (PictureLimitRefusal), into `output`, a named picture's replacement
// or an open stream; the resolution is `PcxHeader`'s.
bool WritePicture(Platform& platform, const ConversionJob& job, const TextMeasurement& text,
                  const ConversionOptions& options, PictureOutput& output, ConversionProgress& progress);

}  // namespace pagima
