// Decoding the run-length codes of PCX picture data (pcx_format.h): a byte
// with both top bits set is a run, its low six bits the count and the byte
// after it the value (which may be any byte); any other byte stands for
// itself.
//
// Besides the reader that takes the codes in order, a stretch of the data
// can be counted and decoded on its own, so that several threads may share
// the work: a byte that follows a byte below 0xC0 always begins a code, and
// which bytes of a stretch begin codes depends only on whether its first
// byte does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pcx_format.h"
#include "formats/piece_team.h"
#include "formats/processor_features.h"

namespace pagima {

// Where the decoder reads a file from.
class PcxInput {
 public:
  virtual ~PcxInput() = default;
  virtual std::uint64_t Length() = 0;
  // Reads exactly `count` bytes at `offset`; false when that cannot be done.
  virtual bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) = 0;
  // Whether several threads may call ReadAt at once.
  virtual bool ConcurrentReads() { return false; }
};

// A file held in memory.
class MemoryPcxInput final : public PcxInput {
 public:
  explicit MemoryPcxInput(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t Length() override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;
  bool ConcurrentReads() override { return true; }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// Memory the decoding writes for the first time. A host that clears a fresh
// large page for every thread that first meets it, each on its own, is
// spared that: each page is made ready once, by one thread, ahead of the
// threads that decode into it.
class FreshPages {
 public:
  virtual ~FreshPages() = default;
  // The size of the pages made ready at once: a power of two.
  virtual std::size_t PageBytes() const = 0;
  // Makes [from, from + bytes) ready to be written, where the host can.
  virtual void MakeReady(std::uint8_t* from, std::size_t bytes) const = 0;
};

}  // namespace pagima

namespace pagima::run_length {

inline constexpr std::uint8_t kRunFlag = kPcxRunFlag;
inline constexpr std::uint8_t kRunCount = kPcxRunCount;
inline constexpr std::size_t kLongestRun = kPcxLongestRun;

// How decoding ended: every byte asked for, the data ending first, or the
// file failing to read.
enum class Decoded : std::uint8_t { kAll, kTruncated, kReadFailed };

// Hands out the decoded bytes of the run-length data between two file
// offsets, reading the file through the work buffer. A run that ends past
// one request goes on in the next, so runs may cross scan lines.
class Reader {
 public:
  Reader(PcxInput& input, std::uint8_t* work, std::size_t work_bytes, std::uint64_t begin, std::uint64_t end)
      : input_(input), work_(work), work_bytes_(work_bytes), next_(begin), end_(end) {}

  // Decodes exactly `count` bytes into `out`.
  Decoded Fill(std::uint8_t* out, std::size_t count);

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
  Decoded error_ = Decoded::kAll;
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
// written past out_size, though bytes of out past the count returned may
// be written over. Returns how many bytes were written. Both, CountSpan
// and DecodeSpan, take the fastest way the processor runs.
std::size_t DecodeSpan(const std::uint8_t* data, std::size_t start, std::size_t code_end, std::size_t readable,
                       std::uint8_t* out, std::size_t out_size);

// The ways a stretch is counted and decoded: plain, or with AVX-512 byte
// compression where the processor has it (kAvx2 counts and decodes as
// plain). Each gives exactly what the plain one gives; the tests hold them
// against each other on the processors that run them.
using SpanCoder = VectorLevel;

// The fastest way this processor runs.
SpanCoder ChosenSpanCoder();

// CountSpan and DecodeSpan through `coder`, which must run here.
SpanCount CountSpanWith(SpanCoder coder, const std::uint8_t* data, std::size_t size);
std::size_t DecodeSpanWith(SpanCoder coder, const std::uint8_t* data, std::size_t start, std::size_t code_end,
                           std::size_t readable, std::uint8_t* out, std::size_t out_size);

// A chunk is read whole unless asked otherwise.
inline constexpr std::size_t kWholeChunk = static_cast<std::size_t>(-1);

// Decodes the run-length data at file offsets [begin, end) into
// out[0, out_size) in stretches, with what Reader would give for it. A
// stretch is as many chunks of `chunk_bytes` as twice `out` has room for
// (so that the usual picture's data is one stretch), and at least one for
// each of the team's threads. The threads take its chunks in order; each
// reads a chunk into room of its own (`read_bytes` at a time), counts it,
// finds where it goes from the counts of the chunks before it, and decodes
// it there from the same room, so the data is read once. Stretches past
// the one that fills `out` are not read, nor are the chunks of a stretch
// past the one that fills it, but for those already taken. With `fresh`,
// the pages of `out` are made ready each once: a thread that has placed a
// chunk makes ready those it is about to write that no other has, and
// those a little further on.
Decoded DecodeInStretches(PcxInput& input, std::uint64_t begin, std::uint64_t end, std::uint8_t* out,
                        std::size_t out_size, std::size_t chunk_bytes, PieceTeam& team,
                        std::size_t read_bytes = kWholeChunk, const FreshPages* fresh = nullptr);

}  // namespace pagima::run_length
