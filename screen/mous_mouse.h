// MOUS: the mouse. Detects the driver, and configures sensitivity, limits,
// position, hot spot and pointer shape for the screen about to be used, in
// driver units or in character cells counted from 1.
#pragma once

#include <cstdint>

#include "platform/bounded_array.h"
#include "platform/context.h"
#include "screen/font_screen.h"

namespace pagima {

// The caller's settings: elements 1..5, each two numbers a and b packed as
// a * 2000 + b (1 sensitivities, 2 position, 3 horizontal limits, 4
// vertical limits, 5 hot spot + 16).
using MouseSettings = BoundedArray<std::int32_t>;
// 16 words of screen mask and 16 of pointer mask, indices 0..31.
using PointerShape = BoundedArray<std::uint16_t>;

inline MouseSettings MakeMouseSettings() { return MouseSettings(1, 5); }
inline PointerShape MakePointerShape() { return PointerShape(0, 31); }

// Bits of the command word.
namespace mouse_command {
inline constexpr std::int16_t kReset = 0;
inline constexpr std::int16_t kKindMask = 3;  // 0 raw, 1 text, 2 graphics built, 3 graphics as given
inline constexpr std::int16_t kKindRaw = 0;
inline constexpr std::int16_t kKindText = 1;
inline constexpr std::int16_t kKindGraphics = 2;
inline constexpr std::int16_t kKindGraphicsShape = 3;
inline constexpr std::int16_t kStyleShift = 2;  // bits 2..4: style 1..6
inline constexpr std::int16_t kStyleMask = 7;
inline constexpr std::int16_t kSensitivity = 0x20;
inline constexpr std::int16_t kPosition = 0x40;
inline constexpr std::int16_t kHorizontalLimits = 0x80;
inline constexpr std::int16_t kVerticalLimits = 0x100;
inline constexpr std::int16_t kCells = 0x200;
}  // namespace mouse_command

// Command 0: resets the driver and puts its answer (-1 mouse present, 0
// none) into status. Any other command configures the mouse; statuses as
// their table (-1 done, 0 memory short or no mouse present, 1..10
// refusals). `count` and `shape_count` are not used (callers pass 5, 31).
void SetupMouse(Platform& platform, const ScreenFontState& font, std::int16_t mouse_present,
                const MouseSettings& settings, std::int16_t count, PointerShape& shape, std::int16_t shape_count,
                std::int16_t command, std::int16_t character, std::int16_t& status);

// Show or hide the pointer when a mouse is present.
void ShowMousePointer(Platform& platform, std::int16_t mouse_present);
void HideMousePointer(Platform& platform, std::int16_t mouse_present);

}  // namespace pagima
