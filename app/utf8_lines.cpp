#include "app/utf8_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    : file_(file),
      read_size_(std::max<std::size_t>(read_size, 1)),
      buffer_(read_size_ + kLongestSequence),
      lookup_(UnicodeGlyphLookup()),
      replacement_(UnicodeReplacementGlyph()) {}

std::size_t Utf8LineReader::Available(std::size_t count) {
  while (filled_ - position_ < count && !at_end_) {
    // What is left moves to the front; a whole piece always fits behind it.
    std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
    filled_ -= position_;
    position_ = 0;
    const std::size_t got = file_.Read(buffer_.data() + filled_, std::min(read_size_, buffer_.size() - filled_));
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

bool Utf8LineReader::ReadLine(std::string& cells, std::size_t keep, std::size_t& length) {
  if (!started_) SkipByteOrderMark();
  cells.clear();
  length = 0;
  if (Available(1) == 0) return false;
  ++line_number_;
  if (kept_.size() < keep) kept_.resize(keep);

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
      const GlyphNumber glyph = character < kUnicodeLookupSize ? lookup_[character] : kNoGlyph;
      if (glyph == kNoGlyph) {
        NameMissing(character);
        PutReplacement(keep, length);
        continue;
      }
      Put(glyph, keep, length);
    }
    position_ += static_cast<std::size_t>(p - begin);
    if (line_ended) break;
  }
  const std::size_t kept = std::min(length, keep);
  cells.assign(reinterpret_cast<const char*>(kept_.data()), kept * sizeof(GlyphNumber));
  return true;
}

}  // namespace pagima
