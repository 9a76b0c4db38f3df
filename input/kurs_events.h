// KURS: the one way the menu and the line editor wait for the user. Shows a
// text cursor (the hardware cursor on the text screen, a blinking block on
// a graphics screen) and the mouse pointer, samples keyboard and mouse
// until a sample is an event of a kind the mode word asks for, then takes
// the cursor and the pointer away again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/context.h"

namespace pagima {

// Free memory below which a read fails at once.
inline constexpr std::uint32_t kReadInputGeneralMemory = 4096;
inline constexpr std::uint32_t kReadInputStringMemory = 1024;
// Tallest cursor, in pixel lines of an 8 x 14 cell.
inline constexpr std::int16_t kTallestCursor = 14;

// row, column: text screen: the cursor cell (clamped into 1..25 and 1..80,
// written back); graphics screen with mode bit 9: the cell of the 8 x 14
// grid; without it, x and y of a pixel position.
// cursorHeight: 0..14 lines, used only when the mode asks for keys.
// buttons, mouseRow, mouseColumn: in, the state that change and move events
// compare against; out, the state of the last sample (only with a mouse).
// colour: |colour| mod 16 is the colour of the graphics cursor.
// screenMode: 0..3 text page, negative on a graphics screen.
// key: the key string of the last sample; kFailedReadKey when the read
// fails (memory short, screenMode not matching the video mode, cursor
// taller than 14 lines).
void ReadInputEvent(Platform& platform, std::int16_t mousePresent, std::int16_t& row, std::int16_t& column,
                    std::int16_t cursorHeight, std::int16_t inputMode, std::int16_t& buttons, std::int16_t& mouseRow,
                    std::int16_t& mouseColumn, std::int16_t colour, std::int16_t screenMode, std::string& key);

}  // namespace pagima
