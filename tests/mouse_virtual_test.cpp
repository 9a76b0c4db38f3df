/*
 * Checks the simulated mouse driver, which each test pairs with a VirtualVga whose mode decides
 * the pointer's limits. Calls such as SetPosition are the program's side of the driver, while
 * MoveTo, MoveBy and SetButtons play the hand on the device. Both sides meet in one state of
 * position, limits, buttons and visibility counter.
 */
#include "platform/devices/mouse_virtual.h"

#include <gtest/gtest.h>

#include "platform/devices/vga_virtual.h"

namespace pagima {
namespace {

TEST(VirtualMouse, WithoutADeviceAnswersNoMouseAndIgnoresCalls) {
  VirtualVga vga;
  VirtualMouse mouse(vga, false);
  EXPECT_EQ(mouse.Reset(), 0);
  mouse.ShowPointer();
  mouse.SetPosition(100, 100);
  mouse.MoveTo(50, 50);
  mouse.SetButtons(mouse_button::kLeft);
  std::uint16_t buttons = 9;
  std::int16_t x = 9, y = 9;
  mouse.GetState(buttons, x, y);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(mouse.visible());
  // Reset, ShowPointer, SetPosition and GetState count even without a device; MoveTo and
  // SetButtons are the user's side and do not.
  EXPECT_EQ(mouse.calls(), 4);
}

TEST(VirtualMouse, ResetFitsTheScreenAndHidesThePointer) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480);
  VirtualMouse mouse(vga, true);
  EXPECT_EQ(mouse.calls(), 0);
  EXPECT_EQ(mouse.Reset(), -1);
  EXPECT_EQ(mouse.visibility(), -1);
  EXPECT_EQ(mouse.right_limit(), 639);
  EXPECT_EQ(mouse.bottom_limit(), 479);
  EXPECT_EQ(mouse.x(), 320);
  EXPECT_EQ(mouse.y(), 240);
  vga.SetMode(video_mode::kText80x25);
  mouse.Reset();
  EXPECT_EQ(mouse.right_limit(), 639);
  EXPECT_EQ(mouse.bottom_limit(), 199);
}

TEST(VirtualMouse, AModeSetGivesThePointerTheNewScreen) {
  VirtualVga vga;
  VirtualMouse mouse(vga, true);
  mouse.SetVerticalLimits(10, 20);
  mouse.ShowPointer();
  vga.SetMode(video_mode::kGraphics640x480);
  std::uint16_t buttons = 0;
  std::int16_t x = 0, y = 0;
  // The first GetState after a mode set must already see the new screen: the limits 10 to 20 are
  // gone and the pointer is back at the centre.
  mouse.GetState(buttons, x, y);
  EXPECT_EQ(mouse.bottom_limit(), 479);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_TRUE(mouse.visible());  // the counter is the program's business
  mouse.SetVerticalLimits(0, 100);
  mouse.GetState(buttons, x, y);
  EXPECT_EQ(mouse.bottom_limit(), 100);  // no refit without a new mode
}

TEST(VirtualMouse, VisibilityCounterNeverRisesAboveZero) {
  VirtualVga vga;
  VirtualMouse mouse(vga, true);
  mouse.ShowPointer();
  mouse.ShowPointer();
  mouse.ShowPointer();
  EXPECT_EQ(mouse.visibility(), 0);
  EXPECT_TRUE(mouse.visible());
  // Three shows left the counter at 0, not higher, so two hides take it to -2 and it needs two
  // shows to be visible again.
  mouse.HidePointer();
  mouse.HidePointer();
  EXPECT_FALSE(mouse.visible());
  mouse.ShowPointer();
  EXPECT_FALSE(mouse.visible());
  mouse.ShowPointer();
  EXPECT_TRUE(mouse.visible());
}

TEST(VirtualMouse, LimitsHoldThePointer) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480);
  VirtualMouse mouse(vga, true);
  mouse.SetHorizontalLimits(300, 100);  // reversed pair
  mouse.SetVerticalLimits(10, 20);
  EXPECT_EQ(mouse.left_limit(), 100);
  EXPECT_EQ(mouse.right_limit(), 300);
  EXPECT_EQ(mouse.x(), 300);  // pulled in from the centre
  EXPECT_EQ(mouse.y(), 20);
  mouse.SetPosition(0, 0);
  EXPECT_EQ(mouse.x(), 100);
  EXPECT_EQ(mouse.y(), 10);
  mouse.MoveTo(1000, 15);
  EXPECT_EQ(mouse.x(), 300);
  EXPECT_EQ(mouse.y(), 15);
}

TEST(VirtualMouse, MotionFollowsTheSensitivity) {
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480);
  VirtualMouse mouse(vga, true);
  mouse.SetPosition(100, 100);
  mouse.MoveBy(8, 16);  // defaults 8 and 16 mickeys per 8 pixels
  EXPECT_EQ(mouse.x(), 108);
  EXPECT_EQ(mouse.y(), 108);
  mouse.SetSensitivity(16, 4);
  // At 16 mickeys per 8 pixels one step is half a pixel. The fraction must be kept between calls,
  // or the second step would not bring x from 108 to 109.
  mouse.MoveBy(1, 1);  // half a pixel across, two down
  mouse.MoveBy(1, 0);
  EXPECT_EQ(mouse.x(), 109);
  EXPECT_EQ(mouse.y(), 110);
  mouse.MoveBy(-32, 0);
  EXPECT_EQ(mouse.x(), 93);
}

TEST(VirtualMouse, TextScreenReportsTheCellCorner) {
  VirtualVga vga;
  VirtualMouse mouse(vga, true);
  // On a text screen GetState rounds down to multiples of 8: 77 becomes 72 and 21 becomes 16.
  mouse.MoveTo(77, 21);
  mouse.SetButtons(mouse_button::kRight);
  std::uint16_t buttons = 0;
  std::int16_t x = 0, y = 0;
  mouse.GetState(buttons, x, y);
  EXPECT_EQ(buttons, mouse_button::kRight);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 16);
}

}  // namespace
}  // namespace pagima
