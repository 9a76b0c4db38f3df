/*
 * Drives SetupMouse and the show and hide calls on a test rig, then reads back what its mouse
 * received. A command is a set of bits: the low two choose the pointer kind, the next three its
 * style, 0x20 sets sensitivity, 0x40 the position, 0x80 and 0x100 the horizontal and vertical
 * limits, and 0x200 makes the numbers character cells. The numbers come in packed pairs from the
 * settings table. Status is -1 for success, 0 for no mouse and positive for a refusal; command 0
 * resets.
 */
#include "screen/mous_mouse.h"

#include <gtest/gtest.h>

#include "screen_rig.h"

namespace pagima {
namespace {

using testing::ScreenRig;

// Two numbers share one setting, with b from 0 to 1999: Pack(8, 16) is 16016. Pack(-1, 1999) is
// -1, so a negative setting carries a negative first number.
constexpr std::int32_t Pack(std::int32_t a, std::int32_t b) { return a * 2000 + b; }

class SetupMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.UseTestFont14();
    rig.vga.SetMode(video_mode::kGraphics640x480);
    rig.mouse.Reset();
    // Both halves get the same recognisable rows, entries 1 and 17 being 0x1111, so a test can
    // tell an untouched shape from a built one.
    for (int i = 0; i < 32; ++i) shape[i] = static_cast<std::uint16_t>(0x1111 * (i % 16));
  }

  std::int16_t RunSetup(int command, int character = 18, std::int16_t mouse_present = -1) {
    // No test expects 99, so a call that leaves the status unset is caught.
    std::int16_t status = 99;
    SetupMouse(rig.platform, rig.font, mouse_present, settings, 5, shape, 31, static_cast<std::int16_t>(command),
               static_cast<std::int16_t>(character), status);
    return status;
  }

  ScreenRig rig;
  MouseSettings settings = MakeMouseSettings();
  PointerShape shape = MakePointerShape();
};

TEST_F(SetupMouseTest, ResetReportsTheDriversAnswer) {
  // The presence argument is 0, yet the answer is -1: a reset asks the driver instead of relying
  // on that argument.
  EXPECT_EQ(RunSetup(0, 0, 0), -1);
  ScreenRig no_mouse(false);
  std::int16_t status = 99;
  SetupMouse(no_mouse.platform, no_mouse.font, 0, settings, 5, shape, 31, 0, 0, status);
  EXPECT_EQ(status, 0);
}

TEST_F(SetupMouseTest, WithoutAMouseEveryConfiguringCallGivesZeroAndCallsNothing) {
  ScreenRig no_mouse(false);
  std::int16_t present = 99;
  SetupMouse(no_mouse.platform, no_mouse.font, 0, settings, 5, shape, 31, 0, 0, present);
  ASSERT_EQ(present, 0);
  const int calls = no_mouse.mouse.calls();
  settings[1] = Pack(8, 16);
  settings[5] = Pack(16, 16);
  for (int command : {0x285, 0x3E6, 0x3FA, 0x2E3, 0x40, 0x20 | 0x1C}) {
    std::int16_t status = 99;
    SetupMouse(no_mouse.platform, no_mouse.font, present, settings, 5, shape, 31, static_cast<std::int16_t>(command),
               18, status);
    EXPECT_EQ(status, 0) << command;
  }
  EXPECT_EQ(no_mouse.mouse.calls(), calls);
  // 0x3E6 and 0x3FA ask for a shape built from the glyph, which would have put 0xFFFF or 0xF00F
  // here.
  EXPECT_EQ(shape[1], 0x1111);
}

TEST_F(SetupMouseTest, TableBoundsAreCheckedFirst) {
  // The table has to cover entries 1 to 5: this one lacks entry 5, and the next lacks entry 1.
  settings = MouseSettings(1, 4);
  EXPECT_EQ(RunSetup(0), 1);
  settings = MouseSettings(2, 5);
  EXPECT_EQ(RunSetup(0), 1);
  settings = MouseSettings(0, 5);  // a lower start is accepted
  shape = PointerShape(0, 30);
  EXPECT_EQ(RunSetup(0), 2);
  shape = PointerShape(0, 31);
  const int calls = rig.mouse.calls();
  rig.font.ScreenFont = BoundedArray<std::uint16_t>(0, 1791);
  EXPECT_EQ(RunSetup(0x285), 10);
  EXPECT_EQ(RunSetup(0x285, 18, 0), 0);  // no mouse comes before the font
  EXPECT_EQ(rig.mouse.calls(), calls);
  EXPECT_EQ(RunSetup(0), -1);  // a reset does not need the font
  rig.memory.general = 4095;
  EXPECT_EQ(RunSetup(0), 0);
}

TEST_F(SetupMouseTest, TextScreenCellsConvertToEightUnitsPerCell) {
  rig.vga.SetMode(video_mode::kText80x25);
  rig.mouse.Reset();
  // Text cell n starts at unit (n - 1) * 8, so columns 1 and 80 give 0 and 632, and row 25 gives
  // 192. Column 81 would give 640, past the last cell.
  settings[3] = Pack(1, 80);
  EXPECT_EQ(RunSetup(0x285), -1);
  EXPECT_EQ(rig.mouse.left_limit(), 0);
  EXPECT_EQ(rig.mouse.right_limit(), 632);
  EXPECT_EQ(rig.mouse.text_screen_mask(), 0xFFFF);
  EXPECT_EQ(rig.mouse.text_pointer_mask(), 0xFF00);

  settings[3] = Pack(1, 81);
  const int calls = rig.mouse.calls();
  EXPECT_EQ(RunSetup(0x289), 4);  // style 2 would change the pointer
  EXPECT_EQ(rig.mouse.calls(), calls);
  EXPECT_EQ(rig.mouse.text_pointer_mask(), 0xFF00);

  settings[4] = Pack(1, 25);
  settings[2] = Pack(80, 25);
  EXPECT_EQ(RunSetup(0x345), -1);
  EXPECT_EQ(rig.mouse.top_limit(), 0);
  EXPECT_EQ(rig.mouse.bottom_limit(), 192);
  EXPECT_EQ(rig.mouse.x(), 632);
  EXPECT_EQ(rig.mouse.y(), 192);
  settings[4] = Pack(1, 26);
  EXPECT_EQ(RunSetup(0x305), 5);
  settings[2] = Pack(81, 25);
  EXPECT_EQ(RunSetup(0x245), 6);
  settings[2] = Pack(80, 26);
  EXPECT_EQ(RunSetup(0x245), 6);
  settings[2] = Pack(0, 1);
  EXPECT_EQ(RunSetup(0x245), 6);
  // Without the cell bit the numbers are driver units.
  settings[2] = Pack(633, 0);
  EXPECT_EQ(RunSetup(0x45), 6);
  settings[2] = Pack(632, 192);
  EXPECT_EQ(RunSetup(0x45), -1);
}

TEST_F(SetupMouseTest, GraphicsCellsConvertToPixelsOfTheCellGrid) {
  settings[3] = Pack(1, 80);
  settings[4] = Pack(1, 34);
  settings[2] = Pack(80, 34);
  settings[5] = Pack(16, 16);
  // Cells are 8 by 14 pixels here. The limits take in whole cells, so the right is 80 * 8 - 1 =
  // 639 and the bottom 34 * 14 - 1 = 475; the position is its cell's corner, 79 * 8 = 632 and 33 *
  // 14 = 462.
  EXPECT_EQ(RunSetup(0x3C6), -1);
  EXPECT_EQ(rig.mouse.left_limit(), 0);
  EXPECT_EQ(rig.mouse.right_limit(), 639);
  EXPECT_EQ(rig.mouse.top_limit(), 0);
  EXPECT_EQ(rig.mouse.bottom_limit(), 475);
  EXPECT_EQ(rig.mouse.x(), 632);
  EXPECT_EQ(rig.mouse.y(), 462);

  settings[4] = Pack(1, 35);  // bottom 489
  EXPECT_EQ(RunSetup(0x306), 5);
  EXPECT_EQ(rig.mouse.bottom_limit(), 475);
  settings[3] = Pack(0, 80);  // left -8
  EXPECT_EQ(RunSetup(0x286), 4);
  settings[3] = Pack(640, 640);
  EXPECT_EQ(RunSetup(0x86), -1);  // driver units up to 640
  settings[3] = Pack(641, 0);
  EXPECT_EQ(RunSetup(0x87), 4);
  settings[2] = Pack(1, 35);  // y 476 is still inside 0..480
  EXPECT_EQ(RunSetup(0x246), -1);
  // Row 36 starts at 35 * 14 = 490, beyond 480; column 82 below starts at 81 * 8 = 648, beyond
  // 640.
  settings[2] = Pack(1, 36);
  EXPECT_EQ(RunSetup(0x246), 6);
  settings[2] = Pack(82, 1);
  EXPECT_EQ(RunSetup(0x246), 6);
}

TEST_F(SetupMouseTest, KindZeroPassesNumbersUnconvertedAndUntested) {
  settings[3] = Pack(0, 1999);
  settings[4] = Pack(0, 1999);
  settings[2] = Pack(700, 900);
  EXPECT_EQ(RunSetup(0x3C0), -1);  // cell bit set too: kind 0 ignores it
  EXPECT_EQ(rig.mouse.right_limit(), 1999);
  EXPECT_EQ(rig.mouse.x(), 700);
  EXPECT_EQ(rig.mouse.y(), 900);
}

TEST_F(SetupMouseTest, SensitivityAndPackedNumbers) {
  settings[1] = 0;
  EXPECT_EQ(RunSetup(0x20), 3);
  settings[1] = Pack(8, 16);
  EXPECT_EQ(RunSetup(0x20), -1);
  EXPECT_EQ(rig.mouse.horizontal_sensitivity(), 8);
  EXPECT_EQ(rig.mouse.vertical_sensitivity(), 16);
  settings[1] = Pack(128, 129);
  EXPECT_EQ(RunSetup(0x20), 3);
  settings[1] = -1;  // a = -1, b = 1999
  EXPECT_EQ(RunSetup(0x20), 3);
  // Settings made before a refusal stay in force.
  settings[1] = Pack(1, 128);
  settings[3] = -1;
  // Shows the order of the steps: sensitivity is set first, then the limits are refused with 4,
  // before style 0 of this command could give 9.
  EXPECT_EQ(RunSetup(0xA1), 4);
  EXPECT_EQ(rig.mouse.horizontal_sensitivity(), 1);
  EXPECT_EQ(rig.mouse.vertical_sensitivity(), 128);
}

TEST_F(SetupMouseTest, HotSpotAndCharacterChecks) {
  // Each number is stored with 16 added, so that negative hot spots fit into a pair: 23 means 7, 0
  // means -16 and 32 means 16. The 33 below would mean 17 and is refused.
  settings[5] = Pack(23, 24);
  EXPECT_EQ(RunSetup(0x06), -1);
  EXPECT_EQ(rig.mouse.hot_x(), 7);
  EXPECT_EQ(rig.mouse.hot_y(), 8);
  settings[5] = Pack(0, 32);
  EXPECT_EQ(RunSetup(0x06), -1);
  EXPECT_EQ(rig.mouse.hot_x(), -16);
  EXPECT_EQ(rig.mouse.hot_y(), 16);
  settings[5] = Pack(0, 33);
  EXPECT_EQ(RunSetup(0x06), 7);
  settings[5] = Pack(16, 16);
  EXPECT_EQ(RunSetup(0x06, 256), 8);
  EXPECT_EQ(RunSetup(0x05, -1), 8);
  EXPECT_EQ(RunSetup(0x07, 300), -1);  // a caller's shape needs no character
  // The accepted 0x06 calls above rebuilt the shape; the entry is restored so that the refusals
  // below can be seen to leave it alone.
  shape[1] = 0x1111;
  EXPECT_EQ(RunSetup(0x02), 9);
  EXPECT_EQ(RunSetup(0x1E), 9);
  EXPECT_EQ(shape[1], 0x1111);  // a refused style writes nothing
  EXPECT_EQ(RunSetup(0x01), 9);
}

TEST_F(SetupMouseTest, TextPointerStyles) {
  struct Case {
    int style;
    std::uint16_t screen, pointer;
  };
  // Character 18 is the low byte 0x12. A mouse driver ANDs the screen cell with the first mask and
  // XORs it with the second, so 0xFF00 with 0xFF12 inverts the colours and replaces the character,
  // while 0x0000 discards the old cell entirely. Style 1 keeps the character beneath.
  for (const Case c : {Case{1, 0xFFFF, 0xFF00}, Case{2, 0xFF00, 0xFF12}, Case{3, 0xFF00, 0xF012},
                       Case{4, 0xFF00, 0x0F12}, Case{5, 0x0000, 0xF012}, Case{6, 0x0000, 0x0F12}}) {
    EXPECT_EQ(RunSetup(1 + 4 * c.style, 18), -1);
    EXPECT_EQ(rig.mouse.text_screen_mask(), c.screen) << c.style;
    EXPECT_EQ(rig.mouse.text_pointer_mask(), c.pointer) << c.style;
  }
}

TEST_F(SetupMouseTest, GraphicsPointerStylesBuildTheShapeFromTheGlyph) {
  settings[5] = Pack(16, 16);
  for (int style = 1; style <= 6; ++style) {
    ASSERT_EQ(RunSetup(2 + 4 * style, 'K'), -1);
    EXPECT_EQ(shape[0], 0xFFFF);
    EXPECT_EQ(shape[16], 0);
    EXPECT_EQ(shape[15], 0xFFFF);
    EXPECT_EQ(shape[31], 0);
    for (int r = 0; r < 14; ++r) {
      // The 8 glyph columns sit in the middle of 16: a row of 0x81 gives g = 0x0810 and dark =
      // 0x07E0. The 14 rows fill entries 1 to 14 and 17 to 30, which leaves the first and last
      // pointer rows transparent.
      const auto g = static_cast<std::uint16_t>(ScreenRig::TestRow('K', r) << 4);
      const auto dark = static_cast<std::uint16_t>(~g & 0x0FF0);
      const std::uint16_t screens[] = {0xFFFF, 0xF00F, 0xFFFF, 0xFFFF, 0xF00F, 0xF00F};
      const std::uint16_t pointers[] = {0x0FF0, 0xF00F, dark, g, dark, g};
      ASSERT_EQ(shape[1 + r], screens[style - 1]) << style << " " << r;
      ASSERT_EQ(shape[17 + r], pointers[style - 1]) << style << " " << r;
    }
    for (int i = 0; i < 32; ++i) ASSERT_EQ(rig.mouse.graphics_shape()[static_cast<std::size_t>(i)], shape[i]);
  }
}

TEST_F(SetupMouseTest, EmptyGlyphGivesAnInvisiblePointerInStyleFour) {
  settings[5] = Pack(16, 16);
  // 0x12 is kind 2 with style 4. ANDing with ones and XORing with zeros leaves the screen as it
  // was.
  ASSERT_EQ(RunSetup(0x12, ' '), -1);
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(rig.mouse.graphics_shape()[static_cast<std::size_t>(row)], 0xFFFF);
    EXPECT_EQ(rig.mouse.graphics_shape()[static_cast<std::size_t>(16 + row)], 0);
  }
}

TEST_F(SetupMouseTest, CallersShapeIsTakenUnchanged) {
  settings[5] = Pack(20, 12);
  // Kind 3 needs no style: 0x03 is accepted where 0x02 gives 9.
  ASSERT_EQ(RunSetup(0x03), -1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(rig.mouse.graphics_shape()[static_cast<std::size_t>(i)], 0x1111 * (i % 16));
  EXPECT_EQ(rig.mouse.hot_x(), 4);
  EXPECT_EQ(rig.mouse.hot_y(), -4);
}

TEST_F(SetupMouseTest, ShowAndHideOnlyWithAMouse) {
  ShowMousePointer(rig.platform, 0);
  // The counter stands at -1 after the reset in SetUp, and a presence of 0 leaves it there. Only a
  // call with -1 moves it, up to 0 for show and back for hide.
  EXPECT_EQ(rig.mouse.visibility(), -1);
  ShowMousePointer(rig.platform, -1);
  EXPECT_EQ(rig.mouse.visibility(), 0);
  HideMousePointer(rig.platform, 0);
  EXPECT_EQ(rig.mouse.visibility(), 0);
  HideMousePointer(rig.platform, -1);
  EXPECT_EQ(rig.mouse.visibility(), -1);
}

}  // namespace
}  // namespace pagima
