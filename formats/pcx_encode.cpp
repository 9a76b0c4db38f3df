#include "formats/pcx_encode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PAGIMA_ENCODE_AVX2 1
#include <immintrin.h>
#endif

namespace pagima {

namespace {

constexpr std::uint8_t kPairMark = kPcxRunFlag;  // values from here up must go in a pair
constexpr std::size_t kLongestRun = kPcxLongestRun;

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

// A run: one or two bare bytes below 192, else a pair. Two bytes are
// always stored; the pointer moves by the bytes that count.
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
      for (std::size_t j = 0; j < 8; ++j) at = PutRun(at, line[i + j], 1);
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


#if defined(PAGIMA_ENCODE_AVX2)

namespace {

// The vector encoder walks the line in fixed windows of 64 bytes and emits
// every run at its last byte: a run of one below 192 as the bare value, any
// other run as a mark and the value, where the mark is 192 + length, or the
// value again for two equal bytes below 192. So each byte of the window
// gives nothing, its value, or a mark and its value; four bytes at a time,
// mark and value interleaved, are packed by one shuffle. The run still open
// at the end of a window is carried into the next one by its start.
constexpr std::size_t kWindow = 64;

struct PackTable {
  // Index: bits 0..3 mark kept at positions 0..3, bits 4..7 value kept.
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

// The rest of a line from `p` on, at most one window, for the vector
// encoders: a copy with a byte other than the line's last behind it, so a
// window reads past the line's end without a run going on there, and the
// bits of the window's bytes that belong to the line.
struct LineTail {
  LineTail(const std::uint8_t* line, std::size_t p, std::size_t count) {
    const std::size_t rest = count - p;
    std::memcpy(bytes, line + p, rest);
    std::memset(bytes + rest, static_cast<std::uint8_t>(~line[count - 1]), sizeof bytes - rest);
    valid = rest == kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
  }

  alignas(64) std::uint8_t bytes[2 * kWindow];
  std::uint64_t valid;
};

// True when the run still open at the start of the window at `p` (begun at
// `start`) reaches 64 bytes by its end in the window (the lowest bit of
// `ends`; none when there is none): only that run can, since a run begun
// inside the window is shorter.
bool OpenRunTooLong(std::size_t p, std::uint64_t ends, std::size_t start) {
  const auto first_end = static_cast<std::size_t>(std::countr_zero(ends));
  return p + first_end + 1 - start > kLongestRun;
}

// The window at `p` run by run, long runs cut into runs of 63, and the run
// left open at its end cut down to fewer than 64 bytes.
// Inlined, so that the open run's start stays in a register.
[[gnu::always_inline]] inline std::uint8_t* EncodeRunByRun(const std::uint8_t* line, std::size_t p,
                                                          std::uint64_t ends, std::size_t& start, std::uint8_t* out) {
  for (std::uint64_t e = ends; e != 0; e &= e - 1) {
    const std::size_t end = p + static_cast<std::size_t>(std::countr_zero(e));
    std::size_t run = end + 1 - start;
    for (; run > kLongestRun; run -= kLongestRun) out = PutRun(out, line[end], kLongestRun);
    out = PutRun(out, line[end], run);
    start = end + 1;
  }
  for (; p + kWindow - start > kLongestRun; start += kLongestRun) out = PutRun(out, line[start], kLongestRun);
  return out;
}

#define PAGIMA_AVX2 __attribute__((target("avx2,bmi,popcnt")))

// Each byte the largest of itself and all bytes before it in the register.
PAGIMA_AVX2 __m256i RunningMax(__m256i v) {
  v = _mm256_max_epu8(v, _mm256_slli_si256(v, 1));
  v = _mm256_max_epu8(v, _mm256_slli_si256(v, 2));
  v = _mm256_max_epu8(v, _mm256_slli_si256(v, 4));
  v = _mm256_max_epu8(v, _mm256_slli_si256(v, 8));
  // The lower half's last byte goes on into the upper half.
  const __m256i top = _mm256_shuffle_epi8(v, _mm256_set1_epi8(15));
  return _mm256_max_epu8(v, _mm256_permute2x128_si256(top, top, 0x08));
}

// The bytes of `v` moved up by one, byte 0 taking the last byte of `before`.
PAGIMA_AVX2 __m256i ShiftInByte(__m256i v, __m256i before) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
}

PAGIMA_AVX2 std::uint8_t* PackFour(std::uint8_t* out, __m128i both, int half, unsigned index) {
  const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPack.lanes[half][index]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(both, lanes));
  return out + _mm_popcnt_u32(index);  // one byte for each mark and each value
}

// Marks and values of 32 bytes, interleaved, as eight groups of four.
PAGIMA_AVX2 std::uint8_t* PackThirtyTwo(std::uint8_t* out, __m256i marks, __m256i values, std::uint64_t even,
                                        std::uint64_t odd) {
  const __m256i low = _mm256_unpacklo_epi8(marks, values);   // bytes 0-7 and 16-23
  const __m256i high = _mm256_unpackhi_epi8(marks, values);  // bytes 8-15 and 24-31
  const __m128i quarter[4] = {_mm256_castsi256_si128(low), _mm256_castsi256_si128(high),
                              _mm256_extracti128_si256(low, 1), _mm256_extracti128_si256(high, 1)};
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) {
    out = PackFour(out, quarter[q], 0, static_cast<unsigned>((even >> (8 * q)) & 0xFF));
    out = PackFour(out, quarter[q], 1, static_cast<unsigned>((odd >> (8 * q)) & 0xFF));
  }
  return out;
}

// What one window leaves for the next.
struct WindowCarry {
  __m256i equal_before;  // the upper half of the last window's equal bytes
  std::uint64_t equal;   // 1 when the last byte of the last window equals its successor
  std::size_t start;     // where the open run begins
};

// Encodes the window of the 64 bytes at `w`, which are bytes p.. of `line`,
// and byte w[64]; only the bytes marked in `valid` belong to the line (the
// last of them differs from its successor).
PAGIMA_AVX2 inline std::uint8_t* EncodeWindow(const std::uint8_t* line, std::size_t p, const std::uint8_t* w,
                                              std::uint64_t valid, WindowCarry& carry, std::uint8_t* out) {
  // Byte k of a window: k + 64 where a run starts, else 0; the running
  // maximum then gives the start of the run each byte belongs to.
  const __m256i start_low = _mm256_setr_epi8(64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81,
                                             82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95);
  const __m256i start_high = _mm256_add_epi8(start_low, _mm256_set1_epi8(32));
  // 192 + length = (k + 1) - (start + 64), modulo 256.
  const __m256i mark_low = _mm256_sub_epi8(start_low, _mm256_set1_epi8(63));
  const __m256i mark_high = _mm256_sub_epi8(start_high, _mm256_set1_epi8(63));
  const __m256i pair_mark = _mm256_set1_epi8(static_cast<char>(kPairMark));
  const __m256i two_mark = _mm256_set1_epi8(static_cast<char>(kPairMark + 2));
  constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Fu;

  const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32));
  const __m256i eqa = _mm256_cmpeq_epi8(xa, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 1)));
  const __m256i eqb = _mm256_cmpeq_epi8(xb, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 33)));
  const std::uint64_t equal = static_cast<std::uint32_t>(_mm256_movemask_epi8(eqa)) |
                              static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(eqb)))
                                  << 32;
  const std::uint64_t ends = ~equal & valid;                 // bit k: a run ends at byte k
  const std::uint64_t follows = (equal << 1) | carry.equal;  // bit k: byte k equals the one before
  const __m256i follows_a = ShiftInByte(eqa, carry.equal_before);
  const __m256i follows_b = ShiftInByte(eqb, eqa);
  carry.equal_before = eqb;
  carry.equal = equal >> 63;

  std::size_t& start = carry.start;
  if (OpenRunTooLong(p, ends, start)) return EncodeRunByRun(line, p, ends, start, out);

  // Start of the run of each byte, plus 64, relative to the window.
  const __m256i open = _mm256_set1_epi8(static_cast<char>(start + kWindow - p));
  const __m256i sa = _mm256_max_epu8(RunningMax(_mm256_andnot_si256(follows_a, start_low)), open);
  const __m256i top_a = _mm256_shuffle_epi8(sa, _mm256_set1_epi8(15));
  const __m256i sb = _mm256_max_epu8(RunningMax(_mm256_andnot_si256(follows_b, start_high)),
                                     _mm256_permute2x128_si256(top_a, top_a, 0x11));
  const __m256i high_a = _mm256_cmpeq_epi8(_mm256_max_epu8(xa, pair_mark), xa);
  const __m256i high_b = _mm256_cmpeq_epi8(_mm256_max_epu8(xb, pair_mark), xb);
  __m256i ma = _mm256_sub_epi8(mark_low, sa);
  __m256i mb = _mm256_sub_epi8(mark_high, sb);
  // Two equal bytes below 192 go bare: the value instead of the mark.
  ma = _mm256_blendv_epi8(ma, xa, _mm256_andnot_si256(high_a, _mm256_cmpeq_epi8(ma, two_mark)));
  mb = _mm256_blendv_epi8(mb, xb, _mm256_andnot_si256(high_b, _mm256_cmpeq_epi8(mb, two_mark)));
  const std::uint64_t high = static_cast<std::uint32_t>(_mm256_movemask_epi8(high_a)) |
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high_b)))
                                 << 32;
  // Every run end keeps its value; a mark too unless it is a lone byte
  // below 192.
  const std::uint64_t values = ends;
  const std::uint64_t marks = ends & (high | follows);
  // Pack indexes of the groups of four: even groups, odd groups.
  const std::uint64_t even = (marks & kLowNibbles) | ((values & kLowNibbles) << 4);
  const std::uint64_t odd = ((marks >> 4) & kLowNibbles) | (values & ~kLowNibbles);
  out = PackThirtyTwo(out, ma, xa, even, odd);
  out = PackThirtyTwo(out, mb, xb, even >> 32, odd >> 32);
  start = p + kWindow - static_cast<std::size_t>(std::countl_zero(ends));
  return out;
}

PAGIMA_AVX2 std::size_t EncodeScanLineAvx2(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
  std::uint8_t* const first = out;
  WindowCarry carry{_mm256_setzero_si256(), 0, 0};
  std::size_t p = 0;
  // Every window compares its last byte with the one behind it.
  for (; p + kWindow < count; p += kWindow) out = EncodeWindow(line, p, line + p, ~std::uint64_t{0}, carry, out);
  if (p < count) {
    const LineTail tail(line, p, count);
    out = EncodeWindow(line, p, tail.bytes, tail.valid, carry, out);
  }
  return static_cast<std::size_t>(out - first);
}

#define PAGIMA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

// The same windows with the processor's byte compression: the ends of the
// runs of a window are gathered in order, each run's length is its end less
// the end before it, and every run gives a mark and its value, interleaved;
// one compression per half keeps the bytes that go out.
PAGIMA_AVX512 inline std::uint8_t* EncodeWindowCompressed(const std::uint8_t* line, std::size_t p,
                                                         const std::uint8_t* w, std::uint64_t valid,
                                                         std::size_t& start, std::uint8_t* out) {
  constexpr std::uint64_t kEvenBits = 0x5555555555555555u;
  const __m512i x = _mm512_loadu_si512(w);
  const std::uint64_t equal = _mm512_cmpeq_epi8_mask(x, _mm512_loadu_si512(w + 1));
  const std::uint64_t ends = ~equal & valid;  // bit k: a run ends at byte k
  if (OpenRunTooLong(p, ends, start)) return EncodeRunByRun(line, p, ends, start, out);

  const __m512i positions = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                                            44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                            25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                            5, 4, 3, 2, 1, 0);
  // Run i ends at end[i]; the one before it at end[i - 1], the open run's
  // start less one before the first (modulo 256, so it may lie before p).
  const __m512i end = _mm512_maskz_compress_epi8(ends, positions);
  const __m512i before_first = _mm512_set1_epi8(static_cast<char>(start - p - 1));
  const __m512i one_back = _mm512_sub_epi8(positions, _mm512_set1_epi8(1));
  const __m512i end_before = _mm512_mask_permutexvar_epi8(before_first, ~std::uint64_t{1}, one_back, end);
  const __m512i length = _mm512_sub_epi8(end, end_before);
  const __m512i value = _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, end, x);  // the byte at each end

  const std::uint64_t low = _mm512_cmplt_epu8_mask(value, _mm512_set1_epi8(static_cast<char>(kPairMark)));
  const std::uint64_t lone = low & _mm512_cmpeq_epi8_mask(length, _mm512_set1_epi8(1));
  const std::uint64_t twin = low & _mm512_cmpeq_epi8_mask(length, _mm512_set1_epi8(2));
  // A mark is 192 + length, or the value again for two bytes below 192.
  const __m512i mark =
      _mm512_mask_mov_epi8(_mm512_add_epi8(length, _mm512_set1_epi8(static_cast<char>(kPairMark))), twin, value);
  const auto runs = static_cast<unsigned>(std::popcount(ends));
  const std::uint64_t counted = _bzhi_u64(~std::uint64_t{0}, runs);
  const std::uint64_t marks = counted & ~lone;

  // Byte 2i of a half the mark of run i of that half, byte 2i + 1 its value.
  const __m512i take_low = _mm512_set_epi8(95, 31, 94, 30, 93, 29, 92, 28, 91, 27, 90, 26, 89, 25, 88, 24, 87, 23, 86,
                                           22, 85, 21, 84, 20, 83, 19, 82, 18, 81, 17, 80, 16, 79, 15, 78, 14, 77, 13,
                                           76, 12, 75, 11, 74, 10, 73, 9, 72, 8, 71, 7, 70, 6, 69, 5, 68, 4, 67, 3, 66,
                                           2, 65, 1, 64, 0);
  const __m512i take_high = _mm512_add_epi8(take_low, _mm512_set1_epi8(32));
  const std::uint64_t keep_low = _pdep_u64(marks, kEvenBits) | _pdep_u64(counted, ~kEvenBits);
  const __m512i half_low = _mm512_maskz_compress_epi8(keep_low, _mm512_permutex2var_epi8(mark, take_low, value));
  const auto low_bytes = static_cast<unsigned>(std::popcount(keep_low));
  _mm512_storeu_si512(out, half_low);  // the slack takes what lies behind
  out += low_bytes;
  if (runs > kWindow / 2) {
    const std::uint64_t keep_high = _pdep_u64(marks >> 32, kEvenBits) | _pdep_u64(counted >> 32, ~kEvenBits);
    const __m512i half_high = _mm512_maskz_compress_epi8(keep_high, _mm512_permutex2var_epi8(mark, take_high, value));
    const auto high_bytes = static_cast<unsigned>(std::popcount(keep_high));
    _mm512_storeu_si512(out, half_high);
    out += high_bytes;
  }
  start = p + kWindow - static_cast<std::size_t>(std::countl_zero(ends));
  return out;
}

PAGIMA_AVX512 std::size_t EncodeScanLineAvx512(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
  std::uint8_t* const first = out;
  std::size_t start = 0;
  std::size_t p = 0;
  for (; p + kWindow < count; p += kWindow) out = EncodeWindowCompressed(line, p, line + p, ~std::uint64_t{0}, start, out);
  if (p < count) {
    const LineTail tail(line, p, count);
    out = EncodeWindowCompressed(line, p, tail.bytes, tail.valid, start, out);
  }
  return static_cast<std::size_t>(out - first);
}

}  // namespace

#endif

bool EncoderRuns(ScanLineEncoder encoder) {
#if defined(PAGIMA_ENCODE_AVX2)
  return ProcessorRuns(encoder);
#else
  return encoder == ScanLineEncoder::kPlain;
#endif
}

std::size_t EncodeScanLineWith(ScanLineEncoder encoder, const std::uint8_t* line, std::size_t count,
                               std::uint8_t* out) {
#if defined(PAGIMA_ENCODE_AVX2)
  if (encoder == ScanLineEncoder::kAvx512) return EncodeScanLineAvx512(line, count, out);
  if (encoder == ScanLineEncoder::kAvx2) return EncodeScanLineAvx2(line, count, out);
#endif
  (void)encoder;
  return EncodeScanLinePlain(line, count, out);
}

ScanLineEncoder ChosenEncoder() {
  for (const ScanLineEncoder encoder : {ScanLineEncoder::kAvx512, ScanLineEncoder::kAvx2}) {
    if (EncoderRuns(encoder)) return encoder;
  }
  return ScanLineEncoder::kPlain;
}

std::size_t EncodeScanLine(const std::uint8_t* line, std::size_t count, std::uint8_t* out) {
  return EncodeScanLineWith(ChosenEncoder(), line, count, out);
}

}  // namespace pagima
