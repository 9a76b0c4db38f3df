/*
 * Checks that a new font state has its bounds but no stride, and that ScreenGlyphRow finds rows
 * through the stride, which must be set first.
 */
#include <gtest/gtest.h>

#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"
#include "screen/mous_mouse.h"

namespace pagima {
namespace {

TEST(ScreenFontState, StartsWithTheSharedBoundsAndNoStride) {
  ScreenFontState font;
  EXPECT_TRUE(font.ScreenFont.HasBounds(0, 2047));
  EXPECT_EQ(font.GlyphStride, 0);
}

TEST(ScreenFontState, GlyphRowsComeLowByteFirst) {
  ScreenFontState font;
  font.GlyphStride = 7;
  // Word 7 * 3 + 1 = 22; the even row is its low byte.
  font.ScreenFont[7 * 3 + 1] = 0xA55A;  // code 3, rows 2 and 3
  EXPECT_EQ(ScreenGlyphRow(font, 3, 2), 0x5A);
  EXPECT_EQ(ScreenGlyphRow(font, 3, 3), 0xA5);
}

}  // namespace
}  // namespace pagima
