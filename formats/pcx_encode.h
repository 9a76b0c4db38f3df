// Run-length encoding of the scan lines of a PCX picture (codes in
// pcx_format.h): a run of 1 to 63 equal bytes; runs of one or two bytes
// below the run flag are written bare, every other run as the flag plus
// its length followed by the value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/pcx_format.h"
#include "formats/processor_features.h"

namespace pagima {

// Room the encoder may use behind the encoded bytes of a line.
inline constexpr std::size_t kEncodeSlack = 64;

// The most bytes one scan line of `count` bytes can take in the file (every
// byte a pair).
constexpr std::size_t MostEncodedBytes(std::size_t count) { return 2 * count; }

// Encodes one scan line of `count` bytes into `out`, which must have room
// for MostEncodedBytes(count) + kEncodeSlack bytes, and returns the number
// of bytes encoded. Runs are taken greedily from the left and never cross
// the end of the line. Uses the processor's vector instructions where it
// has them.
std::size_t EncodeScanLine(const std::uint8_t* line, std::size_t count, std::uint8_t* out);

// The same without vector instructions.
std::size_t EncodeScanLinePlain(const std::uint8_t* line, std::size_t count, std::uint8_t* out);

// The encoders EncodeScanLine chooses from, one for each level of vector
// instructions, each held against the plain one by the tests on the
// processors that run it.
using ScanLineEncoder = VectorLevel;

// Whether this processor runs `encoder`.
bool EncoderRuns(ScanLineEncoder encoder);

// The encoder EncodeScanLine uses on this processor: the fastest that runs.
ScanLineEncoder ChosenEncoder();

// EncodeScanLine through `encoder`, which must run here.
std::size_t EncodeScanLineWith(ScanLineEncoder encoder, const std::uint8_t* line, std::size_t count,
                               std::uint8_t* out);

}  // namespace pagima
