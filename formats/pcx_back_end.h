// The PCX back-end: the 128-byte header, then every scan line run-length
// encoded on its own, and nothing after them.
#pragma once

#include <memory>

#include "formats/pcx_format.h"
#include "formats/picture_format.h"

namespace pagima {

// A PCX picture of `shape` under `header`, whose constant fields are filled;
// its size fields are set here.
std::unique_ptr<PictureBackEnd> MakePcxBackEnd(const PictureShape& shape, const PcxFileHeader& header);

}  // namespace pagima
