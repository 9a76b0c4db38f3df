// The deflate encoder of the PNG back-end, made for 1-bit pictures of text:
// their scan lines are mostly long runs of one byte and lines that repeat
// the line above. The only matches are runs of the byte before (distance
// 1) and repeats of the line above (distance of a line), the longer of the
// two, and everything else is a literal. The lines come in parts; each
// part is parsed once and its symbols counted, and it goes into the stream
// in whichever takes the fewest bits: a block of codes made for it, the
// fixed codes (going on with the fixed block the part before left open),
// or stored blocks. A piece never refers to bytes before its start, so
// pieces deflate independently: a piece that is not the last ends on an
// empty stored block, byte-aligned, and the stream goes on with the next
// piece's bytes; the last ends on the final block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagima {

// The most bytes a piece's stream takes for `raw_bytes` bytes of lines,
// however they were added.
std::size_t MostDeflatedBytes(std::size_t raw_bytes);

// One piece's stream, its lines deflated part by part as they come, so
// that a piece need not be held whole.
class LineDeflater {
 public:
  // Begins the stream in `out`, which holds MostDeflatedBytes of all the
  // lines of `line_bytes` bytes that will be added.
  LineDeflater(std::size_t line_bytes, std::uint8_t* out);

  // Deflates `bytes` bytes of whole lines at `lines`. The `history` bytes
  // before them, none for the piece's first part or else its line before
  // them, are referred to as the piece's bytes; matches end with the part.
  void Add(const std::uint8_t* lines, std::size_t bytes, std::size_t history);

  // Ends the stream, as the picture's last piece when `last`; returns the
  // bytes written since the start.
  std::size_t End(bool last);

  // Where the bits stopped between parts: the next byte, and the bits
  // gathered for it (fewer than 8).
  struct Stop {
    std::uint8_t* out;
    std::uint64_t gathered = 0;
    std::uint32_t count = 0;
  };

 private:
  std::size_t line_bytes_;
  std::uint8_t* start_;
  Stop stop_;
  bool in_fixed_block_ = false;        // the stream stopped inside a fixed block
  std::vector<std::uint32_t> tokens_;  // a part's parse; its room serves the next part
};

// Deflates `raw_bytes` bytes of lines of `line_bytes` bytes each from
// `lines` into `out`, which holds MostDeflatedBytes(raw_bytes), as one
// piece, the picture's last when `last`; returns the bytes written.
std::size_t DeflateLines(const std::uint8_t* lines, std::size_t raw_bytes, std::size_t line_bytes, bool last,
                         std::uint8_t* out);

}  // namespace pagima
