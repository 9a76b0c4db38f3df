// A batch run over 127 texts, as the program runs it on the host drive:
//   - texts with long names (aliases, pictures under the texts' own stems)
//     against texts with 8.3 names;
//   - the 127 texts among 50,000 other entries against the 127 alone, and
//     what listing those 50,000 entries costs the host by itself.
// Each iteration is one whole run ("/D *.txt") with a drive of its own, so
// the drive reads the directory once per run, as a process does. A run
// starts, untimed, only once the directory has not changed for a while, as
// a user's run does: the drive does not trust a reading taken within a tick
// of the stamp clock after a change and reads the directory again on every
// call, so a run that began right after the previous one wrote its pictures
// would read the directory hundreds of times.
//
//   build/pagima_bench --benchmark_filter='Batch127|ListFifty' --benchmark_repetitions=9 \
//     --benchmark_enable_random_interleaving=true
//
// Compare the medians of each pair within one run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/start_up.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_console.h"
#include "doubles/fake_sound.h"
#include "platform/devices/clock.h"
#include "platform/devices/sound.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"
#include "platform/hosts/console.h"

namespace pagima {
namespace {

constexpr int kTexts = 127;
constexpr int kLargeDirectory = 50'000;

// A text of 20 lines of 60 characters.
std::string Text(int n) {
  std::string text;
  for (int line = 0; line < 20; ++line) {
    text += "Text " + std::to_string(n) + ", line " + std::to_string(line) + ": " + std::string(40, 'x') + "\r\n";
  }
  return text;
}

enum class Layout { kShortNames, kLongNames, kShortNamesAmongMany };

class Directory {
 public:
  explicit Directory(Layout layout) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagima-batch-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    for (int i = 0; i < kTexts; ++i) {
      const std::string name = layout == Layout::kLongNames ? "Meeting notes of week " + std::to_string(i) + ".txt"
                                                            : "t" + std::to_string(i) + ".txt";
      std::ofstream(root_ + "/" + name, std::ios::binary) << Text(i);
    }
    if (layout == Layout::kShortNamesAmongMany) {
      for (int i = 0; i < kLargeDirectory - kTexts; ++i) {
        std::ofstream(root_ + "/Other entry " + std::to_string(i) + ".dat") << i;
      }
    }
  }
  ~Directory() { std::filesystem::remove_all(root_); }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

Directory& DirectoryOf(Layout layout) {
  static std::map<Layout, std::unique_ptr<Directory>> directories;
  std::unique_ptr<Directory>& directory = directories[layout];
  if (!directory) directory = std::make_unique<Directory>(layout);
  return *directory;
}

// Longer than the tick the drive allows the stamp clock.
constexpr std::int64_t kSettledNanoseconds = 100'000'000;

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Waits until the directory's stamps are older than kSettledNanoseconds.
void WaitUntilSettled(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t age = Nanoseconds(now) - std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim));
  if (age >= kSettledNanoseconds) return;
  const std::int64_t wait = kSettledNanoseconds - age;
  const timespec pause{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
  ::nanosleep(&pause, nullptr);
}

void BM_Batch127(benchmark::State& state, Layout layout) {
  const Directory& directory = DirectoryOf(layout);
  HostMemory memory;
  FakeConsole console;
  FakeClock clock;
  FakeSound sound;
  for (auto _ : state) {
    state.PauseTiming();
    WaitUntilSettled(directory.Root());
    state.ResumeTiming();
    VirtualDrive drive(directory.Root(), directory.Root());
    console = FakeConsole();
    Platform platform;
    platform.files = &drive;
    platform.memory = &memory;
    platform.console = &console;
    platform.clock = &clock;
    platform.sound = &sound;
    if (RunProgram(platform, "/D *.txt") != kExitConverted) state.SkipWithError("the run did not convert everything");
  }
}
// What the host alone takes to list the large directory, the part of a run
// among 50,000 entries that no naming can save.
void BM_ListFiftyThousand(benchmark::State& state) {
  const Directory& directory = DirectoryOf(Layout::kShortNamesAmongMany);
  for (auto _ : state) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.Root().c_str()), ::closedir);
    std::size_t bytes = 0;
    while (const dirent* item = ::readdir(dir.get())) bytes += std::strlen(item->d_name);
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK_CAPTURE(BM_Batch127, ShortNames, Layout::kShortNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Batch127, LongNames, Layout::kLongNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Batch127, AmongFiftyThousand, Layout::kShortNamesAmongMany)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListFiftyThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pagima
