// The run-length codes of PCX picture data: a byte with both top bits set
// is a run, its low six bits the count and the byte after it the value
// (which may be any byte); any other byte stands for itself.
//
// Besides the reader that takes the codes in order, a stretch of the data
// can be counted and decoded on its own, so that several threads may share
// the work: a byte that follows a byte below 0xC0 always begins a code, and
// which bytes of a stretch begin codes depends only on whether its first
// byte does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/pcx_decoder.h"

namespace pagima::run_length {

inline constexpr std::uint8_t kRunFlag = 0xC0;
inline constexpr std::uint8_t kRunCount = 0x3F;
// The longest run a code can give.
inline constexpr std::size_t kLongestRun = kRunCount;

// Hands out the decoded bytes of the run-length data between two file
// offsets, reading the file through the work buffer. A run that ends past
// one request goes on in the next, so runs may cross scan lines.
class Reader {
 public:
  Reader(PcxInput& input, std::uint8_t* work, std::size_t work_bytes, std::uint64_t begin, std::uint64_t end)
      : input_(input), work_(work), work_bytes_(work_bytes), next_(begin), end_(end) {}

  // Decodes exactly `count` bytes into `out`: 0, kTruncated when the data
  // ends first, kReadFailed when the file cannot be read.
  std::int16_t Fill(std::uint8_t* out, std::size_t count);

 private:
  std::uint8_t* FillFast(std::uint8_t* out, std::uint8_t* out_end);
  bool Refill();

  PcxInput& input_;
  std::uint8_t* work_;
  std::size_t work_bytes_;
  std::uint64_t next_;
  std::uint64_t end_;
  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  std::size_t run_left_ = 0;
  std::uint8_t run_value_ = 0;
  std::int16_t error_ = 0;
};

// What the codes beginning in a stretch of data give, for each way the
// stretch may begin: [0] when its first byte begins a code, [1] when it is
// the value of a run whose count byte came before the stretch.
struct SpanCount {
  // Decoded bytes of the codes that begin in the stretch (a run whose value
  // lies past it included).
  std::uint64_t bytes[2] = {0, 0};
  // Whether the byte after the stretch is the value of a run whose count
  // byte came before it (the stretch's last byte, or, for an empty stretch,
  // as it began).
  bool ends_in_run[2] = {false, false};
};

SpanCount CountSpan(const std::uint8_t* data, std::size_t size);

// Decodes the codes that begin in data[start, code_end), the first one at
// `start`, into out[0, out_size), stopping when that is full; the value of
// a run whose count byte is the last one before `code_end` is read from
// data[code_end]. data[0, readable) may be read (readable >= code_end); a
// run whose value lies at or past `readable` is left out. Nothing is
// written past out_size. Returns how many bytes were written.
std::size_t DecodeSpan(const std::uint8_t* data, std::size_t start, std::size_t code_end, std::size_t readable,
                       std::uint8_t* out, std::size_t out_size);

// Decodes the run-length data at file offsets [begin, end) into
// out[0, out_size) in windows, as PcxThreads describes, with what Reader
// would give for it: 0, kTruncated or kReadFailed. Windows past the one
// that fills `out` are not read.
std::int16_t DecodeInWindows(PcxInput& input, std::uint64_t begin, std::uint64_t end, std::uint8_t* out,
                             std::size_t out_size, const PcxThreads& threads);

}  // namespace pagima::run_length
