// The largest text allowed (2730 lines of 4095 mixed printable bytes)
// converted by the program in batch mode, against a baseline measured in
// the same run (and the largest UTF-8 text with /U against /D below): writing as many bytes as the picture has to a file with
// large buffered writes, and dd writing them as a process of its own.
//
// Reported per repetition: wall time of the conversion (manual time), the
// baselines' times, the ratios to them (ratio, ratio_to_dd), the child's peak resident memory and the
// picture's size. Run with --benchmark_repetitions for medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "largest_text.h"

namespace {

using Workspace = pagima::bench::LargestTextWorkspace;

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

// Runs the program in `dir` on `text` with the batch letter `mode`; returns
// the child's peak resident memory in kilobytes, or -1 when it failed.
long RunProgram(const std::string& dir, const char* mode = "/D", const char* text = "big.txt") {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(PAGIMA_EXE, "pagima", mode, text, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Runs dd writing `size` bytes of zeros to `path` in blocks of 1 MiB (the
// last block short): the same job as the conversion's output, done by the
// host's own copying tool as a process of its own. False when it failed.
bool RunDd(const std::string& path, std::uintmax_t size) {
  const std::string of = "of=" + path;
  const std::string count = "count=" + std::to_string(size);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    // iflag=count_bytes counts bytes, so the file has exactly `size`.
    ::execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", count.c_str(), "iflag=count_bytes",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `size` bytes with 1 MB buffered writes and closes the file.
void WriteBaseline(const std::string& path, std::uintmax_t size) {
  std::vector<char> block(1 << 20, '\x55');
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  for (std::uintmax_t left = size; left > 0;) {
    const std::size_t piece = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    std::fwrite(block.data(), 1, piece, f);
    left -= piece;
  }
  std::fclose(f);
}

void BM_ConvertLargestText(benchmark::State& state) {
  Workspace& w = Shared();
  const std::string picture = w.dir + "/big.pcx";
  double baseline_total = 0;
  double dd_total = 0;
  double convert_total = 0;
  long peak_kb = 0;
  std::uintmax_t size = 0;
  for (auto _ : state) {
    // Both sides write a new file: the picture of the previous round goes
    // first (its removal would otherwise be timed as well).
    std::filesystem::remove(picture);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const long rss = RunProgram(w.dir);
    const auto end = std::chrono::steady_clock::now();
    if (rss < 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    convert_total += seconds;
    peak_kb = std::max(peak_kb, rss);
    size = std::filesystem::file_size(picture);

    ::sync();
    const auto base_start = std::chrono::steady_clock::now();
    WriteBaseline(w.dir + "/baseline.bin", size);
    const auto base_end = std::chrono::steady_clock::now();
    baseline_total += std::chrono::duration<double>(base_end - base_start).count();
    std::filesystem::remove(w.dir + "/baseline.bin");

    ::sync();
    const auto dd_start = std::chrono::steady_clock::now();
    if (!RunDd(w.dir + "/dd.bin", size)) {
      state.SkipWithError("dd failed");
      break;
    }
    const auto dd_end = std::chrono::steady_clock::now();
    dd_total += std::chrono::duration<double>(dd_end - dd_start).count();
    std::filesystem::remove(w.dir + "/dd.bin");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["baseline_s"] = baseline_total / n;
  state.counters["ratio"] = convert_total / baseline_total;
  state.counters["dd_s"] = dd_total / n;
  state.counters["ratio_to_dd"] = convert_total / dd_total;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["output_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}

BENCHMARK(BM_ConvertLargestText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The largest UTF-8 text (2730 lines of 4095 cells) converted with /U,
// against the largest DOS-866 text of the same picture size converted with
// /D in the same rounds, one after the other: ratio_to_D is the /U time over
// the /D time.
void BM_ConvertLargestUtf8Text(benchmark::State& state) {
  Workspace& w = Shared();
  double utf8_total = 0;
  double dos_total = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    double seconds[2] = {};
    const char* const modes[2][2] = {{"/D", "big.txt"}, {"/U", "big-utf8.txt"}};
    for (int m = 0; m < 2; ++m) {
      std::filesystem::remove(w.dir + (m == 0 ? "/big.pcx" : "/big-utf8.pcx"));
      ::sync();
      const auto start = std::chrono::steady_clock::now();
      const long rss = RunProgram(w.dir, modes[m][0], modes[m][1]);
      const auto end = std::chrono::steady_clock::now();
      if (rss < 0) {
        state.SkipWithError("the conversion failed");
        return;
      }
      if (m == 1) peak_kb = std::max(peak_kb, rss);
      seconds[m] = std::chrono::duration<double>(end - start).count();
    }
    state.SetIterationTime(seconds[1]);
    dos_total += seconds[0];
    utf8_total += seconds[1];
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["dos_s"] = dos_total / n;
  state.counters["ratio_to_D"] = utf8_total / dos_total;
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["text_MB"] =
      static_cast<double>(std::filesystem::file_size(w.dir + "/big-utf8.txt")) / (1024.0 * 1024.0);
}

BENCHMARK(BM_ConvertLargestUtf8Text)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
