/*
 * Draws a line of text on a text or graphics screen, and shortens strings to a width. Drawing
 * checks memory, font, text, mode, position, length and colours in that order, and changes the
 * screen only once they have passed. A text screen then gets characters at a moving cursor, a
 * graphics screen filled cells and glyph pixels. The background's range decides what happens to
 * the picture underneath.
 */
#include "screen/anvo_text.h"

#include <string_view>

#include "platform/dos/memory.h"
#include "platform/devices/video.h"

namespace pagima {
namespace {

constexpr std::uint32_t kNeededGeneralMemory = 4096;
constexpr std::uint32_t kNeededStringMemory = 1024;
constexpr std::uint8_t kBlank = 32;
// Glyphs are cut to the cell: rows 14 and 15 of a 16-row font are not drawn.
constexpr int kGlyphRowsDrawn = kCellHeight;

// Limits of the top-left pixel of the first cell (a 640 x 480 screen).
constexpr int kLastCellGridX = 632;
constexpr int kLastCellGridY = 466;
constexpr int kLastPixelX = 635;
constexpr int kLastPixelY = 473;
constexpr int kScreenWidth = 640;

constexpr int kLastColour = 15;
constexpr int kLowestTextBackground = -16;
constexpr int kLowestCellBackground = -16;
constexpr int kLowestXorBackground = -32;

}  // namespace

// `status` ends as -1 on success and also for empty text; 1 to 5 tell which check failed, and 0
// remains when memory is short.
void WriteText(Platform& platform, const ScreenFontState& font, const std::string& text, std::int16_t row,
               std::int16_t column, std::int16_t foreground, std::int16_t background, std::int16_t mode,
               std::int16_t& status) {
  status = 0;
  if (!HasFreeMemory(platform.memory, kNeededGeneralMemory, kNeededStringMemory)) {
    return;
  }
  if (!font.ScreenFont.HasBounds(0, kScreenFontLastWord)) {
    status = 5;
    return;
  }
  if (text.empty()) {
    status = -1;
    return;
  }

  Video& video = *platform.video;
  const bool text_screen = video.GetMode() == video_mode::kText80x25;
  const bool page_mode = mode >= text_mode::kFirstPage && mode <= text_mode::kLastPage;
  if (text_screen ? !page_mode : mode >= text_mode::kFirstPage) {
    status = 1;
    return;
  }

  const long length = static_cast<long>(text.size());
  const bool pixel_position = !text_screen && mode < text_mode::kLastCellGrid;
  int r = 0;  // text mode: 0-based row and column
  int c = 0;
  int x0 = 0;  // graphics: top-left pixel of the first cell
  int y0 = 0;
  if (text_screen) {
    r = row - 1;
    c = column - 1;
    if (r < 0 || c < 0 || r >= kTextRows || c >= kTextColumns) {
      status = 2;
      return;
    }
  } else if (!pixel_position) {
    x0 = kCellWidth * (column - 1);
    y0 = kCellHeight * (row - 1);
    if (x0 < 0 || y0 < 0 || x0 > kLastCellGridX || y0 > kLastCellGridY) {
      status = 2;
      return;
    }
  } else {
    // Here `row` carries x and `column` y, the reverse of the grid branch, where `column` gives x.
    x0 = row - kPixelCentreX;
    y0 = column - kPixelCentreY;
    if (x0 < 0 || y0 < 0 || x0 > kLastPixelX || y0 > kLastPixelY) {
      status = 2;
      return;
    }
  }

  // Text may end flush with the edge: on 80 columns, 3 characters from column 78 give 81 and pass,
  // 4 give 82 and fail.
  if (pixel_position ? x0 + kCellWidth * length > kScreenWidth : column + length > kTextColumns + 1) {
    status = 3;
    return;
  }

  // Graphics screens take any negative background; below -32 the glyphs are drawn in plain ink
  // with nothing filled.
  if (foreground < 0 || foreground > kLastColour || background > kLastColour ||
      (text_screen && background < kLowestTextBackground)) {
    status = 4;
    return;
  }

  const std::uint8_t ink = static_cast<std::uint8_t>(foreground);
  if (text_screen) {
    video.SetCursorPosition(mode, r, c);
  } else if (background >= 0) {
    video.FillRect(x0, y0, x0 + kCellWidth * static_cast<int>(length) - 1, y0 + kCellHeight - 1,
                   static_cast<std::uint8_t>(background));
  }

  // Cell background: negative means no fill.
  int cell_background = background;
  // -1 to -15 become colours 1 to 15 and -16 becomes 0, so colour 0 has a negative form too.
  // Negative backgrounds leave blanks untouched.
  if (background >= kLowestCellBackground && background < 0) cell_background = (-background) % 16;
  // For -17 to -32 `cell_background` stays negative, so no cell is filled and the glyph combines
  // with the pixels already there.
  const bool xor_glyphs = background >= kLowestXorBackground && background < kLowestCellBackground;

  for (const char byte : text) {
    const std::uint8_t ch = static_cast<std::uint8_t>(byte);
    if (text_screen) {
      // A skipped blank keeps what its cell shows, yet the cursor still has to advance past it.
      if (background >= 0 || ch != kBlank) {
        video.WriteCharacter(mode, ch, static_cast<std::uint8_t>(16 * cell_background + foreground), 1);
      }
      ++c;
      video.SetCursorPosition(mode, r, c);
      continue;
    }
    if (ch != kBlank) {
      if (cell_background >= 0) {
        video.FillRect(x0, y0, x0 + kCellWidth - 1, y0 + kCellHeight - 1, static_cast<std::uint8_t>(cell_background));
      }
      for (int glyph_row = 0; glyph_row < kGlyphRowsDrawn; ++glyph_row) {
        const std::uint8_t bits = ScreenGlyphRow(font, ch, glyph_row);
        if (bits == 0) continue;
        for (int p = 0; p < kCellWidth; ++p) {
          if ((bits & (0x80 >> p)) == 0) continue;
          const int x = x0 + p;
          const int y = y0 + glyph_row;
          if (xor_glyphs) {
            // Drawing the same text twice in the same place restores the pixels.
            video.SetPixel(x, y, static_cast<std::uint8_t>(video.GetPixel(x, y) ^ ink));
          } else {
            video.SetPixel(x, y, ink);
          }
        }
      }
    }
    x0 += kCellWidth;
  }
  status = -1;
}

// Keeps both ends and returns exactly `width` bytes when it cuts: width 10 leaves 7 beside the
// dots, 3 for the head and 4 for the tail. A width of 3 or less gives a plain prefix without dots.
std::string ElideMiddle(const std::string& text, std::size_t width) {
  constexpr std::string_view kElision = "...";
  if (text.size() <= width) return text;
  if (width <= kElision.size()) return text.substr(0, width);
  const std::size_t head = (width - kElision.size()) / 2;
  const std::size_t tail = width - kElision.size() - head;
  return text.substr(0, head) + std::string(kElision) + text.substr(text.size() - tail);
}

}  // namespace pagima
