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

#include "app/dos_file.h"
#include "app/line_source.h"
#include "app/unicode_font.h"

namespace pagima {

// The cells drawn with the replacement glyph: how many, and the first few
// named ("U+4E2D at line 2", "invalid byte 0xFF at line 3"; a character
// the font lacks is named once).
struct ReplacedCells {
  static constexpr std::size_t kMostNamed = 4;
  std::size_t count = 0;
  std::vector<std::string> named;
};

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
  const ReplacedCells& Replaced() const { return replaced_; }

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
  ReplacedCells replaced_;
  std::set<char32_t> missing_named_;
};

}  // namespace pagima
