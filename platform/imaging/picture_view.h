// Scrolling a picture in a screen window: the offsets of the window's
// top-left corner inside the picture, moved by the view keys, and the
// drawing of the window from a packed picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagima {

class Video;

// A screen rectangle, both corners included.
struct ViewWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// A key as the keyboard gives it: a character, or 0 and the extended code.
struct ViewKey {
  std::uint8_t character = 0;
  std::uint8_t code = 0;
};

class ViewScroll {
 public:
  static constexpr int kStartStepX = 32;
  static constexpr int kStartStepY = 128;
  static constexpr int kLargestStepX = 256;  // "+" stops here
  static constexpr int kSmallestStepX = 8;   // "-" stops here

  // The window must not be larger than the picture.
  ViewScroll(std::int32_t picture_width, std::int32_t picture_height, int window_width, int window_height);

  // Acts on one key; false for Esc, which ends the view.
  bool Press(ViewKey key);

  std::int32_t x() const { return x_; }
  std::int32_t y() const { return y_; }
  int step_x() const { return step_x_; }
  int step_y() const { return step_y_; }

 private:
  void Clamp();

  std::int32_t picture_width_;
  std::int32_t picture_height_;
  int window_width_;
  int window_height_;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  int step_x_ = kStartStepX;
  int step_y_ = kStartStepY;
};

// Draws the part of a packed picture (rows of `stride` bytes, a set bit
// light) whose top-left corner is at (x, y) into the window, light pixels in
// colour 1 and dark ones in colour 0.
void DrawPictureWindow(Video& video, const std::uint8_t* picture, std::size_t stride, const ViewWindow& window,
                       std::int32_t x, std::int32_t y);

}  // namespace pagima
