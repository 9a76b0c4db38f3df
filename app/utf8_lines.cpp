#include "app/utf8_lines.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagima {

namespace {
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kTab = 9;
constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kFirstNonAscii = 0x80;
constexpr GlyphNumber kBlankGlyph = ' ';
constexpr std::size_t kTabStop = 8;
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
// А..я, all in the font: two-byte characters that need no look for a
// missing glyph.
constexpr std::int16_t kFirstCommonLetter = 0x410;
constexpr std::int16_t kLastCommonLetter = 0x44F;

// How a lead byte goes on: the number of continuation bytes, the bits it
// gives to the character, and the range the first continuation byte must
// fall in (narrower after E0, ED, F0 and F4, which would otherwise allow
// overlong forms, surrogates or characters beyond U+10FFFF). A byte that
// leads nothing has no continuation and no range.
struct Lead {
  int continuations;
  char32_t bits;
  unsigned char low;
  unsigned char high;
};

constexpr Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, byte & 0x1Fu, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x0D, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, byte & 0x0Fu, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0, 0x90, 0xBF};
  if (byte == 0xF4) return {3, 4, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, byte & 0x07u, 0x80, 0xBF};
  return {0, 0, 0, 0};
}

constexpr bool IsContinuation(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}
}  // namespace

std::string ReplacedCellsNote(std::size_t count, const std::vector<std::string>& named) {
  std::string note = "Note: " + std::to_string(count) + (count == 1 ? " character was" : " characters were") +
                     " drawn as a framed ? (not in the font, or not UTF-8): ";
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i > 0) note += ", ";
    note += named[i];
  }
  // A character the font lacks is named only once, however often it stands.
  if (count > named.size()) note += " and " + std::to_string(count - named.size()) + " more";
  note += ".\n";
  return note;
}

Utf8LineReader::Utf8LineReader(DosFile& file, std::size_t read_size)
    : Utf8LineReader(TextBytes::WholeFile(file), true, read_size) {}

Utf8LineReader::Utf8LineReader(TextBytes bytes, bool text_start, std::size_t read_size)
    : bytes_(bytes),
      read_size_(std::max<std::size_t>(read_size, 1)),
      buffer_(read_size_ + kLongestSequence),
      started_(!text_start),
      lookup_(UnicodeGlyphLookup()),
      replacement_(UnicodeReplacementGlyph()) {}

std::size_t Utf8LineReader::Available(std::size_t count) {
  while (filled_ - position_ < count && !at_end_) {
    // What is left moves to the front; a whole piece always fits behind it.
    std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
    filled_ -= position_;
    position_ = 0;
    const std::size_t got = bytes_.Read(buffer_.data() + filled_, std::min(read_size_, buffer_.size() - filled_));
    given_ += got;
    if (got == 0) at_end_ = true;
    filled_ += got;
  }
  return filled_ - position_;
}

void Utf8LineReader::SkipByteOrderMark() {
  started_ = true;
  if (Available(sizeof kByteOrderMark) >= sizeof kByteOrderMark &&
      std::memcmp(buffer_.data() + position_, kByteOrderMark, sizeof kByteOrderMark) == 0) {
    position_ += sizeof kByteOrderMark;
  }
}

inline void Utf8LineReader::Put(GlyphNumber glyph, std::size_t keep, std::size_t& length) {
  if (length < keep) kept_[length] = glyph;
  ++length;
}

void Utf8LineReader::PutReplacement(std::size_t keep, std::size_t& length) {
  ++replaced_.count;
  Put(replacement_, keep, length);
}

void Utf8LineReader::NameMissing(char32_t character) {
  if (replaced_.named.size() >= ReplacedCells::kMostNamed || !missing_named_.insert(character).second) return;
  char text[48];
  std::snprintf(text, sizeof text, "U+%04X at line %d", static_cast<unsigned>(character), line_number_);
  replaced_.named.emplace_back(text);
}

void Utf8LineReader::NameInvalid(unsigned char byte) {
  if (replaced_.named.size() >= ReplacedCells::kMostNamed) return;
  char text[48];
  std::snprintf(text, sizeof text, "invalid byte 0x%02X at line %d", static_cast<unsigned>(byte), line_number_);
  replaced_.named.emplace_back(text);
}

namespace {
// The set bits of a 16-bit mask, without the library call that std::popcount
// becomes on processors the build does not assume to count bits.
inline std::size_t CountBits16(unsigned bits) {
  bits = bits - ((bits >> 1) & 0x5555u);
  bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
  bits = (bits + (bits >> 4)) & 0x0F0Fu;
  return (bits + (bits >> 8)) & 0x1Fu;
}

}  // namespace

void Utf8LineReader::PutCharacter(char32_t character, std::size_t keep, std::size_t& length) {
  const GlyphNumber glyph = character < kUnicodeLookupSize ? lookup_[character] : kNoGlyph;
  if (glyph == kNoGlyph) {
    NameMissing(character);
    PutReplacement(keep, length);
    return;
  }
  Put(glyph, keep, length);
}

std::size_t Utf8LineReader::TakeShortSequences(const unsigned char* p, const unsigned char* end, std::size_t keep,
                                               std::size_t& length) {
#if defined(__SSE2__)
  constexpr std::size_t kBlock = kShortBlock;
  // The last byte's pair is read too: one byte more must be there.
  if (static_cast<std::size_t>(end - p) < kBlock + 1) return 0;
  // The bytes taken as signed: printable ASCII is 32..127, continuation
  // bytes -128..-65, leads of two-byte sequences (C2..DF) -62..-33.
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
  const unsigned high = mask(x);
  const unsigned control = mask(_mm_andnot_si128(x, _mm_cmplt_epi8(x, _mm_set1_epi8(kFirstPrintable))));
  const unsigned continuation = mask(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)));
  const unsigned lead = mask(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-63)), _mm_cmplt_epi8(x, _mm_set1_epi8(-32))));
  // Anything else (controls, C0, C1, leads of longer sequences) is left to
  // the byte-by-byte reading, and so is a lead whose continuation lies
  // beyond what is taken.
  const unsigned other = control | (high & ~continuation & ~lead);
  std::size_t count = other == 0 ? kBlock : static_cast<std::size_t>(std::countr_zero(other));
  if (count > 0 && ((lead >> (count - 1)) & 1) != 0) --count;
  if (count == 0) return 0;
  const unsigned taken = (1u << count) - 1;
  // Every continuation byte must follow a lead, and every lead be followed
  // by one within what is taken.
  const unsigned pairs_end = (lead & taken) << 1;
  if ((continuation & taken) != pairs_end || (pairs_end & ~taken) != 0) return 0;
  const unsigned starts = taken & ~continuation;
  const std::size_t cells = CountBits16(starts);

  // The characters of all sixteen positions at once: the byte itself, or
  // for a lead the bits of its pair (meaningless where a character does not
  // start). Those of a pair that fall outside А..я are looked up one by one
  // for a glyph the font lacks.
  alignas(16) std::uint16_t characters[kBlock];
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i zero = _mm_setzero_si128();
  const auto half = [&](__m128i first, __m128i second, __m128i& outside_letters) {
    const __m128i pair = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(first, _mm_set1_epi16(0x1F)), 6),
                                      _mm_and_si128(second, _mm_set1_epi16(0x3F)));
    const __m128i two = _mm_cmpgt_epi16(first, _mm_set1_epi16(0x7F));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(pair, _mm_set1_epi16(kFirstCommonLetter - 1)),
                                         _mm_cmplt_epi16(pair, _mm_set1_epi16(kLastCommonLetter + 1)));
    outside_letters = _mm_andnot_si128(letter, two);
    return _mm_or_si128(_mm_and_si128(two, pair), _mm_andnot_si128(two, first));
  };
  __m128i outside_low;
  __m128i outside_high;
  _mm_store_si128(reinterpret_cast<__m128i*>(characters),
                  half(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(next, zero), outside_low));
  _mm_store_si128(reinterpret_cast<__m128i*>(characters + 8),
                  half(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(next, zero), outside_high));
  const unsigned outside = mask(_mm_packs_epi16(outside_low, outside_high)) & starts;

  // A character the font lacks, or a line cut off within the block: cell
  // by cell, each counted, named or kept as it comes.
  bool lacking = false;
  for (unsigned rest = outside; rest != 0; rest &= rest - 1) {
    lacking = lacking || lookup_[characters[std::countr_zero(rest)]] == kNoGlyph;
  }
  if (lacking || (length < keep && length + cells > keep)) {
    for (unsigned rest = starts; rest != 0; rest &= rest - 1) PutCharacter(characters[std::countr_zero(rest)], keep, length);
    return count;
  }
  if (length >= keep) {
    length += cells;
    return count;
  }
  // Every position of the block gives a glyph, but only the first byte of a
  // character moves on: a continuation's glyph is overwritten by the next
  // character's (the kept cells have a block's room behind them). A fixed
  // number of steps without a branch, whatever the mix of letters.
  GlyphNumber* const out = kept_.data() + length;
  std::size_t k = 0;
  for (std::size_t at = 0; at < kBlock; ++at) {
    out[k] = lookup_[characters[at]];
    k += (starts >> at) & 1u;
  }
  length += cells;
  return count;
#else
  (void)p;
  (void)end;
  (void)keep;
  (void)length;
  return 0;
#endif
}

bool Utf8LineReader::ReadLine(std::string& cells, std::size_t keep, std::size_t& length) {
  if (!started_) SkipByteOrderMark();
  cells.clear();
  length = 0;
  if (Available(1) == 0) return false;
  ++line_number_;
  if (kept_.size() < keep + kShortBlock) kept_.resize(keep + kShortBlock);

  for (;;) {
    // Whole sequences lie within the bytes up to `safe`: either the file
    // has ended, or the longest sequence fits after each of them.
    const std::size_t available = Available(kLongestSequence);
    if (available == 0) break;
    const unsigned char* const begin = buffer_.data() + position_;
    const unsigned char* const end = begin + available;
    const unsigned char* const safe = at_end_ ? end : end - (kLongestSequence - 1);
    const unsigned char* p = begin;
    bool line_ended = false;
    while (p < safe) {
      // Most text is ASCII and two-byte letters: a block of them at once.
      if (const std::size_t taken = TakeShortSequences(p, end, keep, length); taken > 0) {
        p += taken;
        continue;
      }
      const unsigned char byte = *p;
      if (byte >= kFirstPrintable && byte < kFirstNonAscii) {
        Put(byte, keep, length);
        ++p;
        continue;
      }
      if (byte < kFirstPrintable) {
        ++p;
        if (byte == kLineFeed) {
          line_ended = true;
          break;
        }
        if (byte == kCarriageReturn && p < end && *p == kLineFeed) {
          ++p;
          line_ended = true;
          break;
        }
        if (byte == kTab) {
          const std::size_t stop = (length / kTabStop + 1) * kTabStop;
          while (length < stop) Put(kBlankGlyph, keep, length);
          continue;
        }
        Put(byte, keep, length);  // a control code draws its own picture
        continue;
      }
      // A sequence of two to four bytes, or bytes that are none.
      const Lead lead = LeadOf(byte);
      const unsigned char* q = p + 1;
      char32_t character = lead.bits;
      bool whole = lead.continuations > 0;
      unsigned char low = lead.low;
      unsigned char high = lead.high;
      for (int i = 0; whole && i < lead.continuations; ++i) {
        if (q == end || !IsContinuation(*q, low, high)) {
          whole = false;
          break;
        }
        character = character << 6 | (*q & 0x3Fu);
        ++q;
        low = 0x80;
        high = 0xBF;
      }
      p = q;
      if (!whole) {
        NameInvalid(byte);
        PutReplacement(keep, length);
        continue;
      }
      PutCharacter(character, keep, length);
    }
    position_ += static_cast<std::size_t>(p - begin);
    if (line_ended) break;
  }
  const std::size_t kept = std::min(length, keep);
  cells.assign(reinterpret_cast<const char*>(kept_.data()), kept * sizeof(GlyphNumber));
  return true;
}

}  // namespace pagima
