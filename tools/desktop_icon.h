// The program's icon for the desktop: the title screen's emblem, read back
// pixel by pixel from the screen the title draws, as a scalable picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagima {

// The emblem's cells as the title screen shows them: colour numbers of the
// standard palette, row after row.
struct EmblemPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> colours;
  std::uint8_t at(int x, int y) const { return colours[static_cast<std::size_t>(y * width + x)]; }
};

// Shows the title screen on a virtual adapter with a clock that does not
// wait, and takes the emblem's cells at the start of the title's pause.
EmblemPicture ReadEmblemFromTitle();

// The picture as SVG: one rectangle per run of a colour along a row, the
// pixels stretched to a square as the 320 x 200 screen stretches them
// upwards.
std::string EmblemSvg(const EmblemPicture& emblem);

}  // namespace pagima
