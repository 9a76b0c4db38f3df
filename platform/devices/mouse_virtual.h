// A mouse driver held in memory. Hosts feed it what the pointing device
// does (relative motion in mickeys, an absolute pointer position, the
// buttons); the program talks to it through the driver calls. Built
// without a device it answers "no mouse" and ignores every call.
#pragma once

#include <cstdint>

#include "platform/devices/mouse_driver.h"
#include "platform/devices/video.h"

namespace pagima {

struct ScreenSpan {
  int width;
  int height;
};

// The driver's coordinate space for a video mode of the given size: the
// text screen counts 8 units per cell, the 320-pixel mode counts every
// pixel twice horizontally.
ScreenSpan DriverSpan(std::uint8_t mode, int width, int height);

class VirtualMouse final : public MouseDriver {
 public:
  // The video service tells the driver which screen it works on: a reset,
  // or the first call after a video mode set, gives the pointer the whole
  // screen and puts it in the centre.
  VirtualMouse(Video& video, bool present);

  std::int16_t Reset() override;
  void ShowPointer() override;
  void HidePointer() override;
  void GetState(std::uint16_t& buttons, std::int16_t& x, std::int16_t& y) override;
  void SetPosition(std::int16_t x, std::int16_t y) override;
  void SetHorizontalLimits(std::int16_t low, std::int16_t high) override;
  void SetVerticalLimits(std::int16_t low, std::int16_t high) override;
  void SetGraphicsPointer(std::int16_t hot_x, std::int16_t hot_y, const GraphicsPointerShape& shape) override;
  void SetTextPointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) override;
  void SetSensitivity(std::int16_t horizontal, std::int16_t vertical) override;

  // --- The device, as the host sees it ---
  // Motion in mickeys, turned into pointer movement by the sensitivity.
  void MoveBy(int mickeys_x, int mickeys_y);
  // The pointer to an absolute position in driver coordinates (a host
  // window that follows the system pointer), kept inside the limits.
  void MoveTo(int x, int y);
  void SetButtons(std::uint16_t buttons) { buttons_ = buttons; }

  // --- State, for hosts that draw the pointer and for tests ---
  bool present() const { return present_; }
  bool visible() const { return present_ && visibility_ == 0; }
  int visibility() const { return visibility_; }
  int x() const { return x_; }
  int y() const { return y_; }
  std::uint16_t buttons() const { return buttons_; }
  int left_limit() const { return left_; }
  int right_limit() const { return right_; }
  int top_limit() const { return top_; }
  int bottom_limit() const { return bottom_; }
  int horizontal_sensitivity() const { return horizontal_sensitivity_; }
  int vertical_sensitivity() const { return vertical_sensitivity_; }
  int hot_x() const { return hot_x_; }
  int hot_y() const { return hot_y_; }
  const GraphicsPointerShape& graphics_shape() const { return shape_; }
  std::uint16_t text_screen_mask() const { return text_screen_mask_; }
  std::uint16_t text_pointer_mask() const { return text_pointer_mask_; }
  // Driver calls made by the program since the driver was built (each of
  // the MouseDriver functions counts one, a call without a device too).
  int calls() const { return calls_; }

 private:
  void Clamp();
  void FitScreen();
  void FollowVideoMode();
  // Bookkeeping at the start of every driver call.
  void Enter();

  Video& video_;
  bool present_;
  std::uint8_t mode_ = 0;  // the video mode the limits were fitted to
  int calls_ = 0;
  int visibility_ = -1;
  int x_ = 0;
  int y_ = 0;
  std::uint16_t buttons_ = 0;
  int left_ = 0;
  int right_ = 639;
  int top_ = 0;
  int bottom_ = 199;
  int horizontal_sensitivity_ = 8;
  int vertical_sensitivity_ = 16;
  int mickey_rest_x_ = 0;
  int mickey_rest_y_ = 0;
  int hot_x_ = 0;
  int hot_y_ = 0;
  GraphicsPointerShape shape_{};
  std::uint16_t text_screen_mask_ = 0;
  std::uint16_t text_pointer_mask_ = 0;
};

}  // namespace pagima
