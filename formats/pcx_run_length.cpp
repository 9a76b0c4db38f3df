#include "formats/pcx_run_length.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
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

// Where a chunk's codes stand in the picture: the offset of the first byte
// they give, and whether the chunk's first byte is the value of a run.
struct Place {
  std::uint64_t offset = 0;
  int way = 0;
};

// The place of the codes after a chunk at `place` that gives `count`.
Place After(const Place& place, const SpanCount& count) {
  return {place.offset + count.bytes[place.way], count.ends_in_run[place.way] ? 1 : 0};
}

// How far a chunk of a stretch has come: read and counted, then placed
// (its place known, and so the place after it), or failed to read. A stage
// only moves forward, and what it makes known is written before it.
enum ChunkStage : std::uint32_t { kWaiting, kCounted, kPlaced, kFailed };

struct ChunkState {
  std::atomic<std::uint32_t> stage{kWaiting};
  SpanCount count;          // from kCounted on
  std::uint8_t last = 0;    // the chunk's last byte, from kCounted on
  Place after;              // from kPlaced on
};

// Pause instructions (about 0.1 ms in all) a thread spins through, looking
// at a chunk before its own that another thread is reading at the same
// moment, before it sleeps until that chunk is counted: a chunk is read and
// counted in about that time, and a thread that sleeps may not run again
// for as long or longer after it is woken.
constexpr int kSpinsBeforeSleeping = 5000;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins through at most `spins` pause instructions until `done()`; whether
// it came.
template <typename Done>
bool SpinUntil(int spins, Done done) {
  for (int spin = 0; spin < spins; ++spin) {
    if (done()) return true;
    SpinPause();
  }
  return done();
}

// Where threads sleep until a chunk they wait for leaves kWaiting. A thread
// counts itself among the sleepers before it looks at the stage for the
// last time, and a stage is set before the sleepers are counted, both in
// one order for all threads: so either the sleeper sees the new stage or
// the setter sees the sleeper and wakes it.
class StageWaits {
 public:
  std::uint32_t OnceCounted(const ChunkState& chunk) {
    std::uint32_t stage = kWaiting;
    const auto counted = [&] { return (stage = chunk.stage.load(std::memory_order_acquire)) != kWaiting; };
    if (SpinUntil(kSpinsBeforeSleeping, counted)) return stage;
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return (stage = chunk.stage.load(std::memory_order_seq_cst)) != kWaiting; });
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return stage;
  }

  void Set(ChunkState& chunk, ChunkStage stage) {
    chunk.stage.store(stage, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> sleepers_{0};
};

// Which pages of the output have been made ready, or are being made ready
// by a thread that took them. A thread that is to decode into a page no one
// has taken makes it ready first; one that finds it being made ready spins
// for it, and past a while writes anyway (the host then clears a page of
// its own for it, as without this). Besides, each thread takes the pages
// kReadyAhead further on that no one has taken yet, so that those are
// usually ready before any thread reaches them.
class PageReadiness {
 public:
  PageReadiness(const FreshPages* fresh, std::uint8_t* out, std::size_t out_size) : fresh_(fresh), out_(out), size_(out_size) {
    if (fresh_ == nullptr || out_size == 0) return;
    page_bytes_ = std::max<std::size_t>(fresh_->PageBytes(), 1);
    first_ = reinterpret_cast<std::uintptr_t>(out) / page_bytes_;
    const std::size_t last = (reinterpret_cast<std::uintptr_t>(out) + out_size - 1) / page_bytes_;
    count_ = last - first_ + 1;
    pages_ = std::make_unique<std::atomic<std::uint8_t>[]>(count_);
  }

  // Before a thread writes out[offset, offset + bytes).
  void BeforeWriting(std::uint64_t offset, std::size_t bytes) {
    if (count_ == 0 || bytes == 0) return;
    for (std::size_t page = PageOf(offset); page <= PageOf(offset + bytes - 1); ++page) {
      if (!Take(page)) SpinUntil(kSpinsForAPage, [&] { return pages_[page].load(std::memory_order_acquire) == kReady; });
    }
    const std::uint64_t ahead = offset + kReadyAhead;
    if (ahead >= size_) return;
    const std::uint64_t ahead_end = std::min<std::uint64_t>(ahead + bytes, size_);
    for (std::size_t page = PageOf(ahead); page <= PageOf(ahead_end - 1); ++page) Take(page);
  }

 private:
  enum : std::uint8_t { kUntouched, kTaken, kReady };
  // Pause instructions (about 1 ms in all) a thread spins through for a
  // page another is making ready: clearing 2 MB takes some tenths of a
  // millisecond here.
  static constexpr int kSpinsForAPage = 45000;
  // How far ahead of its own output a thread makes pages ready: more than
  // all the threads write at one time.
  static constexpr std::uint64_t kReadyAhead = 16u << 20;

  std::size_t PageOf(std::uint64_t offset) const {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(out_) + offset) / page_bytes_ - first_);
  }
  // Makes the page ready if no thread had taken it; false when one had.
  bool Take(std::size_t page) {
    std::uint8_t untouched = kUntouched;
    if (pages_[page].load(std::memory_order_relaxed) != kUntouched ||
        !pages_[page].compare_exchange_strong(untouched, kTaken, std::memory_order_acq_rel)) {
      return pages_[page].load(std::memory_order_acquire) == kReady;
    }
    // The page's part of the output: all of it but at the output's ends.
    const auto out_at = reinterpret_cast<std::uintptr_t>(out_);
    const std::uintptr_t page_at = (first_ + page) * page_bytes_;
    const std::uintptr_t from = std::max(page_at, out_at);
    const std::uintptr_t to = std::min(page_at + page_bytes_, out_at + size_);
    fresh_->MakeReady(out_ + (from - out_at), to - from);
    pages_[page].store(kReady, std::memory_order_release);
    return true;
  }

  const FreshPages* fresh_;
  std::uint8_t* out_;
  std::size_t size_;
  std::size_t page_bytes_ = 1;
  std::uintptr_t first_ = 0;
  std::size_t count_ = 0;
  std::unique_ptr<std::atomic<std::uint8_t>[]> pages_;
};

// The chunks of one stretch of the data and where its codes begin. Every
// thread takes the next chunk in order, reads it into room of its own,
// counts it and says so; then it finds the chunk's place from the chunks
// before it, walking back to the nearest one already placed and forward
// again over the counts between (most of them counted by other threads
// meanwhile), says where the codes after it go, and decodes the chunk from
// the same room to its place. The data is so read once, no thread waits
// for another's decoding, and no memory holds more than a chunk a thread.
struct Stretch {
  std::uint64_t at = 0;
  std::uint64_t size = 0;
  Place start;
  std::size_t chunk_bytes = 1;
  std::unique_ptr<ChunkState[]> chunks;
  std::size_t chunk_count = 0;
  std::atomic<std::size_t> next{0};
  // Set once a placed chunk's codes reach the end of the picture: the
  // chunks after it are not needed.
  std::atomic<bool> filled{false};
  mutable StageWaits waits;

  Stretch(std::uint64_t from, std::uint64_t end, std::uint64_t most, std::size_t chunk_size, Place place)
      : at(from), size(std::min<std::uint64_t>(most, end - from)), start(place), chunk_bytes(chunk_size) {
    chunk_count = static_cast<std::size_t>((size + chunk_bytes - 1) / chunk_bytes);
    chunks = std::make_unique<ChunkState[]>(chunk_count);
  }
  bool Last(std::uint64_t end) const { return at + size == end; }
  std::uint64_t ChunkAt(std::size_t i) const { return at + static_cast<std::uint64_t>(i) * chunk_bytes; }
  std::size_t ChunkSize(std::size_t i) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, size - static_cast<std::uint64_t>(i) * chunk_bytes));
  }

  // The place of chunk `i`, once every chunk before it is counted; false
  // when one of them failed to read.
  bool PlaceOf(std::size_t i, Place& place) const {
    std::size_t from = i;
    place = start;
    while (from > 0) {
      const std::uint32_t stage = waits.OnceCounted(chunks[from - 1]);
      if (stage == kFailed) return false;
      if (stage == kPlaced) {
        place = chunks[from - 1].after;
        break;
      }
      --from;
    }
    for (std::size_t j = from; j < i; ++j) place = After(place, chunks[j].count);
    return true;
  }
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

// Running sums across the register: byte i becomes the sum of bytes 0 to i
// (which must fit in a byte). Within each 8-byte lane by shifting the lane
// up a byte, two and four; then each lane gets the sum of the lanes before
// it, its own sum spread to all its bytes and shifted up a lane, two and
// four.
PAGIMA_AVX512 inline __m512i RunningSums(__m512i v) {
  constexpr int kByteBits = 8;
  for (int k = 1; k < 8; k <<= 1) v = _mm512_add_epi8(v, _mm512_maskz_slli_epi64(0xFF, v, k * kByteBits));
  constexpr long long kLowLast = 0x0707070707070707ll;   // byte 7 of a 16-byte half, for each of its first eight
  constexpr long long kHighLast = 0x0F0F0F0F0F0F0F0Fll;  // byte 15, for each of the last eight
  const __m512i lane_sums = _mm512_shuffle_epi8(
      v, _mm512_set_epi64(kHighLast, kLowLast, kHighLast, kLowLast, kHighLast, kLowLast, kHighLast, kLowLast));
  __m512i before = _mm512_maskz_alignr_epi64(0xFF, lane_sums, _mm512_setzero_si512(), 7);
  before = _mm512_add_epi8(before, _mm512_maskz_alignr_epi64(0xFF, before, _mm512_setzero_si512(), 7));
  before = _mm512_add_epi8(before, _mm512_maskz_alignr_epi64(0xFF, before, _mm512_setzero_si512(), 6));
  before = _mm512_add_epi8(before, _mm512_maskz_alignr_epi64(0xFF, before, _mm512_setzero_si512(), 4));
  return _mm512_add_epi8(v, before);
}

// For each output position (below 255) in `positions`, the value that
// covers it: how many of the values' ends (ascending, the unused ones 255)
// lie at or before it, found by halving in six steps. The probe starts at
// the middle end and moves up or down by half as far at each step.
PAGIMA_AVX512 inline __m512i CoveringValue(__m512i ends, __m512i positions) {
  __m512i probe = _mm512_set1_epi8(static_cast<char>(kBlock / 2 - 1));
  for (unsigned half = kBlock / 4; half > 0; half >>= 1) {
    const __m512i step = _mm512_set1_epi8(static_cast<char>(half));
    const std::uint64_t past = _mm512_cmple_epu8_mask(Permute(probe, ends), positions);
    probe = _mm512_mask_add_epi8(_mm512_sub_epi8(probe, step), past, probe, step);
  }
  const std::uint64_t past = _mm512_cmple_epu8_mask(Permute(probe, ends), positions);
  return _mm512_mask_add_epi8(probe, past, probe, _mm512_set1_epi8(1));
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
    const auto value_count = static_cast<std::size_t>(_mm_popcnt_u64(kept));
    if (total == value_count) {
      // Every value gives one byte: the values are the output.
      if (done + kBlock > out_size) break;
      _mm512_storeu_si512(out + done, values);
    } else if (total <= kMostRegisterBlockBytes) {
      const std::size_t registers = (total + kBlock - 1) / kBlock;
      if (done + registers * kBlock > out_size) break;
      // The unused lengths are 0, so their ends are the total: no output
      // byte before it counts them.
      const __m512i ends = RunningSums(value_lengths);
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

namespace {

// A chunk is decoded with the bytes after it that the block decoding looks
// at, where the stretch has them; a run whose count byte ends the stretch
// has its value read too.
constexpr std::size_t kAfterChunk = kBlock + kReadSlack + 1;

// What every thread does with the chunks of a stretch, and what the
// threads share while they do it: the file, the picture and its pages.
class ChunkDecoder {
 public:
  ChunkDecoder(PcxInput& input, std::uint64_t end, std::uint8_t* out, std::size_t out_size, std::size_t chunk_bytes,
               std::size_t read_bytes, const FreshPages* fresh)
      : input_(input),
        concurrent_(input.ConcurrentReads()),
        end_(end),
        out_(out),
        out_size_(out_size),
        chunk_bytes_(chunk_bytes),
        read_bytes_(read_bytes),
        pages_(fresh, out, out_size) {}

  // Takes the chunks of `s` in order, one at a time, until none is left or
  // the picture is full.
  void Work(Stretch& s) {
    const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_bytes_ + kAfterChunk + 1);
    while (!s.filled.load(std::memory_order_relaxed)) {
      const std::size_t i = s.next.fetch_add(1, std::memory_order_relaxed);
      if (i >= s.chunk_count) return;
      ChunkState& c = s.chunks[i];
      const std::size_t readable =
          static_cast<std::size_t>(std::min<std::uint64_t>(s.ChunkSize(i) + kAfterChunk, s.at + s.size - s.ChunkAt(i)));
      if (!ReadAndCount(s, i, room.get(), readable)) {
        s.waits.Set(c, kFailed);
        continue;
      }
      s.waits.Set(c, kCounted);
      Place place;
      if (!s.PlaceOf(i, place)) continue;
      c.after = After(place, c.count);
      s.waits.Set(c, kPlaced);
      if (c.after.offset >= out_size_) s.filled.store(true, std::memory_order_relaxed);
      if (place.offset < out_size_) DecodePlaced(s, i, place, room.get(), readable);
    }
  }

  // Whether the value of a run whose count byte ended a stretch could not
  // be read.
  bool ValueUnread() const { return value_unread_.load(std::memory_order_relaxed); }

 private:
  // An input that cannot be read from several threads at once is read from
  // one at a time.
  bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (concurrent_) return input_.ReadAt(offset, into, count);
    const std::lock_guard<std::mutex> lock(reading_);
    return input_.ReadAt(offset, into, count);
  }

  // Reads chunk `i` and the `readable` bytes from its start into `room`
  // and counts it; false when it cannot be read. Each part is counted as
  // soon as it is read, while it is in the nearest cache; the bytes after
  // the chunk come with its last part.
  bool ReadAndCount(Stretch& s, std::size_t i, std::uint8_t* room, std::size_t readable) {
    ChunkState& c = s.chunks[i];
    const std::uint64_t from = s.ChunkAt(i);
    const std::size_t size = s.ChunkSize(i);
    c.count = kNothing;
    for (std::size_t done = 0; done < size; done += read_bytes_) {
      const std::size_t n = std::min(read_bytes_, size - done);
      if (!ReadAt(from + done, room + done, done + n == size ? readable - done : n)) return false;
      c.count = Joined(c.count, CountSpanWith(coder_, room + done, n));
    }
    c.last = room[size - 1];
    return true;
  }

  // Decodes chunk `i`, read into `room`, to its place in the picture.
  void DecodePlaced(Stretch& s, std::size_t i, const Place& place, std::uint8_t* room, std::size_t readable) {
    const ChunkState& c = s.chunks[i];
    const std::size_t size = s.ChunkSize(i);
    if (i + 1 == s.chunk_count && c.count.ends_in_run[place.way] && !s.Last(end_)) {
      if (!ReadAt(s.ChunkAt(i) + readable, room + readable, 1)) value_unread_.store(true, std::memory_order_relaxed);
      ++readable;
    }
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(c.count.bytes[place.way], out_size_ - place.offset));
    pages_.BeforeWriting(place.offset, bytes);
    DecodeSpanWith(coder_, room, static_cast<std::size_t>(place.way), size, readable, out_ + place.offset, bytes);
  }

  PcxInput& input_;
  const bool concurrent_;
  std::mutex reading_;
  const SpanCoder coder_ = ChosenSpanCoder();
  const std::uint64_t end_;
  std::uint8_t* const out_;
  const std::size_t out_size_;
  const std::size_t chunk_bytes_;
  const std::size_t read_bytes_;
  PageReadiness pages_;
  std::atomic<bool> value_unread_{false};
};

// Where the codes of a decoded stretch that begins at `place` end, over
// every chunk the picture needs; false when one of those could not be read.
bool EndOfStretch(const Stretch& s, std::uint64_t end, std::size_t out_size, Place& place) {
  for (std::size_t i = 0; i < s.chunk_count && place.offset < out_size; ++i) {
    const ChunkState& c = s.chunks[i];
    if (c.stage.load(std::memory_order_acquire) == kFailed) return false;
    place = After(place, c.count);
    // A run whose value the data does not hold gives nothing.
    if (place.way == 1 && i + 1 == s.chunk_count && s.Last(end)) place.offset -= c.last & kRunCount;
  }
  return true;
}

}  // namespace

Decoded DecodeInStretches(PcxInput& input, std::uint64_t begin, std::uint64_t end, std::uint8_t* out,
                        std::size_t out_size, std::size_t chunk_bytes, PieceTeam& team, std::size_t read_bytes,
                        const FreshPages* fresh) {
  if (begin >= end) return Decoded::kTruncated;
  if (out_size == 0) return Decoded::kAll;
  const unsigned thread_count = std::max(team.Threads(), 1u);
  chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
  read_bytes = std::clamp<std::size_t>(read_bytes, 1, chunk_bytes);
  const std::uint64_t stretch_bytes =
      std::max<std::uint64_t>((kStretchTimesPicture * static_cast<std::uint64_t>(out_size) + chunk_bytes - 1) / chunk_bytes,
                              thread_count) *
      chunk_bytes;
  ChunkDecoder decoder(input, end, out, out_size, chunk_bytes, read_bytes, fresh);
  Stretch* stretch = nullptr;
  const PieceTeam::Job work = [&](std::size_t) { decoder.Work(*stretch); };
  Place place;
  for (std::uint64_t at = begin;;) {
    Stretch current(at, end, stretch_bytes, chunk_bytes, place);
    stretch = &current;
    team.Start(thread_count, work);
    team.Finish();
    if (decoder.ValueUnread() || !EndOfStretch(current, end, out_size, place)) return Decoded::kReadFailed;
    if (place.offset >= out_size) return Decoded::kAll;
    if (current.Last(end)) return Decoded::kTruncated;
    at += current.size;
  }
}

}  // namespace pagima::run_length
