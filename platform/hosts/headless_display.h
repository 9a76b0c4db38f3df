// The headless host's display: shows the virtual adapter and mouse as a
// person would see them, as an RGB frame and as a PNG picture.
//
// Text mode goes through the character generator and the palette (640 x 400,
// 8 x 16 cells), with blinking characters and the blinking hardware cursor;
// the graphics modes go through the palette (the 320 x 200 mode doubled to
// 640 x 400). The mouse pointer is drawn over the frame only; the adapter's
// cells and pixels never see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/mouse_virtual.h"
#include "platform/devices/vga_virtual.h"
#include "platform/devices/video.h"

namespace pagima {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row after row

  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Which half of their blink cycles the cursor and the blinking characters
// are in. On: the cursor is shown and blinking characters are visible.
struct BlinkPhase {
  bool cursor_on = true;
  bool characters_on = true;
};

// The phases at a moment: the cursor changes every 133 ms, blinking
// characters every 267 ms, as on the adapter (16 and 32 frames at 60 Hz).
BlinkPhase BlinkPhaseAt(std::uint64_t milliseconds);

// Renders the adapter's current picture, and the pointer over it when
// `mouse` is given and its pointer is visible.
void RenderFrame(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame);

// Writes the frame as an 8-bit RGB PNG. False, with a reason, when the file
// cannot be written or the build has no PNG support.
bool WritePng(const Frame& frame, const std::string& path, std::string& error);

// The adapter and the mouse of the headless host, and its screenshots.
class HeadlessDisplay {
 public:
  explicit HeadlessDisplay(bool mouse_present) : mouse_(vga_, mouse_present) {}

  VirtualVga& vga() { return vga_; }
  VirtualMouse& mouse() { return mouse_; }

  // The frame a person would see at `milliseconds` of the blink cycles.
  const Frame& Render(std::uint64_t milliseconds = 0);
  bool SavePng(const std::string& path, std::string& error, std::uint64_t milliseconds = 0);

 private:
  VirtualVga vga_;
  VirtualMouse mouse_;
  Frame frame_;
};

}  // namespace pagima
