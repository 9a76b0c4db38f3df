// The PNG back-end: 1-bit greyscale (a set bit white, as drawn), the
// resolution in a pHYs chunk, no time or text chunks. The image data is one
// zlib stream cut into IDAT chunks: the head's chunk holds the stream's
// two header bytes, each piece's chunk a stretch of raw deflate that ends
// byte-aligned on an empty stored block (the last piece's on the final
// block; formats/png_deflate.h), compressed on its own so that pieces
// compress on any thread in any order and the file is the same whatever
// the number of threads, and the tail's chunk the Adler-32 of the whole,
// combined from the pieces' in order.
#pragma once

#include <memory>

#include "formats/picture_format.h"

namespace pagima {


// A PNG picture of `shape` at `horizontal_dpi` x `vertical_dpi`.
std::unique_ptr<PictureBackEnd> MakePngBackEnd(const PictureShape& shape, unsigned horizontal_dpi,
                                               unsigned vertical_dpi);

}  // namespace pagima
