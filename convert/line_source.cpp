/*
 * Hands out the bytes of a text from a file or from memory, and picks the line reader, the byte
 * bound and the glyphs for a code page. These choices test only for kUtf8CodePage, so a reader and
 * its glyphs match as long as both are given the same code page.
 */
#include "convert/line_source.h"

#include <algorithm>
#include <cstring>

#include "convert/text_lines.h"
#include "convert/unicode_font.h"
#include "convert/utf8_lines.h"

namespace pagima {

std::size_t TextBytes::Read(unsigned char* into, std::size_t count) {
  if (file_ == nullptr) {
    const std::size_t taken = std::min(count, size_);
    // memcpy may not be given a null pointer even for zero bytes, hence the test.
    if (taken > 0) std::memcpy(into, data_, taken);
    data_ += taken;
    size_ -= taken;
    return taken;
  }
  if (left_ == 0) return 0;
  const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
  const std::size_t got = positioned_ ? file_->ReadAt(at_, into, asked) : file_->Read(into, asked);
  at_ += got;
  // kUnbounded is a mark, not a count, and must stay intact; a real limit of 100 falls to 36 after
  // 64 bytes.
  if (left_ != kUnbounded) left_ -= got;
  return got;
}

std::size_t TextBytes::TakeInPlace(const unsigned char*& data) {
  data = data_;
  const std::size_t taken = file_ == nullptr ? size_ : 0;
  data_ += taken;
  size_ -= taken;
  return taken;
}

// The copy of `bytes` advances, not the caller's, though a file read from its position does move.
// Short reads are repeated until `size` is reached.
bool ReadExactly(TextBytes bytes, unsigned char* into, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    const std::size_t more = bytes.Read(into + got, size - got);
    if (more == 0) return false;
    got += more;
  }
  return true;
}

// A line that is found is used up, so ask only when no more are wanted.
bool NoLineLeft(LineSource& reader) {
  std::string rest;
  std::size_t length = 0;
  return !reader.ReadLine(rest, 0, length);
}

std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, DosFile& file) {
  return OpenLineSource(code_page, TextBytes::WholeFile(file), true);
}

std::unique_ptr<LineSource> OpenLineSource(std::int16_t code_page, TextBytes bytes, bool text_start) {
  if (code_page == kUtf8CodePage) return std::make_unique<Utf8LineReader>(bytes, text_start);
  return std::make_unique<TextLineReader>(bytes);
}

std::size_t MostTextBytesPerCell(std::int16_t code_page) {
  // A UTF-8 character takes up to four bytes, and so does the longest
  // broken sequence drawn as one replacement cell; a DOS byte is a cell.
  return code_page == kUtf8CodePage ? 4 : 1;
}

BandGlyphs LineSourceGlyphs(std::int16_t code_page, const GlyphTable& table, int rows) {
  // `rows` plays no part here: the UTF-8 font has a fixed height.
  if (code_page == kUtf8CodePage) return BandGlyphs::FromFont(UnicodeGlyphBytes(), UnicodeGlyphCount(), kGlyphRows);
  return BandGlyphs::FromTable(table, rows);
}

}  // namespace pagima
