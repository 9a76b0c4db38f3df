/*
 * Draws the contents of an emulated VGA adapter and mouse into RGB frames and compares pixels with
 * values worked out from the character generator and the palette. Tests set modes, cells, pixels
 * and the pointer through the display's adapter and mouse and then render; where blinking matters
 * they call RenderFrame with a phase of their own choosing. FrameRenderer keeps its frame from
 * call to call and reports the area it drew, so its step tests hold that frame against a fresh
 * RenderFrame after every change. Where libpng is available, a saved picture is read back and
 * compared as well.
 */
#include "platform/hosts/headless_display.h"

#include "doubles/fake_memory.h"
#include "platform/dos/memory.h"
#include "screen/mous_mouse.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <vector>
#include <unistd.h>

#ifdef PAGIMA_HAVE_PNG
#include <png.h>
#endif

namespace pagima {
namespace {

// The index is not checked here, so callers must pass a valid palette entry; the tests stay within
// 0 to 15.
Rgb Colour(int index) { return kStandardPalette[static_cast<std::size_t>(index)]; }

// Checks the 8 x 16 block of text cell (row, column) against a glyph from
// the generator in the given colours.
void ExpectCell(const VirtualVga& vga, const Frame& frame, int row, int column, std::uint8_t code, int ink,
                int paper) {
  // Cell (2, 3), for example, covers x 24 to 31 and y 32 to 47. A failed ASSERT leaves this
  // helper, not the test that called it.
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t bits = vga.generator_row(code, line);
    for (int p = 0; p < 8; ++p) {
      // The top bit is the leftmost pixel, so the mask starts at 0x80 and moves right with p.
      const Rgb expected = (bits & (0x80 >> p)) != 0 ? Colour(ink) : Colour(paper);
      ASSERT_EQ(frame.at(column * 8 + p, row * 16 + line), expected) << line << " " << p;
    }
  }
}

TEST(HeadlessDisplay, TextModeGoesThroughTheGeneratorAndThePalette) {
  HeadlessDisplay display(false);
  VirtualVga& vga = display.vga();
  // Bit 0x20 in the start line turns the cursor off, so it cannot cover part of a cell under test.
  vga.SetCursorShape(0x20, 7);
  // Attribute 0x1E splits into ink 14 (low four bits) and paper 1 (high bits). Page 1 gets another
  // character in the same cell, so drawing the wrong page would show.
  vga.WriteCell(0, 2, 3, TextCell{'A', 0x1E});
  vga.WriteCell(1, 2, 3, TextCell{'B', 0x1E});
  const Frame& frame = display.Render();
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 400);
  ExpectCell(vga, frame, 2, 3, 'A', 14, 1);
  vga.SetActivePage(1);
  ExpectCell(vga, display.Render(), 2, 3, 'B', 14, 1);
}

TEST(HeadlessDisplay, TopAttributeBitBlinksOrBrightensTheBackground) {
  HeadlessDisplay display(false);
  VirtualVga& vga = display.vga();
  vga.SetCursorShape(0x20, 7);
  // 0x9E is ink 14, paper bits 1 and the top bit. While blinking is enabled that bit makes the
  // character blink over paper 1; otherwise it adds 8 to the paper, giving 9.
  vga.WriteCell(0, 0, 0, TextCell{'M', 0x9E});
  Frame frame;
  RenderFrame(vga, nullptr, BlinkPhase{true, true}, frame);
  ExpectCell(vga, frame, 0, 0, 'M', 14, 1);
  RenderFrame(vga, nullptr, BlinkPhase{true, false}, frame);
  // In the off phase the ink takes the paper's colour, so the whole cell must be colour 1.
  ExpectCell(vga, frame, 0, 0, 'M', 1, 1);
  vga.SetBlink(false);
  // The phase still says characters are off, which must not matter once blinking is disabled.
  RenderFrame(vga, nullptr, BlinkPhase{true, false}, frame);
  ExpectCell(vga, frame, 0, 0, 'M', 14, 9);
}

TEST(HeadlessDisplay, CursorCoversItsScanLinesWhileOn) {
  HeadlessDisplay display(false);
  VirtualVga& vga = display.vga();
  // A blank has no ink of its own, so colour 12 in this cell can only come from the cursor; the
  // paper is 2.
  vga.WriteCell(0, 4, 10, TextCell{' ', 0x2C});
  vga.SetCursorPosition(0, 4, 10);
  vga.SetCursorShape(6, 7);
  Frame frame;
  RenderFrame(vga, nullptr, BlinkPhase{true, true}, frame);
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(frame.at(80, 64 + line), line >= 12 ? Colour(12) : Colour(2)) << line;
  }
  RenderFrame(vga, nullptr, BlinkPhase{false, true}, frame);
  EXPECT_EQ(frame.at(80, 64 + 15), Colour(2));
  // The start value again carries bit 0x20, so nothing is drawn even though the phase has the
  // cursor on.
  vga.SetCursorShape(0x28, 7);
  RenderFrame(vga, nullptr, BlinkPhase{true, true}, frame);
  EXPECT_EQ(frame.at(80, 64 + 15), Colour(2));
  vga.SetCursorShape(0, 7);
  RenderFrame(vga, nullptr, BlinkPhase{true, true}, frame);
  EXPECT_EQ(frame.at(80, 64), Colour(12));
  // Cursor and characters blink at different rates: at 140 the cursor is already off while the
  // characters are still on.
  EXPECT_FALSE(BlinkPhaseAt(140).cursor_on);
  EXPECT_TRUE(BlinkPhaseAt(140).characters_on);
  EXPECT_FALSE(BlinkPhaseAt(300).characters_on);
}

TEST(HeadlessDisplay, TextPointerIsShownThroughItsMasksOnly) {
  HeadlessDisplay display(true);
  VirtualVga& vga = display.vga();
  VirtualMouse& mouse = display.mouse();
  vga.SetCursorShape(0x20, 7);
  vga.WriteCell(0, 3, 9, TextCell{'x', 0x1E});
  // The masks work on the cell as a word with the attribute in the high byte: 0x1E78 AND 0x00FF
  // gives 0x0078, and XOR 0x7700 gives 0x7778, an 'x' in ink 7 on paper 7.
  mouse.SetTextPointer(0x00FF, 0x7700);  // keep the character, attribute 77h
  // The mouse counts 8 units per text cell in both directions, although a cell is 16 pixels high:
  // 77 / 8 is column 9 and 27 / 8 is row 3.
  mouse.MoveTo(72 + 5, 24 + 3);
  ExpectCell(vga, display.Render(), 3, 9, 'x', 14, 1);  // hidden
  mouse.ShowPointer();
  ExpectCell(vga, display.Render(), 3, 9, 'x', 7, 7);
  // Here 0x1E78 AND 0xFF00 gives 0x1E00, and XOR 0x0018 gives 0x1E18: a new character under the
  // old attribute.
  mouse.SetTextPointer(0xFF00, 0x0018);  // character 18 in the cell's colours
  ExpectCell(vga, display.Render(), 3, 9, 0x18, 14, 1);
  // The pointer is laid over the picture while rendering; the adapter's cell must stay as written.
  EXPECT_EQ(vga.ReadCell(0, 3, 9), (TextCell{'x', 0x1E}));
}

TEST(HeadlessDisplay, GraphicsGoThroughThePaletteOfTheMode) {
  HeadlessDisplay display(false);
  VirtualVga& vga = display.vga();
  vga.SetMode(video_mode::kGraphics640x480);
  vga.SetPixel(5, 6, 11);
  const Frame& frame = display.Render();
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  EXPECT_EQ(frame.at(5, 6), Colour(11));
  EXPECT_EQ(frame.at(6, 6), Colour(0));

  vga.SetMode(video_mode::kGraphics640x480Mono);
  vga.SetPixel(5, 6, 1);
  // In the one-bit mode a set pixel is stored as 1 but shown as bright white, entry 15.
  EXPECT_EQ(display.Render().at(5, 6), Colour(15));

  vga.SetMode(video_mode::kGraphics320x200);
  // The last pixel of the low mode is doubled both ways into x 638 to 639 and y 398 to 399; x 637
  // already belongs to its neighbour.
  vga.SetPixel(319, 199, 4);
  const Frame& low = display.Render();
  EXPECT_EQ(low.width, 640);
  EXPECT_EQ(low.height, 400);
  EXPECT_EQ(low.at(638, 398), Colour(4));
  EXPECT_EQ(low.at(639, 399), Colour(4));
  EXPECT_EQ(low.at(637, 399), Colour(0));
}

TEST(HeadlessDisplay, GraphicsPointerCombinesItsMasksAtTheHotSpot) {
  HeadlessDisplay display(true);
  VirtualVga& vga = display.vga();
  VirtualMouse& mouse = display.mouse();
  vga.SetMode(video_mode::kGraphics640x480);
  mouse.Reset();
  vga.FillRect(0, 0, 639, 479, 6);
  GraphicsPointerShape shape{};
  for (int row = 0; row < 16; ++row) {
    // The first 16 words are the AND mask and the last 16 the XOR mask. All ones with zero leaves
    // the picture as it is, so rows other than 0 are transparent.
    shape[static_cast<std::size_t>(row)] = 0xFFFF;
    shape[static_cast<std::size_t>(16 + row)] = 0;
  }
  // Row 0: leave, invert, black, white.
  shape[0] = 0b1100'1111'1111'1111;
  // Read by column, AND 1100 with XOR 0101 gives keep, invert, black and white.
  shape[16] = 0b0101'0000'0000'0000;
  // With the hot spot at column 2, a pointer at x 100 puts the image's left edge at 98, where the
  // checks begin.
  mouse.SetGraphicsPointer(2, 0, shape);
  mouse.SetPosition(100, 50);
  mouse.ShowPointer();
  const auto pixels = vga.pixels();
  const Frame& frame = display.Render();
  EXPECT_EQ(frame.at(98, 50), Colour(6));
  EXPECT_EQ(frame.at(99, 50), Colour(6 ^ 15));
  EXPECT_EQ(frame.at(100, 50), Colour(0));
  EXPECT_EQ(frame.at(101, 50), Colour(15));
  EXPECT_EQ(frame.at(102, 50), Colour(6));
  EXPECT_EQ(vga.pixels(), pixels);
  mouse.HidePointer();
  EXPECT_EQ(display.Render().at(100, 50), Colour(6));
}

TEST(HeadlessDisplay, MenuPointerShowsTheArrowLightOnADarkCell) {
  HeadlessDisplay display(true);
  display.vga().SetMode(video_mode::kGraphics640x480);
  display.vga().FillRect(0, 0, 639, 479, 3);
  FakeMemory memory;
  Platform platform;
  // Platform holds plain pointers, so the memory and the display are declared before it and
  // outlive it.
  platform.memory = &memory;
  platform.video = &display.vga();
  platform.mouse = &display.mouse();
  ScreenFontState font;
  std::int16_t status = 0;
  LoadScreenFont(platform, font, "", 0, 12, status);
  ASSERT_EQ(status, -1);
  MouseSettings settings = MakeMouseSettings();
  // Pairs are packed as x * 2000 + y, so this is 400100. The hot spot below is packed the same way
  // with 16 added to both parts: 23 - 16 = 7 and 24 - 16 = 8.
  settings[2] = 200 * 2000 + 100;  // pointer position in pixels
  settings[5] = 23 * 2000 + 24;    // hot spot (7, 8)
  PointerShape shape = MakePointerShape();
  SetupMouse(platform, font, -1, settings, 5, shape, 31, 0x40 | 6 << 2 | 2, 18, status);
  ASSERT_EQ(status, -1);
  display.mouse().ShowPointer();
  const Frame& frame = display.Render();
  // The image starts 7 left of and 8 above the pointer; the character's
  // cell is its columns 4..11 and rows 1..14.
  const int left = 200 - 7 + 4;
  // With the pointer at (200, 100) the character's cell starts at (197, 93).
  const int top = 100 - 8 + 1;
  int white = 0;
  for (int row = 0; row < 14; ++row) {
    const std::uint8_t bits = ScreenGlyphRow(font, 18, row);
    for (int p = 0; p < 8; ++p) {
      const bool set = (bits & (0x80 >> p)) != 0;
      ASSERT_EQ(frame.at(left + p, top + row), set ? Colour(15) : Colour(0)) << row << " " << p;
      white += set;
    }
  }
  // An empty glyph would pass the loop above as a plain black cell, so at least one lit pixel is
  // required.
  EXPECT_GT(white, 0);
  EXPECT_EQ(frame.at(left - 1, top), Colour(3));  // the transparent side columns
  EXPECT_EQ(frame.at(left, top - 1), Colour(3));  // and the transparent top row
  EXPECT_EQ(display.vga().GetPixel(left, top), 3);
}

// One change to the adapter or the mouse, and the blink phase of the render
// after it.
struct RenderStep {
  // Names the step in failure messages. The pointer is not owned; the steps pass string literals.
  const char* what;
  std::function<void(VirtualVga&, VirtualMouse&)> change;
  BlinkPhase phase{};
};

// After every step the renderer's frame is the full render's, and every
// pixel that changed lies in the area it says it drew.
void ExpectRendersLikeAFullRender(const std::vector<RenderStep>& steps) {
  HeadlessDisplay display(true);
  VirtualVga& vga = display.vga();
  VirtualMouse& mouse = display.mouse();
  // One renderer serves all steps, so whatever it remembers from earlier frames is put to the
  // test, and changes to the adapter and mouse add up from step to step.
  FrameRenderer renderer;
  Frame before;
  for (const RenderStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(vga, mouse);
    const FrameArea area = renderer.Render(vga, &mouse, step.phase);
    // A new frame each time keeps the reference free of anything drawn in an earlier step.
    Frame expected;
    RenderFrame(vga, &mouse, step.phase, expected);
    const Frame& got = renderer.frame();
    // The sizes are compared first because the loops below read both frames at the same
    // coordinates.
    ASSERT_EQ(got.width, expected.width);
    ASSERT_EQ(got.height, expected.height);
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        ASSERT_EQ(got.at(x, y), expected.at(x, y)) << "pixel " << x << "," << y;
        const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        // The earlier frame is read only when its size matches; after a change of size its
        // coordinates mean something else.
        if (!inside && before.width == got.width && before.height == got.height) {
          ASSERT_EQ(got.at(x, y), before.at(x, y)) << "changed outside the area drawn: " << x << "," << y;
        }
      }
    }
    if (before.width != got.width || before.height != got.height) {
      EXPECT_EQ(area, (FrameArea{0, 0, got.width, got.height})) << "a new mode is drawn whole";
    }
    // This copies the pixels. The renderer draws into the same frame again in the next step, so a
    // reference would lose the old picture.
    before = got;
  }
}

TEST(FrameRenderer, TextChangesAreDrawnAsAFullRenderWouldDrawThem) {
  const BlinkPhase off{false, false};
  // Solid and empty lines alternate, giving a glyph unlike the letter. It replaces 'Z', which is
  // already on screen, so the font alone changes and no cell is written.
  const std::array<std::uint8_t, 16> bar{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
  ExpectRendersLikeAFullRender({
      {"first render", [](VirtualVga& vga, VirtualMouse&) { vga.WriteCell(0, 0, 0, TextCell{'A', 0x1E}); }},
      {"a character", [](VirtualVga& vga, VirtualMouse&) { vga.WriteCell(0, 7, 30, TextCell{'Z', 0x9C}); }},
      {"nothing", [](VirtualVga&, VirtualMouse&) {}},
      {"blink phases", [](VirtualVga&, VirtualMouse&) {}, off},
      {"cursor moved", [](VirtualVga& vga, VirtualMouse&) { vga.SetCursorPosition(0, 7, 30); }},
      {"cursor shape", [](VirtualVga& vga, VirtualMouse&) { vga.SetCursorShape(2, 5); }},
      {"blinking off", [](VirtualVga& vga, VirtualMouse&) { vga.SetBlink(false); }, off},
      {"pointer shown", [](VirtualVga&, VirtualMouse& mouse) {
         mouse.SetTextPointer(0x00FF, 0x7700);
         // This is cell (7, 30), which also holds the 'Z' and the cursor, so all three overlap.
         mouse.MoveTo(30 * 8, 7 * 8);
         mouse.ShowPointer();
       }},
      {"pointer moved", [](VirtualVga&, VirtualMouse& mouse) { mouse.MoveTo(79 * 8 + 7, 24 * 8 + 7); }},
      {"glyph loaded", [&bar](VirtualVga& vga, VirtualMouse&) { vga.LoadUserFont(bar.data(), 1, 'Z', 16); }},
      {"another page", [](VirtualVga& vga, VirtualMouse&) {
         vga.WriteCell(1, 3, 3, TextCell{'B', 0x2F});
         vga.SetActivePage(1);
       }},
      {"pointer hidden", [](VirtualVga&, VirtualMouse& mouse) { mouse.HidePointer(); }},
  });
}

TEST(FrameRenderer, GraphicsChangesAreDrawnAsAFullRenderWouldDrawThem) {
  GraphicsPointerShape shape{};
  for (int row = 0; row < 16; ++row) {
    // The outer four columns on each side come out white and the middle eight are transparent, so
    // later drawing beneath the pointer stays partly visible.
    shape[static_cast<std::size_t>(row)] = 0x0FF0;
    shape[static_cast<std::size_t>(16 + row)] = 0xF00F;
  }
  ExpectRendersLikeAFullRender({
      {"text first", [](VirtualVga& vga, VirtualMouse&) { vga.WriteCell(0, 0, 0, TextCell{'A', 0x1E}); }},
      {"graphics mode", [](VirtualVga& vga, VirtualMouse&) { vga.SetMode(video_mode::kGraphics640x480); }},
      {"a block", [](VirtualVga& vga, VirtualMouse&) { vga.FillRect(100, 50, 107, 65, 12); }},
      {"pixels far apart", [](VirtualVga& vga, VirtualMouse&) {
         vga.SetPixel(0, 0, 3);
         vga.SetPixel(639, 479, 9);
       }},
      {"pointer shown", [&shape](VirtualVga&, VirtualMouse& mouse) {
         mouse.Reset();
         mouse.SetGraphicsPointer(3, 4, shape);
         // With hot spot (3, 4) the image covers x 101 to 116 and y 56 to 71, overlapping the
         // block drawn at (100, 50).
         mouse.SetPosition(104, 60);
         mouse.ShowPointer();
       }},
      {"drawn under the pointer", [](VirtualVga& vga, VirtualMouse&) { vga.FillRect(100, 58, 110, 62, 5); }},
      {"pointer moved over the edge", [](VirtualVga&, VirtualMouse& mouse) { mouse.MoveTo(639, 479); }},
      {"pointer shape",
       [](VirtualVga&, VirtualMouse& mouse) { mouse.SetGraphicsPointer(0, 0, GraphicsPointerShape{}); }},
      {"pointer hidden", [](VirtualVga&, VirtualMouse& mouse) { mouse.HidePointer(); }},
      {"low resolution", [](VirtualVga& vga, VirtualMouse&) {
         // The frame shrinks from 480 to 400 lines here, so this step must report the whole frame
         // as drawn.
         vga.SetMode(video_mode::kGraphics320x200);
         vga.SetPixel(319, 199, 4);
       }},
      {"doubled pixel", [](VirtualVga& vga, VirtualMouse&) { vga.SetPixel(10, 10, 14); }},
      {"one bit", [](VirtualVga& vga, VirtualMouse&) {
         vga.SetMode(video_mode::kGraphics640x480Mono);
         vga.SetPixel(5, 6, 1);
       }},
      {"back to text", [](VirtualVga& vga, VirtualMouse&) { vga.SetMode(video_mode::kText80x25); }},
  });
}

TEST(FrameRenderer, ACursorBlinkDrawsOnlyItsCell) {
  HeadlessDisplay display(false);
  VirtualVga& vga = display.vga();
  vga.SetCursorPosition(0, 4, 10);
  FrameRenderer renderer;
  EXPECT_EQ(renderer.Render(vga, nullptr, BlinkPhase{true, true}), (FrameArea{0, 0, 640, 400}));
  // Row 4, column 10 starts at (80, 64). The area is the full 8 x 16 cell, not just the cursor's
  // scan lines.
  EXPECT_EQ(renderer.Render(vga, nullptr, BlinkPhase{false, true}), (FrameArea{80, 64, 8, 16}));
  EXPECT_TRUE(renderer.Render(vga, nullptr, BlinkPhase{false, true}).empty());
  vga.SetMode(video_mode::kGraphics640x480);
  // Takes up the full redraw that follows the mode change, so the next call reports the rectangle
  // alone.
  renderer.Render(vga, nullptr, BlinkPhase{});
  // Both corners are included: 20 to 27 is 8 pixels and 30 to 45 is 16.
  vga.FillRect(20, 30, 27, 45, 1);
  EXPECT_EQ(renderer.Render(vga, nullptr, BlinkPhase{}), (FrameArea{20, 30, 8, 16}));
}

#ifdef PAGIMA_HAVE_PNG
TEST(HeadlessDisplay, PngHoldsTheFrame) {
  HeadlessDisplay display(false);
  display.vga().SetMode(video_mode::kGraphics640x480);
  display.vga().FillRect(10, 20, 10, 20, 14);
  // The process id keeps test runs going on at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("pagima_frame_" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(display.SavePng(path.string(), error)) << error;

  png_image image{};
  // libpng refuses the image unless the version is set and the rest is zero before reading begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
  // Must come between the two read calls: the first fills in the file's own format, and
  // PNG_IMAGE_SIZE and the second depend on the one chosen here.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  // Three bytes per pixel in rows of 640: (12800 + 10) * 3 = 38430. The next three bytes are the
  // untouched pixel to the right.
  const std::size_t at = (20 * 640 + 10) * 3;
  EXPECT_EQ((Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}), Colour(14));
  EXPECT_EQ((Rgb{rgb[at + 3], rgb[at + 4], rgb[at + 5]}), Colour(0));

  // A directory that does not exist makes the save fail, which must return false and leave a
  // message.
  EXPECT_FALSE(display.SavePng("/nonexistent-dir/x.png", error));
  EXPECT_FALSE(error.empty());
}
#endif

}  // namespace
}  // namespace pagima
