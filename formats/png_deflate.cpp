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
// A repeat of the line above is taken from 6 bytes on. Its distance takes
// 10 extra bits besides its code, so a short one saves little over
// literals, and the glyphs' rows give many such: skipping them keeps
// stretches of literals long. With the parts' own codes, from 3 bytes the
// largest text's picture was 4 % larger and took 1.46 times as long as
// from 6, from 5 the same size and 1.08 times as long; letters were 0.3 %
// smaller from 5 than from 6, in the same time.
constexpr std::size_t kShortestRepeat = 6;
constexpr std::size_t kLongestMatch = 258;
constexpr std::size_t kWindowBytes = 32768;
constexpr std::size_t kRunDistance = 1;

// Block headers: the final-block bit, then the block type's two bits.
constexpr std::uint32_t kFinalBlock = 1;
constexpr std::uint32_t kStoredType = 0;
constexpr std::uint32_t kFixedCodesType = 1;
constexpr std::uint32_t kDynamicCodesType = 2;
constexpr std::uint32_t kBlockHeaderBits = 3;
// A stored block's length and its complement, after the header is padded
// to a whole byte: an empty one.
constexpr std::uint8_t kEmptyStoredLengths[] = {0x00, 0x00, 0xFF, 0xFF};
constexpr std::size_t kStoredLengthBytes = sizeof kEmptyStoredLengths;
constexpr std::size_t kMostStoredBytes = 0xFFFF;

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
// The literal/length symbols a stream may use: the fixed code's last two
// are never sent.
constexpr std::uint32_t kUsedSymbols = 286;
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
constexpr std::uint32_t kEndOfBlockBits = kFixedCodes[kEndOfBlock].count;

// Each match length's symbol, counted from the first length symbol.
constexpr std::array<std::uint8_t, kLongestMatch + 1> MakeLengthSymbols() {
  std::array<std::uint8_t, kLongestMatch + 1> symbols{};
  for (std::size_t length = kShortestMatch; length <= kLongestMatch; ++length) {
    std::size_t s = kLengthSymbols - 1;
    while (kLengthBase[s] > length) --s;
    symbols[length] = static_cast<std::uint8_t>(s);
  }
  return symbols;
}
constexpr std::array<std::uint8_t, kLongestMatch + 1> kLengthSymbolOf = MakeLengthSymbols();

// A code followed by `count` extra bits of `extra`.
constexpr Code WithExtra(Code code, std::uint32_t extra, std::uint32_t count) {
  return Code{code.bits | extra << code.count, code.count + count};
}

// Each match length's symbol code in the literal/length code `codes`, with
// its extra bits after it.
constexpr std::array<Code, kLongestMatch + 1> MatchLengthCodes(const Code* codes) {
  std::array<Code, kLongestMatch + 1> lengths{};
  for (std::size_t length = kShortestMatch; length <= kLongestMatch; ++length) {
    const std::uint32_t s = kLengthSymbolOf[length];
    lengths[length] = WithExtra(codes[kFirstLengthSymbol + s], static_cast<std::uint32_t>(length - kLengthBase[s]),
                                kLengthExtra[s]);
  }
  return lengths;
}
constexpr std::array<Code, kLongestMatch + 1> kLengthCodes = MatchLengthCodes(kFixedCodes.data());

// The fixed distance code: the symbol in five bits.
constexpr std::array<Code, kDistanceSymbols> MakeFixedDistanceCodes() {
  std::array<Code, kDistanceSymbols> codes{};
  for (std::uint32_t s = 0; s < kDistanceSymbols; ++s) codes[s] = Code{Reversed(s, kDistanceCodeBits), kDistanceCodeBits};
  return codes;
}
constexpr std::array<Code, kDistanceSymbols> kFixedDistanceCodes = MakeFixedDistanceCodes();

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

// A distance's symbol.
std::uint32_t DistanceSymbol(std::size_t distance) {
  std::uint32_t s = kDistanceSymbols - 1;
  while (kDistanceBase[s] > distance) --s;
  return s;
}

// The two distances a match may have: the byte before and the line above.
enum MatchDistance : std::uint32_t { kRun = 0, kUp = 1, kMatchDistances = 2 };

// A part's parse, one word for each match and the literals before it: the
// count of literals in the high bits, then whether the match repeats the
// line above, then its length (0 for literals with no match after them).
constexpr std::uint32_t kTokenLengthBits = 9;
constexpr std::uint32_t kTokenLengthMask = (1u << kTokenLengthBits) - 1;
constexpr std::uint32_t kTokenUpShift = kTokenLengthBits;
constexpr std::uint32_t kTokenLiteralsShift = kTokenUpShift + 1;
constexpr std::size_t kMostTokenLiterals = (std::size_t{1} << (32 - kTokenLiteralsShift)) - 1;
static_assert(kLongestMatch <= kTokenLengthMask);

// How often a part uses each symbol, and the extra bits of its matches.
struct SymbolCounts {
  std::array<std::uint32_t, kUsedSymbols> literal_length{};
  std::array<std::uint32_t, kMatchDistances> distance{};
  std::uint64_t extra_bits = 0;
};

// Counts the `count` bytes at `bytes` into `counts`, eight places at a
// time while `readable` bytes allow, those past the count adding nothing:
// most stretches of literals are a few bytes, and a loop that stops where
// each ends mispredicts its last step.
void CountLiterals(const std::uint8_t* bytes, std::size_t count, std::size_t readable, std::uint32_t* counts) {
  constexpr std::size_t kAtOnce = 8;
  std::size_t i = 0;
  for (; i < count && i + kAtOnce <= readable; i += kAtOnce) {
    for (std::size_t k = 0; k < kAtOnce; ++k) counts[bytes[i + k]] += i + k < count ? 1 : 0;
  }
  for (; i < count; ++i) ++counts[bytes[i]];
}

// Parses `raw_bytes` bytes at `lines`, the first `history` of them only
// referred to, into `tokens`, and counts the symbols into `counts`. The
// matches are the longer of the run of the byte before and the repeat of
// the line above (`up` bytes back, 0 for none), wherever one starts.
void Parse(const std::uint8_t* lines, std::size_t raw_bytes, std::size_t history, std::size_t up,
           std::vector<std::uint32_t>& tokens, SymbolCounts& counts) {
  tokens.clear();
  const std::uint32_t up_extra = up != 0 ? kDistanceExtra[DistanceSymbol(up)] : 0;
  // The piece's first byte has nothing before it, and the last two are too
  // few to start a match.
  const std::size_t end = raw_bytes >= kShortestMatch ? raw_bytes - (kShortestMatch - 1) : 0;
  MatchFinder finder(lines, end, raw_bytes, up);
  std::uint32_t* literal_counts = counts.literal_length.data();
  std::size_t stretch = history;  // where the bytes without a match began
  std::size_t at = std::max<std::size_t>(1, history);
  while (stretch < raw_bytes) {
    at = finder.Next(at);
    const bool found = at < end;
    const std::size_t stop = found ? at : raw_bytes;
    CountLiterals(lines + stretch, stop - stretch, raw_bytes - stretch, literal_counts);
    std::size_t literals = stop - stretch;
    for (; literals > kMostTokenLiterals; literals -= kMostTokenLiterals) {
      tokens.push_back(static_cast<std::uint32_t>(kMostTokenLiterals) << kTokenLiteralsShift);
    }
    if (!found) {
      tokens.push_back(static_cast<std::uint32_t>(literals) << kTokenLiteralsShift);
      break;
    }
    // The longer of the run and the line above; one of them starts here.
    const std::size_t most = std::min(kLongestMatch, raw_bytes - at);
    const std::size_t run = finder.RunLength(at, most);
    const std::size_t above = finder.RepeatLength(at, most);
    const std::size_t length = std::max(run, above);
    const MatchDistance distance = run >= above ? kRun : kUp;
    const std::uint32_t symbol = kLengthSymbolOf[length];
    ++counts.literal_length[kFirstLengthSymbol + symbol];
    ++counts.distance[distance];
    counts.extra_bits += kLengthExtra[symbol] + (distance == kUp ? up_extra : 0);
    tokens.push_back(static_cast<std::uint32_t>(literals) << kTokenLiteralsShift | distance << kTokenUpShift |
                     static_cast<std::uint32_t>(length));
    at += length;
    stretch = at;
  }
}

// The codes a block's tokens are sent with: each literal's, each match
// length's with its extra bits, and each match distance's with its extra
// bits.
struct TokenCodes {
  const Code* literals;
  const Code* lengths;
  std::array<Code, kMatchDistances> distances;
};

// Literals, `at_once` of them gathered into one word apart from the
// writer, whose every step waits on the one before: the writer takes one
// step for several bytes. Each code has at most kMostWideBits / at_once
// bits. While `readable` bytes allow, the last word of a stretch is
// gathered the same way, the places past its count adding no bits: most
// stretches are a few bytes, and a loop over the rest would mispredict its
// end each time.
template <std::size_t at_once>
void PutLiterals(BitWriter& writer, const std::uint8_t* bytes, std::size_t count, std::size_t readable,
                 const Code* codes) {
  std::size_t i = 0;
  for (; i < count && i + at_once <= readable; i += at_once) {
    std::uint64_t bits = 0;
    std::uint32_t gathered = 0;
    for (std::size_t k = 0; k < at_once; ++k) {
      const Code code = i + k < count ? codes[bytes[i + k]] : Code{};
      bits |= std::uint64_t{code.bits} << gathered;
      gathered += code.count;
    }
    writer.PutWide(bits, gathered);
  }
  for (; i < count; ++i) writer.Put(codes[bytes[i]]);
}

// A block's body: the tokens of the part whose bytes begin at `bytes`,
// without the block's end.
template <std::size_t at_once>
void PutTokens(BitWriter& out, const std::vector<std::uint32_t>& tokens, const std::uint8_t* bytes,
               const std::uint8_t* end, const TokenCodes& codes) {
  // A writer of its own, which no byte written can alias, so that it stays
  // in registers.
  BitWriter writer = out;
  for (const std::uint32_t token : tokens) {
    const std::size_t literals = token >> kTokenLiteralsShift;
    PutLiterals<at_once>(writer, bytes, literals, static_cast<std::size_t>(end - bytes), codes.literals);
    bytes += literals;
    const std::size_t length = token & kTokenLengthMask;
    if (length == 0) continue;
    const Code length_code = codes.lengths[length];
    const Code distance = codes.distances[token >> kTokenUpShift & 1u];
    writer.PutWide(length_code.bits | std::uint64_t{distance.bits} << length_code.count,
                   length_code.count + distance.count);
    bytes += length;
  }
  out = writer;
}

// Huffman codes. A literal/length code is limited to kMostCodeBits bits,
// fewer than the format's 15, so that kLiteralsAtOnce literals go into
// one word as the fixed codes' do.
constexpr std::uint32_t kMostFormatBits = 15;
constexpr std::uint32_t kMostCodeBits = 12;
constexpr std::size_t kLiteralsAtOnce = kMostWideBits / kMostCodeBits;
constexpr std::uint32_t kMostFixedBits = 9;
constexpr std::size_t kFixedLiteralsAtOnce = kMostWideBits / kMostFixedBits;
static_assert(kMostCodeBits <= kMostFormatBits && (std::size_t{1} << kMostCodeBits) >= kUsedSymbols);
// A match's length code with its extra bits and its distance code with
// its extra bits go into one word.
constexpr std::uint32_t kMostLengthExtraBits = 5;
constexpr std::uint32_t kMostDistanceExtraBits = 13;
static_assert(kMostCodeBits + kMostLengthExtraBits + kMostFormatBits + kMostDistanceExtraBits <= kMostWideBits);

// Writes into `lengths` the lengths of a Huffman code for the `count`
// symbols whose uses are `uses`, none longer than `most_bits` (0 for a
// symbol never used); the code is complete, so a single symbol used gets
// a partner of the same length. The two rarest subtrees are joined
// (symbols and joined subtrees each come in order of weight, so two queues
// do), and codes past `most_bits` are moved up by the adjustment of the
// JPEG standard's Annex K, which keeps the code complete.
void HuffmanLengths(const std::uint32_t* uses, std::size_t count, std::uint32_t most_bits, std::uint8_t* lengths) {
  constexpr std::size_t kMostSymbols = kUsedSymbols;
  constexpr std::size_t kMostNodes = 2 * kMostSymbols - 1;
  std::array<std::uint16_t, kMostSymbols> symbols{};  // rarest first
  std::size_t used = 0;
  for (std::size_t s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (uses[s] > 0) symbols[used++] = static_cast<std::uint16_t>(s);
  }
  for (std::size_t s = 0; used < 2; ++s) {
    if (uses[s] == 0) symbols[used++] = static_cast<std::uint16_t>(s);
  }
  std::sort(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(used),
            [uses](std::uint16_t a, std::uint16_t b) { return uses[a] != uses[b] ? uses[a] < uses[b] : a < b; });
  std::array<std::uint64_t, kMostNodes> weight{};
  std::array<std::uint16_t, kMostNodes> parent{};
  for (std::size_t i = 0; i < used; ++i) weight[i] = uses[symbols[i]];
  const std::size_t root = 2 * used - 2;
  std::size_t leaf = 0;
  std::size_t joined = used;
  for (std::size_t node = used; node <= root; ++node) {
    const auto rarest = [&] {
      return leaf < used && (joined == node || weight[leaf] <= weight[joined]) ? leaf++ : joined++;
    };
    const std::size_t a = rarest();
    const std::size_t b = rarest();
    weight[node] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<std::uint16_t>(node);
  }
  // Depths from the root down: a node's parent was joined after it.
  std::array<std::uint16_t, kMostNodes> depth{};
  std::array<std::uint32_t, kMostNodes> per_length{};
  std::size_t deepest = 0;
  for (std::size_t node = root; node-- > 0;) {
    depth[node] = static_cast<std::uint16_t>(depth[parent[node]] + 1);
    if (node < used) {
      ++per_length[depth[node]];
      deepest = std::max<std::size_t>(deepest, depth[node]);
    }
  }
  for (std::size_t bits = deepest; bits > most_bits; --bits) {
    while (per_length[bits] > 0) {
      std::size_t shorter = bits - 2;
      while (per_length[shorter] == 0) --shorter;
      per_length[bits] -= 2;
      per_length[bits - 1] += 1;
      per_length[shorter + 1] += 2;
      per_length[shorter] -= 1;
    }
  }
  // The rarest symbols get the longest codes.
  std::size_t next = 0;
  for (std::size_t bits = std::min<std::size_t>(deepest, most_bits); bits > 0; --bits) {
    for (std::uint32_t i = 0; i < per_length[bits]; ++i) lengths[symbols[next++]] = static_cast<std::uint8_t>(bits);
  }
}

// The canonical codes of `count` symbols of `lengths`: shorter codes
// first, and symbols of one length in their order.
void CanonicalCodes(const std::uint8_t* lengths, std::size_t count, Code* codes) {
  std::array<std::uint32_t, kMostFormatBits + 1> per_length{};
  for (std::size_t s = 0; s < count; ++s) ++per_length[lengths[s]];
  per_length[0] = 0;
  std::array<std::uint32_t, kMostFormatBits + 1> next{};
  std::uint32_t code = 0;
  for (std::uint32_t bits = 1; bits <= kMostFormatBits; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t s = 0; s < count; ++s) {
    const std::uint32_t bits = lengths[s];
    codes[s] = bits != 0 ? Code{Reversed(next[bits]++, bits), bits} : Code{};
  }
}

// The code lengths' own code: symbols 0 to 15 are a length, 16 repeats the
// length before 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138 zeros.
constexpr std::uint32_t kLengthCodeSymbols = 19;
constexpr std::uint32_t kMostLengthCodeBits = 7;
constexpr std::uint32_t kLengthCodeLengthBits = 3;
constexpr std::uint8_t kLengthCodeOrder[kLengthCodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
struct LengthRepeat {
  std::uint32_t symbol;
  std::uint32_t shortest;
  std::uint32_t longest;
  std::uint32_t extra_bits;
};
constexpr LengthRepeat kRepeatBefore = {16, 3, 6, 2};
constexpr LengthRepeat kRepeatZeros = {17, 3, 10, 3};
constexpr LengthRepeat kRepeatManyZeros = {18, 11, 138, 7};
// How many of each count the header holds at least, and its counts' bits.
constexpr std::uint32_t kLeastLiteralLengths = 257;
constexpr std::uint32_t kLeastDistances = 1;
constexpr std::uint32_t kLeastLengthCodes = 4;
constexpr std::uint32_t kLiteralLengthCountBits = 5;
constexpr std::uint32_t kDistanceCountBits = 5;
constexpr std::uint32_t kLengthCodeCountBits = 4;

// The codes a block sends its matches' distances with: the run's and the
// line above's (`up` bytes, 0 for none), each with its extra bits, from a
// code of the distance symbols.
std::array<Code, kMatchDistances> DistanceCodes(const Code* symbols, std::size_t up) {
  std::array<Code, kMatchDistances> codes{};
  codes[kRun] = symbols[DistanceSymbol(kRunDistance)];
  if (up != 0) {
    const std::uint32_t s = DistanceSymbol(up);
    codes[kUp] = WithExtra(symbols[s], static_cast<std::uint32_t>(up - kDistanceBase[s]), kDistanceExtra[s]);
  }
  return codes;
}

// A block's own codes, made from a part's counts, with the header that
// sends them: the lengths of the literal/length and distance codes, run-
// length coded, and the code of those lengths first.
class DynamicCodes {
 public:
  // `up` is the distance of the line above, 0 for none.
  DynamicCodes(const SymbolCounts& counts, std::size_t up) {
    std::array<std::uint8_t, kUsedSymbols + kDistanceSymbols> lengths{};
    HuffmanLengths(counts.literal_length.data(), kUsedSymbols, kMostCodeBits, lengths.data());
    literal_lengths_ = kUsedSymbols;
    while (lengths[literal_lengths_ - 1] == 0) --literal_lengths_;
    CanonicalCodes(lengths.data(), literal_lengths_, literal_length_.data());
    // Two distances at most, one bit each: the code stays complete with
    // one of them used or none.
    const std::uint32_t run_symbol = DistanceSymbol(kRunDistance);
    const std::uint32_t other_symbol = up != 0 ? DistanceSymbol(up) : run_symbol + 1;
    std::uint8_t* distance_lengths = lengths.data() + literal_lengths_;
    distance_lengths[run_symbol] = 1;
    distance_lengths[other_symbol] = 1;
    distances_ = other_symbol + 1;
    std::array<Code, kDistanceSymbols> distance_symbols{};
    CanonicalCodes(distance_lengths, distances_, distance_symbols.data());
    distances_codes_ = DistanceCodes(distance_symbols.data(), up);
    match_lengths_ = MatchLengthCodes(literal_length_.data());
    RunLengths(lengths.data(), literal_lengths_ + distances_);
    bits_ = header_bits_ + counts.extra_bits;
    for (std::uint32_t s = 0; s < literal_lengths_; ++s) {
      bits_ += std::uint64_t{counts.literal_length[s]} * literal_length_[s].count;
    }
    bits_ += std::uint64_t{counts.distance[kRun]} * distance_symbols[run_symbol].count +
             std::uint64_t{counts.distance[kUp]} * distance_symbols[other_symbol].count;
  }

  // The block's bits: its header, its tokens and its end.
  std::uint64_t Bits() const { return bits_; }

  // The block's header, for a block that is not the last.
  void PutHeader(BitWriter& writer) const {
    writer.Put(Code{kDynamicCodesType << 1, kBlockHeaderBits});
    writer.Put(Code{literal_lengths_ - kLeastLiteralLengths, kLiteralLengthCountBits});
    writer.Put(Code{distances_ - kLeastDistances, kDistanceCountBits});
    writer.Put(Code{length_codes_ - kLeastLengthCodes, kLengthCodeCountBits});
    for (std::uint32_t i = 0; i < length_codes_; ++i) {
      writer.Put(Code{length_code_lengths_[kLengthCodeOrder[i]], kLengthCodeLengthBits});
    }
    for (std::size_t i = 0; i < repeats_; ++i) writer.Put(repeats_codes_[i]);
  }

  TokenCodes Codes() const { return {literal_length_.data(), match_lengths_.data(), distances_codes_}; }
  Code EndOfBlock() const { return literal_length_[kEndOfBlock]; }

 private:
  // The header's part after the counts: `count` code lengths run-length
  // coded, the code of the run-length symbols made for them.
  void RunLengths(const std::uint8_t* lengths, std::size_t count) {
    std::array<std::uint32_t, kLengthCodeSymbols> uses{};
    std::array<std::uint8_t, kUsedSymbols + kDistanceSymbols> symbols{};
    const auto add = [&](std::uint32_t symbol, Code extra) {
      symbols[repeats_] = static_cast<std::uint8_t>(symbol);
      repeats_codes_[repeats_] = extra;
      ++repeats_;
      ++uses[symbol];
    };
    const auto add_repeats = [&](const LengthRepeat& repeat, std::size_t& same) {
      while (same >= repeat.shortest) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(same, repeat.longest));
        add(repeat.symbol, Code{n - repeat.shortest, repeat.extra_bits});
        same -= n;
      }
    };
    for (std::size_t at = 0; at < count;) {
      const std::uint8_t length = lengths[at];
      std::size_t same = 1;
      while (at + same < count && lengths[at + same] == length) ++same;
      at += same;
      if (length == 0) {
        add_repeats(kRepeatManyZeros, same);
        add_repeats(kRepeatZeros, same);
      } else {
        add(length, Code{});
        --same;
        add_repeats(kRepeatBefore, same);
      }
      for (; same > 0; --same) add(length, Code{});
    }
    HuffmanLengths(uses.data(), kLengthCodeSymbols, kMostLengthCodeBits, length_code_lengths_.data());
    std::array<Code, kLengthCodeSymbols> length_code{};
    CanonicalCodes(length_code_lengths_.data(), kLengthCodeSymbols, length_code.data());
    length_codes_ = kLengthCodeSymbols;
    while (length_codes_ > kLeastLengthCodes && length_code_lengths_[kLengthCodeOrder[length_codes_ - 1]] == 0) {
      --length_codes_;
    }
    header_bits_ = kBlockHeaderBits + kLiteralLengthCountBits + kDistanceCountBits + kLengthCodeCountBits +
                   length_codes_ * kLengthCodeLengthBits;
    // Each symbol's code with its extra bits after it.
    for (std::size_t i = 0; i < repeats_; ++i) {
      const Code extra = repeats_codes_[i];
      repeats_codes_[i] = WithExtra(length_code[symbols[i]], extra.bits, extra.count);
      header_bits_ += repeats_codes_[i].count;
    }
  }

  std::uint32_t literal_lengths_ = 0;
  std::uint32_t distances_ = 0;
  std::uint32_t length_codes_ = 0;
  std::array<Code, kUsedSymbols> literal_length_{};
  std::array<Code, kLongestMatch + 1> match_lengths_{};
  std::array<Code, kMatchDistances> distances_codes_{};
  std::array<std::uint8_t, kLengthCodeSymbols> length_code_lengths_{};
  std::array<Code, kUsedSymbols + kDistanceSymbols> repeats_codes_{};
  std::size_t repeats_ = 0;
  std::uint64_t header_bits_ = 0;
  std::uint64_t bits_ = 0;
};

// The bits of a part's tokens in the fixed codes, without the block's end.
std::uint64_t FixedBits(const SymbolCounts& counts) {
  std::uint64_t bits = counts.extra_bits;
  for (std::uint32_t s = 0; s < kUsedSymbols; ++s) {
    if (s != kEndOfBlock) bits += std::uint64_t{counts.literal_length[s]} * kFixedCodes[s].count;
  }
  for (const std::uint32_t uses : counts.distance) bits += std::uint64_t{uses} * kDistanceCodeBits;
  return bits;
}

// The bits of `bytes` bytes in stored blocks, begun `gathered` bits past a
// whole byte: each block its header, the padding to a whole byte, its
// lengths and its bytes.
std::uint64_t StoredBits(std::size_t bytes, std::uint32_t gathered) {
  std::uint64_t bits = 0;
  for (std::size_t at = 0; at < bytes; at += kMostStoredBytes) {
    const std::size_t length = std::min(kMostStoredBytes, bytes - at);
    const std::uint32_t header_end = gathered + kBlockHeaderBits;
    bits += kBlockHeaderBits + (8 - header_end % 8) % 8 + 8 * (kStoredLengthBytes + length);
    gathered = 0;
  }
  return bits;
}

// `bytes` bytes in stored blocks.
void PutStored(BitWriter& writer, const std::uint8_t* bytes, std::size_t count) {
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
}

void OpenFixedBlock(BitWriter& writer) { writer.Put(Code{kFixedCodesType << 1, kBlockHeaderBits}); }

}  // namespace

// What a stream owes before it can end: an open fixed block its end (7
// bits), a stream between blocks the header of the fixed block a part may
// still open as well (10 bits). Each part takes the cheapest of its tokens
// in the fixed codes, a block of its own codes and stored blocks, counted
// as the bits it writes and the change in what is owed; its tokens in the
// fixed codes count exactly their bits (a part that opens a fixed block
// writes its header and owes that much less), at most 9 bits a byte: a
// literal's longest fixed code, and every match is shorter than its bytes
// as literals. So the bits written and owed stay within 10 and 9 a byte,
// and the stream ends on what is owed and the final block (a fixed block's
// header and end) or an empty stored block's header, its padding and its
// lengths.
constexpr std::uint32_t kOwedInFixedBlock = kEndOfBlockBits;
constexpr std::uint32_t kOwedBetweenBlocks = kBlockHeaderBits + kEndOfBlockBits;

std::size_t MostDeflatedBytes(std::size_t raw_bytes) {
  const std::size_t bits = kOwedBetweenBlocks + kMostFixedBits * raw_bytes +
                           std::max<std::size_t>(kBlockHeaderBits + kEndOfBlockBits, kBlockHeaderBits);
  return (bits + 7) / 8 + kStoredLengthBytes + kWriterSlack;
}

LineDeflater::LineDeflater(std::size_t line_bytes, std::uint8_t* out)
    : line_bytes_(line_bytes), start_(out), stop_{out} {}

void LineDeflater::Add(const std::uint8_t* new_lines, std::size_t bytes, std::size_t history) {
  if (bytes == 0) return;
  const std::uint8_t* lines = new_lines - history;
  const std::size_t up = line_bytes_ > kRunDistance && line_bytes_ <= kWindowBytes ? line_bytes_ : 0;
  SymbolCounts counts;
  Parse(lines, history + bytes, history, up, tokens_, counts);
  counts.literal_length[kEndOfBlock] = 1;
  const DynamicCodes dynamic(counts, up);
  // Each way's bits written and owed after the part, less those owed before.
  const std::uint64_t owed = in_fixed_block_ ? kOwedInFixedBlock : kOwedBetweenBlocks;
  const std::uint32_t closing = in_fixed_block_ ? kEndOfBlockBits : 0;
  const std::uint32_t opening = in_fixed_block_ ? 0 : kBlockHeaderBits;
  const std::uint64_t fixed_bits = opening + FixedBits(counts) + kOwedInFixedBlock - owed;
  const std::uint64_t dynamic_bits = closing + dynamic.Bits() + kOwedBetweenBlocks - owed;
  const std::uint64_t stored_bits =
      closing + StoredBits(bytes, (stop_.count + closing) % 8) + kOwedBetweenBlocks - owed;
  BitWriter writer(stop_);
  if (fixed_bits <= std::min(dynamic_bits, stored_bits)) {
    if (!in_fixed_block_) OpenFixedBlock(writer);
    const TokenCodes fixed = {kFixedCodes.data(), kLengthCodes.data(), DistanceCodes(kFixedDistanceCodes.data(), up)};
    PutTokens<kFixedLiteralsAtOnce>(writer, tokens_, new_lines, new_lines + bytes, fixed);
    in_fixed_block_ = true;
  } else {
    if (in_fixed_block_) writer.Put(kFixedCodes[kEndOfBlock]);
    if (stored_bits <= dynamic_bits) {
      PutStored(writer, new_lines, bytes);
    } else {
      dynamic.PutHeader(writer);
      PutTokens<kLiteralsAtOnce>(writer, tokens_, new_lines, new_lines + bytes, dynamic.Codes());
      writer.Put(dynamic.EndOfBlock());
    }
    in_fixed_block_ = false;
  }
  stop_ = writer.Stopped();
}

// The stream ends on the final block, or, for a piece that is not the
// last, on an empty stored block at a whole byte.
std::size_t LineDeflater::End(bool last) {
  BitWriter writer(stop_);
  if (in_fixed_block_) writer.Put(kFixedCodes[kEndOfBlock]);
  in_fixed_block_ = false;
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
