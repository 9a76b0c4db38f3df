// A VGA adapter held in memory: the video services the program calls, and
// read-only views of the adapter's state for the hosts that show it (the
// headless renderer, a window) and for tests.
//
// It starts like a machine after boot: 80 x 25 text mode, blank pages,
// the adapter's 8 x 16 font, blinking on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/video.h"

namespace pagima {

// Scan lines of a character cell in text mode, and the text screen's size
// in pixels.
inline constexpr int kTextCellLines = 16;
inline constexpr int kTextScreenWidth = kTextColumns * 8;
inline constexpr int kTextScreenHeight = kTextRows * kTextCellLines;
// Bytes the character generator keeps per glyph.
inline constexpr int kGeneratorGlyphBytes = 32;

class VirtualVga final : public Video {
 public:
  VirtualVga();

  std::uint8_t GetMode() override { return mode_; }
  bool SetMode(std::uint8_t mode) override;
  int Width() override { return width_; }
  int Height() override { return height_; }

  TextCell ReadCell(int page, int row, int column) override;
  void WriteCell(int page, int row, int column, TextCell cell) override;

  void SetActivePage(int page) override;
  int ActivePage() override { return active_page_; }
  void SetCursorPosition(int page, int row, int column) override;
  void GetCursorPosition(int page, int& row, int& column) override;
  void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
  void GetCursorShape(std::uint8_t& start, std::uint8_t& end) override;

  void WriteCharacter(int page, std::uint8_t character, std::uint8_t attribute, int count) override;
  void WriteTeletype(std::uint8_t character, std::uint8_t colour) override;

  void LoadUserFont(const std::uint8_t* glyphs, int count, int first, int bytes_per_glyph) override;
  void LoadAdapterFont(AdapterFont font) override;
  void SetBlink(bool blink) override {
    if (blink != blink_) ++revision_;
    blink_ = blink;
  }

  void ClearScreen(std::uint8_t foreground, std::uint8_t background) override;
  void FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour) override;
  void DrawRect(int x0, int y0, int x1, int y1, std::uint8_t colour) override;
  void SetPixel(int x, int y, std::uint8_t colour) override;
  std::uint8_t GetPixel(int x, int y) override;
  void DrawBits(int x, int y, int width, int height, const std::uint8_t* bits, std::size_t stride, int first_bit,
                std::uint8_t ink, std::uint8_t paper) override;

  // --- Views for hosts and tests ---
  std::uint8_t mode() const { return mode_; }
  bool text_mode() const { return mode_ == video_mode::kText80x25; }
  int width() const { return width_; }
  int height() const { return height_; }
  // One byte per pixel, row after row (graphics modes).
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  TextCell cell(int page, int row, int column) const;
  int active_page() const { return active_page_; }
  int cursor_row(int page) const { return cursors_[static_cast<std::size_t>(page)].row; }
  int cursor_column(int page) const { return cursors_[static_cast<std::size_t>(page)].column; }
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  bool blink() const { return blink_; }
  // Moves on with every call that may change what the screen shows, so a
  // host that shows the adapter redraws only when it moved.
  std::uint64_t revision() const { return revision_; }
  // Row `row` (0..31) of the character generator's glyph of `code`.
  std::uint8_t generator_row(int code, int row) const {
    return generator_[static_cast<std::size_t>(code * kGeneratorGlyphBytes + row)];
  }

 private:
  struct Cursor {
    int row = 0;
    int column = 0;
  };

  static bool ValidCell(int page, int row, int column);
  static std::size_t CellOffset(int page, int row, int column);
  // Puts `value` into every cell of the text memory from byte `begin` up to `end`.
  void FillCells(std::size_t begin, std::size_t end, TextCell value);
  std::uint8_t ModeColour(std::uint8_t colour) const;
  // Graphics character cells: size and the font that draws them.
  int GraphicsCharHeight() const;
  int GraphicsColumns() const;
  int GraphicsRows() const;
  void DrawGraphicsCharacter(int row, int column, std::uint8_t character, std::uint8_t colour);
  void ScrollUp();
  void ResetGenerator();

  std::uint8_t mode_ = video_mode::kText80x25;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::array<std::uint8_t, kTextPages * kTextPageBytes> text_{};
  std::array<Cursor, kTextPages> cursors_{};
  int active_page_ = 0;
  std::uint8_t cursor_start_ = 6;
  std::uint8_t cursor_end_ = 7;
  std::array<std::uint8_t, 256 * kGeneratorGlyphBytes> generator_{};
  bool blink_ = true;
  std::uint64_t revision_ = 0;
};

}  // namespace pagima
