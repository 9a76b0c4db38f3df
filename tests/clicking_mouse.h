// The headless host's mouse with clicks a test scripts on cells of the
// graphics screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/mouse_driver.h"
#include "platform/devices/mouse_virtual.h"
#include "screen/anvo_text.h"

namespace pagima::testing {

// The headless host's mouse, with button changes that happen at the
// driver's next reads: Click(row, column) puts the pointer on a cell of the
// graphics screen; the next read sees the button (the left one unless told)
// down and the read after it sees it up again.
class ClickingMouse final : public MouseDriver {
 public:
  explicit ClickingMouse(VirtualMouse& inner) : inner_(inner) {}

  void Click(int row, int column, std::uint16_t button = mouse_button::kLeft) {
    inner_.MoveTo((column - 1) * kCellWidth + kCellWidth / 2, (row - 1) * kCellHeight + kCellHeight / 2);
    pending_ = {button, 0};
  }

  std::int16_t Reset() override { return inner_.Reset(); }
  void ShowPointer() override { inner_.ShowPointer(); }
  void HidePointer() override { inner_.HidePointer(); }
  void GetState(std::uint16_t& buttons, std::int16_t& x, std::int16_t& y) override {
    if (!pending_.empty()) {
      inner_.SetButtons(pending_.front());
      pending_.erase(pending_.begin());
    }
    inner_.GetState(buttons, x, y);
  }
  void SetPosition(std::int16_t x, std::int16_t y) override { inner_.SetPosition(x, y); }
  void SetHorizontalLimits(std::int16_t low, std::int16_t high) override { inner_.SetHorizontalLimits(low, high); }
  void SetVerticalLimits(std::int16_t low, std::int16_t high) override { inner_.SetVerticalLimits(low, high); }
  void SetGraphicsPointer(std::int16_t hot_x, std::int16_t hot_y, const GraphicsPointerShape& shape) override {
    inner_.SetGraphicsPointer(hot_x, hot_y, shape);
  }
  void SetTextPointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) override {
    inner_.SetTextPointer(screen_mask, pointer_mask);
  }
  void SetSensitivity(std::int16_t horizontal, std::int16_t vertical) override {
    inner_.SetSensitivity(horizontal, vertical);
  }

 private:
  VirtualMouse& inner_;
  std::vector<std::uint16_t> pending_;
};

}  // namespace pagima::testing
