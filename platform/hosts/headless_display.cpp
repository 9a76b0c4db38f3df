/*
 * Turns the adapter's cells or pixels, plus the mouse pointer, into RGB pixels along two paths
 * that share the same drawing helpers. RenderFrame keeps nothing and draws the whole picture;
 * FrameRenderer remembers what it last drew and repaints only differences, returning their
 * bounding rectangle. In text mode the cursor and pointer are first gathered into one TextScene,
 * LookOf settles each cell's final glyph and colours, and DrawCell paints it. In graphics modes a
 * PixelBox in adapter coordinates says what DrawGraphics repaints, and scaling to frame pixels
 * comes last. WritePng stores a finished frame, and HeadlessDisplay ties rendering and saving to
 * its own adapter and mouse.
 */
#include "platform/hosts/headless_display.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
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

// Leaves old pixel values in place when the size is unchanged and does not clear them otherwise,
// so callers must draw the whole frame after a change of size.
void Resize(Frame& frame, FrameSize size) {
  frame.width = size.width;
  frame.height = size.height;
  frame.pixels.resize(static_cast<std::size_t>(size.width * size.height));
}

// What one text cell shows: a glyph in two colours of the palette, and the
// scan lines the cursor covers in it, if any.
struct CellLook {
  std::uint8_t character = 0;
  std::uint8_t ink = 0;
  std::uint8_t paper = 0;
  std::uint8_t cursor_ink = 0;
  int cursor_first = -1;  // -1: no cursor in this cell
  int cursor_last = -1;

  // All of the look in one number, so that two looks compare at once.
  std::uint32_t Key() const {
    return static_cast<std::uint32_t>(character) | static_cast<std::uint32_t>(ink) << 8 |
           static_cast<std::uint32_t>(paper) << 12 | static_cast<std::uint32_t>(cursor_ink) << 16 |
           static_cast<std::uint32_t>(cursor_first + 1) << 20 | static_cast<std::uint32_t>(cursor_last + 1) << 25;
  }
};

// What the text screen shows over its cells: the cursor and the pointer.
struct TextScene {
  int page = 0;
  bool blink = true;
  BlinkPhase phase{};
  int cursor_row = -1;  // -1: no cursor shown
  int cursor_column = -1;
  int cursor_first = 0;
  int cursor_last = 0;
  int pointer_row = -1;  // -1: no pointer shown
  int pointer_column = -1;
  std::uint16_t screen_mask = 0;
  std::uint16_t pointer_mask = 0;
};

// Settles the cursor and pointer once per render, so LookOf needs only compare positions. A cursor
// or pointer that is hidden or off the screen keeps row and column -1, which no cell matches.
TextScene SceneOf(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase) {
  TextScene scene;
  scene.page = vga.active_page();
  scene.blink = vga.blink();
  scene.phase = phase;
  const int row = vga.cursor_row(scene.page);
  const int column = vga.cursor_column(scene.page);
  const std::uint8_t start = vga.cursor_start();
  const std::uint8_t end = vga.cursor_end() & 0x1F;
  const int first = (start & 0x1F) * kCursorLineScale;
  const int last = std::min(end * kCursorLineScale + kCursorLineScale - 1, kTextCellLines - 1);
  if (phase.cursor_on && (start & kCursorHiddenBit) == 0 && row >= 0 && row < kTextRows && column >= 0 &&
      column < kTextColumns && first <= last) {
    scene.cursor_row = row;
    scene.cursor_column = column;
    scene.cursor_first = first;
    scene.cursor_last = last;
  }
  if (mouse != nullptr && mouse->visible()) {
    // The software pointer: the cell under it shown through the masks.
    const int pointer_row = mouse->y() / 8;
    const int pointer_column = mouse->x() / 8;
    if (pointer_row >= 0 && pointer_row < kTextRows && pointer_column >= 0 && pointer_column < kTextColumns) {
      scene.pointer_row = pointer_row;
      scene.pointer_column = pointer_column;
      scene.screen_mask = mouse->text_screen_mask();
      scene.pointer_mask = mouse->text_pointer_mask();
    }
  }
  return scene;
}

// Gives the cell's final appearance with the blink phase already worked in, so that equal keys
// mean equal pixels as long as the glyph itself is unchanged.
CellLook LookOf(const VirtualVga& vga, const TextScene& scene, int row, int column) {
  TextCell cell = vga.cell(scene.page, row, column);
  CellLook look;
  const bool pointer = row == scene.pointer_row && column == scene.pointer_column;
  if (pointer) {
    // The pointer's cell shows no cursor.
    const std::uint16_t word = static_cast<std::uint16_t>(cell.character | cell.attribute << 8);
    // The masks work on character and attribute together, character in the low byte. Character
    // 0x41 with attribute 0x07 is 0x0741; a screen mask of 0x77FF keeps it and a pointer mask of
    // 0x7700 turns it into 0x7041, the same character with ink and paper swapped.
    const std::uint16_t shown = static_cast<std::uint16_t>((word & scene.screen_mask) ^ scene.pointer_mask);
    cell = TextCell{static_cast<std::uint8_t>(shown & 0xFF), static_cast<std::uint8_t>(shown >> 8)};
  } else if (row == scene.cursor_row && column == scene.cursor_column) {
    // Taken from the attribute before blinking is applied, so the cursor stays visible over a
    // character in its off phase.
    look.cursor_ink = cell.attribute & 15;
    look.cursor_first = scene.cursor_first;
    look.cursor_last = scene.cursor_last;
  }
  look.character = cell.character;
  look.ink = cell.attribute & 15;
  look.paper = static_cast<std::uint8_t>(cell.attribute >> 4);
  // With blinking on, the attribute's top bit no longer belongs to the paper. Attribute 0x9E then
  // means ink 14 on paper 1, drawn as 1 on 1 in the off phase; with blinking off it is a steady 14
  // on paper 9. This also applies to an attribute the pointer masks have produced.
  if (scene.blink) {
    look.paper &= 7;
    if ((cell.attribute & kBlinkBit) != 0 && !scene.phase.characters_on) look.ink = look.paper;
  }
  return look;
}

// The frame must already have the text screen's size, since the position is not checked here. All
// pixels of the cell are overwritten, so nothing of its former look, an old cursor included,
// survives.
void DrawCell(const VirtualVga& vga, const CellLook& look, int row, int column, Frame& frame) {
  const Rgb ink = kStandardPalette[look.ink];
  const Rgb paper = kStandardPalette[look.paper];
  const Rgb cursor = kStandardPalette[look.cursor_ink];
  Rgb* const first = &frame.pixels[static_cast<std::size_t>(row * kTextCellLines * frame.width + column * 8)];
  Rgb* out = first;
  for (int line = 0; line < kTextCellLines; ++line, out += frame.width) {
    // The top bit of a glyph row is its leftmost pixel.
    const std::uint8_t bits = vga.generator_row(look.character, line);
    for (int p = 0; p < 8; ++p) out[p] = (bits & (0x80 >> p)) != 0 ? ink : paper;
  }
  // The cursor over the glyph (none when cursor_first is -1).
  for (int line = std::max(look.cursor_first, 0); line <= look.cursor_last; ++line) {
    out = first + static_cast<std::ptrdiff_t>(line) * frame.width;
    for (int p = 0; p < 8; ++p) out[p] = cursor;
  }
}

void RenderText(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame) {
  Resize(frame, FrameSizeOf(vga));
  const TextScene scene = SceneOf(vga, mouse, phase);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      DrawCell(vga, LookOf(vga, scene, row, column), row, column, frame);
    }
  }
}

// Adapter pixels, both corners included.
struct PixelBox {
  // The defaults make an empty box, because the right and bottom edges are inclusive and lie
  // before the left and top.
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < left || bottom < top; }
  void Add(int x0, int y0, int x1, int y1) {
    // An empty box takes the new corners as they are; merging with its default zeros would stretch
    // the result to the picture's top left corner.
    if (empty()) {
      *this = PixelBox{x0, y0, x1, y1};
      return;
    }
    left = std::min(left, x0);
    top = std::min(top, y0);
    right = std::max(right, x1);
    bottom = std::max(bottom, y1);
  }
  // A box wholly outside the picture comes out empty: columns 650 to 665 in a width of 640 become
  // 650 to 639.
  PixelBox Within(int width, int height) const {
    return PixelBox{std::max(left, 0), std::max(top, 0), std::min(right, width - 1), std::min(bottom, height - 1)};
  }
};

int GraphicsScale(const VirtualVga& vga) { return vga.mode() == video_mode::kGraphics320x200 ? 2 : 1; }

GraphicsPointer GraphicsPointerOf(const VirtualVga& vga, const VirtualMouse* mouse) {
  GraphicsPointer pointer;
  // A hidden pointer is returned with all defaults, so two hidden ones compare equal wherever the
  // mouse has moved and cause no redraw.
  if (mouse == nullptr || !mouse->visible()) return pointer;
  const bool low_resolution = vga.mode() == video_mode::kGraphics320x200;
  pointer.visible = true;
  // In the 320-pixel mode the mouse's horizontal units are half an adapter pixel, while the hot
  // spot is counted in whole ones and so comes off after halving: x 100 with hot spot 3 gives left
  // 47. The result may be negative near an edge; drawing clips it.
  pointer.left = (low_resolution ? mouse->x() / 2 : mouse->x()) - mouse->hot_x();
  pointer.top = mouse->y() - mouse->hot_y();
  pointer.all = vga.mode() == video_mode::kGraphics640x480Mono ? 1 : 15;  // every bit of a colour
  pointer.shape = mouse->graphics_shape();
  return pointer;
}

// Draws the adapter pixels of `box` (inside the picture) into the frame,
// and the part of the pointer that lies in it.
void DrawGraphics(const VirtualVga& vga, const GraphicsPointer& pointer, PixelBox box, Frame& frame) {
  const int width = vga.width();
  const std::vector<std::uint8_t>& pixels = vga.pixels();
  std::array<Rgb, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = DisplayRgb(vga.mode(), static_cast<std::uint8_t>(i));
  const int scale = GraphicsScale(vga);
  // One adapter pixel, shown as `value`, into the frame.
  const auto put = [&](int x, int y, std::uint8_t value) {
    for (int dy = 0; dy < scale; ++dy) {
      Rgb* out = &frame.pixels[static_cast<std::size_t>((y * scale + dy) * frame.width + x * scale)];
      for (int dx = 0; dx < scale; ++dx) out[dx] = colours[value & 15];
    }
  };
  // Runs over frame rows, not adapter rows. At scale 2, adapter row 5 is read for frame rows 10
  // and 11.
  for (int y = box.top * scale; y < (box.bottom + 1) * scale; ++y) {
    const std::uint8_t* in = &pixels[static_cast<std::size_t>((y / scale) * width)];
    Rgb* out = &frame.pixels[static_cast<std::size_t>(y * frame.width)];
    if (scale == 1) {
      for (int x = box.left; x <= box.right; ++x) out[x] = colours[in[x] & 15];
    } else {
      for (int x = box.left * scale; x < (box.right + 1) * scale; ++x) out[x] = colours[in[x / scale] & 15];
    }
  }
  if (!pointer.visible) return;
  // The pointer over the adapter's pixels, each bit of the masks standing
  // for all bits of the colour.
  for (int r = 0; r < kPointerSize; ++r) {
    for (int c = 0; c < kPointerSize; ++c) {
      const int x = pointer.left + c;
      const int y = pointer.top + r;
      // Pointer pixels outside the box are left alone: the frame there already shows them, or they
      // lie outside the picture.
      if (x < box.left || y < box.top || x > box.right || y > box.bottom) continue;
      const std::uint16_t bit = static_cast<std::uint16_t>(0x8000 >> c);
      // The first sixteen words of the shape are the screen mask and the next sixteen the pointer
      // mask. Screen and pointer bits 0,0 give colour 0; 1,0 keeps the pixel; 0,1 gives the full
      // colour value; 1,1 inverts it, so colour 5 becomes 10 when all is 15.
      const std::uint8_t screen_mask = (pointer.shape[static_cast<std::size_t>(r)] & bit) != 0 ? pointer.all : 0;
      const std::uint8_t pointer_mask =
          (pointer.shape[static_cast<std::size_t>(kPointerSize + r)] & bit) != 0 ? pointer.all : 0;
      // Read from the adapter and not from the frame, so repeated drawing never applies the
      // inversion to an already inverted pixel.
      const std::uint8_t pixel = pixels[static_cast<std::size_t>(y * width + x)];
      put(x, y, static_cast<std::uint8_t>((pixel & screen_mask) ^ pointer_mask));
    }
  }
}

void RenderGraphics(const VirtualVga& vga, const VirtualMouse* mouse, Frame& frame) {
  Resize(frame, FrameSizeOf(vga));
  DrawGraphics(vga, GraphicsPointerOf(vga, mouse), PixelBox{0, 0, vga.width() - 1, vga.height() - 1}, frame);
}

}  // namespace

// Even half cycles are on, so both phases start on at 0. At 300 ms the cursor is in half cycle 2,
// on, and the characters are in half cycle 1, off.
BlinkPhase BlinkPhaseAt(std::uint64_t milliseconds) {
  return BlinkPhase{(milliseconds / kCursorHalfCycleMs) % 2 == 0, (milliseconds / kCharacterHalfCycleMs) % 2 == 0};
}

std::uint64_t MillisecondsToNextBlink(std::uint64_t milliseconds) {
  // Never 0: at the very moment of a change the full half cycle is left. At 300 ms the cursor has
  // 99 ms to go and the characters 234, so the answer is 99.
  return std::min(kCursorHalfCycleMs - milliseconds % kCursorHalfCycleMs,
                  kCharacterHalfCycleMs - milliseconds % kCharacterHalfCycleMs);
}

FrameSize FrameSizeOf(const VirtualVga& vga) {
  if (vga.text_mode()) return FrameSize{kTextScreenWidth, kTextScreenHeight};
  const int scale = GraphicsScale(vga);
  return FrameSize{vga.width() * scale, vga.height() * scale};
}

void RenderFrame(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame) {
  if (vga.text_mode()) {
    RenderText(vga, mouse, phase, frame);
  } else {
    RenderGraphics(vga, mouse, frame);
  }
}

FrameArea FrameRenderer::Render(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase) {
  const bool same_mode = drawn_ && mode_ == vga.mode();
  mode_ = vga.mode();
  // A change of mode voids everything remembered, because cells_ or pixels_ may date from before
  // another mode used the frame. The render methods take a cleared drawn_ as the order to start
  // afresh.
  drawn_ = same_mode;
  return vga.text_mode() ? RenderText(vga, mouse, phase) : RenderGraphics(vga, mouse);
}

FrameArea FrameRenderer::RenderText(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase) {
  constexpr std::size_t kCells = static_cast<std::size_t>(kTextRows * kTextColumns);
  constexpr std::size_t kGlyphBytes = 256 * kTextCellLines;
  if (!drawn_) {
    Resize(frame_, FrameSizeOf(vga));
    cells_.assign(kCells, 0);
    glyphs_.assign(kGlyphBytes, 0);
  }
  // The glyphs that differ from those the cells were drawn with.
  std::array<bool, 256> glyph_changed{};
  // A program can load new glyph shapes without touching a cell, which the cell keys cannot show.
  // The whole generator is therefore compared on each render, and its copy updated before the
  // cells are visited.
  for (int code = 0; code < 256; ++code) {
    std::uint8_t* kept = &glyphs_[static_cast<std::size_t>(code * kTextCellLines)];
    for (int line = 0; line < kTextCellLines; ++line) {
      const std::uint8_t bits = vga.generator_row(code, line);
      if (kept[line] != bits) {
        kept[line] = bits;
        glyph_changed[static_cast<std::size_t>(code)] = true;
      }
    }
  }
  const TextScene scene = SceneOf(vga, mouse, phase);
  int top = kTextRows;
  int bottom = -1;
  int left = kTextColumns;
  int right = -1;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const CellLook look = LookOf(vga, scene, row, column);
      std::uint32_t& kept = cells_[static_cast<std::size_t>(row * kTextColumns + column)];
      const std::uint32_t key = look.Key();
      // The drawn_ test is needed besides the key: 0 is the key of a real look, character 0 in
      // black on black, so freshly zeroed cells_ cannot mark a cell as undrawn.
      if (drawn_ && key == kept && !glyph_changed[look.character]) continue;
      kept = key;
      DrawCell(vga, look, row, column, frame_);
      top = std::min(top, row);
      bottom = row;
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  // Set only after the loop, which relies on the old value to draw every cell the first time.
  drawn_ = true;
  if (bottom < 0) return FrameArea{};
  // One rectangle around all redrawn cells, unchanged ones between them included. Cells at row 2,
  // column 3 and row 4, column 10 give x 24, y 32, width 64 and height 48.
  return FrameArea{left * 8, top * kTextCellLines, (right - left + 1) * 8, (bottom - top + 1) * kTextCellLines};
}

FrameArea FrameRenderer::RenderGraphics(const VirtualVga& vga, const VirtualMouse* mouse) {
  const int width = vga.width();
  const int height = vga.height();
  const int scale = GraphicsScale(vga);
  const std::vector<std::uint8_t>& pixels = vga.pixels();
  const GraphicsPointer pointer = GraphicsPointerOf(vga, mouse);
  PixelBox box;
  // The size test also protects the comparison below, which reads both buffers by the same
  // offsets.
  if (!drawn_ || pixels_.size() != pixels.size()) {
    Resize(frame_, FrameSizeOf(vga));
    pixels_ = pixels;
    box = PixelBox{0, 0, width - 1, height - 1};
  } else {
    // The adapter pixels that changed, row by row.
    const auto row_width = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* now = &pixels[static_cast<std::size_t>(y) * row_width];
      std::uint8_t* kept = &pixels_[static_cast<std::size_t>(y) * row_width];
      // Past this test the row holds at least one difference, which is what stops the two
      // unbounded searches below.
      if (std::memcmp(now, kept, row_width) == 0) continue;
      int first = 0;
      while (now[first] == kept[first]) ++first;
      int last = width - 1;
      while (now[last] == kept[last]) --last;
      std::memcpy(kept + first, now + first, static_cast<std::size_t>(last - first + 1));
      box.Add(first, y, last, y);
    }
    // The pointer's old place shows the pixels again, its new one the pointer.
    if (!(pointer == pointer_)) {
      // Both places are added even if they overlap. A pointer that stayed put needs no entry:
      // where changed pixels lie beneath it, DrawGraphics draws that part of it again.
      for (const GraphicsPointer* place : std::array<const GraphicsPointer*, 2>{&pointer_, &pointer}) {
        if (place->visible) {
          box.Add(place->left, place->top, place->left + kPointerSize - 1, place->top + kPointerSize - 1);
        }
      }
      // Needed because a pointer at the edge reaches outside the picture, and DrawGraphics indexes
      // the pixels by the box without checking it.
      box = box.Within(width, height);
    }
  }
  // Replaced only after the comparison above, which needs the pointer as last drawn.
  pointer_ = pointer;
  drawn_ = true;
  if (box.empty()) return FrameArea{};
  DrawGraphics(vga, pointer, box, frame_);
  return FrameArea{box.left * scale, box.top * scale, (box.right - box.left + 1) * scale,
                   (box.bottom - box.top + 1) * scale};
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
  // Returns 0 when set up and nonzero when libpng jumps back after an error, so it must come
  // before the writing calls. The file stays the caller's to close either way.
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

// The file is closed on every return by its owner. After a failed write it is left on disk, so a
// caller that wants no remnant must remove it, as SdlHost::SaveScreenshot does.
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
    // The rows point straight into the frame, which must stay unchanged until the encoding is
    // done. The const is cast away only because libpng's row type has none.
    rows[static_cast<std::size_t>(y)] =
        reinterpret_cast<png_bytep>(const_cast<Rgb*>(&frame.pixels[static_cast<std::size_t>(y * frame.width)]));
  }
  // The flush runs only after a successful encoding and brings out write errors still hidden in
  // the stdio buffer, such as a full disk, while they can be reported.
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

// Draws everything anew at each call. The reference is to the display's own frame, which the next
// Render or SavePng overwrites.
const Frame& HeadlessDisplay::Render(std::uint64_t milliseconds) {
  RenderFrame(vga_, &mouse_, BlinkPhaseAt(milliseconds), frame_);
  return frame_;
}

bool HeadlessDisplay::SavePng(const std::string& path, std::string& error, std::uint64_t milliseconds) {
  return WritePng(Render(milliseconds), path, error);
}

}  // namespace pagima
