// Where the picture writer and the measurement take the lines of a text
// from. A line is a row of cells, each naming the glyph it is drawn with:
// one byte per cell for the 256 glyphs of a code page's table, or two bytes
// per cell (a GlyphNumber of the UTF-8 font, in the machine's byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/conversion_job.h"
#include "convert/dos_file.h"
#include "convert/glyph_table.h"
#include "convert/text_band.h"

namespace pagima {

// Where a line reader takes the bytes of a text from: an open file from its
// position on, only the next `count` bytes of one (the file's position then
// stops at their end), the bytes of one from `offset` on, read where they
// are (DosFile::ReadAt; the position stays), or bytes already in memory.
class TextBytes {
 public:
  static constexpr std::uint64_t kUnbounded = ~std::uint64_t{0};

  static TextBytes WholeFile(DosFile& file) { return TextBytes(&file, kUnbounded, nullptr, 0); }
  static TextBytes FilePart(DosFile& file, std::uint64_t count) { return TextBytes(&file, count, nullptr, 0); }
  static TextBytes FileAt(DosFile& file, std::uint64_t offset, std::uint64_t count = kUnbounded) {
    TextBytes bytes(&file, count, nullptr, 0);
    bytes.at_ = offset;
    bytes.positioned_ = true;
    return bytes;
  }
  static TextBytes Memory(const unsigned char* data, std::size_t size) { return TextBytes(nullptr, 0, data, size); }

  // Copies up to `count` of the next bytes into `into`; 0 at their end.
  std::size_t Read(unsigned char* into, std::size_t count);
  // The bytes in memory not yet taken, all at once (empty for a file):
  // a reader may look at them where they are instead of copying them.
  std::size_t TakeInPlace(const unsigned char*& data);

 private:
  TextBytes(DosFile* file, std::uint64_t left, const unsigned char* data, std::size_t size)
      : file_(file), left_(left), data_(data), size_(size) {}

  DosFile* file_;
  std::uint64_t left_;  // of the file: the bytes it may still give
  std::uint64_t at_ = 0;     // of a file read where the bytes are: the next offset
  bool positioned_ = false;  // ... and whether it is so read
  const unsigned char* data_;
  std::size_t size_;
};

// Reads all `size` of the next bytes of `bytes` into `into`; false when
// they end first.
bool ReadExactly(TextBytes bytes, unsigned char* into, std::size_t size);

class LineSource {
 public:
  virtual ~LineSource() = default;

  // Reads the next line. Keeps its first `keep` cells in `cells` and sets
  // `length` to the line's full length in cells. False at the end of the
  // text (then `cells` is empty and `length` 0).
  virtual bool ReadLine(std::string& cells, std::size_t keep, std::size_t& length) = 0;

  // The bytes of the text taken by the lines read so far: where the next
  // line begins, counted from where the reader began.
  virtual std::uint64_t Consumed() const = 0;
};

// No further line is left in `reader`.
bool NoLineLeft(LineSource& reader);

// The lines of `file` as the code page reads them: UTF-8 for the UTF-8
// mode, the DOS line rules and one byte per cell for the others.
std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, DosFile& file);
// The same over `bytes`, which begin a line; `text_start` when they are the
// beginning of the whole text (where a UTF-8 text may have its byte order
// mark).
std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, TextBytes bytes, bool text_start);

// The most bytes of a text one cell of a line can take, and one line end.
std::size_t MostTextBytesPerCell(std::int16_t code_page);
inline constexpr std::size_t kMostLineEndBytes = 2;  // CR LF
// Bytes before the first line a text may have (a UTF-8 byte order mark).
inline constexpr std::size_t kMostLeadBytes = 3;

// The glyphs the lines of that source are drawn with: the glyph table's for
// a DOS code page, the UTF-8 font for the UTF-8 mode.
BandGlyphs LineSourceGlyphs(std::int16_t code_page, const GlyphTable& table, int rows);

}  // namespace pagima
