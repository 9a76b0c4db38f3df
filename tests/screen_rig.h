// A platform over the virtual adapter and mouse, with plenty of memory, an
// in-memory drive for font files, and a screen font whose glyphs a test
// chooses.
#pragma once

#include "platform/context.h"
#include "platform/dos/memory.h"
#include "platform/devices/mouse_virtual.h"
#include "platform/devices/vga_virtual.h"
#include "screen/font_screen.h"

#include "doubles/fake_memory.h"
#include "memory_files.h"

namespace pagima::testing {

struct ScreenRig {
  explicit ScreenRig(bool mouse_present = true) : mouse(vga, mouse_present) {
    platform.memory = &memory;
    platform.video = &vga;
    platform.mouse = &mouse;
    platform.files = &files;
  }

  // Sets row `row` of the glyph of `code` in the layout of the current
  // GlyphStride.
  void SetGlyphRow(int code, int row, std::uint8_t bits) {
    std::uint16_t& word = font.ScreenFont[code * font.GlyphStride + row / 2];
    word = row % 2 == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | bits)
                        : static_cast<std::uint16_t>((word & 0x00FF) | bits << 8);
  }

  // A font of 14-row glyphs (GlyphStride 7) in which every row of every
  // glyph differs from its neighbours: row r of code c is (c * 37 + r * 11) ^ 0xA5,
  // except code 32, which stays empty as a blank should.
  void UseTestFont14() {
    font.GlyphStride = 7;
    for (int code = 0; code < 256; ++code) {
      for (int row = 0; row < 14; ++row) SetGlyphRow(code, row, code == 32 ? 0 : TestRow(code, row));
    }
  }
  static std::uint8_t TestRow(int code, int row) { return static_cast<std::uint8_t>((code * 37 + row * 11) ^ 0xA5); }

  FakeMemory memory;
  VirtualVga vga;
  VirtualMouse mouse;
  MemoryFiles files;
  Platform platform;
  ScreenFontState font;
};

}  // namespace pagima::testing
