/*
 * Checks how key presses move a window over a picture larger than itself, and how that part of a
 * one-bit picture is drawn on a virtual VGA screen. The scrolling tests build a ViewScroll from
 * the picture's size and the window's size, press named keys and compare the offset or step sizes
 * with worked figures. The drawing tests make a picture from a formula and read the screen back
 * pixel by pixel against that formula, so no stored image is needed. The screen is set to its 640
 * x 480 mono mode before anything is drawn.
 */
#include "platform/imaging/picture_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx_fixtures.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga_virtual.h"
#include "platform/imaging/pcx_decoder.h"

namespace pagima {
namespace {

// A key is a pair of bytes: a plain character fills the first and leaves the second zero, while an
// extended key has zero first and its code second.
ViewKey Char(char c) { return ViewKey{static_cast<std::uint8_t>(c), 0}; }
ViewKey Ext(std::uint8_t code) { return ViewKey{0, code}; }

// Esc is left out on purpose: the tests press each of these keys in turn and expect the view to go
// on. The list is static, so the reference handed out stays valid between calls.
const std::vector<std::pair<std::string, ViewKey>>& EveryViewKey() {
  static const std::vector<std::pair<std::string, ViewKey>> keys = {
      {"+", Char('+')},
      {"-", Char('-')},
      {"Up", Ext(key_code::kUp)},
      {"Down", Ext(key_code::kDown)},
      {"Left", Ext(key_code::kLeft)},
      {"Right", Ext(key_code::kRight)},
      {"PgUp", Ext(key_code::kPgUp)},
      {"PgDn", Ext(key_code::kPgDn)},
      {"Home", Ext(key_code::kHome)},
      {"End", Ext(key_code::kEnd)},
      {"Ctrl+Left", Ext(key_code::kCtrlLeft)},
      {"Ctrl+Right", Ext(key_code::kCtrlRight)},
      {"Ctrl+Home", Ext(key_code::kCtrlHome)},
      {"Ctrl+End", Ext(key_code::kCtrlEnd)},
      {"Ctrl+PgUp", Ext(key_code::kCtrlPgUp)},
      {"Ctrl+PgDn", Ext(key_code::kCtrlPgDn)},
      {"a", Char('a')},
      {"Ins", Ext(key_code::kIns)},
  };
  return keys;
}

TEST(ViewScroll, EscEndsTheViewAndNothingElseDoes) {
  ViewScroll scroll(2000, 1000, 640, 456);
  EXPECT_FALSE(scroll.Press(Char(27)));
  for (const auto& [name, key] : EveryViewKey()) EXPECT_TRUE(scroll.Press(key)) << name;
}

TEST(ViewScroll, PictureSmallerThanTheWindowAreaNeverMoves) {
  // Its window is its own size.
  ViewScroll scroll(300, 200, 300, 200);
  // The farthest offset is picture size minus window size, here 0 on both axes. The second round
  // starts after each key has been pressed once.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, key] : EveryViewKey()) {
      scroll.Press(key);
      EXPECT_EQ(scroll.x(), 0) << name;
      EXPECT_EQ(scroll.y(), 0) << name;
    }
  }
}

TEST(ViewScroll, WidestPictureOfOneLine) {
  ViewScroll scroll(32760, 12, 640, 12);
  scroll.Press(Ext(key_code::kEnd));
  // The far edge is 32760 - 640 = 32120.
  EXPECT_EQ(scroll.x(), 32120);
  scroll.Press(Ext(key_code::kHome));
  for (int step = 1; step <= 3; ++step) {
    scroll.Press(Ext(key_code::kCtrlRight));
    EXPECT_EQ(scroll.x(), 640 * step);
  }
  // The picture is as high as its window, so the vertical limit is 12 - 12 = 0. The vertical keys
  // must also leave x at the 3 * 640 = 1920 reached above.
  for (const std::uint8_t code : {key_code::kUp, key_code::kDown, key_code::kPgUp, key_code::kPgDn}) {
    scroll.Press(Ext(code));
    EXPECT_EQ(scroll.y(), 0) << int{code};
    EXPECT_EQ(scroll.x(), 1920) << int{code};
  }
  // Ctrl+Right at the far edge stays there.
  scroll.Press(Ext(key_code::kEnd));
  scroll.Press(Ext(key_code::kCtrlRight));
  EXPECT_EQ(scroll.x(), 32120);
}

TEST(ViewScroll, StepsDoubleAndHalveWithinTheirLimits) {
  struct Case {
    std::string keys;
    int step_x, step_y;
  };
  // Steps start at 32 across and 128 down, and stay within 8 to 256 and 32 to 1024. A press at a
  // limit is not remembered: after "---" the step is 8, so one "+" gives 16.
  const Case cases[] = {
      {"", 32, 128},    {"+", 64, 256},   {"++", 128, 512}, {"+++", 256, 1024}, {"++++", 256, 1024},
      {"-", 16, 64},    {"--", 8, 32},    {"---", 8, 32},   {"+++-", 128, 512}, {"---+", 16, 64},
  };
  for (const Case& c : cases) {
    ViewScroll scroll(2000, 1000, 640, 456);
    for (const char k : c.keys) scroll.Press(Char(k));
    EXPECT_EQ(scroll.step_x(), c.step_x) << '"' << c.keys << '"';
    EXPECT_EQ(scroll.step_y(), c.step_y) << '"' << c.keys << '"';
  }
}

// An unknown name marks the test as failed but does not stop it; the caller gets a key with both
// bytes zero.
ViewKey Named(const std::string& name) {
  for (const auto& [n, key] : EveryViewKey()) {
    if (n == name) return key;
  }
  ADD_FAILURE() << "no key " << name;
  return {};
}

TEST(ViewScroll, KeysMoveByTheirStepsAndStopAtTheEdges) {
  // 2000 x 1000 in the 640 x 456 window: the far corner is at (1360, 544).
  struct Case {
    std::vector<std::string> keys;
    std::int32_t x, y;
  };
  // Moves are cut off at the far corner: two PgDn would reach 912 but stop at 544, and a PgUp from
  // there gives 544 - 456 = 88. Home and End change x alone, Ctrl+Home and Ctrl+PgDn go to the top
  // left and bottom right corners, and Ctrl+End and Ctrl+PgUp to the bottom left and top right.
  const Case cases[] = {
      {{"Right"}, 32, 0},
      {{"Right", "Right", "Left"}, 32, 0},
      {{"Left"}, 0, 0},
      {{"Down"}, 0, 128},
      {{"Down", "Up", "Up"}, 0, 0},
      {{"PgDn"}, 0, 456},
      {{"PgDn", "PgDn"}, 0, 544},
      {{"PgDn", "PgDn", "PgUp"}, 0, 88},
      {{"Ctrl+Right"}, 640, 0},
      {{"Ctrl+Right", "Ctrl+Right"}, 1280, 0},
      {{"Ctrl+Right", "Ctrl+Right", "Ctrl+Right"}, 1360, 0},
      {{"Ctrl+Right", "Ctrl+Left", "Ctrl+Left"}, 0, 0},
      {{"End"}, 1360, 0},
      {{"Down", "End", "Home"}, 0, 128},
      {{"Ctrl+PgDn"}, 1360, 544},
      {{"Ctrl+PgDn", "Right", "Down"}, 1360, 544},
      {{"Ctrl+PgDn", "Ctrl+Left"}, 720, 544},
      {{"Ctrl+PgDn", "Ctrl+Home"}, 0, 0},
      {{"Ctrl+End"}, 0, 544},
      {{"Ctrl+End", "Ctrl+PgUp"}, 1360, 0},
      {{"+", "Right", "Down"}, 64, 256},
      {{"+", "+", "+", "Down"}, 0, 544},
      {{"-", "-", "Right", "Down"}, 8, 32},
      {{"Right", "a", "Ins"}, 32, 0},
  };
  for (const Case& c : cases) {
    // A new view for each case, so that neither offset nor step size carries over.
    ViewScroll scroll(2000, 1000, 640, 456);
    std::string keys;
    for (const std::string& name : c.keys) {
      scroll.Press(Named(name));
      keys += name + " ";
    }
    EXPECT_EQ(scroll.x(), c.x) << keys;
    EXPECT_EQ(scroll.y(), c.y) << keys;
  }
}

// The x / 7 term shifts the pattern every seven pixels, out of step with the eight pixels of a
// byte, and y * 5 shifts it from row to row, so a picture drawn a pixel or a row off does not
// match.
bool PatternLight(std::int32_t x, std::int32_t y) { return (x * 3 + y * 5 + x / 7) % 11 < 5; }

// Packs the pattern with the leftmost pixel in the highest bit and a set bit for light. Pixel x =
// 10 is in byte 1 of its row, under mask 0x80 >> 2 = 0x20.
std::vector<std::uint8_t> PatternPicture(std::int32_t width, std::int32_t height) {
  const std::size_t stride = MonoStride(width);
  std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height), 0);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (PatternLight(x, y)) picture[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return picture;
}

TEST(DrawPictureWindow, ShowsThePictureAtEveryOffsetInsideAByte) {
  const std::int32_t width = 203;
  const std::int32_t height = 40;
  const std::vector<std::uint8_t> picture = PatternPicture(width, height);
  // Odd window sizes, away from the screen's corner, so that the pixels
  // around the window show anything drawn outside it.
  const ViewWindow window{5, 3, 5 + 61 - 1, 3 + 17 - 1};
  // Offsets 0 to 16 take the left edge through each bit position of a byte twice and on to the
  // next byte boundary.
  for (std::int32_t x = 0; x <= 16; ++x) {
    VirtualVga vga;
    vga.SetMode(video_mode::kGraphics640x480Mono);
    // The screen starts all light, so a dark pixel drawn outside the window stands out.
    vga.FillRect(0, 0, 639, 479, 1);
    const std::int32_t y = x % 5;
    DrawPictureWindow(vga, picture.data(), MonoStride(width), window, x, y);
    // The area read back reaches past the window, which ends at column 65 and row 19, on all four
    // sides.
    for (int sy = 0; sy < 30; ++sy) {
      for (int sx = 0; sx < 80; ++sx) {
        const bool inside = sx >= window.left && sx <= window.right && sy >= window.top && sy <= window.bottom;
        const bool light = inside ? PatternLight(x + sx - window.left, y + sy - window.top) : true;
        ASSERT_EQ(vga.GetPixel(sx, sy), light ? 1 : 0) << "offset " << x << ": screen " << sx << ", " << sy;
      }
    }
  }
}

TEST(DrawBits, ABlockPastTheScreenEdgeIsClipped) {
  const std::vector<std::uint8_t> picture = PatternPicture(40, 20);
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480Mono);
  // 37 pixels from bit 3 on: the last one is the last of the row.
  vga.DrawBits(620, 470, 37, 20, picture.data(), MonoStride(40), 3, 1, 0);
  // Of the 37 x 20 block only 20 columns and 10 rows fit on the screen. Screen column 620 shows
  // picture column 3, the first bit drawn.
  for (int sy = 470; sy < 480; ++sy) {
    for (int sx = 620; sx < 640; ++sx) {
      ASSERT_EQ(vga.GetPixel(sx, sy), PatternLight(sx - 620 + 3, sy - 470) ? 1 : 0) << sx << ", " << sy;
    }
  }
}

TEST(DrawBits, AHostSeesTheScreenChange) {
  const std::vector<std::uint8_t> picture = PatternPicture(64, 8);
  VirtualVga vga;
  vga.SetMode(video_mode::kGraphics640x480Mono);
  // Inside the screen and across its edge.
  for (const int x : {0, 600}) {
    // Only growth of the counter is asked for, not by how much. At x = 600 the block would end at
    // column 663, so the clipped path must raise it too.
    const std::uint64_t before = vga.revision();
    vga.DrawBits(x, 0, 64, 8, picture.data(), MonoStride(64), 0, 1, 0);
    EXPECT_GT(vga.revision(), before) << x;
  }
}

}  // namespace
}  // namespace pagima
