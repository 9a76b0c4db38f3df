// BIOS video services of a VGA-class adapter: the video mode, the 80 x 25
// colour text mode with its four display pages of character + attribute
// cells, the hardware cursor, the character generator, and the graphics
// layer of the 16-colour and 2-colour graphics modes.
//
// Rows, columns and pixels are counted from 0 here, as the adapter counts
// them. Everything that falls outside the screen or outside a page is
// skipped without error; reads outside give 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pagima {

// The video modes the system switches between.
namespace video_mode {
inline constexpr std::uint8_t kText80x25 = 0x03;           // 80 x 25 colour text, 8 x 16 cells
inline constexpr std::uint8_t kGraphics320x200 = 0x0D;     // 320 x 200, 16 colours
inline constexpr std::uint8_t kGraphics640x480Mono = 0x11;  // 640 x 480, colours 0 and 1
inline constexpr std::uint8_t kGraphics640x480 = 0x12;     // 640 x 480, 16 colours
}  // namespace video_mode

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextPages = 4;
// Bytes between the starts of two text pages in the adapter's memory.
inline constexpr int kTextPageBytes = 4096;

// The standard colours of the 16-colour modes.
namespace colour {
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;
}  // namespace colour

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What the 16 colour numbers look like on the screen (in mode 11h colour 1
// is shown as white, see DisplayRgb).
inline constexpr std::array<Rgb, 16> kStandardPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// One cell of a text page: the character byte and the attribute byte
// (16 x background + foreground; bit 7 is blink or bright background).
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

// The adapter's own fonts, which a program can put back after loading one
// of its own.
enum class AdapterFont : std::uint8_t { k8x14, k8x16 };

class Video {
 public:
  virtual ~Video() = default;

  // --- Mode (functions 0Fh and 00h) ---
  virtual std::uint8_t GetMode() = 0;
  // Switches to one of the modes above and clears the screen, every text
  // page, every cursor and the character generator (back to the adapter's
  // 8 x 16 font with blinking). Returns false and changes nothing for a mode
  // the adapter does not have.
  virtual bool SetMode(std::uint8_t mode) = 0;

  // Size of the current graphics screen in pixels; 0 x 0 in text mode.
  virtual int Width() = 0;
  virtual int Height() = 0;

  // --- Text memory: the cells of display pages 0..3 read and written
  // directly, as a program does through segment B800h ---
  virtual TextCell ReadCell(int page, int row, int column) = 0;
  virtual void WriteCell(int page, int row, int column, TextCell cell) = 0;

  // --- Display page and cursor (functions 05h, 02h, 03h, 01h) ---
  virtual void SetActivePage(int page) = 0;
  virtual int ActivePage() = 0;
  virtual void SetCursorPosition(int page, int row, int column) = 0;
  virtual void GetCursorPosition(int page, int& row, int& column) = 0;
  // Start and end scan line of the cursor in an 8-line cell (the adapter
  // scales them to its 16-line cells); bit 5 of start (20h) hides it.
  virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;
  virtual void GetCursorShape(std::uint8_t& start, std::uint8_t& end) = 0;

  // --- Character output (functions 09h and 0Eh) ---
  // Writes `count` copies of a character with an attribute (in graphics
  // modes: a colour, bit 7 XORs) from the cursor of `page` on; the cursor
  // does not move.
  virtual void WriteCharacter(int page, std::uint8_t character, std::uint8_t attribute, int count) = 0;
  // Teletype output at the cursor of the active page: CR, LF, backspace and
  // bell act, other codes are drawn with the adapter's font (in graphics
  // modes in `colour`) and advance the cursor, wrapping and scrolling.
  virtual void WriteTeletype(std::uint8_t character, std::uint8_t colour) = 0;

  // --- Character generator (functions 1100h, 1101h, 1104h, 1003h) ---
  // Loads `count` glyphs of `bytes_per_glyph` rows (at most 32) for the
  // codes from `first` on into font block 0; the rows a glyph does not
  // give keep what they held.
  virtual void LoadUserFont(const std::uint8_t* glyphs, int count, int first, int bytes_per_glyph) = 0;
  virtual void LoadAdapterFont(AdapterFont font) = 0;
  // true: attribute bit 7 makes characters blink; false: bright background.
  virtual void SetBlink(bool blink) = 0;

  // --- Graphics layer ---
  // Clears the screen in the given colours: in text mode every cell of the
  // active page becomes a blank in 16 x background + foreground and the
  // cursor goes home; in graphics modes every pixel takes `background`.
  virtual void ClearScreen(std::uint8_t foreground, std::uint8_t background) = 0;
  // Rectangles are given by two corners, both included, in any order.
  // Colours are reduced to the colours of the mode (0..15, or 0 and 1 in
  // mode 11h).
  virtual void FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour) = 0;
  virtual void DrawRect(int x0, int y0, int x1, int y1, std::uint8_t colour) = 0;
  virtual void SetPixel(int x, int y, std::uint8_t colour) = 0;
  virtual std::uint8_t GetPixel(int x, int y) = 0;
  // Draws a block of `width` x `height` pixels of a one-bit picture with its
  // top-left corner at (x, y): a set bit in `ink`, a clear one in `paper`.
  // Row r of the block starts at bits + r * stride, at bit `first_bit`
  // (0..7, counted from bit 7) of that byte. Only the pixels that land on
  // the screen are read. Pixel by pixel unless an adapter has a quicker way.
  virtual void DrawBits(int x, int y, int width, int height, const std::uint8_t* bits, std::size_t stride,
                        int first_bit, std::uint8_t ink, std::uint8_t paper);
};

// The colour a pixel value shows in a graphics mode.
inline Rgb DisplayRgb(std::uint8_t mode, std::uint8_t pixel) {
  if (mode == video_mode::kGraphics640x480Mono) return pixel & 1 ? kStandardPalette[15] : kStandardPalette[0];
  return kStandardPalette[pixel & 15];
}

}  // namespace pagima
