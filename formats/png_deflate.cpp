#include "formats/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pagima {

namespace {

// A code as it goes into the stream: its bits, first bit lowest, and how
// many there are.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t count = 0;
};

constexpr std::size_t kShortestMatch = 3;
constexpr std::size_t kLongestMatch = 258;
constexpr std::size_t kWindowBytes = 32768;
constexpr std::size_t kRunDistance = 1;

// Block headers: the final-block bit, then the block type's two bits.
constexpr std::uint32_t kFinalBlock = 1;
constexpr std::uint32_t kFixedCodesType = 1;
constexpr std::uint32_t kStoredType = 0;
constexpr std::uint32_t kBlockHeaderBits = 3;
// A stored block's length and its complement, after the header is padded
// to a whole byte: an empty one.
constexpr std::uint8_t kEmptyStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};

// The fixed literal/length code: ranges of symbols, the code of the
// range's first symbol and the code's length.
struct FixedRange {
  std::uint32_t first_symbol;
  std::uint32_t first_code;
  std::uint32_t bits;
};
constexpr FixedRange kFixedRanges[] = {
    {0, 0x30, 8},
    {144, 0x190, 9},
    {256, 0x00, 7},
    {280, 0xC0, 8},
};
constexpr std::uint32_t kSymbols = 288;
constexpr std::uint32_t kEndOfBlock = 256;
constexpr std::uint32_t kFirstLengthSymbol = 257;

// Length symbols 257 on: each one's shortest length and its extra bits.
constexpr std::uint32_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint32_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::size_t kLengthSymbols = std::size(kLengthBase);

// Distance symbols: each one's shortest distance and its extra bits; the
// fixed distance code is the symbol in five bits.
constexpr std::uint32_t kDistanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                           33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::uint32_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::size_t kDistanceSymbols = std::size(kDistanceBase);
constexpr std::uint32_t kDistanceCodeBits = 5;

// `code`'s lowest `bits` bits in the opposite order: a Huffman code goes
// into the stream from its highest bit.
constexpr std::uint32_t Reversed(std::uint32_t code, std::uint32_t bits) {
  std::uint32_t out = 0;
  for (std::uint32_t i = 0; i < bits; ++i) out |= ((code >> i) & 1u) << (bits - 1 - i);
  return out;
}

constexpr Code FixedCode(std::uint32_t symbol) {
  const FixedRange* range = &kFixedRanges[0];
  for (const FixedRange& r : kFixedRanges) {
    if (symbol >= r.first_symbol) range = &r;
  }
  return Code{Reversed(range->first_code + (symbol - range->first_symbol), range->bits), range->bits};
}

constexpr std::array<Code, kSymbols> MakeFixedCodes() {
  std::array<Code, kSymbols> codes{};
  for (std::uint32_t s = 0; s < kSymbols; ++s) codes[s] = FixedCode(s);
  return codes;
}
constexpr std::array<Code, kSymbols> kFixedCodes = MakeFixedCodes();

// Each match length's symbol code with its extra bits after it.
constexpr std::array<Code, kLongestMatch + 1> MakeLengthCodes() {
  std::array<Code, kLongestMatch + 1> codes{};
  for (std::size_t length = kShortestMatch; length <= kLongestMatch; ++length) {
    std::size_t s = kLengthSymbols - 1;
    while (kLengthBase[s] > length) --s;
    const Code symbol = kFixedCodes[kFirstLengthSymbol + s];
    const auto extra = static_cast<std::uint32_t>(length - kLengthBase[s]);
    codes[length] = Code{symbol.bits | extra << symbol.count, symbol.count + kLengthExtra[s]};
  }
  return codes;
}
constexpr std::array<Code, kLongestMatch + 1> kLengthCodes = MakeLengthCodes();

// A distance's code with its extra bits after it.
Code DistanceCode(std::size_t distance) {
  std::size_t s = kDistanceSymbols - 1;
  while (kDistanceBase[s] > distance) --s;
  const auto extra = static_cast<std::uint32_t>(distance - kDistanceBase[s]);
  return Code{Reversed(static_cast<std::uint32_t>(s), kDistanceCodeBits) | extra << kDistanceCodeBits,
              kDistanceCodeBits + kDistanceExtra[s]};
}

// Bits into bytes, first bit lowest. Each code goes in without a branch:
// the gathered bits are stored as a whole word, and the whole bytes of
// them are passed over, so the writer may store up to kWriterSlack bytes
// past its last byte.
constexpr std::size_t kWriterSlack = sizeof(std::uint64_t);

class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  // At most 32 bits.
  void Put(Code code) {
    gathered_ |= std::uint64_t{code.bits} << count_;
    count_ += code.count;
    StoreWord();
    out_ += count_ / 8;
    gathered_ >>= count_ & ~7u;
    count_ &= 7u;
  }

  // Writes what is gathered, the last byte filled with clear bits; returns
  // where the next byte goes.
  std::uint8_t* Align() {
    if (count_ > 0) *out_++ = static_cast<std::uint8_t>(gathered_);
    gathered_ = 0;
    count_ = 0;
    return out_;
  }

 private:
  void StoreWord() {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &gathered_, sizeof gathered_);
    } else {
      for (std::size_t i = 0; i < sizeof gathered_; ++i) out_[i] = static_cast<std::uint8_t>(gathered_ >> (8 * i));
    }
  }

  std::uint8_t* out_;
  std::uint64_t gathered_ = 0;  // fewer than 8 bits between codes
  std::uint32_t count_ = 0;
};

// Whether the three bytes at `here` are those at `back`, tested without a
// branch: most places start no match, and this turns them away cheaply.
bool StartsMatch(const std::uint8_t* here, const std::uint8_t* back) {
  return (here[0] == back[0]) & (here[1] == back[1]) & (here[2] == back[2]);
}

// How many of the first `most` bytes at `here` equal those at `back`,
// compared eight at a time.
std::size_t MatchLength(const std::uint8_t* here, const std::uint8_t* back, std::size_t most) {
  std::size_t n = 0;
  for (; n + sizeof(std::uint64_t) <= most; n += sizeof(std::uint64_t)) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, here + n, sizeof a);
    std::memcpy(&b, back + n, sizeof b);
    if (const std::uint64_t differ = a ^ b; differ != 0) {
      const int same_bits = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                        : std::countl_zero(differ);
      return n + static_cast<std::size_t>(same_bits) / 8;
    }
  }
  while (n < most && here[n] == back[n]) ++n;
  return n;
}

}  // namespace

std::size_t MostDeflatedBytes(std::size_t raw_bytes) {
  constexpr std::size_t kMostBitsPerByte = 9;  // a literal's longest code
  const std::size_t bits = kBlockHeaderBits + kMostBitsPerByte * raw_bytes + kFixedCodes[kEndOfBlock].count +
                           kBlockHeaderBits;
  return (bits + 7) / 8 + sizeof kEmptyStoredLengths + kWriterSlack;
}

std::size_t DeflateLines(const std::uint8_t* lines, std::size_t raw_bytes, std::size_t line_bytes, bool last,
                         std::uint8_t* out) {
  BitWriter writer(out);
  writer.Put(Code{(last ? kFinalBlock : 0u) | kFixedCodesType << 1, kBlockHeaderBits});
  const bool up_reaches = line_bytes > kRunDistance && line_bytes <= kWindowBytes;
  const Code run_distance = DistanceCode(kRunDistance);
  const Code up_distance = up_reaches ? DistanceCode(line_bytes) : Code{};
  // The first byte has nothing before it, and the last two are too few to
  // start a match: literals.
  std::size_t at = 0;
  if (raw_bytes > 0) writer.Put(kFixedCodes[lines[at++]]);
  while (at + kShortestMatch <= raw_bytes) {
    const std::uint8_t* here = lines + at;
    // Before a whole line is behind, the line above is read as the byte
    // before and never taken.
    const bool up_inside = up_reaches && at >= line_bytes;
    const std::uint8_t* above = up_inside ? here - line_bytes : here - kRunDistance;
    const bool run_starts = StartsMatch(here, here - kRunDistance);
    const bool up_starts = up_inside & StartsMatch(here, above);
    if (!(run_starts | up_starts)) {
      writer.Put(kFixedCodes[*here]);
      ++at;
      continue;
    }
    const std::size_t most = std::min(kLongestMatch, raw_bytes - at);
    const std::size_t run = run_starts ? MatchLength(here, here - kRunDistance, most) : 0;
    const std::size_t up = up_starts && run < most ? MatchLength(here, above, most) : 0;
    const std::size_t length = std::max(run, up);
    const Code length_code = kLengthCodes[length];
    const Code distance = run >= up ? run_distance : up_distance;
    writer.Put(Code{length_code.bits | distance.bits << length_code.count, length_code.count + distance.count});
    at += length;
  }
  while (at < raw_bytes) writer.Put(kFixedCodes[lines[at++]]);
  writer.Put(kFixedCodes[kEndOfBlock]);
  if (last) return static_cast<std::size_t>(writer.Align() - out);
  writer.Put(Code{kStoredType << 1, kBlockHeaderBits});
  std::uint8_t* end = writer.Align();
  std::memcpy(end, kEmptyStoredLengths, sizeof kEmptyStoredLengths);
  return static_cast<std::size_t>(end + sizeof kEmptyStoredLengths - out);
}

}  // namespace pagima
