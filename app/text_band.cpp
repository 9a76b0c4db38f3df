#include "app/text_band.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagima {

namespace {
constexpr char kBlank = ' ';
constexpr int kMaxRows = 16;
// Rows a multiple of 4 KiB apart would all fall into the same cache sets;
// a little room between them spreads them out.
constexpr std::size_t kRowSkew = 64;
}  // namespace

TextBand::TextBand(const GlyphTable& table, int rows, std::size_t width)
    : rows_count_(rows < kMaxRows ? rows : kMaxRows),
      width_(width),
      stride_((width + kStep - 1) / kStep * kStep + kRowSkew),
      glyphs_(256 * kGlyphStride, 0xFF),
      rows_(static_cast<std::size_t>(rows_count_) * stride_),
      padded_(stride_, kBlank) {
  for (int c = 0; c < 256; ++c) {
    for (int r = 0; r < rows_count_; ++r) {
      glyphs_[static_cast<std::size_t>(c) * kGlyphStride + static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>(~GlyphByte(table, c * rows + r));
    }
  }
}

void TextBand::Draw(const std::string& line) {
  padded_.replace(0, width_, line, 0, width_);
  const auto* text = reinterpret_cast<const std::uint8_t*>(padded_.data());
  const std::size_t drawn = (width_ + kStep - 1) / kStep * kStep;
#if defined(__SSE2__)
  if (rows_count_ == kGlyphRows) {
    // Sixteen glyphs (one per character) are loaded whole and transposed,
    // so that each of the twelve rows comes out as sixteen bytes in a row.
    for (std::size_t k = 0; k < drawn; k += kStep) {
      __m128i g[16];
      #pragma GCC unroll 16
      for (std::size_t j = 0; j < 16; ++j) {
        g[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs_.data() + text[k + j] * kGlyphStride));
      }
      __m128i b[16];
      #pragma GCC unroll 16
      for (int j = 0; j < 16; j += 2) {
        b[j] = _mm_unpacklo_epi8(g[j], g[j + 1]);      // rows 0..7 of two characters
        b[j + 1] = _mm_unpackhi_epi8(g[j], g[j + 1]);  // rows 8..15
      }
      __m128i c[12];  // [group of four characters][rows 0-3, 4-7, 8-11]
      #pragma GCC unroll 16
      for (int q = 0; q < 4; ++q) {
        c[q * 3 + 0] = _mm_unpacklo_epi16(b[q * 4], b[q * 4 + 2]);
        c[q * 3 + 1] = _mm_unpackhi_epi16(b[q * 4], b[q * 4 + 2]);
        c[q * 3 + 2] = _mm_unpacklo_epi16(b[q * 4 + 1], b[q * 4 + 3]);
      }
      __m128i d[12];  // [half of the characters][row pairs 0-1 .. 10-11]
      #pragma GCC unroll 16
      for (int h = 0; h < 2; ++h) {
        #pragma GCC unroll 16
        for (int p = 0; p < 3; ++p) {
          d[h * 6 + p * 2] = _mm_unpacklo_epi32(c[h * 6 + p], c[h * 6 + 3 + p]);
          d[h * 6 + p * 2 + 1] = _mm_unpackhi_epi32(c[h * 6 + p], c[h * 6 + 3 + p]);
        }
      }
      #pragma GCC unroll 16
      for (int p = 0; p < 6; ++p) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows_.data() + static_cast<std::size_t>(2 * p) * stride_ + k),
                         _mm_unpacklo_epi64(d[p], d[6 + p]));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(rows_.data() + static_cast<std::size_t>(2 * p + 1) * stride_ + k),
            _mm_unpackhi_epi64(d[p], d[6 + p]));
      }
    }
    return;
  }
#endif
  for (int r = 0; r < rows_count_; ++r) {
    std::uint8_t* row = rows_.data() + static_cast<std::size_t>(r) * stride_;
    for (std::size_t k = 0; k < width_; ++k) row[k] = glyphs_[text[k] * kGlyphStride + static_cast<std::size_t>(r)];
  }
}

}  // namespace pagima
