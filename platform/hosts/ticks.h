// The window host's sense of time: milliseconds from some start, never
// going back. The host paces by it its frames (at most one per display
// refresh), its looks at the display and the text screen's blinking.
#pragma once

#include <cstdint>

namespace pagima {

class Ticks {
 public:
  virtual ~Ticks() = default;
  virtual std::uint64_t Milliseconds() = 0;
};

}  // namespace pagima
