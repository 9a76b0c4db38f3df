/*
 * Moves a window over a larger picture and draws the part under it. Press changes the offsets or
 * the step sizes for one key and brings the offsets back inside the picture; DrawPictureWindow
 * then turns an offset into a byte and bit position in the packed rows.
 */
#include "platform/imaging/picture_view.h"

#include <algorithm>

#include "platform/devices/keyboard.h"
#include "platform/devices/video.h"

namespace pagima {

ViewScroll::ViewScroll(std::int32_t picture_width, std::int32_t picture_height, int window_width, int window_height)
    : picture_width_(picture_width),
      picture_height_(picture_height),
      window_width_(window_width),
      window_height_(window_height) {}

bool ViewScroll::Press(ViewKey key) {
  // The largest offsets that keep the window filled: a picture 1000 wide in a window of 640 gives
  // 360.
  const std::int32_t far_x = picture_width_ - window_width_;
  const std::int32_t far_y = picture_height_ - window_height_;
  if (key.character == key_char::kEsc) return false;
  if (key.character == '+') {
    // Testing the x step is enough, because both steps change together: 32 and 128 grow to 256 and
    // 1024 at most, and shrink to 8 and 32.
    if (step_x_ < kLargestStepX) {
      step_x_ *= 2;
      step_y_ *= 2;
    }
  } else if (key.character == '-') {
    if (step_x_ > kSmallestStepX) {
      step_x_ /= 2;
      step_y_ /= 2;
    }
  } else if (key.character == 0) {
    switch (key.code) {
      case key_code::kUp: y_ -= step_y_; break;
      case key_code::kDown: y_ += step_y_; break;
      case key_code::kLeft: x_ -= step_x_; break;
      case key_code::kRight: x_ += step_x_; break;
      case key_code::kPgUp: y_ -= window_height_; break;
      case key_code::kPgDn: y_ += window_height_; break;
      case key_code::kHome: x_ = 0; break;
      case key_code::kEnd: x_ = far_x; break;
      case key_code::kCtrlLeft: x_ -= window_width_; break;
      case key_code::kCtrlRight: x_ += window_width_; break;
      case key_code::kCtrlHome: x_ = 0; y_ = 0; break;
      case key_code::kCtrlEnd: x_ = 0; y_ = far_y; break;
      case key_code::kCtrlPgUp: x_ = far_x; y_ = 0; break;
      case key_code::kCtrlPgDn: x_ = far_x; y_ = far_y; break;
      default: break;
    }
  }
  // The moves above may overshoot: from 340, a step of 32 gives 372, which goes back to 360 where
  // that is the far edge.
  Clamp();
  return true;
}

void ViewScroll::Clamp() {
  // First below to 0, then above to the far edge.
  x_ = std::max<std::int32_t>(x_, 0);
  y_ = std::max<std::int32_t>(y_, 0);
  x_ = std::min<std::int32_t>(x_, picture_width_ - window_width_);
  y_ = std::min<std::int32_t>(y_, picture_height_ - window_height_);
}

void DrawPictureWindow(Video& video, const std::uint8_t* picture, std::size_t stride, const ViewWindow& window,
                       std::int32_t x, std::int32_t y) {
  constexpr std::uint8_t kLight = 1;
  constexpr std::uint8_t kDark = 0;
  // The corner is a whole byte and the rest is passed as a bit offset: x = 21 starts at byte 2 of
  // the row, bit offset 5.
  const std::uint8_t* corner = picture + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x >> 3);
  video.DrawBits(window.left, window.top, window.width(), window.height(), corner, stride, x & 7, kLight, kDark);
}

}  // namespace pagima
