#include "platform/hosts/headless_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#ifdef PAGIMA_HAVE_PNG
#include <png.h>
#endif

namespace pagima {
namespace {

constexpr std::uint64_t kCursorHalfCycleMs = 133;
constexpr std::uint64_t kCharacterHalfCycleMs = 267;
constexpr std::uint8_t kCursorHiddenBit = 0x20;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kCursorLineScale = kTextCellLines / 8;  // cursor lines are given for an 8-line cell
constexpr int kPointerSize = 16;

void Resize(Frame& frame, int width, int height) {
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<std::size_t>(width * height));
}

void DrawTextCell(const VirtualVga& vga, TextCell cell, int row, int column, BlinkPhase phase, Frame& frame) {
  std::uint8_t foreground = cell.attribute & 15;
  std::uint8_t background = static_cast<std::uint8_t>(cell.attribute >> 4);
  if (vga.blink()) {
    background &= 7;
    if ((cell.attribute & kBlinkBit) != 0 && !phase.characters_on) foreground = background;
  }
  const Rgb ink = kStandardPalette[foreground];
  const Rgb paper = kStandardPalette[background];
  const int x0 = column * 8;
  const int y0 = row * kTextCellLines;
  for (int line = 0; line < kTextCellLines; ++line) {
    const std::uint8_t bits = vga.generator_row(cell.character, line);
    Rgb* out = &frame.pixels[static_cast<std::size_t>((y0 + line) * frame.width + x0)];
    for (int p = 0; p < 8; ++p) out[p] = (bits & (0x80 >> p)) != 0 ? ink : paper;
  }
}

void DrawCursor(const VirtualVga& vga, int page, Frame& frame) {
  const int row = vga.cursor_row(page);
  const int column = vga.cursor_column(page);
  const std::uint8_t start = vga.cursor_start();
  const std::uint8_t end = vga.cursor_end() & 0x1F;
  if ((start & kCursorHiddenBit) != 0 || row >= kTextRows || column >= kTextColumns) return;
  const int first = (start & 0x1F) * kCursorLineScale;
  const int last = std::min(end * kCursorLineScale + kCursorLineScale - 1, kTextCellLines - 1);
  if (first > last) return;
  const Rgb ink = kStandardPalette[vga.cell(page, row, column).attribute & 15];
  for (int line = first; line <= last; ++line) {
    Rgb* out = &frame.pixels[static_cast<std::size_t>((row * kTextCellLines + line) * frame.width + column * 8)];
    for (int p = 0; p < 8; ++p) out[p] = ink;
  }
}

void RenderText(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame) {
  Resize(frame, kTextScreenWidth, kTextScreenHeight);
  const int page = vga.active_page();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      DrawTextCell(vga, vga.cell(page, row, column), row, column, phase, frame);
    }
  }
  if (phase.cursor_on) DrawCursor(vga, page, frame);
  if (mouse != nullptr && mouse->visible()) {
    // The software pointer: the cell under it shown through the masks.
    const int row = mouse->y() / 8;
    const int column = mouse->x() / 8;
    if (row >= 0 && row < kTextRows && column >= 0 && column < kTextColumns) {
      const TextCell under = vga.cell(page, row, column);
      const std::uint16_t word = static_cast<std::uint16_t>(under.character | under.attribute << 8);
      const std::uint16_t shown =
          static_cast<std::uint16_t>((word & mouse->text_screen_mask()) ^ mouse->text_pointer_mask());
      DrawTextCell(vga, TextCell{static_cast<std::uint8_t>(shown & 0xFF), static_cast<std::uint8_t>(shown >> 8)}, row,
                   column, phase, frame);
    }
  }
}

void RenderGraphics(const VirtualVga& vga, const VirtualMouse* mouse, Frame& frame) {
  const int width = vga.width();
  const int height = vga.height();
  const std::vector<std::uint8_t>& pixels = vga.pixels();
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = DisplayRgb(vga.mode(), static_cast<std::uint8_t>(i));
  const int scale = vga.mode() == video_mode::kGraphics320x200 ? 2 : 1;
  Resize(frame, width * scale, height * scale);
  // One adapter pixel, shown as `value`, into the frame.
  const auto put = [&](int x, int y, std::uint8_t value) {
    for (int dy = 0; dy < scale; ++dy) {
      Rgb* out = &frame.pixels[static_cast<std::size_t>((y * scale + dy) * frame.width + x * scale)];
      for (int dx = 0; dx < scale; ++dx) out[dx] = colours[value & 15];
    }
  };
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* in = &pixels[static_cast<std::size_t>((y / scale) * width)];
    Rgb* out = &frame.pixels[static_cast<std::size_t>(y * frame.width)];
    if (scale == 1) {
      for (int x = 0; x < frame.width; ++x) out[x] = colours[in[x] & 15];
    } else {
      for (int x = 0; x < frame.width; ++x) out[x] = colours[in[x / scale] & 15];
    }
  }
  if (mouse == nullptr || !mouse->visible()) return;
  // The pointer over the adapter's pixels, each bit of the masks standing
  // for all bits of the colour.
  const bool low_resolution = vga.mode() == video_mode::kGraphics320x200;
  const int px = (low_resolution ? mouse->x() / 2 : mouse->x()) - mouse->hot_x();
  const int py = mouse->y() - mouse->hot_y();
  const std::uint8_t all = vga.mode() == video_mode::kGraphics640x480Mono ? 1 : 15;
  const GraphicsPointerShape& shape = mouse->graphics_shape();
  for (int r = 0; r < kPointerSize; ++r) {
    for (int c = 0; c < kPointerSize; ++c) {
      const int x = px + c;
      const int y = py + r;
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> c);
      const std::uint8_t screen_mask = (shape[static_cast<std::size_t>(r)] & bit) != 0 ? all : 0;
      const std::uint8_t pointer_mask = (shape[static_cast<std::size_t>(kPointerSize + r)] & bit) != 0 ? all : 0;
      const std::uint8_t pixel = pixels[static_cast<std::size_t>(y * width + x)];
      put(x, y, static_cast<std::uint8_t>((pixel & screen_mask) ^ pointer_mask));
    }
  }
}

}  // namespace

BlinkPhase BlinkPhaseAt(std::uint64_t milliseconds) {
  return BlinkPhase{(milliseconds / kCursorHalfCycleMs) % 2 == 0, (milliseconds / kCharacterHalfCycleMs) % 2 == 0};
}

void RenderFrame(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame) {
  if (vga.text_mode()) {
    RenderText(vga, mouse, phase, frame);
  } else {
    RenderGraphics(vga, mouse, frame);
  }
}

#ifdef PAGIMA_HAVE_PNG
namespace {

// Only plain values live in this frame, so libpng's jump back on an error
// skips no destructor and finds every variable as it was.
bool EncodePng(std::FILE* file, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace
#endif

bool WritePng(const Frame& frame, const std::string& path, std::string& error) {
#ifdef PAGIMA_HAVE_PNG
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  // Rgb is three bytes, so a frame row is already a PNG row.
  static_assert(sizeof(Rgb) == 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        reinterpret_cast<png_bytep>(const_cast<Rgb*>(&frame.pixels[static_cast<std::size_t>(y * frame.width)]));
  }
  if (!EncodePng(file.get(), static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height),
                 rows.data()) ||
      std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
#else
  (void)frame;
  (void)path;
  error = "this build has no PNG support";
  return false;
#endif
}

const Frame& HeadlessDisplay::Render(std::uint64_t milliseconds) {
  RenderFrame(vga_, &mouse_, BlinkPhaseAt(milliseconds), frame_);
  return frame_;
}

bool HeadlessDisplay::SavePng(const std::string& path, std::string& error, std::uint64_t milliseconds) {
  return WritePng(Render(milliseconds), path, error);
}

}  // namespace pagima
