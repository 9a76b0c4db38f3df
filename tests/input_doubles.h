// Small stand-ins for the display and the mouse driver, for the tests of
// the input routines: a display that keeps its text cells and pixels in
// plain arrays and logs cursor changes, and a mouse that plays back a list
// of samples and counts pointer shows and hides.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_memory.h"
#include "doubles/fake_sound.h"
#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse_driver.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "platform/dos/memory.h"

namespace pagima::testing {

// A display and a mouse kept in memory let input routines run without hardware, and leave behind
// what they drew and which calls they made. Drawing goes through one clipped pixel store that
// works only in graphics mode, and text goes through one bounds-checked cell store. The mouse
// hands out queued samples one per read and notes whether its pointer was visible at that moment.
// The rig at the end wires both, with the fake keyboard, clock, sound and memory, into one
// platform. A test switches the rig to graphics before laying down a pixel pattern, since a mode
// change wipes the screen.
class TestVideo final : public Video {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  std::uint8_t GetMode() override { return mode_; }
  // Wipes the cells of every page and all the pixels, but keeps the cursors, the active page and
  // the counters, so a test that compares counts across a mode change must take the difference
  // itself.
  bool SetMode(std::uint8_t mode) override {
    mode_ = mode;
    ClearAll();
    return true;
  }
  // Zero in text mode, the same test by which Put refuses to draw.
  int Width() override { return mode_ == video_mode::kText80x25 ? 0 : kWidth; }
  int Height() override { return mode_ == video_mode::kText80x25 ? 0 : kHeight; }

  TextCell ReadCell(int page, int row, int column) override {
    return ValidCell(page, row, column) ? cells_[CellIndex(page, row, column)] : TextCell{0, 0};
  }
  void WriteCell(int page, int row, int column, TextCell cell) override {
    if (ValidCell(page, row, column)) cells_[CellIndex(page, row, column)] = cell;
  }

  void SetActivePage(int page) override { active_page_ = page; }
  int ActivePage() override { return active_page_; }
  // Only the page is checked here. A row or column off the screen is stored as given, and it is
  // the later cell write that drops it. Calls with a bad page are not counted.
  void SetCursorPosition(int page, int row, int column) override {
    if (page < 0 || page >= kTextPages) return;
    cursors_[static_cast<std::size_t>(page)] = {row, column};
    ++cursor_moves;
  }
  // With a bad page, row and column keep whatever the caller had in them.
  void GetCursorPosition(int page, int& row, int& column) override {
    if (page < 0 || page >= kTextPages) return;
    row = cursors_[static_cast<std::size_t>(page)].first;
    column = cursors_[static_cast<std::size_t>(page)].second;
  }
  void SetCursorShape(std::uint8_t start, std::uint8_t end) override {
    cursor_start = start;
    cursor_end = end;
  }
  void GetCursorShape(std::uint8_t& start, std::uint8_t& end) override {
    start = cursor_start;
    end = cursor_end;
  }

  // Writes to the right of the page's cursor and leaves the cursor where it was. A run that passes
  // the last column is cut off there and does not wrap to the next row, because WriteCell drops
  // each invalid cell.
  void WriteCharacter(int page, std::uint8_t character, std::uint8_t attribute, int count) override {
    if (page < 0 || page >= kTextPages) return;
    const auto [row, column] = cursors_[static_cast<std::size_t>(page)];
    for (int i = 0; i < count; ++i) WriteCell(page, row, column + i, {character, attribute});
  }
  void WriteTeletype(std::uint8_t, std::uint8_t) override {}
  void LoadUserFont(const std::uint8_t*, int, int, int) override {}
  void LoadAdapterFont(AdapterFont) override {}
  void SetBlink(bool) override {}

  // Records the call and its colours in either mode. In text mode only the active page is blanked,
  // with the background in the attribute's high four bits: foreground 7 on background 1 gives 16 *
  // 1 + 7 = 23.
  void ClearScreen(std::uint8_t foreground, std::uint8_t background) override {
    ++clears;
    clear_foreground = foreground;
    clear_background = background;
    if (mode_ == video_mode::kText80x25) {
      for (int r = 0; r < kTextRows; ++r) {
        for (int c = 0; c < kTextColumns; ++c) {
          WriteCell(active_page_, r, c, {' ', static_cast<std::uint8_t>(16 * background + foreground)});
        }
      }
    } else {
      std::fill(pixels_.begin(), pixels_.end(), background);
    }
  }
  // Both corners are included and may come in either order, so (5, 5) to (3, 4) paints 3 by 2
  // pixels. Parts off the screen are clipped by Put, yet the call still counts as one fill.
  void FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour) override {
    ++fills;
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Put(x, y, colour);
    }
  }
  void DrawRect(int x0, int y0, int x1, int y1, std::uint8_t colour) override {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
      Put(x, y0, colour);
      Put(x, y1, colour);
    }
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      Put(x0, y, colour);
      Put(x1, y, colour);
    }
  }
  void SetPixel(int x, int y, std::uint8_t colour) override { Put(x, y, colour); }
  std::uint8_t GetPixel(int x, int y) override {
    return InScreen(x, y) ? pixels_[static_cast<std::size_t>(y * kWidth + x)] : 0;
  }

  // A picture with a different colour in almost every pixel, so that a
  // pixel put back in the wrong place shows.
  void FillPattern() {
    // Writes the store directly, past the mode test in Put, so it takes effect even in text mode;
    // a later SetMode erases it.
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels_[static_cast<std::size_t>(y * kWidth + x)] = Pattern(x, y);
    }
  }
  // One step to the right adds 7, or 8 where x / 5 goes up, and one step down adds 3, so direct
  // neighbours always differ modulo 16. For example (4, 0) gives 28 % 16 = 12 and (5, 0) gives 36
  // % 16 = 4.
  static std::uint8_t Pattern(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3 + x / 5) % 16); }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  std::uint8_t cursor_start = 0x06;
  std::uint8_t cursor_end = 0x07;
  int cursor_moves = 0;
  int fills = 0;
  int clears = 0;
  std::uint8_t clear_foreground = 0;
  std::uint8_t clear_background = 0;

 private:
  static bool ValidCell(int page, int row, int column) {
    return page >= 0 && page < kTextPages && row >= 0 && row < kTextRows && column >= 0 && column < kTextColumns;
  }
  static std::size_t CellIndex(int page, int row, int column) {
    return static_cast<std::size_t>((page * kTextRows + row) * kTextColumns + column);
  }
  static bool InScreen(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }
  // Keeps the low four bits of the colour, so 17 is stored as 1.
  void Put(int x, int y, std::uint8_t colour) {
    if (InScreen(x, y) && mode_ != video_mode::kText80x25) {
      pixels_[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour & 15);
    }
  }
  void ClearAll() {
    std::fill(cells_.begin(), cells_.end(), TextCell{});
    std::fill(pixels_.begin(), pixels_.end(), 0);
  }

  std::uint8_t mode_ = video_mode::kText80x25;
  int active_page_ = 0;
  std::array<std::pair<int, int>, kTextPages> cursors_{};
  // The size must match the largest result of CellIndex plus one. The vector is built in
  // parentheses because braces could be taken for a list of elements.
  std::vector<TextCell> cells_ = std::vector<TextCell>(kTextPages * kTextRows * kTextColumns);
  std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(kWidth * kHeight);
};

// Plays back mouse samples: each GetState returns the next one; once the
// list is used up the last sample repeats.
class ScriptedMouse final : public MouseDriver {
 public:
  struct Sample {
    std::uint16_t buttons;
    std::int16_t x;
    std::int16_t y;
  };

  // Adds to the end of the queue and returns the mouse itself, so a whole script can be chained in
  // one statement.
  ScriptedMouse& Then(std::uint16_t buttons, std::int16_t x, std::int16_t y) {
    samples_.push_back({buttons, x, y});
    return *this;
  }
  // The same sample n times.
  ScriptedMouse& Hold(int n, std::uint16_t buttons, std::int16_t x, std::int16_t y) {
    for (int i = 0; i < n; ++i) Then(buttons, x, y);
    return *this;
  }

  // Changes nothing: the samples left, the counters and the visibility carry on across a reset.
  std::int16_t Reset() override { return -1; }
  void ShowPointer() override {
    ++shows;
    // Shows never raise the level above 0, while hides nest without limit. From 0, two hides give
    // -2, and one show gives -1, still hidden; it takes a second show to bring the pointer back.
    if (visibility < 0) ++visibility;
  }
  void HidePointer() override {
    ++hides;
    --visibility;
  }
  void GetState(std::uint16_t& buttons, std::int16_t& x, std::int16_t& y) override {
    ++reads;
    // Taken before on_read runs, so it tells what the calling code had done with the pointer, not
    // what the hook does.
    visible_at_reads.push_back(visibility == 0);
    // Runs before the queue is looked at, so a hook that calls Then on an empty queue supplies the
    // sample for this very read.
    if (on_read) on_read();
    if (!samples_.empty()) {
      last_ = samples_.front();
      samples_.pop_front();
    }
    buttons = last_.buttons;
    x = last_.x;
    y = last_.y;
  }
  // Only recorded; the samples that follow are played as scripted, wherever the pointer was put.
  void SetPosition(std::int16_t x, std::int16_t y) override { position = {x, y}; }
  void SetHorizontalLimits(std::int16_t low, std::int16_t high) override { horizontal = {low, high}; }
  void SetVerticalLimits(std::int16_t low, std::int16_t high) override { vertical = {low, high}; }
  void SetGraphicsPointer(std::int16_t, std::int16_t, const GraphicsPointerShape& shape) override {
    graphics_shapes.push_back(shape);
  }
  void SetTextPointer(std::uint16_t screen_mask, std::uint16_t pointer_mask) override {
    text_pointers.emplace_back(screen_mask, pointer_mask);
  }
  void SetSensitivity(std::int16_t, std::int16_t) override {}

  std::function<void()> on_read;  // runs at every GetState, before the sample is given
  int shows = 0;
  int hides = 0;
  // Zero is visible and below zero hidden, so the pointer starts hidden and needs one show.
  int visibility = -1;
  int reads = 0;
  std::vector<bool> visible_at_reads;
  std::pair<int, int> position{-1, -1};
  std::pair<int, int> horizontal{-1, -1};
  std::pair<int, int> vertical{-1, -1};
  std::vector<GraphicsPointerShape> graphics_shapes;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> text_pointers;

 private:
  std::deque<Sample> samples_;
  // Given by reads made before any sample was queued: no buttons, at (0, 0).
  Sample last_{0, 0, 0};
};

// A platform over the doubles.
struct InputRig {
  // The platform holds addresses of this object's own members, so a copied rig would still drive
  // the doubles of the one it was copied from.
  InputRig() {
    platform.memory = &memory;
    platform.video = &video;
    platform.mouse = &mouse;
    platform.keyboard = &keyboard;
    platform.clock = &clock;
    platform.sound = &sound;
  }
  void Graphics() { video.SetMode(video_mode::kGraphics640x480); }

  FakeMemory memory;
  TestVideo video;
  ScriptedMouse mouse;
  FakeKeyboard keyboard;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
};

}  // namespace pagima::testing
