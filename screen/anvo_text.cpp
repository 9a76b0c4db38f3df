#include "screen/anvo_text.h"

namespace pagima {

// Placeholder until the module lands: nothing is drawn.
void WriteText(Platform&, const ScreenFontState&, const std::string&, std::int16_t, std::int16_t, std::int16_t,
               std::int16_t, std::int16_t, std::int16_t& status) {
  status = 0;
}

}  // namespace pagima
