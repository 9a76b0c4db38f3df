/*
 * Splits a text into lines ended by a carriage return and an optional line feed. ReadLine takes
 * its bytes through PeekByte, which refills the shared buffer, drops NULs and makes Ctrl-Z or an
 * empty read the lasting end.
 */
#include "app/text_lines.h"

#include <algorithm>

namespace pagima {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kNul = 0;
constexpr int kEndOfText = 26;  // Ctrl-Z

bool IsSpecial(unsigned char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kNul || byte == kEndOfText;
}
}  // namespace

int TextLineReader::PeekByte() {
  while (!ended_) {
    if (position_ == filled_) {
      filled_ = file_.Read(buffer_, kBufferSize);
      position_ = 0;
      if (filled_ == 0) {
        ended_ = true;
        break;
      }
    }
    const int byte = buffer_[position_];
    if (byte == kNul) {
      ++position_;
      continue;
    }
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

bool TextLineReader::ReadLine(std::string& line, std::size_t keep, std::size_t& length) {
  line.clear();
  length = 0;
  bool any = false;  // something of this line has been read
  bool after_lone_line_feed = false;
  for (;;) {
    // The peek leaves position_ on a buffered byte that is neither NUL nor Ctrl-Z, so the scan
    // below has one to start from.
    if (PeekByte() == kEnd) return any;
    // Ordinary bytes go in one piece, up to the next byte with a meaning.
    const unsigned char* begin = buffer_ + position_;
    const unsigned char* end = buffer_ + filled_;
    const unsigned char* stop = std::find_if(begin, end, IsSpecial);
    if (stop != begin) {
      const auto count = static_cast<std::size_t>(stop - begin);
      // With keep 5, length 3 and count 4, two bytes are appended, yet length becomes 7.
      if (length < keep) line.append(reinterpret_cast<const char*>(begin), std::min(count, keep - length));
      length += count;
      position_ += count;
      any = true;
      after_lone_line_feed = false;
      continue;
    }
    const int byte = NextByte();  // a carriage return or a line feed
    any = true;
    if (byte == kCarriageReturn && !after_lone_line_feed) {
      // This peek may refill the buffer, so a pair split between reads still ends one line.
      if (PeekByte() == kLineFeed) NextByte();
      return true;
    }
    // A lone line feed is text and shields one carriage return: LF CR CR ends at the second.
    after_lone_line_feed = byte == kLineFeed;
    if (length < keep) line += static_cast<char>(byte);
    ++length;
  }
}

}  // namespace pagima
