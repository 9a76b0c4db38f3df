// The dialogue's screens on the headless host with the fake clock: how long
// each takes to draw and to answer a key (the goal is one frame, 16 ms),
// and how long the chooser takes to list a directory of 2,000 files (the
// goal is 50 ms).
//
// Baselines of the same run: one clear of the 640 x 480 screen for the
// screens, and reading the same directory through the host's own directory
// iterator for the listing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dialogue_screens.h"
#include "app/program_state.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_memory.h"
#include "doubles/fake_sound.h"
#include "files/losa_chooser.h"
#include "input/sery_menu.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/sound.h"
#include "platform/devices/video.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"
#include "platform/hosts/headless_display.h"
#include "screen/anvo_text.h"
#include "screen/font_screen.h"

namespace pagima {
namespace {

// A temporary directory tree, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagima-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Dialogue {
  explicit Dialogue(const std::filesystem::path& root) : drive(root.string(), root.string()), display(false) {
    platform.files = &drive;
    platform.memory = &memory;
    platform.video = &display.vga();
    platform.mouse = &display.mouse();
    platform.clock = &clock;
    platform.sound = &sound;
    display.vga().SetMode(video_mode::kGraphics640x480);
    std::int16_t status = 0;
    LoadScreenFont(platform, state.Font, "", 0, font_mode::kLoad16, status);
    ReadHelpLines(state);
    state.ChooserOptions = MakeChooserOptions(3, 1);
    state.CodePageNames[1] = "DOS-866";
    state.CodePageNames[2] = "KOI-8";
    state.CodePageNames[3] = "WIN-1251";
  }

  // One run of the chooser: the query typed and confirmed, the menu shown
  // and cancelled, the line emptied.
  void ChooseAndLeave(const std::string& query) {
    FakeKeyboard keyboard;
    keyboard.Type("\x1b").Type(query).Type("\r").Type("\x1b").Type("\x1b").Type("\r");
    platform.keyboard = &keyboard;
    ChooserScreen screen{state.Font, 0, state.MenuSaves, state.MenuMouse};
    std::string name = "*.txt";
    std::int16_t backup = 0, not_found = 0, status = 0;
    ChooseFile(platform, screen, 1, name, state.ChooserOptions, backup, not_found, status);
    if (status != chooser_status::kLineEmptied) std::abort();
    platform.keyboard = nullptr;
  }

  VirtualDrive drive;
  HeadlessDisplay display;
  FakeMemory memory;
  FakeClock clock;
  FakeSound sound;
  Platform platform;
  ProgramState state;
};

// Baseline: one clear of the screen.
void BM_DialogueBaselineClear(benchmark::State& bench) {
  TempDir dir;
  Dialogue d(dir.path());
  for (auto _ : bench) {
    d.display.vga().ClearScreen(7, 0);
    benchmark::DoNotOptimize(d.display.vga().pixels().data());
  }
}
BENCHMARK(BM_DialogueBaselineClear)->Unit(benchmark::kMicrosecond);

// The prompt screen as the driver builds it: mode set, help panel, prompts.
void BM_DialoguePromptScreen(benchmark::State& bench) {
  TempDir dir;
  Dialogue d(dir.path());
  for (auto _ : bench) {
    d.display.vga().SetMode(video_mode::kGraphics640x480);
    ShowHelpPanel(d.platform, d.state);
    std::int16_t status = 0;
    WriteText(d.platform, d.state.Font, std::string(44, 'x'), 1, 1, 15, 0, -1, status);
    WriteText(d.platform, d.state.Font, std::string(59, 'x'), 2, 1, 15, 0, -1, status);
    benchmark::DoNotOptimize(d.display.vga().pixels().data());
  }
}
BENCHMARK(BM_DialoguePromptScreen)->Unit(benchmark::kMicrosecond);

// The title screen (its 2-second pause passes on the fake clock).
void BM_DialogueTitleScreen(benchmark::State& bench) {
  TempDir dir;
  Dialogue d(dir.path());
  for (auto _ : bench) {
    ShowTitleScreen(d.platform, d.state);
    benchmark::DoNotOptimize(d.display.vga().pixels().data());
  }
}
BENCHMARK(BM_DialogueTitleScreen)->Unit(benchmark::kMicrosecond);

// The code-page menu drawn and answered with a letter.
void BM_DialogueCodePageMenu(benchmark::State& bench) {
  TempDir dir;
  Dialogue d(dir.path());
  for (auto _ : bench) {
    FakeKeyboard keyboard;
    keyboard.Type("B");
    d.platform.keyboard = &keyboard;
    std::int16_t result = 0;
    ShowMenu(d.platform, d.state.Font, 0, d.state.MenuSaves, d.state.MenuMouse, d.state.CodePageNames, 3, 3, 4, 11,
             -2, -2, 0, 0, 1, -1, "", result);
    if (result != 2) std::abort();
  }
}
BENCHMARK(BM_DialogueCodePageMenu)->Unit(benchmark::kMicrosecond);

// A chooser run over a directory of ten files and two subdirectories:
// six keys, one listing, one menu.
void BM_DialogueChooserSmallDirectory(benchmark::State& bench) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "texts" / "a");
  std::filesystem::create_directories(dir.path() / "texts" / "b");
  for (int i = 0; i < 10; ++i) std::ofstream(dir.path() / "texts" / ("t" + std::to_string(i) + ".txt")) << "x";
  Dialogue d(dir.path());
  for (auto _ : bench) d.ChooseAndLeave("C:\\TEXTS\\*.txt");
}
BENCHMARK(BM_DialogueChooserSmallDirectory)->Unit(benchmark::kMicrosecond);

constexpr int kLargeDirectory = 2000;

void MakeLargeDirectory(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kLargeDirectory; ++i) std::ofstream(dir / ("text" + std::to_string(i) + ".txt")) << "x";
}

// Baseline: the host reading the names of the 2,000 entries.
void BM_ListingBaselineHostDirectory(benchmark::State& bench) {
  TempDir dir;
  MakeLargeDirectory(dir.path() / "many");
  for (auto _ : bench) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "many")) {
      count += entry.path().filename().string().size() > 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ListingBaselineHostDirectory)->Unit(benchmark::kMillisecond);

// The chooser over a directory of 2,000 files, from the confirmed query to
// the menu of its first 127 and back. "Changed": a file is added and
// removed before every run, so the drive reads the directory afresh.
void BM_ListingChooser2000Files(benchmark::State& bench) {
  const bool changed = bench.range(0) != 0;
  TempDir dir;
  MakeLargeDirectory(dir.path() / "many");
  Dialogue d(dir.path());
  for (auto _ : bench) {
    if (changed) {
      bench.PauseTiming();
      const auto extra = dir.path() / "many" / "extra.txt";
      std::ofstream(extra) << "x";
      std::filesystem::remove(extra);
      bench.ResumeTiming();
    }
    d.ChooseAndLeave("C:\\MANY\\*.txt");
  }
}
BENCHMARK(BM_ListingChooser2000Files)->ArgName("changed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagima
