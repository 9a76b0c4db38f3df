// The largest text allowed (2730 lines of 4095 mixed printable bytes)
// converted by the program in batch mode, as a process of its own, against
// the floor measured in the same run: dd writing as many bytes as the
// picture has (zeros in blocks of 1 MiB), also as a process of its own, and
// the same bytes written in large buffered writes inside this process.
//
// Every timed command writes a fresh file: the files of the previous
// commands are removed and the system's dirty pages written out before the
// clock starts, so none of them pays for freeing an older file or for the
// writeback of another's. The commands take turns, conversion then floor,
// and each ratio is taken pair by pair.
//
// Argument `cpus`: 0 runs both commands on every processor the process may
// use; 2 pins both to the first two of them.
//
// The largest UTF-8 text with /U against /D follows at the end.
//
// Reported, as medians over the rounds: the conversion's wall time (also
// the manual time), the floor's (dd_ms), their ratio pair by pair
// (ratio_to_dd), the CPU times of both (user + system) and their ratio, the
// buffered writes (buffered_ms) and the ratio to them, the conversion's
// peak resident memory and the picture's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "largest_text.h"

namespace {

using Workspace = pagima::bench::LargestTextWorkspace;

constexpr int kRounds = 9;
constexpr std::size_t kBlockBytes = 1 << 20;

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The processors a child runs on: all the process may use, or the first
// `count` of them.
cpu_set_t Processors(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  if (count <= 0) return allowed;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return chosen;
}

struct ProcessFigures {
  bool ok = false;
  double wall = 0;  // seconds from the fork to the reaping
  double cpu = 0;   // user + system seconds
  long peak_kb = 0;
};

// Runs `argv` in `dir` on `processors` with its output streams on
// /dev/null; the child's own figures.
ProcessFigures RunProcess(const std::string& dir, const std::vector<std::string>& argv, const cpu_set_t& processors) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProcessFigures figures;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::sched_setaffinity(0, sizeof processors, &processors);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool reaped = ::wait4(child, &status, 0, &usage) == child;
  const auto end = std::chrono::steady_clock::now();
  figures.ok = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  figures.wall = std::chrono::duration<double>(end - start).count();
  figures.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  figures.peak_kb = usage.ru_maxrss;
  return figures;
}

// Writes `size` bytes with 1 MiB buffered writes and closes the file.
void WriteBuffered(const std::string& path, std::uintmax_t size) {
  std::vector<char> block(kBlockBytes, '\x55');
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::setvbuf(f, nullptr, _IOFBF, kBlockBytes);
  for (std::uintmax_t left = size; left > 0;) {
    const std::size_t piece = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    std::fwrite(block.data(), 1, piece, f);
    left -= piece;
  }
  std::fclose(f);
}

// Removes what the timed commands wrote and writes the rest out, so the
// next one starts with no older file and no writeback of others.
void ClearOutputs(const Workspace& w) {
  std::error_code ignored;
  for (const char* name : {"big.pcx", "fresh.bin", "buffered.bin"}) std::filesystem::remove(w.dir + "/" + name, ignored);
  ::sync();
}

void BM_ConvertLargestText(benchmark::State& state) {
  Workspace& w = Shared();
  const cpu_set_t processors = Processors(static_cast<int>(state.range(0)));
  const std::vector<std::string> convert = {PAGIMA_EXE, "/D", "big.txt"};
  std::vector<double> convert_wall, convert_cpu, dd_wall, dd_cpu, wall_ratio, cpu_ratio, buffered, buffered_ratio;
  long peak_kb = 0;
  std::uintmax_t size = 0;
  for (auto _ : state) {
    ClearOutputs(w);
    const ProcessFigures c = RunProcess(w.dir, convert, processors);
    if (!c.ok) {
      state.SkipWithError("the conversion failed");
      break;
    }
    state.SetIterationTime(c.wall);
    size = std::filesystem::file_size(w.dir + "/big.pcx");
    peak_kb = std::max(peak_kb, c.peak_kb);

    // iflag=count_bytes counts bytes, so the file has exactly `size`.
    ClearOutputs(w);
    const ProcessFigures d = RunProcess(
        w.dir, {"dd", "if=/dev/zero", "of=fresh.bin", "bs=1M", "count=" + std::to_string(size), "iflag=count_bytes"},
        processors);
    if (!d.ok) {
      state.SkipWithError("dd failed");
      break;
    }

    ClearOutputs(w);
    const auto start = std::chrono::steady_clock::now();
    WriteBuffered(w.dir + "/buffered.bin", size);
    const double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    convert_wall.push_back(c.wall);
    convert_cpu.push_back(c.cpu);
    dd_wall.push_back(d.wall);
    dd_cpu.push_back(d.cpu);
    wall_ratio.push_back(c.wall / d.wall);
    cpu_ratio.push_back(c.cpu / d.cpu);
    buffered.push_back(b);
    buffered_ratio.push_back(c.wall / b);
  }
  ClearOutputs(w);
  if (convert_wall.empty()) return;
  constexpr double kMs = 1000.0;
  state.counters["convert_ms"] = Median(convert_wall) * kMs;
  state.counters["dd_ms"] = Median(dd_wall) * kMs;
  state.counters["ratio_to_dd"] = Median(wall_ratio);
  state.counters["convert_cpu_ms"] = Median(convert_cpu) * kMs;
  state.counters["dd_cpu_ms"] = Median(dd_cpu) * kMs;
  state.counters["cpu_ratio_to_dd"] = Median(cpu_ratio);
  state.counters["buffered_ms"] = Median(buffered) * kMs;
  state.counters["ratio"] = Median(buffered_ratio);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["output_MB"] = static_cast<double>(size) / 1e6;
}

BENCHMARK(BM_ConvertLargestText)
    ->ArgName("cpus")
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds);

// The largest UTF-8 text (2730 lines of 4095 cells) converted with /U,
// against the largest DOS-866 text of the same picture size converted with
// /D in the same rounds, one after the other: ratio_to_D is the /U time over
// the /D time.
void BM_ConvertLargestUtf8Text(benchmark::State& state) {
  Workspace& w = Shared();
  const cpu_set_t processors = Processors(0);
  double utf8_total = 0;
  double dos_total = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    double seconds[2] = {};
    const char* const modes[2][2] = {{"/D", "big.txt"}, {"/U", "big-utf8.txt"}};
    for (int m = 0; m < 2; ++m) {
      std::filesystem::remove(w.dir + (m == 0 ? "/big.pcx" : "/big-utf8.pcx"));
      ::sync();
      const ProcessFigures run = RunProcess(w.dir, {PAGIMA_EXE, modes[m][0], modes[m][1]}, processors);
      if (!run.ok) {
        state.SkipWithError("the conversion failed");
        return;
      }
      if (m == 1) peak_kb = std::max(peak_kb, run.peak_kb);
      seconds[m] = run.wall;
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
