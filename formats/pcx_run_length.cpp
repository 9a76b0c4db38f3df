#include "formats/pcx_run_length.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>


#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PAGIMA_DECODE_AVX512 1
#include <immintrin.h>
#endif

namespace pagima {

bool MemoryPcxInput::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
  std::copy_n(bytes_.data() + offset, count, into);
  return true;
}

}  // namespace pagima

namespace pagima::run_length {

namespace {

// The data is looked at 64 bytes at a time, one bit of a mask per byte,
// bit 0 the first byte.
constexpr std::size_t kBlock = 64;
constexpr std::uint64_t kAllBytes = ~std::uint64_t{0};
// Bits 1, 3, 5, ... of a mask.
constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Which bytes of a block are 0xC0 or above.
std::uint64_t HighBytes(const std::uint8_t* block) {
#if defined(__SSE2__)
  constexpr std::size_t kLane = 16;
  const __m128i flag = _mm_set1_epi8(static_cast<char>(kRunFlag));
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kBlock; i += kLane) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    const int high = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, flag), flag));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(high)) << i;
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kBlock; ++i) mask |= static_cast<std::uint64_t>(block[i] >= kRunFlag) << i;
  return mask;
#endif
}

// The count bytes of the runs in a block whose high bytes are `high`;
// `value_first` (0 or 1) says whether the block's first byte is the value
// of a run begun before it, and becomes whether the byte after the block
// is. In a row of high bytes that begins with a code, the codes are the
// first, third, fifth...; the subtraction finds, for every row at once,
// whether it began on an even or an odd bit.
std::uint64_t RunCodes(std::uint64_t high, std::uint64_t& value_first) {
  const std::uint64_t starts = high & ~value_first;
  const std::uint64_t runs = ((((starts << 1) | kOddBits) - starts) ^ kOddBits) & high;
  value_first = runs >> (kBlock - 1);
  return runs;
}

// The sum of the counts of the runs `runs` of a block.
std::uint64_t RunBytes(const std::uint8_t* block, std::uint64_t runs) {
#if defined(__SSE2__)
  constexpr std::size_t kLane = 16;
  const __m128i bit_of_byte = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 1, 2, 4, 8, 16, 32, 64,
                                            static_cast<char>(128));
  const __m128i count = _mm_set1_epi8(static_cast<char>(kRunCount));
  __m128i sums = _mm_setzero_si128();
  for (std::size_t i = 0; i < kBlock; i += kLane) {
    // The 16 mask bits of these bytes, spread to 0xFF or 0 per byte.
    __m128i mask = _mm_cvtsi32_si128(static_cast<int>((runs >> i) & 0xFFFF));
    mask = _mm_unpacklo_epi8(mask, mask);
    mask = _mm_unpacklo_epi16(mask, mask);
    mask = _mm_unpacklo_epi32(mask, mask);
    mask = _mm_cmpeq_epi8(_mm_and_si128(mask, bit_of_byte), bit_of_byte);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(_mm_and_si128(bytes, count), mask), _mm_setzero_si128()));
  }
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
  std::uint64_t bytes = 0;
  for (; runs != 0; runs &= runs - 1) bytes += block[std::countr_zero(runs)] & kRunCount;
  return bytes;
#endif
}

// Decoded bytes of the codes that begin in the first `size` bytes of a
// block (all 64 readable), with `value_first` as for RunCodes.
std::uint64_t BlockBytes(const std::uint8_t* block, std::size_t size, std::uint64_t& value_first) {
  const std::uint64_t valid = size == kBlock ? kAllBytes : (std::uint64_t{1} << size) - 1;
  const std::uint64_t high = HighBytes(block) & valid;
  const std::uint64_t values_in = value_first;
  const std::uint64_t runs = RunCodes(high, value_first);
  if (size != kBlock) value_first = (runs >> (size - 1)) & 1;
  const std::uint64_t literals = ~high & ~((runs << 1) | values_in) & valid;
  return static_cast<std::uint64_t>(std::popcount(literals)) + RunBytes(block, runs);
}

// Stores `n` copies of `value` (n <= kLongestRun) and up to 63 bytes more
// after them: 16 bytes for the short runs nearly all runs are, so that the
// one branch is rarely taken, 64 for the rest.
void StoreRun(std::uint8_t* out, std::size_t n, std::uint8_t value) {
  constexpr std::size_t kShort = 16;
#if defined(__SSE2__)
  const __m128i sixteen = _mm_set1_epi8(static_cast<char>(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), sixteen);
  if (n > kShort) [[unlikely]] {
    for (std::size_t i = kShort; i < kLongestRun + 1; i += kShort) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sixteen);
    }
  }
#else
  std::uint8_t sixteen[kShort];
  std::memset(sixteen, value, kShort);
  std::memcpy(out, sixteen, kShort);
  if (n > kShort) [[unlikely]] {
    for (std::size_t i = kShort; i < kLongestRun + 1; i += kShort) std::memcpy(out + i, sixteen, kShort);
  }
#endif
}

// Copies `n` bytes 16 at a time, so up to 15 bytes more are read and
// written after them (16 when n is 0). Literals between two runs are
// seldom more than 16, so the loop is rarely entered.
void CopyLiterals(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
  constexpr std::size_t kPiece = 16;
  std::memcpy(out, in, kPiece);
  if (n > kPiece) [[unlikely]] {
    for (std::size_t i = kPiece; i < n; i += kPiece) std::memcpy(out + i, in + i, kPiece);
  }
}

// How many bytes one block may write at most: one per byte of literals
// still to be copied, the longest run for every two bytes of the block, and
// what the stores above put past the end.
constexpr std::size_t kMostBlockRunBytes = kBlock / 2 * kLongestRun;
constexpr std::size_t kStoreSlack = kLongestRun + 1;
// How far past a block the literal copies may read.
constexpr std::size_t kReadSlack = 16;

// A stretch holds as much data as twice the picture. Each byte of a
// picture takes at most two bytes of codes (a high byte alone is a run of
// one), so a picture's data is all one stretch unless it holds runs of no
// bytes; and yet a file with data far past its picture is not read to its
// end.
constexpr std::uint64_t kStretchTimesPicture = 2;

// Chunks of a stretch per thread, at least: more than one, so that a
// thread whose chunks decode quickly takes more of them.
constexpr std::size_t kChunksPerThread = 4;

// The chunk that decoding piece `piece` of a stretch of `chunks` chunks
// decodes: the chunks are dealt out in `regions` runs of neighbouring
// chunks, and the pieces take the first chunk of every run, then the
// second of every run, and so on. Threads that decode at the same time so
// write far apart in the picture, each in its own run: the host clears a
// fresh page of the picture when it is first written, by the thread that
// writes it, just before that thread's decoding fills it while its lines are
// still in the cache, and no two threads meet on the same fresh page
// waiting for it. (Writing every page first, in shares before any
// decoding, wrote the picture's memory twice and was slower.)
std::size_t InterleavedChunk(std::size_t piece, std::size_t chunks, std::size_t regions) {
  regions = std::clamp<std::size_t>(regions, 1, std::max<std::size_t>(chunks, 1));
  const std::size_t least = chunks / regions;  // chunks of every run
  const std::size_t longer = chunks % regions;  // runs of one more
  const std::size_t all_runs = least * regions;
  const std::size_t run = piece < all_runs ? piece % regions : piece - all_runs;
  const std::size_t within = piece < all_runs ? piece / regions : least;
  return run * least + std::min(run, longer) + within;
}

// What the codes of two stretches, one after the other, give together.
SpanCount Joined(const SpanCount& first, const SpanCount& second) {
  SpanCount both;
  for (int way = 0; way < 2; ++way) {
    const int then = first.ends_in_run[way] ? 1 : 0;
    both.bytes[way] = first.bytes[way] + second.bytes[then];
    both.ends_in_run[way] = second.ends_in_run[then];
  }
  return both;
}

// What an empty stretch gives.
constexpr SpanCount kNothing{{0, 0}, {false, true}};

// One chunk of a stretch: whether it could be read (to be counted, then to
// be decoded), what its codes give, and where they go. A chunk is read in
// parts, one after the other into the same room; the counts of its parts
// are kept in the stretch, so that each part can be decoded to its place.
struct Chunk {
  bool read = false;
  bool decoded_read = false;
  SpanCount count;
  std::uint8_t last = 0;  // its last byte
  std::size_t start = 0;  // its first code, from the chunk's start
  std::size_t offset = 0;  // in the output
  std::size_t bytes = 0;
};

// A stretch of the data: enough chunks to fill the picture, or to give
// every thread a few. Its chunks are read and counted first, and read
// again and decoded once the stretch is counted, so the threads meet once
// per stretch, and no memory holds a stretch: each part of a chunk is read
// into room of its own thread's while it is worked on.
struct Stretch {
  std::vector<Chunk> chunks;
  std::vector<SpanCount> parts;  // chunk i's part j at i * parts_per_chunk + j
  std::size_t parts_per_chunk = 1;
  std::uint64_t at = 0;
  std::uint64_t size = 0;

  void Place(std::uint64_t from, std::uint64_t end, std::uint64_t most, std::size_t chunk_bytes, std::size_t read_bytes) {
    at = from;
    size = std::min<std::uint64_t>(most, end - from);
    chunks.assign(static_cast<std::size_t>((size + chunk_bytes - 1) / chunk_bytes), Chunk{});
    parts_per_chunk = (chunk_bytes + read_bytes - 1) / read_bytes;
    parts.assign(chunks.size() * parts_per_chunk, kNothing);
  }
  bool Last(std::uint64_t end) const { return at + size == end; }
};

// Counts a stretch 64 bytes at a time with `block_bytes` (BlockBytes or a
// faster one that gives the same).
template <typename BlockCount>
[[gnu::always_inline]] inline SpanCount CountSpanBy(const std::uint8_t* data, std::size_t size, BlockCount block_bytes) {
  SpanCount count;
  std::uint64_t value_first[2] = {0, 1};
  // Once both ways of beginning agree on a byte, they agree on the rest.
  bool agreed = false;
  std::uint8_t last[kBlock];
  for (std::size_t at = 0; at < size; at += kBlock) {
    const std::size_t n = std::min(kBlock, size - at);
    const std::uint8_t* block = data + at;
    if (n < kBlock) {
      std::memset(last, 0, sizeof last);
      std::memcpy(last, block, n);
      block = last;
    }
    if (agreed) {
      const std::uint64_t bytes = block_bytes(block, n, value_first[0]);
      count.bytes[0] += bytes;
      count.bytes[1] += bytes;
    } else {
      count.bytes[0] += block_bytes(block, n, value_first[0]);
      count.bytes[1] += block_bytes(block, n, value_first[1]);
      agreed = value_first[0] == value_first[1];
    }
  }
  count.ends_in_run[0] = value_first[0] != 0;
  count.ends_in_run[1] = (agreed ? value_first[0] : value_first[1]) != 0;
  return count;
}

// Decodes codes one at a time from data[at] on, as DecodeSpan does, into
// out[done, out_size); returns the new count of bytes written.
std::size_t DecodeOneByOne(const std::uint8_t* data, std::size_t at, std::size_t code_end, std::size_t readable,
                           std::uint8_t* out, std::size_t done, std::size_t out_size) {
  while (at < code_end && done < out_size) {
    const std::uint8_t code = data[at];
    if (code < kRunFlag) {
      out[done++] = code;
      ++at;
      continue;
    }
    if (at + 1 >= readable) break;
    const std::size_t n = std::min<std::size_t>(code & kRunCount, out_size - done);
    std::memset(out + done, data[at + 1], n);
    done += n;
    at += 2;
  }
  return done;
}

std::size_t DecodeSpanPlain(const std::uint8_t* data, std::size_t start, std::size_t code_end, std::size_t readable,
                            std::uint8_t* out, std::size_t out_size) {
  std::size_t done = 0;
  // Whole blocks while they lie before code_end with room to read past
  // them, and the output has room for all they can give: the literals
  // between two runs are copied when the second run is reached.
  std::size_t literals = start;
  std::uint64_t value_first = 0;
  for (std::size_t block = start;
       block + kBlock <= code_end && block + kBlock + kReadSlack <= readable &&
       done + (block + kBlock - literals) + kMostBlockRunBytes + kStoreSlack <= out_size;
       block += kBlock) {
    for (std::uint64_t runs = RunCodes(HighBytes(data + block), value_first); runs != 0; runs &= runs - 1) {
      const std::size_t run = block + static_cast<std::size_t>(std::countr_zero(runs));
      CopyLiterals(out + done, data + literals, run - literals);
      done += run - literals;
      const std::size_t n = data[run] & kRunCount;
      StoreRun(out + done, n, data[run + 1]);
      done += n;
      literals = run + 2;
    }
  }
  // The rest one code at a time.
  return DecodeOneByOne(data, literals, code_end, readable, out, done, out_size);
}

#if defined(PAGIMA_DECODE_AVX512)

#define PAGIMA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

// The sum of the eight 64-bit lanes (the masked forms keep the compiler
// from warning about the unused lanes of the unmasked ones).
PAGIMA_AVX512 inline std::uint64_t LaneSum(__m512i v) {
  const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1));
  const __m128i quarter = _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(quarter)) + static_cast<std::uint64_t>(_mm_extract_epi64(quarter, 1));
}

// Byte i of `table`'s bytes at `index` (all 64 taken).
PAGIMA_AVX512 inline __m512i Permute(__m512i index, __m512i table) {
  return _mm512_maskz_permutexvar_epi8(kAllBytes, index, table);
}

PAGIMA_AVX512 inline __m512i BytePositions() {
  return _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                         39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// BlockBytes with one comparison for the high bytes and one sum of
// absolute differences for the runs' counts.
PAGIMA_AVX512 inline std::uint64_t BlockBytesAvx512(const std::uint8_t* block, std::size_t size,
                                                    std::uint64_t& value_first) {
  const std::uint64_t valid = _bzhi_u64(kAllBytes, static_cast<unsigned>(size));
  const __m512i bytes = _mm512_loadu_si512(block);
  const std::uint64_t high = _mm512_cmpge_epu8_mask(bytes, _mm512_set1_epi8(static_cast<char>(kRunFlag))) & valid;
  const std::uint64_t values_in = value_first;
  const std::uint64_t runs = RunCodes(high, value_first);
  if (size != kBlock) value_first = (runs >> (size - 1)) & 1;
  const std::uint64_t literals = ~high & ~((runs << 1) | values_in) & valid;
  const __m512i counts = _mm512_maskz_mov_epi8(runs, _mm512_and_si512(bytes, _mm512_set1_epi8(kRunCount)));
  return static_cast<std::uint64_t>(_mm_popcnt_u64(literals)) +
         LaneSum(_mm512_sad_epu8(counts, _mm512_setzero_si512()));
}

PAGIMA_AVX512 SpanCount CountSpanAvx512(const std::uint8_t* data, std::size_t size) {
  return CountSpanBy(data, size, BlockBytesAvx512);
}

// The most a block decodes to through the registers: its values' ends
// must fit in a byte.
constexpr std::size_t kMostRegisterBlockBytes = 255;

// Running sums across the register: byte i becomes the sum of bytes 0 to i.
PAGIMA_AVX512 inline __m512i RunningSums(__m512i v, __m512i positions) {
  for (unsigned k = 1; k < kBlock; k <<= 1) {
    const __m512i from = _mm512_sub_epi8(positions, _mm512_set1_epi8(static_cast<char>(k)));
    v = _mm512_add_epi8(v, _mm512_maskz_permutexvar_epi8(kAllBytes << k, from, v));
  }
  return v;
}

// For each output position (below 255) in `positions`, the value that
// covers it: how many of the values' ends (ascending, the unused ones 255)
// lie at or before it, found by halving in six steps.
PAGIMA_AVX512 inline __m512i CoveringValue(__m512i ends, __m512i positions) {
  __m512i which = _mm512_setzero_si512();
  for (unsigned step = kBlock / 2; step > 0; step >>= 1) {
    const __m512i probe = _mm512_add_epi8(which, _mm512_set1_epi8(static_cast<char>(step - 1)));
    const std::uint64_t past = _mm512_cmple_epu8_mask(Permute(probe, ends), positions);
    which = _mm512_mask_add_epi8(which, past, which, _mm512_set1_epi8(static_cast<char>(step)));
  }
  return which;
}

// DecodeSpan a block of 64 bytes at a time, each code counted with the
// block that holds its value: a plain byte is its own value and gives one
// byte, a run's value gives the count before it. The values of a block and
// their lengths are gathered in order with one compression each; the
// running sums of the lengths are where each value's bytes end, and each
// output byte takes the value whose bytes cover it, 64 output bytes a
// register. A block that gives more than a byte can count (long runs) is
// written value by value.
PAGIMA_AVX512 std::size_t DecodeSpanAvx512(const std::uint8_t* data, std::size_t start, std::size_t code_end,
                                           std::size_t readable, std::uint8_t* out, std::size_t out_size) {
  const __m512i positions = BytePositions();
  const __m512i one_back = _mm512_sub_epi8(positions, _mm512_set1_epi8(1));
  const __m512i flag = _mm512_set1_epi8(static_cast<char>(kRunFlag));
  const __m512i count_bits = _mm512_set1_epi8(kRunCount);
  std::size_t done = 0;
  std::size_t at = start;
  // Whether data[at] is the value of a run whose count is data[at - 1].
  std::uint64_t value_first = 0;
  for (; at + kBlock <= code_end; at += kBlock) {
    const __m512i bytes = _mm512_loadu_si512(data + at);
    std::uint64_t value_after = value_first;
    const std::uint64_t counts = RunCodes(_mm512_cmpge_epu8_mask(bytes, flag), value_after);
    const std::uint64_t run_values = (counts << 1) | value_first;
    __m512i before = Permute(one_back, bytes);
    if (value_first != 0) before = _mm512_mask_set1_epi8(before, 1, static_cast<char>(data[at - 1]));
    const __m512i lengths = _mm512_maskz_mov_epi8(
        ~counts, _mm512_mask_mov_epi8(_mm512_set1_epi8(1), run_values, _mm512_and_si512(before, count_bits)));
    const std::uint64_t kept = _mm512_test_epi8_mask(lengths, lengths);  // runs of none give nothing
    const auto total = static_cast<std::size_t>(LaneSum(_mm512_sad_epu8(lengths, _mm512_setzero_si512())));
    const __m512i values = _mm512_maskz_compress_epi8(kept, bytes);
    const __m512i value_lengths = _mm512_maskz_compress_epi8(kept, lengths);
    if (total <= kMostRegisterBlockBytes) {
      const std::size_t registers = (total + kBlock - 1) / kBlock;
      if (done + registers * kBlock > out_size) break;
      const std::uint64_t unused = ~_bzhi_u64(kAllBytes, static_cast<unsigned>(_mm_popcnt_u64(kept)));
      const __m512i ends =
          _mm512_mask_mov_epi8(RunningSums(value_lengths, positions), unused, _mm512_set1_epi8(static_cast<char>(0xFF)));
      for (std::size_t r = 0; r < registers; ++r) {
        const __m512i output = _mm512_add_epi8(positions, _mm512_set1_epi8(static_cast<char>(r * kBlock)));
        _mm512_storeu_si512(out + done + r * kBlock, Permute(CoveringValue(ends, output), values));
      }
    } else {
      if (done + total > out_size) break;
      alignas(kBlock) std::uint8_t value_bytes[kBlock];
      alignas(kBlock) std::uint8_t length_bytes[kBlock];
      _mm512_store_si512(value_bytes, values);
      _mm512_store_si512(length_bytes, value_lengths);
      std::size_t written = done;
      for (std::size_t i = 0, n = static_cast<std::size_t>(_mm_popcnt_u64(kept)); i < n; ++i) {
        std::memset(out + written, value_bytes[i], length_bytes[i]);
        written += length_bytes[i];
      }
    }
    done += total;
    value_first = value_after;
  }
  // The value of a run whose count ended the last block, then the rest one
  // code at a time.
  if (value_first != 0) {
    if (at >= readable) return done;
    const std::size_t n = std::min<std::size_t>(data[at - 1] & kRunCount, out_size - done);
    std::memset(out + done, data[at], n);
    done += n;
    ++at;
  }
  return DecodeOneByOne(data, at, code_end, readable, out, done, out_size);
}

#endif

}  // namespace

Decoded Reader::Fill(std::uint8_t* out, std::size_t count) {
  std::uint8_t* const out_end = out + count;
  while (out < out_end) {
    if (run_left_ > 0) {
      const std::size_t n = std::min(run_left_, static_cast<std::size_t>(out_end - out));
      std::memset(out, run_value_, n);
      out += n;
      run_left_ -= n;
      continue;
    }
    out = FillFast(out, out_end);
    if (out == out_end) break;
    // Near the end of the input chunk or of the output: one code at a
    // time, refilling between its two bytes where needed.
    if (in_ == in_end_ && !Refill()) return error_;
    const std::uint8_t code = *in_++;
    if (code < kRunFlag) {
      *out++ = code;
      continue;
    }
    if (in_ == in_end_ && !Refill()) return error_;
    run_value_ = *in_++;
    run_left_ = code & kRunCount;
  }
  return Decoded::kAll;
}

// Decodes whole codes while the input holds both bytes of any code and the
// output has room for the longest run, so that nothing is checked per code.
// A plain byte is taken as a run of one of itself, chosen without a branch,
// which keeps the processor from guessing wrong on mixed codes; short runs
// are stored eight bytes at a time (the bytes past the run are written over
// by what follows). Returns where it stopped.
std::uint8_t* Reader::FillFast(std::uint8_t* out, std::uint8_t* out_end) {
  constexpr std::size_t kRoom = kLongestRun + 8;
  if (in_end_ - in_ < 2 || static_cast<std::size_t>(out_end - out) <= kRoom) return out;
  const std::uint8_t* in = in_;
  const std::uint8_t* const in_stop = in_end_ - 1;
  std::uint8_t* const out_stop = out_end - kRoom;
  while (in < in_stop && out < out_stop) {
    const std::size_t code = in[0];
    const std::size_t run = (code + (0x100 - kRunFlag)) >> 8;  // 1 for a run code, else 0
    const std::uint8_t value = in[run];
    const std::size_t n = 1 + run * ((code & kRunCount) - 1);  // wraps to 0 for a run of none
    if (n <= 8) {
      const std::uint64_t eight = kEachByte * value;
      std::memcpy(out, &eight, sizeof eight);
    } else {
      std::memset(out, value, n);
    }
    out += n;
    in += 1 + run;
  }
  in_ = in;
  return out;
}

bool Reader::Refill() {
  if (next_ >= end_) {
    error_ = Decoded::kTruncated;
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(work_bytes_, end_ - next_));
  if (!input_.ReadAt(next_, work_, count)) {
    error_ = Decoded::kReadFailed;
    return false;
  }
  next_ += count;
  in_ = work_;
  in_end_ = work_ + count;
  return true;
}

SpanCount CountSpan(const std::uint8_t* data, std::size_t size) {
  return CountSpanWith(ChosenSpanCoder(), data, size);
}

std::size_t DecodeSpan(const std::uint8_t* data, std::size_t start, std::size_t code_end, std::size_t readable,
                       std::uint8_t* out, std::size_t out_size) {
  return DecodeSpanWith(ChosenSpanCoder(), data, start, code_end, readable, out, out_size);
}

SpanCoder ChosenSpanCoder() {
#if defined(PAGIMA_DECODE_AVX512)
  if (ProcessorRuns(SpanCoder::kAvx512)) return SpanCoder::kAvx512;
#endif
  return SpanCoder::kPlain;
}

SpanCount CountSpanWith(SpanCoder coder, const std::uint8_t* data, std::size_t size) {
#if defined(PAGIMA_DECODE_AVX512)
  if (coder == SpanCoder::kAvx512) return CountSpanAvx512(data, size);
#endif
  (void)coder;
  return CountSpanBy(data, size, BlockBytes);
}

std::size_t DecodeSpanWith(SpanCoder coder, const std::uint8_t* data, std::size_t start, std::size_t code_end,
                           std::size_t readable, std::uint8_t* out, std::size_t out_size) {
#if defined(PAGIMA_DECODE_AVX512)
  if (coder == SpanCoder::kAvx512) return DecodeSpanAvx512(data, start, code_end, readable, out, out_size);
#endif
  (void)coder;
  return DecodeSpanPlain(data, start, code_end, readable, out, out_size);
}

Decoded DecodeInStretches(PcxInput& input, std::uint64_t begin, std::uint64_t end, std::uint8_t* out,
                        std::size_t out_size, std::size_t chunk_bytes, PieceTeam& team, std::size_t read_bytes) {
  if (begin >= end) return Decoded::kTruncated;
  const unsigned thread_count = std::max(team.Threads(), 1u);
  chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
  read_bytes = std::clamp<std::size_t>(read_bytes, 1, chunk_bytes);
  const std::uint64_t stretch_bytes =
      std::max<std::uint64_t>((kStretchTimesPicture * static_cast<std::uint64_t>(out_size) + chunk_bytes - 1) / chunk_bytes, kChunksPerThread * thread_count) * chunk_bytes;
  // An input that cannot be read from several threads at once is read from
  // one at a time.
  const bool concurrent = input.ConcurrentReads();
  const SpanCoder coder = ChosenSpanCoder();
  std::mutex reading;
  const auto read_at = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (concurrent) return input.ReadAt(offset, into, count);
    const std::lock_guard<std::mutex> lock(reading);
    return input.ReadAt(offset, into, count);
  };

  // The pieces of work while one stretch is decoded: its chunks, then those
  // of the next stretch, read and counted.
  Stretch stretches[2];
  Stretch* current = &stretches[0];
  Stretch* next = &stretches[1];
  std::size_t to_decode = 0;
  // A part is decoded with the bytes after it that the block decoding looks
  // at, where the stretch has them; a run whose count byte ends the stretch
  // has its value read too.
  constexpr std::size_t kAfterChunk = kBlock + kReadSlack + 1;
  const PieceTeam::Job work = [&](std::size_t piece) {
    const bool decoding = piece < to_decode;
    Stretch& stretch = decoding ? *current : *next;
    const std::size_t i = decoding ? InterleavedChunk(piece, to_decode, thread_count) : piece - to_decode;
    Chunk& c = stretch.chunks[i];
    SpanCount* const parts = stretch.parts.data() + i * stretch.parts_per_chunk;
    const std::uint64_t from = static_cast<std::uint64_t>(i) * chunk_bytes;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, stretch.size - from));
    const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::min(size, read_bytes) + kAfterChunk + 1);
    if (!decoding) {
      c.read = true;
      c.count = kNothing;
      for (std::size_t part = 0, done = 0; done < size; ++part, done += read_bytes) {
        const std::size_t n = std::min(read_bytes, size - done);
        c.read = read_at(stretch.at + from + done, bytes.get(), n);
        if (!c.read) return;
        parts[part] = CountSpanWith(coder, bytes.get(), n);
        c.count = Joined(c.count, parts[part]);
        c.last = bytes[n - 1];
      }
      return;
    }
    // Each part's codes from where the part before it left them, to the
    // place after the part before it's bytes, until the chunk's room is full.
    c.decoded_read = true;
    std::size_t way = c.start;
    std::size_t offset = c.offset;
    std::size_t room = c.bytes;
    const bool last_chunk = i + 1 == stretch.chunks.size();
    for (std::size_t part = 0, done = 0; done < size && room > 0; ++part, done += read_bytes) {
      const std::size_t n = std::min(read_bytes, size - done);
      const std::uint64_t part_from = from + done;
      std::size_t readable = static_cast<std::size_t>(std::min<std::uint64_t>(n + kAfterChunk, stretch.size - part_from));
      const bool value_after =
          last_chunk && done + n == size && parts[part].ends_in_run[way] && !stretch.Last(end);
      readable += value_after ? 1 : 0;
      c.decoded_read = read_at(stretch.at + part_from, bytes.get(), readable);
      if (!c.decoded_read) return;
      const auto part_room = static_cast<std::size_t>(std::min<std::uint64_t>(parts[part].bytes[way], room));
      DecodeSpanWith(coder, bytes.get(), way, n, readable, out + offset, part_room);
      offset += part_room;
      room -= part_room;
      way = parts[part].ends_in_run[way] ? 1 : 0;
    }
  };

  next->Place(begin, end, stretch_bytes, chunk_bytes, read_bytes);
  team.Start(next->chunks.size(), work);
  team.Finish();
  std::swap(current, next);
  std::uint64_t decoded = 0;
  // Whether the first byte of the current stretch is the value of a run.
  bool value_first = false;
  for (;;) {
    // Where each chunk's codes begin and their bytes go, in order.
    to_decode = 0;
    while (to_decode < current->chunks.size() && decoded < out_size) {
      Chunk& c = current->chunks[to_decode];
      if (!c.read) return Decoded::kReadFailed;
      const int way = value_first ? 1 : 0;
      c.start = static_cast<std::size_t>(way);
      std::uint64_t bytes = c.count.bytes[way];
      value_first = c.count.ends_in_run[way];
      // A run whose value the data does not hold gives nothing.
      if (value_first && to_decode + 1 == current->chunks.size() && current->Last(end)) bytes -= c.last & kRunCount;
      c.offset = static_cast<std::size_t>(decoded);
      c.bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, out_size - decoded));
      decoded += bytes;
      ++to_decode;
    }
    const bool more = !current->Last(end) && decoded < out_size;
    if (more) {
      next->Place(current->at + current->size, end, stretch_bytes, chunk_bytes, read_bytes);
    } else {
      next->chunks.clear();
    }
    team.Start(to_decode + next->chunks.size(), work);
    team.Finish();
    for (std::size_t i = 0; i < to_decode; ++i) {
      if (!current->chunks[i].decoded_read) return Decoded::kReadFailed;
    }
    if (!more) break;
    std::swap(current, next);
  }
  return decoded >= out_size ? Decoded::kAll : Decoded::kTruncated;
}

}  // namespace pagima::run_length
