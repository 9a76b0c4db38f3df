/*
 * Splits a stream of bytes into lines while holding only a window of it in view. Refill moves the
 * window, PeekByte drops NULs and recognises the end, and ReadLine takes runs of ordinary bytes
 * whole, handling only carriage returns and line feeds one at a time. All of them share data_,
 * position_ and filled_, and any peek may replace the window, so pointers into it hold only until
 * the next peek.
 */
#include "convert/text_lines.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pagima {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kNul = 0;
constexpr int kEndOfText = 26;  // Ctrl-Z

bool IsSpecial(unsigned char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kNul || byte == kEndOfText;
}

// The first byte with a meaning of its own in [begin, end), or end.
const unsigned char* FindSpecial(const unsigned char* begin, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i nul = _mm_setzero_si128();
  const __m128i eot = _mm_set1_epi8(static_cast<char>(kEndOfText));
  // Only whole blocks of 16 are loaded, so nothing past `end` is read; the search below finishes
  // the last 0 to 15 bytes.
  for (; end - begin >= 16; begin += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, nul), _mm_cmpeq_epi8(x, eot)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // Bit i of the mask stands for byte i, so the lowest set bit is the earliest hit.
    if (mask != 0) return begin + std::countr_zero(mask);
  }
#endif
  return std::find_if(begin, end, IsSpecial);
}
}  // namespace

// Call this only when the window is used up, as bytes still unread in it would be lost. Bytes
// already in memory are viewed where they lie; the buffer is made at the first read that needs it.
bool TextLineReader::Refill() {
  position_ = 0;
  filled_ = bytes_.TakeInPlace(data_);
  if (filled_ == 0) {
    if (!buffer_) buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
    data_ = buffer_.get();
    filled_ = bytes_.Read(buffer_.get(), kBufferSize);
  }
  given_ += filled_;
  return filled_ > 0;
}

int TextLineReader::PeekByte() {
  while (!ended_) {
    if (position_ == filled_ && !Refill()) {
      ended_ = true;
      break;
    }
    const int byte = data_[position_];
    // Skipped NULs are taken for good, even by a peek, and so count as consumed.
    if (byte == kNul) {
      ++position_;
      continue;
    }
    // Ctrl-Z itself is not taken, and ended_ keeps later calls from looking past it.
    if (byte == kEndOfText) {
      ended_ = true;
      break;
    }
    return byte;
  }
  return kEnd;
}

int TextLineReader::NextByte() {
  const int byte = PeekByte();
  if (byte != kEnd) ++position_;
  return byte;
}

void TextLineReader::Watch(const unsigned char* begin, const unsigned char* end) {
  for (const unsigned char* at = begin; at != end && watched_found_.size() < most_watched_; ++at) {
    if (!(*watched_)[*at]) continue;
    if (std::find(watched_found_.begin(), watched_found_.end(), *at) != watched_found_.end()) continue;
    // lines_read_ counts finished lines, so the current one is the next number.
    if (watched_found_.empty()) first_watched_line_ = lines_read_ + 1;
    watched_found_.push_back(*at);
  }
}

bool TextLineReader::ReadLine(std::string& line, std::size_t keep, std::size_t& length) {
  line.clear();
  length = 0;
  bool any = false;  // something of this line has been read
  bool after_lone_line_feed = false;
  for (;;) {
    // `any` is false when nothing but NULs followed the last line end, so no empty line is
    // reported there.
    if (PeekByte() == kEnd) {
      if (any) ++lines_read_;
      return any;
    }
    // Ordinary bytes go in one piece, up to the next byte with a meaning.
    const unsigned char* begin = data_ + position_;
    const unsigned char* end = data_ + filled_;
    const unsigned char* stop = FindSpecial(begin, end);
    if (stop != begin) {
      const auto count = static_cast<std::size_t>(stop - begin);
      // The length test keeps the subtraction from wrapping. With keep 80 and length 70, a run of
      // 25 adds 10 characters while length grows to 95.
      if (length < keep) line.append(reinterpret_cast<const char*>(begin), std::min(count, keep - length));
      if (watched_ != nullptr && watched_found_.size() < most_watched_) Watch(begin, stop);
      length += count;
      position_ += count;
      any = true;
      after_lone_line_feed = false;
      continue;
    }
    const int byte = NextByte();  // a carriage return or a line feed
    any = true;
    saw_carriage_return_ = saw_carriage_return_ || byte == kCarriageReturn;
    saw_line_feed_ = saw_line_feed_ || byte == kLineFeed;
    if (byte == kCarriageReturn && !after_lone_line_feed) {
      // The peek refills if needed, so a pair split between two windows is still one line end.
      if (PeekByte() == kLineFeed) NextByte();
      ++lines_read_;
      return true;
    }
    // In A, LF, CR, CR, LF the first CR follows a lone line feed and is kept, which clears the
    // flag; the second CR ends the line at length 3.
    after_lone_line_feed = byte == kLineFeed;
    if (length < keep) line += static_cast<char>(byte);
    ++length;
  }
}

}  // namespace pagima
