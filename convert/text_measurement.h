// What measuring a text found: its size in lines and cells, and how it
// stood then, so that the drawing can tell a text that changed in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/host_files.h"

namespace pagima {

struct TextMeasurement {
  std::int16_t LineCount = 0;
  std::int16_t MaxLineLength = 0;
  // The measured text's length and DOS time stamp: a text that differs
  // from them when it is drawn has changed in between.
  std::uint32_t SourceLength = 0;
  std::uint16_t SourceDate = 0;
  std::uint16_t SourceTime = 0;
  // ... and its host stamp at full precision, where the service has one.
  bool SourceHostStampKnown = false;
  HostFileStamp SourceHostStamp;
  // Where each measured line ends in the text: the bytes its lines up to
  // that one take, line ends included.
  std::vector<std::uint64_t> SourceLineEnds;
  // The measured text has line feeds but no carriage return.
  bool SourceHasLineFeedsOnly = false;
  // A few bytes of the measured text that the real code page of its name
  // means otherwise than they are drawn, and the line of the first (a DOS
  // code page's text only).
  std::vector<unsigned char> SourceMisdrawnBytes;
  std::size_t SourceMisdrawnLine = 0;
  // The UTF-8 mode's cells of the measured text drawn with the
  // replacement glyph, and the first few of them named.
  std::size_t SourceReplacedCells = 0;
  std::vector<std::string> SourceReplacedNamed;
};

}  // namespace pagima
