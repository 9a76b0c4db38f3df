#include "tools/desktop_icon.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "app/dialogue_screens.h"
#include "app/program_state.h"
#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/mouse_virtual.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga_virtual.h"
#include "platform/devices/video.h"
#include "platform/dos/memory.h"

namespace pagima {

namespace {

// Where the title screen puts the emblem: cells of 8 x 14 pixels, rows 6 to
// 14, columns 16 to 24.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr int kFirstRow = 6;
constexpr int kFirstColumn = 16;
constexpr int kCells = kEmblemRows;
// The icon's side in its own units.
constexpr int kIconSide = 256;
// Where the off-screen clock starts, in hundredths of a second: far from
// midnight, so the title's pause never spans it.
constexpr std::int64_t kNoon = 12 * 3600 * 100;

// The title's clock off screen: every reading is a hundredth of a second
// after the last, so the title's pause passes at once, and the first one
// (the start of the pause) is handed to a look at the screen.
class ReadingClock final : public Clock {
 public:
  explicit ReadingClock(std::function<void()> first_reading) : first_reading_(std::move(first_reading)) {}
  double TimeOfDay() override {
    if (first_reading_) {
      first_reading_();
      first_reading_ = nullptr;
    }
    return static_cast<double>(hundredths_++) / 100.0;
  }
  void Yield() override {}

 private:
  std::function<void()> first_reading_;
  std::int64_t hundredths_ = kNoon;
};

// A title drawn off screen is not heard.
class Silence final : public Sound {
 public:
  void Beep() override {}
  void Tone(int, double) override {}
};

std::string HexColour(std::uint8_t colour) {
  const Rgb& rgb = kStandardPalette[colour & 15];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

}  // namespace

EmblemPicture ReadEmblemFromTitle() {
  VirtualVga vga;
  VirtualMouse mouse(vga, /*present=*/false);
  HostMemory memory;
  Silence sound;
  EmblemPicture emblem;
  emblem.width = kCells * kCellWidth;
  emblem.height = kCells * kCellHeight;
  ReadingClock clock([&] {
    const int left = (kFirstColumn - 1) * kCellWidth;
    const int top = (kFirstRow - 1) * kCellHeight;
    for (int y = 0; y < emblem.height; ++y) {
      for (int x = 0; x < emblem.width; ++x) emblem.colours.push_back(vga.GetPixel(left + x, top + y));
    }
  });
  Platform platform;
  platform.video = &vga;
  platform.mouse = &mouse;
  platform.memory = &memory;
  platform.sound = &sound;
  platform.clock = &clock;
  auto state = std::make_unique<ProgramState>();
  ShowTitleScreen(platform, *state);
  return emblem;
}

std::string EmblemSvg(const EmblemPicture& emblem) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kIconSide) + "\" height=\"" +
         std::to_string(kIconSide) + "\" viewBox=\"0 0 " + std::to_string(emblem.width) + " " +
         std::to_string(emblem.height) + "\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">\n";
  svg += "<title>PAGIMA</title>\n";
  for (int y = 0; y < emblem.height; ++y) {
    for (int x = 0; x < emblem.width;) {
      const std::uint8_t colour = emblem.at(x, y);
      int end = x + 1;
      while (end < emblem.width && emblem.at(end, y) == colour) ++end;
      svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(end - x) + "\" height=\"1\" fill=\"" + HexColour(colour) + "\"/>\n";
      x = end;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace pagima
