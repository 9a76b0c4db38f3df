// The rasteriser and PCX writer: draws a measured text file with the glyph
// table and writes it as a black-and-white run-length-encoded PCX picture,
// one scan line at a time, while a percentage runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/program_state.h"
#include "platform/context.h"

namespace pagima {

// Longest run of equal bytes one pair can carry.
inline constexpr std::size_t kLongestRun = 63;

// Room the encoder may use behind the encoded bytes of a line.
inline constexpr std::size_t kEncodeSlack = 16;

// The most bytes one scan line of `count` bytes can take in the file (every
// byte a pair).
constexpr std::size_t MostEncodedBytes(std::size_t count) { return 2 * count; }

// Encodes one scan line of `count` bytes into `out`, which must have room
// for MostEncodedBytes(count) + kEncodeSlack bytes, and returns the number
// of bytes encoded. Runs are taken greedily from the left and never cross
// the end of the line.
// Uses the processor's vector instructions where it has them.
std::size_t EncodeScanLine(const std::uint8_t* line, std::size_t count, std::uint8_t* out);

// The same without vector instructions.
std::size_t EncodeScanLinePlain(const std::uint8_t* line, std::size_t count, std::uint8_t* out);

// line / count * 100 rounded to the nearest whole number, halves to even.
int ProgressPercent(int line, int count);

// The progress text: a blank, the number and "%".
std::string ProgressText(int percent);

// Writes `OutputName` from `SourceName` with `LineCount`, `MaxLineLength`,
// `GlyphHeight`, `GlyphTable` and `PcxHeader` (per-file fields already set),
// and leaves `MessageText` empty. A failure on the way removes the partly
// written picture before it is passed on.
void ConvertToPcx(Platform& platform, ProgramState& state);

}  // namespace pagima
