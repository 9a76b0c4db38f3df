/*
 * Glyphs lie in memory one after another while a band lies row by row, so drawing is a
 * transposition: byte r of the glyph in cell k goes to column k of row r. The glyph bytes are
 * inverted once, when BandGlyphs is made, which leaves only copying for each line. Draw puts the
 * line into a padded buffer, and DrawCells reads it from there, with AVX2 where it can and byte by
 * byte elsewhere. Each Draw overwrites the same rows, so what Row points to must be used before
 * the next one.
 */
#include "convert/text_band.h"

#include <algorithm>
#include <cstring>

#include "formats/processor_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PAGIMA_BAND_AVX2 1
#include <immintrin.h>
#endif

namespace pagima {

namespace {
constexpr char kBlank = ' ';
// Rows a multiple of 4 KiB apart would all fall into the same cache sets;
// a little room between them spreads them out.
constexpr std::size_t kRowSkew = 64;

#if defined(PAGIMA_BAND_AVX2)
// Twelve rows of 32 characters at a time: the glyphs of characters j and
// 16 + j share a register, one in each half, and both halves are
// transposed together.
template <typename Cell>
__attribute__((target("avx2"))) void DrawTwelveRowsAvx2(const std::uint8_t* glyphs, std::size_t glyph_stride,
                                                         const Cell* text, std::size_t count,
                                                         std::uint8_t* rows, std::size_t stride) {
  for (std::size_t k = 0; k < count; k += 32) {  // count: a multiple of 32
    __m256i g[16];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < 16; ++j) {
      // Each load takes a glyph's whole 16-byte slot, so the slots must stay 16 bytes wide
      // although twelve rows are drawn. A cell must be a number below the glyph count.
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + text[k + j] * glyph_stride));
      const __m128i second =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + text[k + 16 + j] * glyph_stride));
      g[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    }
    __m256i b[16];
#pragma GCC unroll 16
    for (int j = 0; j < 16; j += 2) {
      // b[j] interleaves rows 0 to 7 of glyphs j and j + 1, b[j + 1] their rows 8 to 15.
      b[j] = _mm256_unpacklo_epi8(g[j], g[j + 1]);
      b[j + 1] = _mm256_unpackhi_epi8(g[j], g[j + 1]);
    }
    __m256i c[12];
#pragma GCC unroll 16
    for (int q = 0; q < 4; ++q) {
      // The three registers of each q hold rows 0 to 3, 4 to 7 and 8 to 11 of glyphs 4q to 4q + 3;
      // rows 12 to 15 are dropped here.
      c[q * 3 + 0] = _mm256_unpacklo_epi16(b[q * 4], b[q * 4 + 2]);
      c[q * 3 + 1] = _mm256_unpackhi_epi16(b[q * 4], b[q * 4 + 2]);
      c[q * 3 + 2] = _mm256_unpacklo_epi16(b[q * 4 + 1], b[q * 4 + 3]);
    }
    __m256i d[12];
#pragma GCC unroll 16
    for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 16
      for (int p = 0; p < 3; ++p) {
        // d[h * 6 + i] holds rows 2i and 2i + 1 of the eight glyphs from 8h on: h = 1 and p = 2
        // put rows 8 and 9 of glyphs 8 to 15 into d[10].
        d[h * 6 + p * 2] = _mm256_unpacklo_epi32(c[h * 6 + p], c[h * 6 + 3 + p]);
        d[h * 6 + p * 2 + 1] = _mm256_unpackhi_epi32(c[h * 6 + p], c[h * 6 + 3 + p]);
      }
    }
#pragma GCC unroll 16
    for (int p = 0; p < 6; ++p) {
      // These unpacks work within each 128-bit half, so characters k to k + 15 stay in the low
      // half and the next 16 in the high one, already in column order.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + static_cast<std::size_t>(2 * p) * stride + k),
                          _mm256_unpacklo_epi64(d[p], d[6 + p]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + static_cast<std::size_t>(2 * p + 1) * stride + k),
                          _mm256_unpackhi_epi64(d[p], d[6 + p]));
    }
  }
}
#endif

}  // namespace

BandGlyphs::BandGlyphs(int rows, bool two_byte_cells, std::size_t count)
    : rows_(rows < kMostRows ? rows : kMostRows), two_byte_cells_(two_byte_cells), inverted_(count * kStride, 0xFF) {}

BandGlyphs BandGlyphs::FromTable(const GlyphTable& table, int rows) {
  constexpr int kCodes = 256;
  BandGlyphs glyphs(rows, false, kCodes);
  for (int c = 0; c < kCodes; ++c) {
    for (int r = 0; r < glyphs.rows_; ++r) {
      // The source steps by the full `rows`, the copy by 16, so glyph 2 of a twelve-row table is
      // read from byte 24 and kept at byte 32.
      glyphs.inverted_[static_cast<std::size_t>(c) * kStride + static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>(~GlyphByte(table, c * rows + r));
    }
  }
  return glyphs;
}

BandGlyphs BandGlyphs::FromFont(std::span<const std::uint8_t> bytes, int count, int rows) {
  BandGlyphs glyphs(rows, true, static_cast<std::size_t>(count));
  for (int g = 0; g < count; ++g) {
    for (int r = 0; r < glyphs.rows_; ++r) {
      glyphs.inverted_[static_cast<std::size_t>(g) * kStride + static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>(~bytes[static_cast<std::size_t>(g * rows + r)]);
    }
  }
  return glyphs;
}

TextBand::TextBand(const GlyphTable& table, int rows, std::size_t width)
    : TextBand(std::make_unique<BandGlyphs>(BandGlyphs::FromTable(table, rows)), width) {}

TextBand::TextBand(std::unique_ptr<BandGlyphs> owned, std::size_t width) : TextBand(*owned, width) {
  // Moving the pointer does not move the glyphs, so glyphs_, set by the constructor delegated to,
  // still points at them.
  owned_ = std::move(owned);
}

// rows_ is sized from rows_count_ and stride_, so those members must stay declared before it. For
// 80 cells the stride is 96 + 64 = 160 bytes.
TextBand::TextBand(const BandGlyphs& glyphs, std::size_t width)
    : glyphs_(&glyphs),
      rows_count_(glyphs.Rows()),
      width_(width),
      stride_((width + kStep - 1) / kStep * kStep + kRowSkew),
      rows_(static_cast<std::size_t>(rows_count_) * stride_) {
  // Draw rewrites only the first width_ cells; the blanks set beyond them here stay, and the
  // vector code reads some of them when it rounds the width up to 32.
  if (glyphs.TwoByteCells()) {
    padded_wide_.assign(stride_, kBlank);
  } else {
    padded_.assign(stride_, kBlank);
  }
}

template <typename Cell>
void TextBand::DrawCells(const Cell* text) {
  const std::uint8_t* glyphs = glyphs_->Inverted();
  constexpr std::size_t kGlyphStride = BandGlyphs::kStride;
  const std::size_t drawn = (width_ + kStep - 1) / kStep * kStep;
#if defined(PAGIMA_BAND_AVX2)
  // The vector code transposes exactly twelve rows, so other heights take the loop below, as do
  // processors without AVX2.
  if (rows_count_ == kGlyphRows && ProcessorRuns(VectorLevel::kAvx2)) {
    DrawTwelveRowsAvx2(glyphs, kGlyphStride, text, drawn, rows_.data(), stride_);
    return;
  }
#endif
  (void)drawn;
  for (int r = 0; r < rows_count_; ++r) {
    std::uint8_t* row = rows_.data() + static_cast<std::size_t>(r) * stride_;
    for (std::size_t k = 0; k < width_; ++k) row[k] = glyphs[text[k] * kGlyphStride + static_cast<std::size_t>(r)];
  }
}

void TextBand::Draw(std::string_view line) {
  if (glyphs_->TwoByteCells()) {
    // Counted in whole cells: an odd last byte is dropped.
    const std::size_t cells = std::min(line.size() / sizeof(std::uint16_t), width_);
    std::memcpy(padded_wide_.data(), line.data(), cells * sizeof(std::uint16_t));
    std::fill(padded_wide_.data() + cells, padded_wide_.data() + width_, static_cast<std::uint16_t>(kBlank));
    DrawCells(padded_wide_.data());
    return;
  }
  const std::string_view kept = line.substr(0, width_);
  std::copy(kept.begin(), kept.end(), padded_.data());
  // Without this, the end of a longer line drawn before would show behind a shorter one.
  std::fill(padded_.data() + kept.size(), padded_.data() + width_, kBlank);
  // Read as unsigned, codes 128 to 255 reach the upper half of the glyphs instead of becoming
  // negative offsets.
  DrawCells(reinterpret_cast<const std::uint8_t*>(padded_.data()));
}

}  // namespace pagima
