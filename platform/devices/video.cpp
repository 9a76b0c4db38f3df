/*
 * Clips the block to the screen once, then passes each remaining pixel to the adapter's own
 * SetPixel.
 */
#include "platform/devices/video.h"

#include <algorithm>

namespace pagima {

void Video::DrawBits(int x, int y, int width, int height, const std::uint8_t* bits, std::size_t stride, int first_bit,
                     std::uint8_t ink, std::uint8_t paper) {
  // Only the pixels that land on the screen are read and drawn.
  const int first_row = std::max(0, -y);
  // For a block wholly above or below the screen this is at most first_row, so nothing is read.
  const int last_row = std::min(height, Height() - y);
  const int first_column = std::max(0, -x);
  const int last_column = std::min(width, Width() - x);
  for (int r = first_row; r < last_row; ++r) {
    const std::uint8_t* row = bits + static_cast<std::size_t>(r) * stride;
    for (int i = first_column; i < last_column; ++i) {
      // With first_bit 5, column 4 is bit 9: byte 1, shifted right by 6.
      const int bit = first_bit + i;
      SetPixel(x + i, y + r, (row[bit >> 3] >> (7 - (bit & 7))) & 1 ? ink : paper);
    }
  }
}

}  // namespace pagima
