/*
 * Keeps a pointer's position, limits, visibility and shape in memory for two kinds of caller. The
 * program's calls open with Enter, which counts them and refits the limits after a video mode
 * change; Reset counts for itself and, with a device, refits unconditionally. The host's MoveBy
 * and MoveTo refit too but are not counted. Changes to position or limits end in Clamp, so the
 * pointer stays inside the limits.
 */
#include "platform/devices/mouse_virtual.h"

#include <algorithm>

namespace pagima {
namespace {

constexpr int kPixelsPerSensitivityUnit = 8;  // sensitivity is mickeys per 8 pixels
constexpr int kDefaultHorizontalSensitivity = 8;
constexpr int kDefaultVerticalSensitivity = 16;
constexpr std::uint16_t kDefaultTextScreenMask = 0x77FF;
constexpr std::uint16_t kDefaultTextPointerMask = 0x7700;
constexpr int kTextUnitsPerCell = 8;
constexpr int kArrowRows = 11;

// The driver's own graphics pointer: a white arrow with a black outline,
// hot spot at its tip.
constexpr GraphicsPointerShape MakeArrow() {
  GraphicsPointerShape shape{};
  for (int row = 0; row < 16; ++row) {
    std::uint16_t covered = 0;  // outline and inside
    std::uint16_t white = 0;    // inside only
    // Row r has outline at columns 0 and r with white between: row 3 gives covered 0xF000, white
    // 0x6000 and a stored mask of 0x0FFF. Row 11 is outline only and closes the arrow; later rows
    // stay empty.
    if (row < kArrowRows) {
      for (int column = 0; column <= row; ++column) covered = static_cast<std::uint16_t>(covered | (0x8000 >> column));
      for (int column = 1; column < row; ++column) white = static_cast<std::uint16_t>(white | (0x8000 >> column));
    } else if (row == kArrowRows) {
      for (int column = 0; column <= row; ++column) covered = static_cast<std::uint16_t>(covered | (0x8000 >> column));
    }
    shape[static_cast<std::size_t>(row)] = static_cast<std::uint16_t>(~covered);
    shape[static_cast<std::size_t>(16 + row)] = white;
  }
  return shape;
}

constexpr GraphicsPointerShape kArrow = MakeArrow();

}  // namespace

ScreenSpan DriverSpan(std::uint8_t mode, int width, int height) {
  if (mode == video_mode::kText80x25) return {kTextColumns * kTextUnitsPerCell, kTextRows * kTextUnitsPerCell};
  if (mode == video_mode::kGraphics320x200) return {640, 200};
  // A span of at least 1 keeps FitScreen's right and bottom limits from falling below the left and
  // top ones, which are 0.
  return {std::max(width, 1), std::max(height, 1)};
}

namespace {

ScreenSpan SpanOf(Video& video) { return DriverSpan(video.GetMode(), video.Width(), video.Height()); }

}  // namespace

VirtualMouse::VirtualMouse(Video& video, bool present) : video_(video), present_(present) {
  if (present_) {
    Reset();
    // Reset counted itself, but the program has not called yet.
    calls_ = 0;
  }
}

void VirtualMouse::FitScreen() {
  const ScreenSpan span = SpanOf(video_);
  mode_ = video_.GetMode();
  left_ = 0;
  right_ = span.width - 1;
  top_ = 0;
  bottom_ = span.height - 1;
  x_ = span.width / 2;
  y_ = span.height / 2;
}

void VirtualMouse::FollowVideoMode() {
  // Like a driver that watches the video mode sets, the pointer takes the
  // whole of a new screen and goes to its centre.
  if (present_ && video_.GetMode() != mode_) FitScreen();
}

void VirtualMouse::Enter() {
  ++calls_;
  // The refit must come before the call's own work, or it would overwrite a position or limit just
  // set.
  FollowVideoMode();
}

std::int16_t VirtualMouse::Reset() {
  ++calls_;
  if (!present_) return 0;
  FitScreen();
  visibility_ = -1;
  horizontal_sensitivity_ = kDefaultHorizontalSensitivity;
  vertical_sensitivity_ = kDefaultVerticalSensitivity;
  mickey_rest_x_ = 0;
  mickey_rest_y_ = 0;
  hot_x_ = 0;
  hot_y_ = 0;
  shape_ = kArrow;
  text_screen_mask_ = kDefaultTextScreenMask;
  text_pointer_mask_ = kDefaultTextPointerMask;
  return -1;
}

// The pointer shows only at 0, and hides nest: after two hides from 0 the count is -2, so two
// shows are needed. Extra shows do not pile up.
void VirtualMouse::ShowPointer() {
  Enter();
  if (present_ && visibility_ < 0) ++visibility_;
}

void VirtualMouse::HidePointer() {
  Enter();
  if (present_) --visibility_;
}

void VirtualMouse::GetState(std::uint16_t& buttons, std::int16_t& x, std::int16_t& y) {
  Enter();
  if (!present_) {
    buttons = 0;
    x = 0;
    y = 0;
    return;
  }
  buttons = buttons_;
  // Only copies are rounded, so x_ keeps its exact value for later motion: 323 is reported as 320.
  int shown_x = x_;
  int shown_y = y_;
  if (video_.GetMode() == video_mode::kText80x25) {
    // On the text screen the driver reports the top-left unit of the cell.
    shown_x -= shown_x % kTextUnitsPerCell;
    shown_y -= shown_y % kTextUnitsPerCell;
  }
  x = static_cast<std::int16_t>(shown_x);
  y = static_cast<std::int16_t>(shown_y);
}

void VirtualMouse::Clamp() {
  // std::clamp needs low <= high, which FitScreen and both limit setters guarantee.
  x_ = std::clamp(x_, left_, right_);
  y_ = std::clamp(y_, top_, bottom_);
}

void VirtualMouse::SetPosition(std::int16_t x, std::int16_t y) {
  Enter();
  if (!present_) return;
  x_ = x;
  y_ = y;
  Clamp();
}

void VirtualMouse::SetHorizontalLimits(std::int16_t low, std::int16_t high) {
  Enter();
  if (!present_) return;
  left_ = std::min(low, high);
  right_ = std::max(low, high);
  Clamp();
}

void VirtualMouse::SetVerticalLimits(std::int16_t low, std::int16_t high) {
  Enter();
  if (!present_) return;
  top_ = std::min(low, high);
  bottom_ = std::max(low, high);
  Clamp();
}

void VirtualMouse::SetGraphicsPointer(std::int16_t hot_x, std::int16_t hot_y, const GraphicsPointerShape& shape) {
  Enter();
  if (!present_) return;
  hot_x_ = hot_x;
  hot_y_ = hot_y;
  shape_ = shape;
}

void VirtualMouse::SetTextPointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) {
  Enter();
  if (!present_) return;
  text_screen_mask_ = screen_mask;
  text_pointer_mask_ = pointer_mask;
}

void VirtualMouse::SetSensitivity(std::int16_t horizontal, std::int16_t vertical) {
  Enter();
  if (!present_) return;
  // MoveBy divides by these, so they must not reach zero.
  horizontal_sensitivity_ = std::max<int>(horizontal, 1);
  vertical_sensitivity_ = std::max<int>(vertical, 1);
}

void VirtualMouse::MoveBy(int mickeys_x, int mickeys_y) {
  if (!present_) return;
  FollowVideoMode();
  // Keep the mickeys that did not make a whole pixel for the next motion.
  mickey_rest_x_ += mickeys_x * kPixelsPerSensitivityUnit;
  mickey_rest_y_ += mickeys_y * kPixelsPerSensitivityUnit;
  // At sensitivity 16, 3 mickeys make 24, which is 1 pixel with 8 left over; 1 more mickey makes
  // 16 and a second pixel. Division truncates toward zero, so the rest keeps its sign and both
  // directions behave alike.
  const int dx = mickey_rest_x_ / horizontal_sensitivity_;
  const int dy = mickey_rest_y_ / vertical_sensitivity_;
  mickey_rest_x_ -= dx * horizontal_sensitivity_;
  mickey_rest_y_ -= dy * vertical_sensitivity_;
  x_ += dx;
  y_ += dy;
  Clamp();
}

void VirtualMouse::MoveTo(int x, int y) {
  if (!present_) return;
  FollowVideoMode();
  x_ = x;
  y_ = y;
  Clamp();
}

}  // namespace pagima
