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
#include <sys/resource.h>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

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

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

// The window host with the screen font loaded and the graphics screen on.
struct WindowRig {
  WindowRig() {
    EnsureDisplay();
    std::string why;
    host = SdlHost::Open("/", why);
    if (!host) return;
    host->Install(platform);
    platform.memory = &memory;
    host->vga().SetMode(video_mode::kGraphics640x480);
    std::int16_t status = 0;
    LoadScreenFont(platform, font, "", 0, font_mode::kLoad14, status);
    // The window shows the graphics screen before anything is measured.
    const std::uint64_t before = host->presented();
    while (host->presented() == before) host->Wait();
  }

  void Edit() {
    std::string text = "letter.txt";
    std::int16_t result = 0;
    EditLine(platform, font, text, 4, 10, -40, 15, 1, kGraphicsScreen, result);
    benchmark::DoNotOptimize(result);
  }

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

void WindowIdle(benchmark::State& state) {
  WindowRig rig;
  if (!rig.host) {
    state.SkipWithError("no window");
    return;
  }
  double cpu = 0;
  double wall = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    const double cpu_start = ProcessCpuSeconds();
    const std::uint64_t presented = rig.host->presented();
    {
      EnterPoster poster(start + kIdleWait);
      rig.Edit();
    }
    cpu += ProcessCpuSeconds() - cpu_start;
    wall += std::chrono::duration<double>(SteadyClock::now() - start).count();
    frames += rig.host->presented() - presented;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["frames_per_second"] = static_cast<double>(frames) / wall;
}

// The same length of wait, polling the clock without a pause.
void SpinningBaseline(benchmark::State& state) {
  HostClock clock;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    const double cpu_start = ProcessCpuSeconds();
    while (SteadyClock::now() - start < kIdleWait) benchmark::DoNotOptimize(clock.TimeOfDay());
    cpu += ProcessCpuSeconds() - cpu_start;
    wall += std::chrono::duration<double>(SteadyClock::now() - start).count();
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

// Delays of 37 ms steps, out of step with the 16 ms frames and the blink.
SteadyClock::duration PressDelay(int press) { return std::chrono::milliseconds(60 + 37 * (press % 7)); }

void WindowKeyToFrame(benchmark::State& state) {
  WindowRig rig;
  if (!rig.host) {
    state.SkipWithError("no window");
    return;
  }
  double total_ms = 0;
  double worst_ms = 0;
  int presses = 0;
  for (auto _ : state) {
    SteadyClock::time_point posted;
    {
      EnterPoster poster(SteadyClock::now() + PressDelay(presses));
      posted = poster.at();
      rig.Edit();
    }
    // The program answers the key by drawing; the next wait shows it.
    rig.host->vga().FillRect(0, 0, 63, 63, static_cast<std::uint8_t>(presses % 15 + 1));
    const std::uint64_t before = rig.host->presented();
    while (rig.host->presented() == before) rig.platform.clock->Yield();
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - posted).count();
    total_ms += ms;
    worst_ms = std::max(worst_ms, ms);
    ++presses;
  }
  state.counters["mean_ms"] = total_ms / presses;
  state.counters["worst_ms"] = worst_ms;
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
  double total_ms = 0;
  double worst_ms = 0;
  int presses = 0;
  for (auto _ : state) {
    const SteadyClock::time_point posted = SteadyClock::now() + PressDelay(presses);
    keyboard.PressAt(posted);
    std::string text = "letter.txt";
    std::int16_t result = 0;
    EditLine(platform, font, text, 4, 10, -40, 15, 1, kGraphicsScreen, result);
    display.vga().FillRect(0, 0, 63, 63, static_cast<std::uint8_t>(presses % 15 + 1));
    benchmark::DoNotOptimize(display.Render().pixels.data());
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - posted).count();
    total_ms += ms;
    worst_ms = std::max(worst_ms, ms);
    ++presses;
  }
  state.counters["mean_ms"] = total_ms / presses;
  state.counters["worst_ms"] = worst_ms;
}

BENCHMARK(SpinningBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeadlessKeyToFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowKeyToFrame)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pagima
