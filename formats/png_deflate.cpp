#include "formats/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagima {

namespace {

// A code as it goes into the stream: its bits, first bit lowest, and how
// many there are.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t count = 0;
};

constexpr std::size_t kShortestMatch = 3;
// A repeat of the line above is taken from 5 bytes on. Its distance costs
// 15 bits, so one of 3 or 4 bytes saves at most a few bits over literals,
// and the glyphs' rows give many such: skipping them keeps stretches of
// literals long, and on the largest text deflating took 0.58 of the time
// for 3 % more bytes (6 % on the sample letter).
constexpr std::size_t kShortestRepeat = 5;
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
constexpr std::size_t kStoredLengthBytes = sizeof kEmptyStoredLengths;
constexpr std::size_t kMostStoredBytes = 0xFFFF;

// A stretch of at least this many bytes without a match goes into a
// stored block, copied whole: the fixed codes give a literal 8 or 9 bits,
// so a stored block is smaller once the stretch pays for leaving the fixed
// block and coming back (the end-of-block code, a stored block's header,
// padding and lengths, the next fixed block's header: at most 52 bits),
// and a copy is much faster than coding byte by byte. From 53 bytes on a
// stored stretch is never longer than its literals would have been, so
// the bound of 9 bits a byte holds.
constexpr std::size_t kStoredStretch = 64;
constexpr std::size_t kMostStretchSwitchBits = 52;
static_assert(kStoredStretch * 9 >= kStoredStretch * 8 + kMostStretchSwitchBits + 1);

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
constexpr std::uint32_t kMostWideBits = 64 - 7;

class BitWriter {
 public:
  // Goes on where a writer stopped.
  explicit BitWriter(const LineDeflater::Stop& stop) : out_(stop.out), gathered_(stop.gathered), count_(stop.count) {}

  LineDeflater::Stop Stopped() const { return {out_, gathered_, count_}; }

  // At most 32 bits.
  void Put(Code code) { PutWide(code.bits, code.count); }

  // At most kMostWideBits bits.
  void PutWide(std::uint64_t bits, std::uint32_t count) {
    gathered_ |= bits << count_;
    count_ += count;
    StoreWord();
    out_ += count_ / 8;
    gathered_ >>= count_ & ~7u;
    count_ &= 7u;
  }

  // Writes what is gathered, the last byte filled with clear bits; returns
  // where the next byte goes, and codes go on from there.
  std::uint8_t* Align() {
    if (count_ > 0) *out_++ = static_cast<std::uint8_t>(gathered_);
    gathered_ = 0;
    count_ = 0;
    return out_;
  }

  // Copies `count` bytes whole, after Align.
  void PutBytes(const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(out_, bytes, count);
    out_ += count;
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

// Finds the matches: runs of the byte before, and, past the first line,
// repeats of the line above. For a window of places it marks which bytes
// equal the byte before and which the byte a line before, one bit a place,
// so that finding where a match starts and how long it is takes a few
// operations on those bits: the short stretches and matches of a text's
// picture are passed over without looking at their bytes again.
class MatchFinder {
 public:
  // `up` is the line's distance, 0 when it is out of reach; matches start
  // before `end` and reach to `raw_bytes` at most.
  MatchFinder(const std::uint8_t* lines, std::size_t end, std::size_t raw_bytes, std::size_t up)
      : lines_(lines), end_(end), raw_bytes_(raw_bytes), up_(up) {}

  // The first place from `at` on where a match starts, or `end`.
  std::size_t Next(std::size_t at) {
    while (at < end_) {
      if (at >= starts_end_) Mark(at);
      if (const std::uint64_t starts = starts_ >> (at - window_); starts != 0) {
        return at + static_cast<std::size_t>(std::countr_zero(starts));
      }
      at = starts_end_;
    }
    return end_;
  }

  // How long the run and the repeat of the line above are that Next found
  // at `at`, at most `most` bytes each; 0 for a repeat too short to take
  // or within the first line.
  std::size_t RunLength(std::size_t at, std::size_t most) const { return Length(at, most, same_as_before_, kRunDistance); }
  std::size_t RepeatLength(std::size_t at, std::size_t most) const {
    if (up_ == 0 || at < up_) return 0;
    const std::size_t length = Length(at, most, same_as_above_, up_);
    return length >= kShortestRepeat ? length : 0;
  }

 private:
  static constexpr std::size_t kWindowPlaces = 64;
  // A match needs its first places marked, so the last places of a window
  // start none of their own.
  static constexpr std::size_t kStartsPerWindow = kWindowPlaces - (std::max(kShortestMatch, kShortestRepeat) - 1);

  // The places that begin `shortest` marked places in a row.
  static std::uint64_t Starts(std::uint64_t same, std::size_t shortest) {
    std::uint64_t starts = same;
    for (std::size_t i = 1; i < shortest; ++i) starts &= same >> i;
    return starts;
  }

  std::size_t Length(std::size_t at, std::size_t most, std::uint64_t same, std::size_t distance) const {
    const std::size_t place = at - window_;
    const auto marked = static_cast<std::size_t>(std::countr_one(same >> place));
    if (marked >= most) return most;
    if (place + marked < kWindowPlaces) return marked;
    const std::uint8_t* past = lines_ + at + marked;
    return marked + MatchLength(past, past - distance, most - marked);
  }

  void Mark(std::size_t from) {
    window_ = from;
    starts_end_ = std::min(end_, from + kStartsPerWindow);
    same_as_before_ = Same(from, kRunDistance);
    same_as_above_ = up_ != 0 ? Same(from, up_) : 0;
    starts_ = Starts(same_as_before_, kShortestMatch) | Starts(same_as_above_, kShortestRepeat);
    // Places past the window's starts belong to the next window.
    const std::size_t places = starts_end_ - from;
    starts_ &= places < kWindowPlaces ? (std::uint64_t{1} << places) - 1 : ~std::uint64_t{0};
  }

  // For the window's places from `from`, which bytes equal those
  // `distance` before; none before the first `distance` bytes or past the
  // last byte.
  std::uint64_t Same(std::size_t from, std::size_t distance) const {
#if defined(__SSE2__)
    if (from >= distance && from + kWindowPlaces <= raw_bytes_) {
      const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
      std::uint64_t same = 0;
      for (std::size_t part = 0; part < kWindowPlaces; part += sizeof(__m128i)) {
        const std::uint8_t* here = lines_ + from + part;
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(here), load(here - distance))));
        same |= std::uint64_t{equal} << part;
      }
      return same;
    }
#endif
    std::uint64_t same = 0;
    const std::size_t last = std::min(raw_bytes_, from + kWindowPlaces);
    for (std::size_t at = std::max(from, distance); at < last; ++at) {
      same |= std::uint64_t{lines_[at] == lines_[at - distance]} << (at - from);
    }
    return same;
  }

  const std::uint8_t* lines_;
  std::size_t end_;
  std::size_t raw_bytes_;
  std::size_t up_;
  std::size_t window_ = 0;      // the window's first place
  std::size_t starts_end_ = 0;  // past the last place whose start is marked
  std::uint64_t same_as_before_ = 0;
  std::uint64_t same_as_above_ = 0;
  std::uint64_t starts_ = 0;
};

void OpenFixedBlock(BitWriter& writer) { writer.Put(Code{kFixedCodesType << 1, kBlockHeaderBits}); }

// Literals, kLiteralsAtOnce of them gathered into one word apart from the
// writer, whose every step waits on the one before: the writer takes one
// step for several bytes.
constexpr std::size_t kLiteralsAtOnce = 6;
constexpr std::uint32_t kMostLiteralBits = 9;
static_assert(kLiteralsAtOnce * kMostLiteralBits <= kMostWideBits);

void PutLiterals(BitWriter& writer, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (; i + kLiteralsAtOnce <= count; i += kLiteralsAtOnce) {
    std::uint64_t bits = 0;
    std::uint32_t gathered = 0;
    for (std::size_t k = 0; k < kLiteralsAtOnce; ++k) {
      const Code code = kFixedCodes[bytes[i + k]];
      bits |= std::uint64_t{code.bits} << gathered;
      gathered += code.count;
    }
    writer.PutWide(bits, gathered);
  }
  for (; i < count; ++i) writer.Put(kFixedCodes[bytes[i]]);
}

// Bytes none of which starts a match: literals, or a stretch long enough
// in stored blocks between two blocks of the fixed codes.
void PutStretch(BitWriter& writer, const std::uint8_t* bytes, std::size_t count) {
  if (count < kStoredStretch) {
    PutLiterals(writer, bytes, count);
    return;
  }
  writer.Put(kFixedCodes[kEndOfBlock]);
  for (std::size_t at = 0; at < count;) {
    const std::size_t length = std::min(kMostStoredBytes, count - at);
    writer.Put(Code{kStoredType << 1, kBlockHeaderBits});
    writer.Align();
    const std::uint8_t lengths[kStoredLengthBytes] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)};
    writer.PutBytes(lengths, sizeof lengths);
    writer.PutBytes(bytes + at, length);
    at += length;
  }
  OpenFixedBlock(writer);
}

}  // namespace

std::size_t MostDeflatedBytes(std::size_t raw_bytes) {
  constexpr std::size_t kMostBitsPerByte = 9;  // a literal's longest code
  // The first block's header, and the end of the last fixed block with the
  // final block after it or the empty stored block.
  const std::size_t bits =
      kBlockHeaderBits + kMostBitsPerByte * raw_bytes + 2 * kFixedCodes[kEndOfBlock].count + kBlockHeaderBits;
  return (bits + 7) / 8 + kStoredLengthBytes + kWriterSlack;
}

LineDeflater::LineDeflater(std::size_t line_bytes, std::uint8_t* out)
    : line_bytes_(line_bytes), start_(out), stop_{out} {
  BitWriter writer(stop_);
  OpenFixedBlock(writer);
  stop_ = writer.Stopped();
}

void LineDeflater::Add(const std::uint8_t* new_lines, std::size_t bytes, std::size_t history) {
  BitWriter writer(stop_);
  const std::uint8_t* lines = new_lines - history;
  const std::size_t raw_bytes = history + bytes;
  const std::size_t up = line_bytes_ > kRunDistance && line_bytes_ <= kWindowBytes ? line_bytes_ : 0;
  const Code run_distance = DistanceCode(kRunDistance);
  const Code up_distance = up != 0 ? DistanceCode(up) : Code{};
  // The piece's first byte has nothing before it, and the last two are too
  // few to start a match.
  const std::size_t end = raw_bytes >= kShortestMatch ? raw_bytes - (kShortestMatch - 1) : 0;
  MatchFinder finder(lines, end, raw_bytes, up);
  std::size_t stretch = history;  // where the bytes without a match began
  std::size_t at = std::max<std::size_t>(1, history);
  while (stretch < raw_bytes) {
    at = finder.Next(at);
    const bool found = at < end;
    PutStretch(writer, lines + stretch, (found ? at : raw_bytes) - stretch);
    if (!found) break;
    // The longer of the run and the line above; one of them starts here.
    const std::size_t most = std::min(kLongestMatch, raw_bytes - at);
    const std::size_t run = finder.RunLength(at, most);
    const std::size_t above = finder.RepeatLength(at, most);
    const std::size_t length = std::max(run, above);
    const Code length_code = kLengthCodes[length];
    const Code distance = run >= above ? run_distance : up_distance;
    writer.Put(Code{length_code.bits | distance.bits << length_code.count, length_code.count + distance.count});
    at += length;
    stretch = at;
  }
  stop_ = writer.Stopped();
}

// The stream ends on the final block, or, for a piece that is not the
// last, on an empty stored block at a whole byte.
std::size_t LineDeflater::End(bool last) {
  BitWriter writer(stop_);
  writer.Put(kFixedCodes[kEndOfBlock]);
  if (last) {
    writer.Put(Code{kFinalBlock | kFixedCodesType << 1, kBlockHeaderBits});
    writer.Put(kFixedCodes[kEndOfBlock]);
  } else {
    writer.Put(Code{kStoredType << 1, kBlockHeaderBits});
    writer.Align();
    writer.PutBytes(kEmptyStoredLengths, sizeof kEmptyStoredLengths);
  }
  return static_cast<std::size_t>(writer.Align() - start_);
}

std::size_t DeflateLines(const std::uint8_t* lines, std::size_t raw_bytes, std::size_t line_bytes, bool last,
                         std::uint8_t* out) {
  LineDeflater deflater(line_bytes, out);
  deflater.Add(lines, raw_bytes, 0);
  return deflater.End(last);
}

}  // namespace pagima
