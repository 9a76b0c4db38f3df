#include "formats/row_scale.h"

#include <cstring>

namespace pagima {

RowScaler::RowScaler(std::size_t row_bytes, unsigned scale)
    : row_bytes_(row_bytes), scale_(scale), widened_bytes_(256 * std::size_t{scale}), out_(row_bytes * scale) {
  for (unsigned value = 0; value < 256; ++value) {
    std::uint8_t* bytes = widened_bytes_.data() + value * scale;
    // Bit 7 is the leftmost pixel: pixel p of the byte becomes the pixels
    // p * scale ... p * scale + scale - 1 of the widened bytes.
    for (unsigned p = 0; p < 8; ++p) {
      if ((value & (0x80u >> p)) == 0) continue;
      for (unsigned k = p * scale; k < (p + 1) * scale; ++k) bytes[k / 8] |= static_cast<std::uint8_t>(0x80u >> (k % 8));
    }
  }
}

const std::uint8_t* RowScaler::Scale(const std::uint8_t* row) {
  if (scale_ == 1) return row;
  std::uint8_t* out = out_.data();
  for (std::size_t i = 0; i < row_bytes_; ++i, out += scale_) {
    std::memcpy(out, widened_bytes_.data() + std::size_t{row[i]} * scale_, scale_);
  }
  return out_.data();
}

}  // namespace pagima
