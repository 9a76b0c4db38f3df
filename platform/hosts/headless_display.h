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

// The size of the frame the adapter's current mode is shown in.
struct FrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};
FrameSize FrameSizeOf(const VirtualVga& vga);

// Which half of their blink cycles the cursor and the blinking characters
// are in. On: the cursor is shown and blinking characters are visible.
struct BlinkPhase {
  bool cursor_on = true;
  bool characters_on = true;
};

// The phases at a moment: the cursor changes every 133 ms, blinking
// characters every 267 ms, as on the adapter (16 and 32 frames at 60 Hz).
BlinkPhase BlinkPhaseAt(std::uint64_t milliseconds);
// Milliseconds from `milliseconds` until either phase changes next.
std::uint64_t MillisecondsToNextBlink(std::uint64_t milliseconds);

// Renders the adapter's current picture, and the pointer over it when
// `mouse` is given and its pointer is visible.
void RenderFrame(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase, Frame& frame);

// The graphics pointer as a frame shows it: the adapter pixel of its top
// left corner and its masks, each bit of which stands for `all` colour bits.
struct GraphicsPointer {
  bool visible = false;
  int left = 0;
  int top = 0;
  std::uint8_t all = 0;
  GraphicsPointerShape shape{};
  friend bool operator==(const GraphicsPointer&, const GraphicsPointer&) = default;
};

// A rectangle of frame pixels; empty when its width or height is 0.
struct FrameArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const FrameArea&, const FrameArea&) = default;
};

// Renders the adapter again and again into a frame of its own, drawing only
// what looks different from its last render: the text cells whose glyph,
// colours, cursor or pointer changed, or the graphics pixels that changed
// and the pointer's old and new places. Its frame is always the one
// RenderFrame gives for the same adapter, mouse and phase.
class FrameRenderer {
 public:
  // Brings the frame up to date; gives the area drawn again (the whole
  // frame after a change of mode, empty when nothing changed).
  FrameArea Render(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase);
  const Frame& frame() const { return frame_; }

 private:
  FrameArea RenderText(const VirtualVga& vga, const VirtualMouse* mouse, BlinkPhase phase);
  FrameArea RenderGraphics(const VirtualVga& vga, const VirtualMouse* mouse);

  Frame frame_;
  bool drawn_ = false;  // the frame holds a render of mode_
  std::uint8_t mode_ = 0;
  // Text: what each cell was drawn as, and the glyphs it was drawn with.
  std::vector<std::uint32_t> cells_;
  std::vector<std::uint8_t> glyphs_;
  // Graphics: the adapter's pixels and the pointer as drawn.
  std::vector<std::uint8_t> pixels_;
  GraphicsPointer pointer_;
};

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
