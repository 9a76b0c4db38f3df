// The kit's PCX decoder. It reads run-length PCX files of 1 bit in 1 to 4
// planes, 2, 4 and 8 bits in one plane (8 bits with the 256-colour palette
// after the 0x0C marker at the end of the file) and 8 bits in 3 planes
// (24-bit colour), versions 0 to 5, with runs that may cross the end of a
// scan line. Every picture becomes a two-colour one: a pixel is light when
// its colour is light, so that what is light in the file is light on the
// screen.
//
// The decoded picture is packed: one bit per pixel, bit 7 of a byte the
// leftmost, a set bit light; rows of MonoStride(width) bytes, top row first.
// The bits after the last pixel of a row are 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "formats/pcx_format.h"
#include "formats/pcx_run_length.h"
#include "formats/piece_team.h"

namespace pagima {

inline std::size_t MonoStride(std::int32_t width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// What a header says about the scan lines, once judged sound.
struct PcxFormat {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bits = 0;    // per pixel and plane
  int planes = 0;
  std::size_t bytes_per_line = 0;  // per plane
};

// Judges a header against the file it came from (`file_length` bytes):
// 0 and `format` filled, or the error of the first field that is wrong.
std::int16_t CheckPcxHeader(const PcxFileHeader& header, std::uint64_t file_length, PcxFormat& format);

// How a large picture of one bit per pixel (the kind this program writes)
// is decoded: its run-length data is taken in chunks of `chunk_bytes`,
// each read, counted and decoded to its own place in the picture by one
// thread (run_length::DecodeInStretches), on `threads` threads (the
// caller's among them). The default decodes every picture in order through
// the work buffer.
struct PcxThreads {
  unsigned threads = 1;
  // The threads besides the caller's.
  unsigned Helpers() const { return threads > 1 ? threads - 1 : 0; }
  // The least run-length data a picture is decoded in chunks from.
  std::uint64_t from_bytes = std::numeric_limits<std::uint64_t>::max();
  // A thread holds one chunk while it works on it. Larger chunks cost the
  // threads less to share out, and the threads that decode at the same time
  // write further apart, so that fewer of them meet on one fresh large page
  // of the picture, which each would clear; smaller ones stay in the
  // processor's own cache and leave less for the last thread at the end.
  std::size_t chunk_bytes = 768u << 10;
};

// Chunks from a few megabytes of data on, on as many threads as the host
// has processors, but no more than sixteen.
PcxThreads HostPcxThreads();

// Decodes the file into `picture`, which holds MonoStride(width) * height
// bytes for a picture of exactly `width` x `height` (kSizeMismatch when the
// file's is another). Compressed bytes are read through `work`, or, for a
// picture decoded in chunks, into room for each chunk. A picture decoded in
// chunks is decoded on `team` where one is given (which then decides the
// threads), else on threads.threads threads started for it, and the
// picture's pages are made ready through `fresh` where it is given.
std::int16_t DecodePcx(PcxInput& input, std::uint8_t* work, std::size_t work_bytes, std::uint8_t* picture,
                       std::int32_t width, std::int32_t height, const PcxThreads& threads = {},
                       PieceTeam* team = nullptr, const FreshPages* fresh = nullptr);

}  // namespace pagima
