#include "convert/utf8_lines.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/helper_threads.h"
#include "platform/processors.h"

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

std::string ReplacedCellsSummary(std::size_t count, const std::vector<std::string>& named) {
  std::string summary = std::to_string(count) + (count == 1 ? " character was" : " characters were") +
                        " drawn as a framed ? (not in the font, or not UTF-8): ";
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i > 0) summary += ", ";
    summary += named[i];
  }
  // A character the font lacks is named only once, however often it stands.
  if (count > named.size()) summary += " and " + std::to_string(count - named.size()) + " more";
  return summary + ".";
}

std::string ReplacedCellsNote(std::size_t count, const std::vector<std::string>& named) {
  return "Note: " + ReplacedCellsSummary(count, named) + "\n";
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

std::string NamedCell::Name(int lines_before) const {
  char text[48];
  const auto shown = static_cast<unsigned>(value);
  const int at = lines_before + line;
  if (missing) {
    std::snprintf(text, sizeof text, "U+%04X at line %d", shown, at);
  } else {
    std::snprintf(text, sizeof text, "invalid byte 0x%02X at line %d", shown, at);
  }
  return text;
}

ReplacedCells Utf8LineReader::Replaced() const {
  ReplacedCells replaced;
  replaced.count = replaced_count_;
  for (const NamedCell& cell : named_) replaced.named.push_back(cell.Name(0));
  return replaced;
}

void Utf8LineReader::PutReplacement(std::size_t keep, std::size_t& length) {
  ++replaced_count_;
  Put(replacement_, keep, length);
}

void Utf8LineReader::NameMissing(char32_t character) {
  if (named_.size() >= ReplacedCells::kMostNamed || !missing_named_.insert(character).second) return;
  named_.push_back(NamedCell{true, character, line_number_});
}

void Utf8LineReader::NameInvalid(unsigned char byte) {
  if (named_.size() >= ReplacedCells::kMostNamed) return;
  named_.push_back(NamedCell{false, byte, line_number_});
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

namespace {

// Helpers beside the caller's thread: the largest text is measured in a
// few milliseconds by this many, and more would cost more to start.
constexpr unsigned kMostMeasureHelpers = 7;
constexpr std::size_t kPartPlacesPerThread = 2;
// A line feed is sought in the bytes before a part this many at a time.
constexpr std::size_t kSeekBytes = 4096;

// The lines that begin in bytes [begin, end) of the text, measured.
struct MeasuredPart {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::vector<std::uint64_t> ends;
  std::size_t longest = 0;
  std::size_t replaced = 0;
  std::vector<NamedCell> named;
  std::exception_ptr failure;  // what reading it threw
};

// The first offset in [begin, end) where a line begins: the start of the
// text, or just after a line feed (no UTF-8 sequence holds one, so it ends
// a line wherever it stands); `end` when no line begins there.
std::uint64_t FirstLineStart(DosFile& source, std::uint64_t begin, std::uint64_t end) {
  if (begin == 0) return 0;
  unsigned char bytes[kSeekBytes];
  for (std::uint64_t at = begin - 1; at + 1 < end;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kSeekBytes, end - 1 - at));
    const std::size_t got = source.ReadAt(at, bytes, count);
    if (got == 0) break;
    if (const void* feed = std::memchr(bytes, kLineFeed, got)) {
      return at + static_cast<std::uint64_t>(static_cast<const unsigned char*>(feed) - bytes) + 1;
    }
    at += got;
  }
  return end;
}

// Measures the lines of `reader`, which begins at offset `start`, while
// they begin before `part.end`, up to `most_lines` of them.
void MeasureLines(Utf8LineReader& reader, std::uint64_t start, std::size_t most_lines, std::size_t longest_measured,
                  MeasuredPart& part) {
  std::string none;
  std::size_t length = 0;
  while (part.ends.size() < most_lines && start + reader.Consumed() < part.end && reader.ReadLine(none, 0, length)) {
    part.ends.push_back(start + reader.Consumed());
    part.longest = std::max(part.longest, std::min(length, longest_measured));
  }
  part.replaced = reader.ReplacedCount();
  part.named = reader.NamedCells();
}

void MeasurePart(DosFile& source, std::size_t most_lines, std::size_t longest_measured, MeasuredPart& part) {
  try {
    const std::uint64_t start = FirstLineStart(source, part.begin, part.end);
    if (start >= part.end) return;
    Utf8LineReader reader(TextBytes::FileAt(source, start), start == 0);
    MeasureLines(reader, start, most_lines, longest_measured, part);
  } catch (...) {
    part.failure = std::current_exception();
  }
}

// Adds `part` to `whole`: its lines up to `most_lines` in all, its
// replaced cells, and its named ones that are still to be named (a
// character the font lacks only once). A part names at most the first few
// of its own, which are enough: each that is passed over here was named by
// an earlier part, and so takes one of the few places.
void AddPart(const MeasuredPart& part, std::size_t most_lines, Utf8Measurement& whole, std::set<char32_t>& missing) {
  const auto lines_before = static_cast<int>(whole.lines);
  const std::size_t taken = std::min(part.ends.size(), most_lines - whole.lines);
  whole.ends.insert(whole.ends.end(), part.ends.begin(), part.ends.begin() + static_cast<std::ptrdiff_t>(taken));
  whole.lines += taken;
  whole.longest = std::max(whole.longest, part.longest);
  whole.replaced.count += part.replaced;
  for (const NamedCell& cell : part.named) {
    if (whole.replaced.named.size() >= ReplacedCells::kMostNamed) break;
    if (cell.missing && !missing.insert(cell.value).second) continue;
    whole.replaced.named.push_back(cell.Name(lines_before));
  }
}

}  // namespace

Utf8Measurement MeasureUtf8Text(DosFile& source, std::uint64_t length, std::size_t most_lines,
                                std::size_t longest_measured, std::uint64_t part_bytes) {
  Utf8Measurement whole;
  std::set<char32_t> missing;
  // One reader over the whole file where it is read only in order.
  if (!source.ReadsAt()) {
    MeasuredPart part;
    part.end = TextBytes::kUnbounded;
    Utf8LineReader reader(source);
    MeasureLines(reader, 0, most_lines, longest_measured, part);
    AddPart(part, most_lines, whole, missing);
    return whole;
  }
  // The last part takes the lines that begin up to the end the file has
  // when it is read, as one reader would.
  part_bytes = std::max<std::uint64_t>(part_bytes, 1);
  const auto parts = static_cast<std::size_t>(std::max<std::uint64_t>((length + part_bytes - 1) / part_bytes, 1));
  const unsigned helpers = static_cast<unsigned>(
      std::min<std::size_t>({UsableProcessors() - 1, kMostMeasureHelpers, parts - 1}));
  std::vector<MeasuredPart> places(std::min<std::size_t>(kPartPlacesPerThread * (helpers + 1), parts));
  OrderedStream stream(helpers, places.size(), [&](std::size_t n, unsigned) {
    MeasurePart(source, most_lines, longest_measured, places[n % places.size()]);
  });
  std::size_t handed = 0;
  for (std::size_t n = 0; n < parts && whole.lines < most_lines; ++n) {
    for (; handed < parts && handed < n + places.size(); ++handed) {
      MeasuredPart& part = places[stream.PlaceOf(handed)];
      part = MeasuredPart{};
      part.begin = handed * part_bytes;
      part.end = handed + 1 == parts ? TextBytes::kUnbounded : (handed + 1) * part_bytes;
      stream.HandOver();
    }
    stream.Collect(n);
    const MeasuredPart& part = places[stream.PlaceOf(n)];
    if (part.failure) std::rethrow_exception(part.failure);
    AddPart(part, most_lines, whole, missing);
  }
  return whole;
}

}  // namespace pagima
