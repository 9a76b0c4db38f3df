// The window host on the real clock: what the query-line editor costs while
// it waits in the window, and how soon a key shows on the screen.
//
// The host runs on the X server of DISPLAY, or on a private Xvfb when
// there is none. Idle: the editor waits about two seconds for an Enter
// that another thread posts to the window then; cpu_percent is the
// process's CPU time (SDL's threads included) over the wall time. The
// baseline is a wait of the same length that polls without ever yielding.
// Key to frame: Enter is posted at moments out of step with the frames and
// the blink; the editor returns, the program draws, and the time runs until
// the window has presented that drawing. The baseline is the same editor
// on the headless host, from the key to a rendered frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "cpu_time.h"
#include "doubles/fake_sound.h"
#include "input/poin_editor.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "platform/devices/vga_virtual.h"
#include "platform/dos/memory.h"
#include "platform/hosts/headless_display.h"
#include "platform/hosts/sdl_host.h"
#include "screen/font_screen.h"
#include "x_server.h"

namespace pagima {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kIdleWait = std::chrono::seconds(2);
constexpr std::int16_t kGraphicsScreen = -1;


// The display the benchmarks run on: the session's, or a private Xvfb.
class BenchDisplay {
 public:
  BenchDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      server_ = std::make_unique<testing::XServer>("1600x1200x24");
      setenv("DISPLAY", server_->display().c_str(), 1);
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

 private:
  std::unique_ptr<testing::XServer> server_;
};

// One display for the whole run.
void EnsureDisplay() { static const BenchDisplay display; }

// The window host with the screen font loaded and the graphics screen on,
// or the text screen.
struct WindowRig {
  explicit WindowRig(bool text_screen = false) : screen(text_screen ? 0 : kGraphicsScreen) {
    EnsureDisplay();
    std::string why;
    host = SdlHost::Open(nullptr, std::make_unique<SdlTicks>(), why);
    if (!host) return;
    host->Install(platform);
    platform.memory = &memory;
    host->vga().SetMode(screen == kGraphicsScreen ? video_mode::kGraphics640x480 : video_mode::kText80x25);
    std::int16_t status = 0;
    LoadScreenFont(platform, font, "", 0, font_mode::kLoad14, status);
    // The window shows the screen before anything is measured.
    const std::uint64_t before = host->presented();
    while (host->presented() == before) host->Wait();
  }

  void Edit() {
    std::string text = "letter.txt";
    std::int16_t result = 0;
    EditLine(platform, font, text, 4, 10, -40, 15, 1, screen, result);
    benchmark::DoNotOptimize(result);
  }

  std::int16_t screen;
  std::unique_ptr<SdlHost> host;
  HostMemory memory;
  Platform platform;
  ScreenFontState font;
};

// Posts an Enter to the window at a set moment, from its own thread.
class EnterPoster {
 public:
  explicit EnterPoster(SteadyClock::time_point at)
      : at_(at), thread_([this] {
          std::this_thread::sleep_until(at_);
          SDL_Event event{};
          event.type = SDL_KEYDOWN;
          event.key.state = SDL_PRESSED;
          event.key.keysym.sym = SDLK_RETURN;
          event.key.keysym.scancode = SDL_SCANCODE_RETURN;
          SDL_PushEvent(&event);
        }) {}
  ~EnterPoster() { thread_.join(); }
  SteadyClock::time_point at() const { return at_; }

 private:
  SteadyClock::time_point at_;
  std::thread thread_;
};

// Runs `wait` once per iteration and reports the process's CPU time over
// the wall time.
template <typename Wait>
void MeasureIdle(benchmark::State& state, Wait wait) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    const double cpu_start = CpuSeconds(RUSAGE_SELF);
    wait(start);
    cpu += CpuSeconds(RUSAGE_SELF) - cpu_start;
    wall += std::chrono::duration<double>(SteadyClock::now() - start).count();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["seconds"] = wall;
}

// Argument 1: on the text screen, where the window blinks the cursor.
void WindowIdle(benchmark::State& state) {
  WindowRig rig(state.range(0) != 0);
  if (!rig.host) {
    state.SkipWithError("no window");
    return;
  }
  const std::uint64_t presented = rig.host->presented();
  MeasureIdle(state, [&](SteadyClock::time_point start) {
    EnterPoster poster(start + kIdleWait);
    rig.Edit();
  });
  state.counters["frames_per_second"] =
      static_cast<double>(rig.host->presented() - presented) / state.counters["seconds"];
}

// The same length of wait, polling the clock without a pause.
void ProcessSpinningBaseline(benchmark::State& state) {
  HostClock clock;
  MeasureIdle(state, [&](SteadyClock::time_point start) {
    while (SteadyClock::now() - start < kIdleWait) benchmark::DoNotOptimize(clock.TimeOfDay());
  });
}

// Milliseconds from the keys to their frames: the mean and the worst.
class Latencies {
 public:
  void Add(SteadyClock::time_point pressed) {
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - pressed).count();
    total_ms_ += ms;
    worst_ms_ = std::max(worst_ms_, ms);
    ++count_;
  }
  void Report(benchmark::State& state) const {
    state.counters["mean_ms"] = count_ == 0 ? 0 : total_ms_ / count_;
    state.counters["worst_ms"] = worst_ms_;
  }
  int count() const { return count_; }

 private:
  double total_ms_ = 0;
  double worst_ms_ = 0;
  int count_ = 0;
};

// Delays of 37 ms steps, out of step with the 16 ms frames and the blink.
SteadyClock::duration PressDelay(int press) { return std::chrono::milliseconds(60 + 37 * (press % 7)); }

void WindowKeyToFrame(benchmark::State& state) {
  WindowRig rig;
  if (!rig.host) {
    state.SkipWithError("no window");
    return;
  }
  Latencies latencies;
  for (auto _ : state) {
    SteadyClock::time_point posted;
    {
      EnterPoster poster(SteadyClock::now() + PressDelay(latencies.count()));
      posted = poster.at();
      rig.Edit();
    }
    // The program answers the key by drawing; the next wait shows it.
    rig.host->vga().FillRect(0, 0, 63, 63, static_cast<std::uint8_t>(latencies.count() % 15 + 1));
    const std::uint64_t before = rig.host->presented();
    while (rig.host->presented() == before) rig.platform.clock->Yield();
    latencies.Add(posted);
  }
  latencies.Report(state);
}

// Presses one key at a set moment.
class TimedKeyboard final : public Keyboard {
 public:
  void PressAt(SteadyClock::time_point at) {
    at_ = at;
    armed_ = true;
  }

 protected:
  void Pump() override {
    if (armed_ && SteadyClock::now() >= at_) {
      armed_ = false;
      PressKey(key_char::kEnter);
    }
  }

 private:
  SteadyClock::time_point at_{};
  bool armed_ = false;
};

void HeadlessKeyToFrame(benchmark::State& state) {
  HeadlessDisplay display(true);
  HostMemory memory;
  TimedKeyboard keyboard;
  HostClock clock;
  FakeSound sound;
  Platform platform;
  platform.memory = &memory;
  platform.video = &display.vga();
  platform.mouse = &display.mouse();
  platform.keyboard = &keyboard;
  platform.clock = &clock;
  platform.sound = &sound;
  display.vga().SetMode(video_mode::kGraphics640x480);
  ScreenFontState font;
  std::int16_t status = 0;
  LoadScreenFont(platform, font, "", 0, font_mode::kLoad14, status);
  Latencies latencies;
  for (auto _ : state) {
    const SteadyClock::time_point posted = SteadyClock::now() + PressDelay(latencies.count());
    keyboard.PressAt(posted);
    std::string text = "letter.txt";
    std::int16_t result = 0;
    EditLine(platform, font, text, 4, 10, -40, 15, 1, kGraphicsScreen, result);
    display.vga().FillRect(0, 0, 63, 63, static_cast<std::uint8_t>(latencies.count() % 15 + 1));
    benchmark::DoNotOptimize(display.Render().pixels.data());
    latencies.Add(posted);
  }
  latencies.Report(state);
}

BENCHMARK(ProcessSpinningBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowIdle)->ArgName("text")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeadlessKeyToFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowKeyToFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pagima
