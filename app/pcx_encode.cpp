#include "app/pcx_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PAGIMA_ENCODE_SSSE3 1
#include <immintrin.h>
#endif

namespace pagima {

namespace {

constexpr std::uint8_t kPairMark = 192;  // values from here up must go in a pair

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Index (0..7) of the first zero byte in memory order, 8 when there is none.
// Bytes after the first zero byte may be misread, those before never are.
int FirstZeroByte(std::uint64_t v) {
  const std::uint64_t zeros = (v - kOnes) & ~v & kHighs;
  return zeros == 0 ? 8 : std::countr_zero(zeros) / 8;
}

// Index (0..7) of the first non-zero byte in memory order, 8 when none.
int FirstNonZeroByte(std::uint64_t v) { return v == 0 ? 8 : std::countr_zero(v) / 8; }

// Encoded length of the first `singles` bytes of `bytes`, each a run of
// one: one byte each, two for values from 192 up (both top bits set).
std::size_t SinglesLength(std::uint64_t bytes, int singles) {
  const std::uint64_t paired = bytes & (bytes << 1) & kHighs;
  const std::uint64_t kept = singles == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * singles)) - 1;
  // One bit per byte at the bottom of each byte; the multiplication adds
  // the eight bytes up into the top one.
  const std::uint64_t flags = (paired & kept) >> 7;
  return static_cast<std::size_t>(singles) + static_cast<std::size_t>((flags * kOnes) >> 56);
}

// A run of one: the byte itself, or a pair for values from 192 up. Two
// bytes are always stored; the pointer moves by the bytes that count.
std::uint8_t* PutSingle(std::uint8_t* out, std::uint8_t value) {
  const bool pair = value >= kPairMark;
  out[0] = pair ? static_cast<std::uint8_t>(kPairMark + 1) : value;
  out[1] = value;
  return out + (pair ? 2 : 1);
}

// Any run: one or two bare bytes below 192, else a pair. Two bytes are
// always stored.
std::uint8_t* PutRun(std::uint8_t* out, std::uint8_t value, std::size_t run) {
  const bool pair = run > 2 || value >= kPairMark;
  out[0] = pair ? static_cast<std::uint8_t>(kPairMark + run) : value;
  out[1] = value;
  return out + (pair ? 2 : run);
}

// Length of the run that starts at `start`: equal bytes, at most 63, not
// past the end of the line.
std::size_t RunLength(const std::uint8_t* line, std::size_t start, std::size_t count) {
  const std::uint8_t value = line[start];
  const std::size_t limit = std::min(count, start + kLongestRun);
  std::size_t j = start + 1;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t same = kOnes * value;
    while (j + 8 <= limit) {
      const std::uint64_t differ = Load64(line + j) ^ same;
      if (differ != 0) return j + static_cast<std::size_t>(std::countr_zero(differ) / 8) - start;
      j += 8;
    }
  }
  while (j < limit && line[j] == value) ++j;
  return j - start;
}

}  // namespace

std::size_t EncodeScanLinePlain(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
  std::uint8_t* const first = out;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time, without a branch that depends on the picture:
    // the bytes in front of the first pair of equal neighbours are runs of
    // one; the run that begins behind them follows. `i` is always the
    // start of a run.
    while (i + 16 <= count) {
      const std::uint64_t here = Load64(line + i);
      const int singles = FirstZeroByte(here ^ Load64(line + i + 1));
      std::uint8_t* at = out;
#pragma GCC unroll 8
      for (std::size_t j = 0; j < 8; ++j) at = PutSingle(at, line[i + j]);
      out += SinglesLength(here, singles);
      i += static_cast<std::size_t>(singles);
      const std::uint8_t value = line[i];
      std::size_t run = static_cast<std::size_t>(FirstNonZeroByte(Load64(line + i) ^ (kOnes * value)));
      if (run == 8) run = RunLength(line, i, count);
      out = PutRun(out, value, run);
      i += run;
    }
  }
  while (i < count) {
    const std::size_t run = RunLength(line, i, count);
    out = PutRun(out, line[i], run);
    i += run;
  }
  return static_cast<std::size_t>(out - first);
}


#if defined(PAGIMA_ENCODE_SSSE3)

namespace {

// The vector encoder looks at a window of 64 bytes. For each byte it knows
// whether a run starts there, whether a mark byte goes in front of it (the
// pair mark of a value from 192 up, or the length byte of a run) and the
// mark; the bytes of four positions at a time, mark and value interleaved,
// are then packed by one shuffle.
constexpr std::size_t kWindow = 64;

struct PackTable {
  // Index: bits 0..3 mark needed at positions 0..3, bits 4..7 run starts.
  std::uint8_t lanes[2][256][16];  // [lower or upper eight bytes of the source]
};

constexpr PackTable MakePackTable() {
  PackTable t{};
  for (int index = 0; index < 256; ++index) {
    int o = 0;
    for (int p = 0; p < 4; ++p) {
      if (((index >> (4 + p)) & 1) == 0) continue;
      if ((index >> p) & 1) {
        t.lanes[0][index][o] = static_cast<std::uint8_t>(2 * p);
        t.lanes[1][index][o++] = static_cast<std::uint8_t>(8 + 2 * p);
      }
      t.lanes[0][index][o] = static_cast<std::uint8_t>(2 * p + 1);
      t.lanes[1][index][o++] = static_cast<std::uint8_t>(8 + 2 * p + 1);
    }
    while (o < 16) {
      t.lanes[0][index][o] = 0x80;
      t.lanes[1][index][o++] = 0x80;
    }
  }
  return t;
}

constexpr PackTable kPack = MakePackTable();

__attribute__((target("ssse3,popcnt"))) std::size_t EncodeScanLineSsse3(const std::uint8_t* line,
                                                                        std::size_t count, std::uint8_t* out) {
  std::uint8_t* const first = out;
  const __m128i high = _mm_set1_epi8(static_cast<char>(kPairMark));
  const __m128i single_mark = _mm_set1_epi8(static_cast<char>(kPairMark + 1));
  alignas(16) std::uint8_t marks[kWindow];
  std::size_t i = 0;  // always the start of a run
  // The window and the sixteen bytes behind it are read.
  while (i + kWindow + 16 <= count) {
    const std::uint8_t* window = line + i;
    std::uint64_t equal = 0;   // bit j: byte j equals byte j + 1
    std::uint64_t paired = 0;  // bit j: byte j is 192 or more
    for (int q = 0; q < 4; ++q) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * q));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * q + 1));
      equal |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))))
               << (16 * q);
      paired |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, high), x))))
                << (16 * q);
    }
    const std::uint64_t starts = ~(equal << 1);
    if (starts == 1) {
      // One run fills the window: long runs go their own way.
      const std::size_t run = RunLength(line, i, count);
      out = PutRun(out, line[i], run);
      i += run;
      continue;
    }
    // A run that goes on past the window waits for the next window.
    const std::size_t limit =
        (equal >> 63) != 0 ? static_cast<std::size_t>(63 - std::countl_zero(starts)) : kWindow;
    const std::uint64_t inside = limit == kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << limit) - 1;
    const std::uint64_t begins = starts & inside;
    const std::uint64_t marked = begins & (equal | paired);

    for (int q = 0; q < 4; ++q) _mm_store_si128(reinterpret_cast<__m128i*>(marks + 16 * q), single_mark);
    for (std::uint64_t runs = begins & equal; runs != 0; runs &= runs - 1) {
      const auto j = static_cast<std::size_t>(std::countr_zero(runs));
      const std::uint64_t later = starts >> (j + 1);
      const std::size_t run = later == 0 ? kWindow - j : static_cast<std::size_t>(std::countr_zero(later)) + 1;
      const std::uint8_t value = window[j];
      // Two bare bytes for a pair of values below 192, else the length;
      // chosen without a branch, which the picture would make random.
      const auto bare = static_cast<std::uint8_t>(-static_cast<int>((run == 2) & (value < kPairMark)));
      marks[j] = static_cast<std::uint8_t>((value & bare) | ((kPairMark + run) & ~bare));
    }

#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * b));
      const __m128i mark = _mm_load_si128(reinterpret_cast<const __m128i*>(marks + 16 * b));
      const __m128i both[2] = {_mm_unpacklo_epi8(mark, values), _mm_unpackhi_epi8(mark, values)};
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) {
        const int shift = 16 * b + 4 * g;
        const auto index = static_cast<unsigned>(((marked >> shift) & 15) | (((begins >> shift) & 15) << 4));
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPack.lanes[g & 1][index]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(both[g >> 1], lanes));
        out += _mm_popcnt_u32(index);  // one byte for each mark and each start
      }
    }
    i += limit;
  }
  return static_cast<std::size_t>(out - first) + EncodeScanLinePlain(line + i, count - i, out);
}

}  // namespace

#endif

std::size_t EncodeScanLine(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
#if defined(PAGIMA_ENCODE_SSSE3)
  if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
    return EncodeScanLineSsse3(line, count, out);
  }
#endif
  return EncodeScanLinePlain(line, count, out);
}

}  // namespace pagima
