#include "screen/mous_mouse.h"

namespace pagima {

// Placeholders until the module lands: the mouse is left alone.
void SetupMouse(Platform&, const ScreenFontState&, std::int16_t, const MouseSettings&, std::int16_t, PointerShape&,
                std::int16_t, std::int16_t, std::int16_t, std::int16_t& status) {
  status = 0;
}

void ShowMousePointer(Platform&, std::int16_t) {}
void HideMousePointer(Platform&, std::int16_t) {}

}  // namespace pagima
