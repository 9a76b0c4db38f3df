// A batch run as a script pays for it: the whole process of converting a
// one-line text, against a minimal C++ program of the same compiler and
// flags that opens, writes and closes one small file. Both are started in
// turn in every iteration, so the ratio holds when the machine's speed
// drifts; the peak resident memory of each comes from the kernel's
// accounting of the finished child.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

// Starts `arguments` in `dir` with its streams on /dev/null and waits for
// it. Timed runs are spawned (posix_spawn shares this process's memory
// until the exec), so that neither figure pays for copying the benchmark's
// page tables as a fork would. A spawned child's peak memory, though, is
// that of the benchmark before the exec, so the memory figures come from
// forked runs, whose child holds only this process's own few private pages
// until the exec (the peak_kb of the benchmark itself is shown beside them).
enum class Start { kSpawn, kFork };

Finished RunInDirectory(const std::string& dir, const std::vector<std::string>& arguments, Start how) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (how == Start::kSpawn) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return Finished{};
  } else {
    child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (::chdir(dir.c_str()) != 0 || null < 0) ::_exit(127);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  return AwaitChild(child, start);
}

// The median peak memory of `runs` forked runs.
long MedianPeakKb(const std::string& dir, const std::vector<std::string>& arguments, int runs) {
  std::vector<long> peaks;
  for (int i = 0; i < runs; ++i) peaks.push_back(RunInDirectory(dir, arguments, Start::kFork).peak_kb);
  std::sort(peaks.begin(), peaks.end());
  return peaks[peaks.size() / 2];
}

void BM_OneLineBatchAgainstSmallFileWriter(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("pagima-start-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "line.txt", std::ios::binary) << "A line of text as small as a picture of it.\r\n";
  const std::vector<std::string> batch = {PAGIMA_EXE, "/D", "line.txt"};
  const std::vector<std::string> baseline = {PAGIMA_SMALL_FILE_WRITER, "small.out"};
  double batch_seconds = 0;
  double baseline_seconds = 0;
  bool batch_first = true;
  for (auto _ : state) {
    // Taken in both orders, so that neither always follows the other.
    const Finished a = batch_first ? RunInDirectory(dir, batch, Start::kSpawn) : Finished{};
    const Finished b = RunInDirectory(dir, baseline, Start::kSpawn);
    const Finished c = batch_first ? a : RunInDirectory(dir, batch, Start::kSpawn);
    batch_first = !batch_first;
    if (!c.ok || !b.ok) {
      state.SkipWithError("a process failed");
      break;
    }
    batch_seconds += c.seconds;
    baseline_seconds += b.seconds;
    state.SetIterationTime(c.seconds);
  }
  const auto n = static_cast<double>(state.iterations());
  if (n > 0 && baseline_seconds > 0) {
    constexpr int kMemoryRuns = 5;
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    state.counters["batch_ms"] = batch_seconds / n * 1e3;
    state.counters["baseline_ms"] = baseline_seconds / n * 1e3;
    state.counters["ratio"] = batch_seconds / baseline_seconds;
    state.counters["batch_peak_kb"] = static_cast<double>(MedianPeakKb(dir, batch, kMemoryRuns));
    state.counters["baseline_peak_kb"] = static_cast<double>(MedianPeakKb(dir, baseline, kMemoryRuns));
    state.counters["bench_peak_kb"] = static_cast<double>(self.ru_maxrss);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_OneLineBatchAgainstSmallFileWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
