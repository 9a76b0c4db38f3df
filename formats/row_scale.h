// Scan lines widened for a picture drawn at a scale: each pixel becomes
// `scale` pixels across (the converter repeats each line `scale` times
// down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagima {

class RowScaler {
 public:
  // For scan lines of `row_bytes` bytes, widened `scale` times (1 to 8).
  RowScaler(std::size_t row_bytes, unsigned scale);

  // `row` widened: the row itself at scale 1, otherwise row_bytes * scale
  // bytes of the scaler's own, valid until the next call.
  const std::uint8_t* Scale(const std::uint8_t* row);

 private:
  std::size_t row_bytes_;
  unsigned scale_;
  std::vector<std::uint8_t> widened_bytes_;  // byte b's `scale` bytes at b * scale
  std::vector<std::uint8_t> out_;
};

}  // namespace pagima
