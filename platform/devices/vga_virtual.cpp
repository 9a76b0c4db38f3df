/*
 * Holds the adapter's text pages, one-byte-per-pixel graphics screen, cursors and character
 * generator, and carries out the video calls on them. SetMode sizes the pixel buffer and puts the
 * rest back to its starting state. Character output, scrolling and clearing then check the mode to
 * choose between text memory and pixels. Teletype output moves the active page's cursor and
 * scrolls when it runs off the last row. Calls that can change the picture move revision_ on,
 * which tells a host to redraw.
 */
#include "platform/devices/vga_virtual.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/vga_fonts.h"

namespace pagima {
namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kXorColourBit = 0x80;

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kBell = 0x07;

struct ModeSize {
  std::uint8_t mode;
  int width;
  int height;
};

// Text mode has no pixels: a size of 0 x 0 leaves the pixel buffer empty and makes SetPixel and
// FillRect turn everything away.
constexpr std::array<ModeSize, 4> kModes = {{
    {video_mode::kText80x25, 0, 0},
    {video_mode::kGraphics320x200, 320, 200},
    {video_mode::kGraphics640x480Mono, 640, 480},
    {video_mode::kGraphics640x480, 640, 480},
}};

}  // namespace

VirtualVga::VirtualVga() { SetMode(video_mode::kText80x25); }

bool VirtualVga::SetMode(std::uint8_t mode) {
  const auto found = std::find_if(kModes.begin(), kModes.end(), [mode](const ModeSize& m) { return m.mode == mode; });
  // An unknown mode is refused before anything changes. A known one wipes the pages, cursors and
  // fonts, even if it is already set.
  if (found == kModes.end()) return false;
  ++revision_;
  mode_ = mode;
  width_ = found->width;
  height_ = found->height;
  pixels_.assign(static_cast<std::size_t>(width_ * height_), 0);
  FillCells(0, text_.size(), TextCell{kBlank, kDefaultAttribute});
  cursors_ = {};
  active_page_ = 0;
  cursor_start_ = 6;
  cursor_end_ = 7;
  ResetGenerator();
  blink_ = true;
  return true;
}

void VirtualVga::ResetGenerator() {
  // The 16-row font fills half of each 32-byte slot; clearing first removes rows left by a taller
  // user font.
  generator_.fill(0);
  LoadAdapterFont(AdapterFont::k8x16);
}

bool VirtualVga::ValidCell(int page, int row, int column) {
  return page >= 0 && page < kTextPages && row >= 0 && row < kTextRows && column >= 0 && column < kTextColumns;
}

std::size_t VirtualVga::CellOffset(int page, int row, int column) {
  // Two bytes per cell, character then attribute: row 1, column 2 lies 164 bytes into its page. A
  // row of kTextRows gives the end of the page's cells, which ScrollUp and ClearScreen use as an
  // exclusive bound.
  return static_cast<std::size_t>(page * kTextPageBytes + (row * kTextColumns + column) * 2);
}

void VirtualVga::FillCells(std::size_t begin, std::size_t end, TextCell value) {
  // Both bounds must lie on cell starts, as each step writes two bytes.
  for (std::size_t at = begin; at < end; at += 2) {
    text_[at] = value.character;
    text_[at + 1] = value.attribute;
  }
}

TextCell VirtualVga::cell(int page, int row, int column) const {
  if (!ValidCell(page, row, column)) return TextCell{0, 0};
  const std::size_t at = CellOffset(page, row, column);
  return TextCell{text_[at], text_[at + 1]};
}

TextCell VirtualVga::ReadCell(int page, int row, int column) { return cell(page, row, column); }

void VirtualVga::WriteCell(int page, int row, int column, TextCell value) {
  if (!ValidCell(page, row, column)) return;
  ++revision_;
  const std::size_t at = CellOffset(page, row, column);
  text_[at] = value.character;
  text_[at + 1] = value.attribute;
}

void VirtualVga::SetActivePage(int page) {
  if (page < 0 || page >= kTextPages || page == active_page_) return;
  active_page_ = page;
  ++revision_;
}

void VirtualVga::SetCursorPosition(int page, int row, int column) {
  if (page < 0 || page >= kTextPages) return;
  // The adapter keeps any byte values; positions off the page simply show
  // no cursor.
  Cursor& cursor = cursors_[static_cast<std::size_t>(page)];
  // Only the low byte survives: 300 becomes 44 and -1 becomes 255.
  const Cursor moved{row & 0xFF, column & 0xFF};
  if (cursor.row == moved.row && cursor.column == moved.column) return;
  cursor = moved;
  ++revision_;
}

void VirtualVga::GetCursorPosition(int page, int& row, int& column) {
  if (page < 0 || page >= kTextPages) {
    row = 0;
    column = 0;
    return;
  }
  row = cursors_[static_cast<std::size_t>(page)].row;
  column = cursors_[static_cast<std::size_t>(page)].column;
}

void VirtualVga::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  if (start == cursor_start_ && end == cursor_end_) return;
  ++revision_;
  cursor_start_ = start;
  cursor_end_ = end;
}

void VirtualVga::GetCursorShape(std::uint8_t& start, std::uint8_t& end) {
  start = cursor_start_;
  end = cursor_end_;
}

std::uint8_t VirtualVga::ModeColour(std::uint8_t colour) const {
  // The mono mode keeps only bit 0, so colour 2 becomes 0 there. Either way the XOR flag is
  // dropped.
  return static_cast<std::uint8_t>(mode_ == video_mode::kGraphics640x480Mono ? colour & 1 : colour & 15);
}

int VirtualVga::GraphicsCharHeight() const { return mode_ == video_mode::kGraphics320x200 ? 8 : 16; }
int VirtualVga::GraphicsColumns() const { return width_ / 8; }
int VirtualVga::GraphicsRows() const { return height_ / GraphicsCharHeight(); }

// Glyphs come from the adapter's own fonts, so LoadUserFont does not affect graphics text.
// SetPixel drops the parts of a cell that lie off the screen.
void VirtualVga::DrawGraphicsCharacter(int row, int column, std::uint8_t character, std::uint8_t colour) {
  const int lines = GraphicsCharHeight();
  const std::uint8_t* glyph = lines == 8 ? AdapterFont8x8().data() + character * 8
                                          : AdapterFont8x16().data() + character * 16;
  const bool xor_mode = (colour & kXorColourBit) != 0;
  const std::uint8_t ink = ModeColour(colour);
  const int x0 = column * 8;
  const int y0 = row * lines;
  for (int line = 0; line < lines; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool set = (glyph[line] & (0x80 >> bit)) != 0;
      const int x = x0 + bit;
      const int y = y0 + line;
      if (xor_mode) {
        // Drawing the same character twice restores the picture: 3 ^ 5 is 6, and 6 ^ 5 is 3 again.
        // Clear glyph bits leave the background alone.
        if (set) SetPixel(x, y, static_cast<std::uint8_t>(GetPixel(x, y) ^ ink));
      } else {
        SetPixel(x, y, set ? ink : 0);
      }
    }
  }
}

void VirtualVga::WriteCharacter(int page, std::uint8_t character, std::uint8_t attribute, int count) {
  if (page < 0 || page >= kTextPages) return;
  ++revision_;
  // A copy, since this call leaves the cursor where it is.
  const Cursor at = cursors_[static_cast<std::size_t>(page)];
  if (text_mode()) {
    // Consecutive cells of the page, running on into the next rows.
    for (int i = 0; i < count; ++i) {
      const int index = at.row * kTextColumns + at.column + i;
      // From row 24, column 78, a count of 5 writes indexes 1998 and 1999 and stops at 2000, the
      // end of the page.
      if (index >= kTextRows * kTextColumns) break;
      WriteCell(page, index / kTextColumns, index % kTextColumns, TextCell{character, attribute});
    }
    return;
  }
  // Here the run stops at the right edge instead of wrapping.
  for (int i = 0; i < count && at.column + i < GraphicsColumns(); ++i) {
    DrawGraphicsCharacter(at.row, at.column + i, character, attribute);
  }
}

void VirtualVga::ScrollUp() {
  if (text_mode()) {
    const std::size_t page = CellOffset(active_page_, 0, 0);
    const std::size_t last_line = CellOffset(active_page_, kTextRows - 1, 0);
    // The rows move up over themselves, so the ranges overlap and memmove is required.
    std::memmove(&text_[page], &text_[CellOffset(active_page_, 1, 0)], last_line - page);
    FillCells(last_line, CellOffset(active_page_, kTextRows, 0), TextCell{kBlank, kDefaultAttribute});
    return;
  }
  const std::size_t band = static_cast<std::size_t>(width_ * GraphicsCharHeight());
  const std::size_t used = band * static_cast<std::size_t>(GraphicsRows());
  std::memmove(pixels_.data(), pixels_.data() + band, used - band);
  std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(used - band), pixels_.end(), 0);
}

void VirtualVga::WriteTeletype(std::uint8_t character, std::uint8_t colour) {
  ++revision_;
  Cursor& at = cursors_[static_cast<std::size_t>(active_page_)];
  const int columns = text_mode() ? kTextColumns : GraphicsColumns();
  const int rows = text_mode() ? kTextRows : GraphicsRows();
  // SetCursorPosition can leave the cursor off the page. The text write below does not go through
  // ValidCell, so this clamp is what keeps it inside the page.
  at.row = std::min(at.row, rows - 1);
  at.column = std::min(at.column, columns - 1);
  bool new_line = false;
  // Line feed keeps the column, backspace moves without erasing and stops at column 0, and the
  // bell changes nothing on screen.
  switch (character) {
    case kCarriageReturn:
      at.column = 0;
      break;
    case kLineFeed:
      new_line = true;
      break;
    case kBackspace:
      if (at.column > 0) --at.column;
      break;
    case kBell:
      break;
    default:
      if (text_mode()) {
        const std::size_t offset = CellOffset(active_page_, at.row, at.column);
        // Only the character byte changes; the cell keeps its attribute and the colour goes
        // unused.
        text_[offset] = character;
      } else {
        DrawGraphicsCharacter(at.row, at.column, character, colour);
      }
      // The wrap happens as soon as the last column is filled, so a character in the bottom right
      // corner scrolls the screen at once.
      if (++at.column >= columns) {
        at.column = 0;
        new_line = true;
      }
      break;
  }
  if (new_line) {
    if (at.row + 1 < rows) {
      ++at.row;
    } else {
      ScrollUp();
    }
  }
}

void VirtualVga::LoadUserFont(const std::uint8_t* glyphs, int count, int first, int bytes_per_glyph) {
  ++revision_;
  // A glyph must fit its 32-byte slot, or the copy would run into the next code's.
  bytes_per_glyph = std::clamp(bytes_per_glyph, 0, kGeneratorGlyphBytes);
  for (int i = 0; i < count; ++i) {
    const int code = first + i;
    // A skipped code still uses up its source glyph: with first at -2, the third glyph lands on
    // code 0.
    if (code < 0 || code > 255) continue;
    std::memcpy(&generator_[static_cast<std::size_t>(code * kGeneratorGlyphBytes)],
                glyphs + static_cast<std::ptrdiff_t>(i) * bytes_per_glyph, static_cast<std::size_t>(bytes_per_glyph));
  }
}

void VirtualVga::LoadAdapterFont(AdapterFont font) {
  if (font == AdapterFont::k8x14) {
    LoadUserFont(AdapterFont8x14().data(), kAdapterGlyphs, 0, 14);
  } else {
    LoadUserFont(AdapterFont8x16().data(), kAdapterGlyphs, 0, 16);
  }
}

void VirtualVga::ClearScreen(std::uint8_t foreground, std::uint8_t background) {
  ++revision_;
  if (text_mode()) {
    // The background goes in the high four bits: foreground 7 on background 1 gives 0x17.
    const std::uint8_t attribute = static_cast<std::uint8_t>((background & 15) << 4 | (foreground & 15));
    FillCells(CellOffset(active_page_, 0, 0), CellOffset(active_page_, kTextRows, 0), TextCell{kBlank, attribute});
  } else {
    std::fill(pixels_.begin(), pixels_.end(), ModeColour(background));
  }
  cursors_[static_cast<std::size_t>(active_page_)] = Cursor{};
}

void VirtualVga::FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  // Corners are inclusive: 630..700 on a 640-wide screen is cut to 630..639. A rectangle wholly
  // outside leaves here without moving the revision.
  if (x0 > x1 || y0 > y1) return;
  ++revision_;
  const std::uint8_t value = ModeColour(colour);
  for (int y = y0; y <= y1; ++y) {
    std::uint8_t* line = pixels_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    std::fill(line + x0, line + x1 + 1, value);
  }
}

void VirtualVga::DrawRect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // FillRect clips each side by itself, so a side beyond the screen vanishes rather than being
  // drawn at the border.
  FillRect(x0, y0, x1, y0, colour);
  FillRect(x0, y1, x1, y1, colour);
  FillRect(x0, y0, x0, y1, colour);
  FillRect(x1, y0, x1, y1, colour);
}

void VirtualVga::SetPixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  ++revision_;
  pixels_[static_cast<std::size_t>(y * width_ + x)] = ModeColour(colour);
}

std::uint8_t VirtualVga::GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

void VirtualVga::DrawBits(int x, int y, int width, int height, const std::uint8_t* bits, std::size_t stride,
                          int first_bit, std::uint8_t ink, std::uint8_t paper) {
  // The fast path copies without clipping, so a picture not wholly on the screen goes to the base
  // class version.
  if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > width_ || y + height > height_) {
    Video::DrawBits(x, y, width, height, bits, stride, first_bit, ink, paper);
    return;
  }
  ++revision_;
  // Eight pixels of every byte value, so that a byte of the picture becomes
  // eight pixels in one copy.
  std::array<std::array<std::uint8_t, 8>, 256> spread;
  const std::uint8_t on = ModeColour(ink);
  const std::uint8_t off = ModeColour(paper);
  for (int value = 0; value < 256; ++value) {
    for (int bit = 0; bit < 8; ++bit) spread[static_cast<std::size_t>(value)][static_cast<std::size_t>(bit)] = (value >> (7 - bit)) & 1 ? on : off;
  }
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = bits + static_cast<std::size_t>(r) * stride;
    std::uint8_t* out = pixels_.data() + static_cast<std::ptrdiff_t>(y + r) * width_ + x;
    int i = 0;
    // Eight pixels at a time: bit `first_bit + i` onward, which may start
    // inside a byte and end in the next one.
    for (; i + 8 <= width; i += 8) {
      const int bit = first_bit + i;
      const int shift = bit & 7;
      unsigned value = row[bit >> 3];
      // With a shift of 3, the eight pixels are the low 5 bits of one byte and the top 3 of the
      // next; the mask drops the bits shifted out above. The next byte is read only when the
      // pixels reach into it.
      if (shift != 0) value = ((value << shift) | (row[(bit >> 3) + 1] >> (8 - shift))) & 0xFFu;
      std::memcpy(out + i, spread[value].data(), 8);
    }
    // The last width % 8 pixels go one by one: a width of 20 makes two copies and four single
    // pixels.
    for (; i < width; ++i) {
      const int bit = first_bit + i;
      out[i] = (row[bit >> 3] >> (7 - (bit & 7))) & 1 ? on : off;
    }
  }
}

}  // namespace pagima
