// Reads a UTF-8 text line by line, as a Linux user writes it:
//   - a line ends at a line feed (10) or at a carriage return and line feed;
//     a carriage return without a line feed after it is a character;
//   - a byte order mark at the very start is skipped;
//   - a tab moves on to the next multiple of 8 cells with blanks;
//   - NUL, Ctrl-Z and the other control codes are characters like any
//     other; only the physical end ends the text, and a last line without a
//     line feed still counts (nothing after the final line feed is no line);
//   - every character is one cell, drawn with its glyph of the UTF-8 font;
//     a character the font lacks, and each longest piece of bytes that
//     starts no UTF-8 sequence or breaks one off, are one cell each with the
//     replacement glyph, counted and the first few of them named.
// Only a bounded part of each line is kept, whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/dos_file.h"
#include "convert/line_source.h"
#include "convert/unicode_font.h"

namespace pagima {

// The cells drawn with the replacement glyph: how many, and the first few
// named ("U+4E2D at line 2", "invalid byte 0xFF at line 3"; a character
// the font lacks is named once).
struct ReplacedCells {
  static constexpr std::size_t kMostNamed = 4;
  std::size_t count = 0;
  std::vector<std::string> named;
};

// A replaced cell as it is named: a character the font lacks or a byte that
// is not UTF-8, and the line it stands in, counted from the reader's first.
struct NamedCell {
  bool missing = false;
  char32_t value = 0;
  int line = 0;

  // Its name, with `lines_before` lines before the reader's first.
  std::string Name(int lines_before) const;
};

// What a text's replaced cells were, as one sentence: "2 characters were
// drawn as a framed ? (...): U+4E2D at line 2, ... and 1 more."
std::string ReplacedCellsSummary(std::size_t count, const std::vector<std::string>& named);
// The note after the percentage of a text with replaced cells.
std::string ReplacedCellsNote(std::size_t count, const std::vector<std::string>& named);

class Utf8LineReader : public LineSource {
 public:
  static constexpr std::size_t kDefaultReadSize = 16384;

  // Reads `file` in pieces of `read_size` bytes (at least 1).
  explicit Utf8LineReader(DosFile& file, std::size_t read_size = kDefaultReadSize);
  // Reads `bytes`; `text_start` when they begin the text, where a byte
  // order mark is skipped.
  Utf8LineReader(TextBytes bytes, bool text_start, std::size_t read_size = kDefaultReadSize);

  // The cells of a line are GlyphNumbers, two bytes each.
  bool ReadLine(std::string& cells, std::size_t keep, std::size_t& length) override;
  std::uint64_t Consumed() const override { return given_ - (filled_ - position_); }

  // The replaced cells of the lines read so far.
  ReplacedCells Replaced() const;
  // Their count, and the first few of them as they are named.
  std::size_t ReplacedCount() const { return replaced_count_; }
  const std::vector<NamedCell>& NamedCells() const { return named_; }

 private:
  // The longest UTF-8 sequence: the reader looks that far ahead.
  static constexpr std::size_t kLongestSequence = 4;
  // The bytes taken together where the text is ASCII and two-byte letters.
  static constexpr std::size_t kShortBlock = 16;

  // Makes `count` bytes from the position available unless the file ends
  // first; returns how many are.
  std::size_t Available(std::size_t count);
  void SkipByteOrderMark();
  // Takes a run of printable ASCII and whole two-byte sequences at `p`, up
  // to kShortBlock bytes, as cells; returns the bytes taken (0 where the run does
  // not start at once: a control code, a longer or invalid sequence).
  std::size_t TakeShortSequences(const unsigned char* p, const unsigned char* end, std::size_t keep,
                                 std::size_t& length);
  void Put(GlyphNumber glyph, std::size_t keep, std::size_t& length);
  void PutReplacement(std::size_t keep, std::size_t& length);
  // Puts the glyph of `character`, or the replacement glyph, named.
  void PutCharacter(char32_t character, std::size_t keep, std::size_t& length);
  void NameMissing(char32_t character);
  void NameInvalid(unsigned char byte);

  TextBytes bytes_;
  std::size_t read_size_;
  std::uint64_t given_ = 0;  // bytes read into the buffer so far
  std::vector<unsigned char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
  bool started_ = false;
  int line_number_ = 0;
  const std::array<GlyphNumber, kUnicodeLookupSize>& lookup_;
  GlyphNumber replacement_;
  std::vector<GlyphNumber> kept_;  // the cells of the line being read
  std::size_t replaced_count_ = 0;
  std::vector<NamedCell> named_;
  std::set<char32_t> missing_named_;
};

// What the measurement of a UTF-8 text learns: its lines (at most as many
// as asked for), the cells of the longest (counted up to a bound), where
// each line ends (the offset of the next one) and the replaced cells.
struct Utf8Measurement {
  std::size_t lines = 0;
  std::size_t longest = 0;
  std::vector<std::uint64_t> ends;
  ReplacedCells replaced;
};

// A part of a text measured on its own: large enough that its thread's
// start and its merging are paid for many times over, small enough that
// the largest text gives every helper a few.
inline constexpr std::uint64_t kUtf8PartBytes = 1u << 20;

// Measures `source` from its start, which had `length` bytes when it was
// opened, as one Utf8LineReader reads it: at most `most_lines` lines, each
// counted up to `longest_measured` cells. Where the file is read at offsets
// from several threads, parts of `part_bytes` are measured on helper
// threads, each from the first line that begins in it, and put together in
// order.
Utf8Measurement MeasureUtf8Text(DosFile& source, std::uint64_t length, std::size_t most_lines,
                                std::size_t longest_measured, std::uint64_t part_bytes = kUtf8PartBytes);

}  // namespace pagima
