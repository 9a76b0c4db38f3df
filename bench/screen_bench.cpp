// Drawing speed of the screens: a full 640 x 480 screen of text through
// WriteText, and turning the adapter's picture into a frame for a person.
#include <benchmark/benchmark.h>

#include <string>

#include "doubles/fake_memory.h"
#include "platform/dos/memory.h"
#include "platform/hosts/headless_display.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

// The platform holds plain pointers to the display and memory beside it, so a copied Screen would
// still draw through the original's members.
struct Screen {
  Screen() : display(true) {
    platform.memory = &memory;
    platform.video = &display.vga();
    platform.mouse = &display.mouse();
    display.vga().SetMode(video_mode::kGraphics640x480);
    display.mouse().Reset();
    std::int16_t status = 0;
    LoadScreenFont(platform, font, "", 0, font_mode::kLoad16, status);
    for (int row = 0; row < 34; ++row) {
      std::string line;
      // Codes run from 33 to 254 and then start over: row 2, column 62 is cell 222, which gives 33
      // again.
      for (int column = 0; column < 80; ++column) line.push_back(static_cast<char>(33 + (row * 80 + column) % 222));
      lines[row] = line;
    }
  }

  void FillWithText() {
    std::int16_t status = 0;
    for (int row = 0; row < 34; ++row) {
      // The rows passed run from 1 to 34, while lines is indexed from 0 to 33.
      WriteText(platform, font, lines[row], static_cast<std::int16_t>(row + 1), 1, 14, 1, -1, status);
    }
  }

  HeadlessDisplay display;
  FakeMemory memory;
  Platform platform;
  ScreenFontState font;
  std::string lines[34];
};

// Reference: one clear of the whole screen.
void BM_ClearScreen(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    screen.display.vga().ClearScreen(7, 8);
    // Handing over the pixels keeps the compiler from dropping the drawing as unused.
    benchmark::DoNotOptimize(screen.display.vga().pixels().data());
  }
}
BENCHMARK(BM_ClearScreen);

void BM_WriteText34RowsOf80(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    screen.FillWithText();
    benchmark::DoNotOptimize(screen.display.vga().pixels().data());
  }
  // Counts 34 * 80 = 2720 characters an iteration, so the item rate is in characters per second.
  state.SetItemsProcessed(state.iterations() * 34 * 80);
}
BENCHMARK(BM_WriteText34RowsOf80)->Unit(benchmark::kMicrosecond);

void BM_RenderGraphicsFrame(benchmark::State& state) {
  Screen screen;
  // The text and the pointer are put up before the loop, so that only Render is timed.
  screen.FillWithText();
  screen.display.mouse().ShowPointer();
  for (auto _ : state) benchmark::DoNotOptimize(screen.display.Render().pixels.data());
}
BENCHMARK(BM_RenderGraphicsFrame)->Unit(benchmark::kMicrosecond);

void BM_RenderTextFrame(benchmark::State& state) {
  Screen screen;
  screen.display.vga().SetMode(video_mode::kText80x25);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      // The cast keeps the low eight bits, so the codes repeat after 256 cells: row 3, column 16
      // is cell 256 and gets code 0.
      screen.display.vga().WriteCell(0, row, column,
                                     TextCell{static_cast<std::uint8_t>(row * 80 + column), 0x1E});
    }
  }
  screen.display.mouse().ShowPointer();
  for (auto _ : state) benchmark::DoNotOptimize(screen.display.Render().pixels.data());
}
BENCHMARK(BM_RenderTextFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pagima
