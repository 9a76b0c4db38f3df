// The imaging kit's PCX decoder: any bytes as a PCX file.
//   - a load ends with 0 or one of the kit's own errors, the same whatever
//     work buffer the file is read through and whether it is decoded in
//     order or in windows of chunks on several threads, and gives the same
//     picture;
//   - the picture has exactly the header's size, and the bits after the
//     last pixel of every row are clear;
//   - a header whose scan lines need more bytes than the file could give
//     fails as cut short (or, in 256 colours, as having no palette).
// And any bytes as bare run-length data: decoded in windows, on one thread
// or several, with chunks from one byte on, they give what decoding in
// order gives (the same error, the same picture).
// The address sanitizer catches any read or write outside a buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pcx_format.h"
#include "formats/pcx_run_length.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "platform/imaging/imaging_kit.h"
#include "platform/imaging/pcx_decoder.h"
#include "platform/imaging/worker_team.h"

namespace pagima::fuzz {

namespace {

// Pictures larger than this are judged by their header only, so that a
// run stays quick.
constexpr std::size_t kLargestBuffer = 4u << 20;

// A code of two bytes gives at most 63 bytes.
constexpr std::uint64_t kMostBytesPerCodeByte = 32;
// The marker and the 256 entries of a 256-colour palette.
constexpr std::uint64_t kLongPaletteBytes = 769;

// Decoding in windows, as the input's size picks it: one to four threads,
// chunks of one to 61 bytes, from any amount of data on.
PcxThreads WindowsFor(std::size_t size) {
  constexpr unsigned kMostThreads = 4;
  constexpr std::size_t kLargestChunk = 61;
  return PcxThreads{1 + static_cast<unsigned>(size % kMostThreads), 0, 1 + size % kLargestChunk};
}

// The bytes after the first two as run-length data, for a picture of as
// many bytes as those two say (1 to 65536).
void BareRuns(const std::vector<std::uint8_t>& file) {
  constexpr std::size_t kSizeBytes = 2;
  if (file.size() < kSizeBytes) return;
  const std::size_t out_size = 1 + (file[0] | static_cast<std::size_t>(file[1]) << 8);
  std::vector<std::uint8_t> work(1 + file.size() % 5);
  std::vector<std::uint8_t> in_order(out_size);
  std::vector<std::uint8_t> in_windows(out_size);
  MemoryPcxInput input_one(file);
  MemoryPcxInput input_two(file);
  run_length::Reader reader(input_one, work.data(), work.size(), kSizeBytes, file.size());
  const run_length::Decoded one = reader.Fill(in_order.data(), in_order.size());
  const PcxThreads windows = WindowsFor(file.size());
  WorkerTeam team(windows.threads - 1);
  // Chunks read whole or in parts, as the file's length falls.
  const std::size_t read = 1 + file.size() % windows.chunk_bytes;
  const run_length::Decoded two = run_length::DecodeInStretches(input_two, kSizeBytes, file.size(), in_windows.data(),
                                                              out_size, windows.chunk_bytes, team, read);
  PAGIMA_FUZZ_CHECK(one == two);
  PAGIMA_FUZZ_CHECK(one == run_length::Decoded::kAll || one == run_length::Decoded::kTruncated);
  if (one == run_length::Decoded::kAll) PAGIMA_FUZZ_CHECK(in_order == in_windows);
}

}  // namespace

int PcxDecoder(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  BareRuns(file);
  if (size < kPcxHeaderBytes) {
    MemoryPcxInput input(file);
    std::uint8_t work[16];
    std::uint8_t picture[1];
    PAGIMA_FUZZ_CHECK(DecodePcx(input, work, sizeof work, picture, 1, 1) == imaging_error::kNotPcx);
    return 0;
  }
  std::uint8_t bytes[kPcxHeaderBytes];
  std::memcpy(bytes, data, sizeof bytes);
  const PcxFileHeader header = ParsePcxHeader(bytes);
  PcxFormat format;
  const std::int16_t judged = CheckPcxHeader(header, size, format);
  PAGIMA_FUZZ_CHECK(judged <= 0);
  PAGIMA_FUZZ_CHECK(std::string(ImagingErrorText(judged)) != "unknown error");
  // The buffer of the size the header says, or one pixel when it says none.
  const std::int32_t width = judged == 0 ? format.width : 1;
  const std::int32_t height = judged == 0 ? format.height : 1;
  const std::size_t stride = MonoStride(width);
  const std::size_t buffer_size = stride * static_cast<std::size_t>(height);
  if (buffer_size > kLargestBuffer) return 0;

  // Read through a tiny work buffer and through the viewer's.
  std::vector<std::uint8_t> small(1 + size % 7);
  std::vector<std::uint8_t> large(6400);
  std::vector<std::uint8_t> first(buffer_size);
  std::vector<std::uint8_t> second(buffer_size);
  std::vector<std::uint8_t> third(buffer_size);
  MemoryPcxInput input_one(file);
  MemoryPcxInput input_two(file);
  MemoryPcxInput input_three(file);
  const std::int16_t one = DecodePcx(input_one, small.data(), small.size(), first.data(), width, height);
  const std::int16_t two = DecodePcx(input_two, large.data(), large.size(), second.data(), width, height);
  const std::int16_t three =
      DecodePcx(input_three, small.data(), small.size(), third.data(), width, height, WindowsFor(size));
  PAGIMA_FUZZ_CHECK(one == two);
  PAGIMA_FUZZ_CHECK(one == three);
  PAGIMA_FUZZ_CHECK(one <= 0);
  PAGIMA_FUZZ_CHECK(std::string(ImagingErrorText(one)) != "unknown error");
  if (judged != 0) {
    PAGIMA_FUZZ_CHECK(one == judged);
    return 0;
  }
  const std::uint64_t needed =
      static_cast<std::uint64_t>(format.bytes_per_line) * static_cast<std::uint64_t>(format.planes) *
      static_cast<std::uint64_t>(format.height);
  // The scan lines end where the 256-colour palette begins.
  const bool long_palette = format.bits == 8 && format.planes == 1;
  const std::uint64_t coded = size - kPcxHeaderBytes - (long_palette ? kLongPaletteBytes : 0);
  if (needed > kMostBytesPerCodeByte * coded) {
    PAGIMA_FUZZ_CHECK(one == imaging_error::kTruncated || (long_palette && one == imaging_error::kNoPalette));
  }
  if (one != 0) return 0;
  PAGIMA_FUZZ_CHECK(first == second);
  PAGIMA_FUZZ_CHECK(first == third);
  if (width % 8 != 0) {
    const auto tail = static_cast<std::uint8_t>(0xFF >> (width % 8));
    for (std::int32_t y = 0; y < height; ++y) PAGIMA_FUZZ_CHECK((first[stride * static_cast<std::size_t>(y) + stride - 1] & tail) == 0);
  }
  return 0;
}

}  // namespace pagima::fuzz

PAGIMA_FUZZ_ENTRY(pagima::fuzz::PcxDecoder)
