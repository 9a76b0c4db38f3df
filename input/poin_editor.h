// POIN: the one-line editor of the query line. Edits a text in a field of
// fixed width at a screen place, in insert or overwrite mode as the
// keyboard's Insert state says, until Enter or Ctrl+Enter. Esc empties the
// field and editing goes on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/context.h"
#include "screen/font_screen.h"

namespace pagima {

// The editor's error beep and how many failed reads in a row make it give
// up (with result 2, the text as it stands).
inline constexpr int kEditorBeepHz = 9999;
inline constexpr int kEditorFailedReadLimit = 100;

// text: in, the line; out, the edited text. row, column: the field's
// place (as for WriteText). maxLength: |maxLength| is the field width;
// positive starts from an empty line, negative from the given text, 0 is
// refused. foreground: 0..31, the low four bits the colour, bit 4 no echo.
// background: 0..15. screenMode: text page 0..3 or cell grid -1..-9.
// result: -1 after Enter, -2 after Ctrl+Enter; 1 colours refused, 2
// screenMode refused (or every read failed), 3 maxLength refused.
void EditLine(Platform& platform, const ScreenFontState& font, std::string& text, std::int16_t row,
              std::int16_t column, std::int16_t maxLength, std::int16_t foreground, std::int16_t background,
              std::int16_t screenMode, std::int16_t& result);

}  // namespace pagima
