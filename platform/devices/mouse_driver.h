// The mouse driver (interrupt 33h functions 0, 1, 2, 3, 4, 7, 8, 9, 0Ah,
// 0Fh). Coordinates are the driver's: on the text screen 8 units per column
// and per row (column c starts at 8 x c, counted from 0), on the 640 x 480
// graphics screens real pixels.
//
// Without a pointing device the reset answers 0 and every other call does
// nothing (reads give 0).
#pragma once

#include <array>
#include <cstdint>

namespace pagima {

namespace mouse_button {
inline constexpr std::uint16_t kLeft = 1;
inline constexpr std::uint16_t kRight = 2;
inline constexpr std::uint16_t kMiddle = 4;
}  // namespace mouse_button

// 16 words of screen mask (pixel rows 0..15) followed by 16 words of
// pointer mask; bit 15 is the leftmost pixel. A pointer pixel shows
// (screen pixel AND screen bit) XOR pointer bit, each bit standing for all
// bits of the colour.
using GraphicsPointerShape = std::array<std::uint16_t, 32>;

class MouseDriver {
 public:
  virtual ~MouseDriver() = default;

  // Function 0: resets the driver to its defaults (pointer hidden,
  // visibility counter -1, centred, limits of the whole screen, sensitivity
  // 8 and 16) and answers -1 when a mouse is there, 0 when not.
  virtual std::int16_t Reset() = 0;
  // Functions 1 and 2: the visibility counter rises (never above 0) or
  // falls by one; the pointer is visible while it is 0.
  virtual void ShowPointer() = 0;
  virtual void HidePointer() = 0;
  // Function 3: button word (mouse_button bits) and position.
  virtual void GetState(std::uint16_t& buttons, std::int16_t& x, std::int16_t& y) = 0;
  // Function 4: moves the pointer (kept inside the limits).
  virtual void SetPosition(std::int16_t x, std::int16_t y) = 0;
  // Functions 7 and 8: the pointer stays within these (a reversed pair is
  // taken the other way round); the position is pulled inside.
  virtual void SetHorizontalLimits(std::int16_t low, std::int16_t high) = 0;
  virtual void SetVerticalLimits(std::int16_t low, std::int16_t high) = 0;
  // Function 9: the graphics pointer image and its hot spot (-16..16), the
  // pixel of the image that sits at the pointer position.
  virtual void SetGraphicsPointer(std::int16_t hot_x, std::int16_t hot_y, const GraphicsPointerShape& shape) = 0;
  // Function 0Ah (software pointer): the cell under the pointer shows
  // (cell AND screen_mask) XOR pointer_mask, the character in the low byte
  // and the attribute in the high byte.
  virtual void SetTextPointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) = 0;
  // Function 0Fh: mickeys per 8 pixels, horizontally and vertically.
  virtual void SetSensitivity(std::int16_t horizontal, std::int16_t vertical) = 0;
};

}  // namespace pagima
