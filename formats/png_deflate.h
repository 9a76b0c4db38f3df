// The deflate encoder of the PNG back-end, made for 1-bit pictures of text:
// their scan lines are mostly long runs of one byte and lines that repeat
// the line above. A piece of whole lines (each its filter byte and pixels)
// becomes blocks of the fixed codes, whose matches are only runs of the
// byte before (distance 1) and repeats of the line above (distance of a
// line), the longer of the two, or else literals; a long stretch without a
// match goes into stored blocks between them. A piece never refers to
// bytes before its start, so pieces deflate independently: a piece that is
// not the last ends on an empty stored block, byte-aligned, and the stream
// goes on with the next piece's bytes; the last ends on the final block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima {

// The most bytes DeflateLines writes for `raw_bytes` bytes of lines.
std::size_t MostDeflatedBytes(std::size_t raw_bytes);

// Deflates `raw_bytes` bytes of lines of `line_bytes` bytes each from
// `lines` into `out`, which holds MostDeflatedBytes(raw_bytes), as the
// picture's last piece when `last`; returns the bytes written.
std::size_t DeflateLines(const std::uint8_t* lines, std::size_t raw_bytes, std::size_t line_bytes, bool last,
                         std::uint8_t* out);

}  // namespace pagima
