// The PBM back-end: raw "P4", which every netpbm tool reads. The header
// gives the width and height in decimal; each scan line follows as its
// bits, bit 7 the leftmost pixel, a set bit black.
#pragma once

#include <memory>

#include "formats/picture_format.h"

namespace pagima {

std::unique_ptr<PictureBackEnd> MakePbmBackEnd(const PictureShape& shape);

}  // namespace pagima
