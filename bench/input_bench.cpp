// Waiting for the user on the real clock: what a menu and the line editor
// cost while nobody types, and how soon they answer a key.
//
// Each idle case runs a menu that waits about two seconds for a key that
// a timed keyboard "presses" then; the CPU time of the thread over that
// wait (getrusage) is reported as cpu_percent of one core. The baseline is
// a wait of the same length that polls without ever yielding. The latency
// cases press a key at a moment unrelated to the blink and report the time
// from the press to the routine's return in milliseconds.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "cpu_time.h"
#include "doubles/fake_sound.h"
#include "input/poin_editor.h"
#include "input/sery_menu.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse_virtual.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga_virtual.h"
#include "platform/devices/video.h"
#include "platform/dos/memory.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Presses one key at a set moment.
class TimedKeyboard final : public Keyboard {
 public:
  void PressAt(SteadyClock::time_point at, std::uint8_t character) {
    at_ = at;
    character_ = character;
    armed_ = true;
  }
  SteadyClock::time_point pressed_at() const { return at_; }

 protected:
  void Pump() override {
    if (armed_ && SteadyClock::now() >= at_) {
      armed_ = false;
      PressKey(character_);
    }
  }

 private:
  SteadyClock::time_point at_{};
  std::uint8_t character_ = 0;
  bool armed_ = false;
};


struct HostRig {
  explicit HostRig(bool graphics, bool mouse_present)
      : mouse(video, mouse_present), present(mouse_present ? -1 : 0) {
    platform.memory = &memory;
    platform.video = &video;
    platform.mouse = &mouse;
    platform.keyboard = &keyboard;
    platform.clock = &clock;
    platform.sound = &sound;
    video.SetMode(graphics ? video_mode::kGraphics640x480 : video_mode::kText80x25);
    mouse.Reset();
    std::int16_t status = 0;
    LoadScreenFont(platform, font, "", 0, font_mode::kLoad14, status);
    items[1] = "DOS-866";
    items[2] = "KOI-8";
    items[3] = "WIN-1251";
  }

  std::int16_t Menu(std::int16_t screen) {
    std::int16_t result = 0;
    ShowMenu(platform, font, present, saves, mouse_state, items, 3, 3, 10, 30, 2, 2, 0, 0, 1, screen, "", result);
    return result;
  }

  HostMemory memory;
  VirtualVga video;
  VirtualMouse mouse;
  TimedKeyboard keyboard;
  HostClock clock;
  FakeSound sound;
  Platform platform;
  ScreenFontState font;
  MenuSaveTables saves;
  MenuMouseState mouse_state;
  BoundedArray<std::string> items{1, 3};
  std::int16_t present;
};

constexpr auto kIdleWait = std::chrono::seconds(2);

// Runs `wait` once per iteration with a key pressed kIdleWait after its
// start, and reports the thread's CPU time over the wall time.
template <typename Wait>
void MeasureIdle(benchmark::State& state, HostRig& rig, Wait wait) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    rig.keyboard.PressAt(start + kIdleWait, '\r');
    const double cpu_start = CpuSeconds(RUSAGE_THREAD);
    wait();
    cpu += CpuSeconds(RUSAGE_THREAD) - cpu_start;
    wall += std::chrono::duration<double>(SteadyClock::now() - start).count();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

void MenuIdle(benchmark::State& state, bool graphics, bool mouse) {
  HostRig rig(graphics, mouse);
  const std::int16_t screen = graphics ? -1 : 0;
  MeasureIdle(state, rig, [&] { benchmark::DoNotOptimize(rig.Menu(screen)); });
}

// The same wait done by polling the keyboard and the clock without a pause.
void SpinningBaseline(benchmark::State& state) {
  HostRig rig(false, false);
  MeasureIdle(state, rig, [&] {
    while (!rig.keyboard.KeyWaiting()) benchmark::DoNotOptimize(rig.clock.TimeOfDay());
    rig.keyboard.Flush();
  });
}

// Presses come at 137 ms steps after the start, out of step with the
// 100 ms blink, so they land at all phases of a wait.
void Latency(benchmark::State& state, bool graphics, bool editor) {
  HostRig rig(graphics, false);
  const std::int16_t screen = graphics ? -1 : 0;
  double total_ms = 0;
  double worst_ms = 0;
  int presses = 0;
  for (auto _ : state) {
    const auto delay = std::chrono::milliseconds(137 * (1 + presses % 5));
    rig.keyboard.PressAt(SteadyClock::now() + delay, '\r');
    if (editor) {
      std::string text = "letter.txt";
      std::int16_t result = 0;
      EditLine(rig.platform, rig.font, text, 4, 10, -40, 15, 1, screen, result);
      benchmark::DoNotOptimize(result);
    } else {
      benchmark::DoNotOptimize(rig.Menu(screen));
    }
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - rig.keyboard.pressed_at()).count();
    total_ms += ms;
    worst_ms = std::max(worst_ms, ms);
    ++presses;
  }
  state.counters["mean_ms"] = total_ms / presses;
  state.counters["worst_ms"] = worst_ms;
}

BENCHMARK(SpinningBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MenuIdle, text_screen, false, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MenuIdle, graphics_screen, true, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(MenuIdle, graphics_screen_with_mouse, true, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Latency, menu_text, false, false)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Latency, menu_graphics, true, false)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Latency, editor_graphics, true, true)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pagima
