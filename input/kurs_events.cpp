#include "input/kurs_events.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "input/klav_keyboard.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/dos/memory.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/video.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

constexpr int kCursorWidth = kCellWidth;
constexpr int kTextCellUnits = 8;  // driver units per text cell, both ways
// Shows that undo up to three hides made before the read.
constexpr int kPointerShows = 3;
// Cursor shape registers on the text screen: end line 7 of the 8-line
// cell; a start line with bit 5 set hides the cursor.
constexpr std::uint8_t kCursorEndLine = 7;
constexpr std::uint8_t kCursorHidden = 0x28;
constexpr int kCursorCellLines = 8;
// The longest a text screen sample waits for a key or the mouse before it
// looks again anyway.
constexpr std::int64_t kTextSampleHundredths = 100;

// Floor division, so that the cells of positions left of or above the
// origin stay below 1.
int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

// The pixels under the graphics cursor, saved before the first blink and
// put back after the last.
class GraphicsCursor {
 public:
  // (left, top): the top-left pixel of the cell the cursor stands in.
  GraphicsCursor(Video& video, int left, int top, int height, std::uint8_t colour)
      : video_(video), left_(left), top_(top), height_(height), colour_(colour) {}

  void Save() {
    for (int i = 0; i < kCursorWidth; ++i) {
      for (int j = 0; j < height_; ++j) saved_[Index(i, j)] = video_.GetPixel(X(i), Y(j));
    }
  }

  // Phase 0 shows the block, phase 1 what lies under it.
  void Draw(int phase) {
    if (phase == 0) {
      video_.FillRect(X(0), Y(height_ - 1), X(kCursorWidth - 1), Y(0), colour_);
      return;
    }
    for (int i = 0; i < kCursorWidth; ++i) {
      for (int j = 0; j < height_; ++j) video_.SetPixel(X(i), Y(j), saved_[Index(i, j)]);
    }
  }

 private:
  // Pixel i of line j counted from the bottom of the cursor's cell.
  int X(int i) const { return left_ + i; }
  int Y(int j) const { return top_ + kCellHeight - 1 - j; }
  static std::size_t Index(int i, int j) { return static_cast<std::size_t>(i * kCellHeight + j); }

  Video& video_;
  int left_;
  int top_;
  int height_;
  std::uint8_t colour_;
  std::array<std::uint8_t, kCursorWidth * kCellHeight> saved_{};
};

struct Sampler {
  Platform& platform;
  bool mouse_present;
  std::int16_t caller_mode;
  std::int16_t effective_mode;
  std::int16_t screen_mode;
  std::int16_t start_buttons;
  std::int16_t start_row;
  std::int16_t start_column;

  // One sample of keyboard and mouse; true when it is an event.
  bool Take(std::int16_t& buttons, std::int16_t& mouseRow, std::int16_t& mouseColumn, std::string& key) const {
    std::int16_t done = -1;
    key.clear();
    Keyboard& keyboard = *platform.keyboard;
    if (const auto first = keyboard.ReadConsoleNoWait()) {
      key.push_back(static_cast<char>(*first));
      if (*first == 0) {
        if (const auto code = keyboard.ReadConsoleNoWait()) key.push_back(static_cast<char>(*code));
      }
    }
    const auto shift = static_cast<std::int16_t>(keyboard.ShiftState());
    if (mouse_present) {
      std::uint16_t state = 0;
      std::int16_t x = 0;
      std::int16_t y = 0;
      platform.mouse->GetState(state, x, y);
      buttons = static_cast<std::int16_t>(state);
      mouseColumn = x;
      mouseRow = y;
      if ((effective_mode & input_mode::kCells) != 0) {
        const int row_units = screen_mode >= 0 ? kTextCellUnits : kCellHeight;
        mouseColumn = static_cast<std::int16_t>(FloorDiv(x, kTextCellUnits) + 1);
        mouseRow = static_cast<std::int16_t>(FloorDiv(y, row_units) + 1);
      }
    }
    FilterInputEvent(platform, start_buttons, start_column, start_row, buttons, mouseRow, mouseColumn, shift,
                     caller_mode, effective_mode, screen_mode, done, key);
    return done != 0;
  }
};

}  // namespace

void ReadInputEvent(Platform& platform, std::int16_t mousePresent, std::int16_t& row, std::int16_t& column,
                    std::int16_t cursorHeight, std::int16_t inputMode, std::int16_t& buttons, std::int16_t& mouseRow,
                    std::int16_t& mouseColumn, std::int16_t colour, std::int16_t screenMode, std::string& key) {
  if (!HasFreeMemory(platform.memory, kReadInputGeneralMemory, kReadInputStringMemory)) {
    key = kFailedReadKey;
    return;
  }

  const bool mouse_present = mousePresent != 0;
  constexpr int kKeepWithoutMouse =
      input_mode::kOrdinaryKey | input_mode::kExtendedKey | input_mode::kCells | input_mode::kUpperCase;
  static_assert(kKeepWithoutMouse == 1539);
  const auto effective = static_cast<std::int16_t>(mouse_present ? inputMode : inputMode & kKeepWithoutMouse);
  const bool mouse_events = (effective & input_mode::kMouseEventBits) != 0;
  const bool keys_asked = (effective & (input_mode::kOrdinaryKey | input_mode::kExtendedKey)) != 0;
  // A negative height shows no cursor, like 0.
  const int height = keys_asked ? std::max<int>(cursorHeight, 0) : 0;

  Video& video = *platform.video;
  const bool text_video = video.GetMode() == video_mode::kText80x25;
  if ((text_video && screenMode < 0) || (!text_video && screenMode >= 0) || height > kTallestCursor) {
    key = kFailedReadKey;
    return;
  }

  MouseDriver* mouse = platform.mouse;  // used only when a mouse is present
  const Sampler sampler{platform, mouse_present, inputMode, effective, screenMode, buttons, mouseRow, mouseColumn};
  Clock& clock = *platform.clock;

  if (mouse_events) {
    for (int i = 0; i < kPointerShows; ++i) mouse->ShowPointer();
  }

  if (screenMode < 0) {
    const bool cells = (effective & input_mode::kCells) != 0;
    const auto block_colour = static_cast<std::uint8_t>(std::abs(static_cast<int>(colour)) % 16);
    // A cell of the grid, or the cell around a pixel position (row is x,
    // column is y of its centre), as text output places it.
    const int left = cells ? kCellWidth * (column - 1) : row - kPixelCentreX;
    const int top = cells ? kCellHeight * (row - 1) : column - kPixelCentreY;
    GraphicsCursor cursor(video, left, top, height, block_colour);
    int phase = 0;
    if (mouse_events) mouse->HidePointer();
    cursor.Save();
    if (mouse_events) mouse->ShowPointer();
    for (;;) {
      if (height > 0) cursor.Draw(phase);
      if (sampler.Take(buttons, mouseRow, mouseColumn, key)) break;
      phase = 1 - phase;
    }
    if (height > 0) {
      if (mouse_events) mouse->HidePointer();
      cursor.Draw(1);
    }
  } else {
    row = std::clamp<std::int16_t>(row, 1, kTextRows);
    column = std::clamp<std::int16_t>(column, 1, kTextColumns);
    // Start line 8 - h, end line 7; taller cursors than the cell fill it.
    const auto start = static_cast<std::uint8_t>(height == 0 ? kCursorHidden : std::max(kCursorCellLines - height, 0));
    video.SetCursorShape(start, kCursorEndLine);
    for (;;) {
      video.SetCursorPosition(screenMode, row - 1, column - 1);
      if (sampler.Take(buttons, mouseRow, mouseColumn, key)) break;
      // The text screen has no pause between samples and nothing to do
      // until a key or the mouse comes; give the processor away meanwhile.
      clock.YieldFor(kTextSampleHundredths);
    }
  }

  if (mouse_events) mouse->HidePointer();
}

}  // namespace pagima
