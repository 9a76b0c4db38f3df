// Reading input events: the text and graphics cursors, the mouse pointer,
// cells and the failed read.
#include "input/kurs_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_memory.h"
#include "input/klav_keyboard.h"
#include "input_doubles.h"

namespace pagima {
namespace {

using testing::InputRig;
using testing::TestVideo;

// Calls ReadInputEvent on faked devices and checks what it leaves in its arguments and on the fake
// screen. A test first scripts the keyboard and mouse of an InputRig, then fills a Read and calls
// Run; the script has to be queued beforehand because the read consumes it while it waits. What
// happens during the wait, such as the blinking block or the visible pointer, is recorded by the
// fake mouse each time it is sampled. A negative screen number selects the graphics screen, others
// a text page.
constexpr std::int16_t kMouse = -1;
constexpr std::int16_t kNoMouse = 0;
const std::string kFailed = std::string(kFailedReadKey);

// The defaults describe a plain read: mode 1 waits for ordinary keys on text page 0 with a mouse
// present. The key starts as "untouched", so an expected empty key proves that the call wrote it.
struct Read {
  std::int16_t row = 1, column = 1, height = 0, mode = 1;
  std::int16_t buttons = 0, mouse_row = 0, mouse_column = 0;
  std::int16_t colour = 2, screen = 0;
  std::int16_t mouse_present = kMouse;
  std::string key = "untouched";

  // Results land in the same fields the arguments came from. A second Run therefore starts from
  // what the first one left, unless the test sets the fields again.
  void Run(InputRig& rig) {
    ReadInputEvent(rig.platform, mouse_present, row, column, height, mode, buttons, mouse_row, mouse_column, colour,
                   screen, key);
  }
};

struct KursTest : ::testing::Test {
  InputRig rig;
};

TEST_F(KursTest, TextScreenClampsTheCellAndWritesItBack) {
  rig.keyboard.Type("a");
  Read read;
  read.row = 0;
  read.column = 95;
  read.height = 8;
  read.Run(rig);
  EXPECT_EQ(read.key, "a");
  EXPECT_EQ(read.row, 1);
  EXPECT_EQ(read.column, 80);
  int row = -1, column = -1;
  rig.video.GetCursorPosition(0, row, column);
  // The video side counts cells from 0, so row 1, column 80 is found at 0, 79.
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 79);

  rig.keyboard.Type("b");
  read.row = 30;
  read.column = -4;
  // The cursor is looked up on page 2 afterwards, which shows that the screen argument picks the
  // page whose cursor moves.
  read.screen = 2;
  read.Run(rig);
  EXPECT_EQ(read.row, 25);
  EXPECT_EQ(read.column, 1);
  rig.video.GetCursorPosition(2, row, column);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 0);
}

TEST_F(KursTest, TextCursorShapeFollowsTheHeight) {
  struct Case {
    std::int16_t height, mode;
    int start, end;
  };
  const Case cases[] = {
      {2, 1, 6, 7},     {4, 1, 4, 7},   {8, 3, 0, 7},     {1, 2, 7, 7},
      {0, 1, 0x28, 7},  // no cursor
      {8, 4 | 256, 0x28, 7},  // only mouse events: no cursor whatever the height
      {12, 1, 0, 7},    // taller than the cell: the whole cell
  };
  for (const Case& c : cases) {
    Read read;
    read.height = c.height;
    read.mode = c.mode;
    // The scripted event must be one that the mode asks for, because a read drops other keys and
    // keeps waiting.
    if (c.mode & 1) {
      rig.keyboard.Type("x");
    } else if (c.mode & 2) {
      rig.keyboard.TypeExtended(80);
    } else {
      rig.mouse.Then(1, 0, 0);
    }
    read.Run(rig);
    EXPECT_EQ(rig.video.cursor_start, c.start) << c.height << " " << c.mode;
    EXPECT_EQ(rig.video.cursor_end, c.end) << c.height << " " << c.mode;
  }
}

TEST_F(KursTest, GraphicsBlockBlinksAndEveryPixelComesBack) {
  rig.Graphics();
  rig.video.FillPattern();
  // Samples on which the block should be drawn and taken away in turn.
  std::vector<bool> block_shown;
  std::vector<double> times;
  // The hook runs at each mouse sample. Mode 1 | 512 asks for no mouse events, yet the mouse is
  // still sampled during the wait, and the test depends on that.
  rig.mouse.on_read = [&] {
    bool all_block = true;
    // Cell row 3, column 10 covers these pixels: x from (10 - 1) * 8 = 72 to 79 and y from (3 - 1)
    // * 14 = 28 to 41. Colour -4 is expected to draw as 4.
    for (int y = 28; y <= 41; ++y) {
      for (int x = 72; x <= 79; ++x) all_block = all_block && rig.video.GetPixel(x, y) == 4;
    }
    block_shown.push_back(all_block);
    times.push_back(rig.clock.Now());
  };
  rig.keyboard.Quiet(40).Type("q");
  Read read;
  read.row = 3;
  read.column = 10;
  read.height = 14;
  read.colour = -4;
  read.mode = 1 | 512;
  read.screen = -1;
  read.Run(rig);
  EXPECT_EQ(read.key, "q");
  // Stops here if there are too few samples, since the loops below would pass on an empty list
  // without checking anything.
  ASSERT_GE(block_shown.size(), 4u);
  for (std::size_t i = 0; i < block_shown.size(); ++i) EXPECT_EQ(block_shown[i], i % 2 == 0) << "sample " << i;
  // The loop ends one short, so the interval before the last sample is not held to the tenth of a
  // second.
  for (std::size_t i = 1; i + 1 < times.size(); ++i) {
    EXPECT_NEAR(times[i] - times[i - 1], 0.1, 0.015) << "phase " << i;  // about five blinks a second
  }
  // Nothing but the block changed while it blinked, and all of it is gone.
  for (int y = 0; y < TestVideo::kHeight; ++y) {
    for (int x = 0; x < TestVideo::kWidth; ++x) {
      ASSERT_EQ(rig.video.GetPixel(x, y), TestVideo::Pattern(x, y)) << x << "," << y;
    }
  }
}

TEST_F(KursTest, GraphicsBlockAtAPixelPositionAndShortBlocks) {
  rig.Graphics();
  rig.video.FillPattern();
  struct Case {
    std::int16_t row, column, height, mode;
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {100, 50, 14, 1, 97, 43, 104, 56},   // centred on the pixel (x, y)
      {100, 50, 4, 1, 97, 53, 104, 56},    // its bottom 4 lines
      {2, 2, 8, 1 | 512, 8, 20, 15, 27},   // cell (2, 2): bottom 8 lines
  };
  for (const Case& c : cases) {
    bool checked = false;
    // Looks at the first sample only, because later ones may fall in the phase without the block.
    // The hook refers to variables of this loop pass, so each case must install its own before
    // Run.
    rig.mouse.on_read = [&] {
      if (checked) return;
      checked = true;
      // The area is one pixel larger on each side than the block, so a block that is too big or
      // shifted also fails.
      for (int y = c.y0 - 1; y <= c.y1 + 1; ++y) {
        for (int x = c.x0 - 1; x <= c.x1 + 1; ++x) {
          const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
          EXPECT_EQ(rig.video.GetPixel(x, y), inside ? 11 : TestVideo::Pattern(x, y)) << x << "," << y;
        }
      }
    };
    rig.keyboard.Quiet(3).Type("k");
    Read read;
    read.row = c.row;
    read.column = c.column;
    read.height = c.height;
    read.mode = c.mode;
    read.colour = 27;  // 27 mod 16 = 11
    read.screen = -1;
    read.Run(rig);
    // Without this check a read that never sampled the mouse would pass unexamined.
    EXPECT_TRUE(checked);
    EXPECT_EQ(rig.video.GetPixel(c.x0, c.y0), TestVideo::Pattern(c.x0, c.y0));
  }
}

// A position is divided by the cell size and counted from 1: x 72 gives 72 / 8 + 1 = 10. On the
// graphics screen y 27 gives 27 / 14 + 1 = 2, and 28 already gives 3.
TEST_F(KursTest, MousePositionsBecomeCellsWithBit9) {
  struct Case {
    std::int16_t mode, screen;
    std::int16_t x, y;
    int column, row;
  };
  const Case cases[] = {
      {1 | 4 | 512, 0, 72, 16, 10, 3},     // text cells are 8 x 8 units
      {1 | 4 | 512, -1, 72, 16, 10, 2},    // graphics cells are 8 x 14 pixels
      {1 | 4 | 512, -1, 79, 27, 10, 2},
      {1 | 4 | 512, -1, 80, 28, 11, 3},
      {1 | 4, -1, 72, 16, 72, 16},         // without bit 9 as the driver says
  };
  for (const Case& c : cases) {
    // The cases share one rig, so each has to set the screen mode it needs, whatever the case
    // before it left.
    if (c.screen < 0) {
      rig.Graphics();
    } else {
      rig.video.SetMode(video_mode::kText80x25);
    }
    rig.mouse.Then(1, c.x, c.y);
    Read read;
    read.mode = c.mode;
    read.screen = c.screen;
    read.Run(rig);
    EXPECT_EQ(read.key, "");
    EXPECT_EQ(read.buttons, 1);
    EXPECT_EQ(read.mouse_column, c.column) << c.x << "," << c.y << " mode " << c.mode;
    EXPECT_EQ(read.mouse_row, c.row) << c.x << "," << c.y << " mode " << c.mode;
  }
}

TEST_F(KursTest, EachRefusalGivesTheFailureKeyAndTouchesNothing) {
  struct Case {
    const char* what;
    bool graphics;
    std::int16_t screen, height, mode;
    std::uint32_t general, string;
  };
  const Case cases[] = {
      {"general memory short", false, 0, 2, 1, 4095, FakeMemory::kPlenty},
      {"string memory short", false, 0, 2, 1, FakeMemory::kPlenty, 1023},
      {"graphics screen mode on the text screen", false, -1, 2, 1, FakeMemory::kPlenty, FakeMemory::kPlenty},
      {"text page on a graphics screen", true, 0, 2, 1, FakeMemory::kPlenty, FakeMemory::kPlenty},
      {"cursor of 15 lines", false, 0, 15, 2, FakeMemory::kPlenty, FakeMemory::kPlenty},
      {"cursor of 15 lines on a graphics screen", true, -1, 15, 1 | 4, FakeMemory::kPlenty, FakeMemory::kPlenty},
  };
  for (const Case& c : cases) {
    InputRig fresh;
    if (c.graphics) fresh.Graphics();
    fresh.memory.general = c.general;
    fresh.memory.string = c.string;
    // A key and a click are both ready, so their being left alone shows that the refusal comes
    // before any device is asked.
    fresh.keyboard.Type("a");
    fresh.mouse.Then(3, 8, 8);
    Read read;
    // Row 0 and column 99 lie outside the screen. Had the call clamped them before refusing, they
    // would come back as 1 and 80.
    read.row = 0;
    read.column = 99;
    read.height = c.height;
    read.mode = c.mode;
    read.screen = c.screen;
    read.buttons = 2;
    read.Run(fresh);
    EXPECT_EQ(read.key, kFailed) << c.what;
    EXPECT_EQ(read.row, 0) << c.what;
    EXPECT_EQ(read.column, 99) << c.what;
    EXPECT_EQ(read.buttons, 2) << c.what;
    EXPECT_EQ(fresh.mouse.shows + fresh.mouse.hides + fresh.mouse.reads, 0) << c.what;
    EXPECT_TRUE(fresh.keyboard.KeyWaiting()) << c.what;
    EXPECT_EQ(fresh.video.cursor_moves, 0) << c.what;
    EXPECT_EQ(fresh.video.fills, 0) << c.what;
  }
  // A tall cursor is not refused when no key is asked for: no cursor is shown.
  InputRig rig2;
  rig2.mouse.Then(1, 0, 0);
  Read mouse_only;
  mouse_only.height = 15;
  mouse_only.mode = 4;
  mouse_only.Run(rig2);
  EXPECT_EQ(mouse_only.key, "");
}

TEST_F(KursTest, WithoutAMouseOnlyKeysEndTheRead) {
  rig.mouse.Then(1, 40, 40);  // would be an event if the mouse were asked
  rig.keyboard.Quiet(5).Type("z");
  Read read;
  read.mode = 7;
  read.mouse_present = kNoMouse;
  read.buttons = 2;
  read.mouse_row = 5;
  read.mouse_column = 6;
  read.Run(rig);
  EXPECT_EQ(read.key, "z");
  EXPECT_EQ(rig.mouse.reads + rig.mouse.shows + rig.mouse.hides, 0);
  EXPECT_EQ(read.buttons, 2);
  EXPECT_EQ(read.mouse_row, 5);
  EXPECT_EQ(read.mouse_column, 6);
}

// The pointer shows while its counter is 0, and showing does not raise it further. From -3, three
// shows reach 0 and the hide leaves -1; from -4 they reach only -1, so the pointer stays invisible
// and ends at -2.
TEST_F(KursTest, PointerIsShownWhileWaitingAndHiddenAfterwards) {
  struct Case {
    const char* what;
    bool graphics;
    std::int16_t height, mode;
    int visibility_before, shows, hides, visibility_after;
    bool visible_while_waiting;
  };
  const Case cases[] = {
      {"text, mouse events", false, 8, 1 | 4, -1, 3, 1, -1, true},
      {"text, hidden three times before", false, 8, 1 | 4, -3, 3, 1, -1, true},
      {"text, hidden four times before", false, 8, 1 | 4, -4, 3, 1, -2, false},
      {"graphics with a cursor", true, 14, 1 | 4 | 512, -1, 4, 3, -2, true},
      {"graphics without a cursor", true, 0, 1 | 4 | 512, -1, 4, 2, -1, true},
      {"keys only: the pointer is left alone", false, 8, 3 | 512, -1, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    InputRig fresh;
    if (c.graphics) fresh.Graphics();
    fresh.mouse.visibility = c.visibility_before;
    fresh.mouse.Hold(3, 0, 0, 0).Then(1, 0, 0);
    fresh.keyboard.Quiet(1000).Type("k");  // for the keys-only case
    Read read;
    read.height = c.height;
    read.mode = c.mode;
    read.screen = c.graphics ? -1 : 0;
    read.Run(fresh);
    EXPECT_EQ(fresh.mouse.shows, c.shows) << c.what;
    EXPECT_EQ(fresh.mouse.hides, c.hides) << c.what;
    EXPECT_EQ(fresh.mouse.visibility, c.visibility_after) << c.what;
    // The loop below proves nothing on an empty record, so at least one sample is required, even
    // in the case that asks for keys only.
    ASSERT_FALSE(fresh.mouse.visible_at_reads.empty()) << c.what;
    for (const bool visible : fresh.mouse.visible_at_reads) EXPECT_EQ(visible, c.visible_while_waiting) << c.what;
  }
}

TEST_F(KursTest, KeysArriveWholeAndUnaskedOnesAreDropped) {
  rig.keyboard.Type("a").TypeExtended(72).Type("b");
  Read read;
  read.mode = 2;  // extended keys only: the 'a' is read and lost
  read.Run(rig);
  // An extended key arrives as two characters, a zero and the code 72 (0x48). The string is built
  // from a list because a plain literal would end at the zero.
  EXPECT_EQ(read.key, std::string({'\0', '\x48'}));
  read.mode = 1;
  read.Run(rig);
  EXPECT_EQ(read.key, "b");
}

// None of the event bits 1, 2 and 4 is set in 512, so there is nothing to wait for and the call
// must come back by itself.
TEST_F(KursTest, ModeWithoutEventBitsReturnsAfterOneSample) {
  rig.mouse.Then(0, 0, 0);
  Read read;
  read.mode = 512;
  read.Run(rig);
  EXPECT_EQ(read.key, "");
  EXPECT_EQ(rig.mouse.reads, 1);
}

}  // namespace
}  // namespace pagima
