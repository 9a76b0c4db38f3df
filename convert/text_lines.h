// Reads a text file line by line with the converter's line rules:
//   - a line ends at a carriage return (13); a line feed (10) right after
//     it is consumed with it;
//   - a line feed that does not follow a carriage return is an ordinary
//     character, and so is a carriage return right after such a line feed;
//   - NUL bytes (0) are dropped as if absent;
//   - Ctrl-Z (26) or the physical end ends the file; a last line without a
//     carriage return still counts; nothing after the final carriage
//     return is no line.
// Every byte is one cell. Only a bounded part of each line is kept,
// whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/code_page_meaning.h"
#include "convert/dos_file.h"
#include "convert/line_source.h"

namespace pagima {

class TextLineReader : public LineSource {
 public:
  explicit TextLineReader(DosFile& file) : TextLineReader(TextBytes::WholeFile(file)) {}
  explicit TextLineReader(TextBytes bytes) : bytes_(bytes) {}

  // Reads the next line. Keeps its first `keep` characters in `line` and
  // sets `length` to the line's full length. False at the end of the file
  // (then `line` is empty and `length` 0).
  bool ReadLine(std::string& line, std::size_t keep, std::size_t& length) override;
  std::uint64_t Consumed() const override { return given_ - (filled_ - position_); }

  // The lines read so far held line feeds but no carriage return: a text
  // with Linux line ends, which these rules read as one line.
  bool LineFeedsOnly() const { return saw_line_feed_ && !saw_carriage_return_; }

  // Looks out, in the lines read from now on, for the first `most`
  // different bytes that `watched` flags (it must outlive the reader).
  void WatchBytes(const ByteFlags& watched, std::size_t most) {
    watched_ = &watched;
    most_watched_ = most;
  }
  // The watched bytes found, in the order found, and the line (1-based) of
  // the first; 0 for none.
  const std::vector<unsigned char>& WatchedFound() const { return watched_found_; }
  std::size_t FirstWatchedLine() const { return first_watched_line_; }

 private:
  // Large reads: each costs a call of the file service.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr int kEnd = -1;

  // Next byte other than NUL, or kEnd at Ctrl-Z or the physical end.
  int NextByte();
  // Looks at the next byte other than NUL without taking it.
  int PeekByte();

  // Brings the next bytes into view; false at their end.
  bool Refill();

  // Notes the watched bytes among [begin, end), bytes of the current line.
  void Watch(const unsigned char* begin, const unsigned char* end);

  TextBytes bytes_;
  // Bytes read from a file land here. On the heap: a reader lives on the
  // stack of its caller, and a process may be given a stack of a few
  // kilobytes only.
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* data_ = nullptr;  // the bytes in view: the buffer's, or in memory
  std::uint64_t given_ = 0;              // bytes brought into view so far
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
  bool saw_carriage_return_ = false;
  bool saw_line_feed_ = false;
  std::size_t lines_read_ = 0;
  const ByteFlags* watched_ = nullptr;
  std::size_t most_watched_ = 0;
  std::vector<unsigned char> watched_found_;
  std::size_t first_watched_line_ = 0;
};

}  // namespace pagima
