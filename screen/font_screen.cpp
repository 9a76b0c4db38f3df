#include "screen/font_screen.h"

#include <array>

namespace pagima {

const std::uint8_t* BuiltInScreenFont() {
  static constexpr std::array<std::uint8_t, kFontFileBytes> kBlank{};
  return kBlank.data();
}

// Placeholder until the module lands: the font is left alone.
void LoadScreenFont(Platform&, ScreenFontState&, const std::string&, std::int32_t, std::int16_t,
                    std::int16_t& status) {
  status = 0;
}

}  // namespace pagima
