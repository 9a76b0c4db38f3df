// The host command line as a user runs it, whole processes timed:
// - 200 one-page letters converted by one run, against the same 200 each
//   converted by a run of its own, one after the other (taken in turn in
//   every iteration, so the ratio holds when the machine's speed drifts);
// - the peak resident memory of the largest text read from standard input
//   against the same text named as a file, and of a text drawn at scale 8
//   from standard input, from the kernel's accounting of the child.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "largest_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLetters = 200;
constexpr int kLetterLines = 60;

// Runs the program with `arguments` in `dir`, its standard input from
// `input` (a path) and its other streams on /dev/null.
Finished RunPagima(const fs::path& dir, const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<std::string> all = {PAGIMA_EXE};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    const int null = ::open("/dev/null", O_RDWR);
    if (::chdir(dir.c_str()) != 0 || in < 0 || null < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return AwaitChild(child, start);
}

std::string LetterName(int i) { return "letter" + std::to_string(1000 + i) + ".txt"; }

// A one-page letter in UTF-8: 60 lines of about 70 characters.
void WriteLetters(const fs::path& dir) {
  const std::string line = "Dear friend, this is line of a letter. Дорогой друг, это строка письма.";
  for (int i = 0; i < kLetters; ++i) {
    std::ofstream out(dir / LetterName(i), std::ios::binary);
    for (int l = 0; l < kLetterLines; ++l) out << line << " " << l << "\n";
  }
}

void BM_TwoHundredLettersOneRunAgainstOneRunEach(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("pagima-host-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WriteLetters(dir);
  std::vector<std::string> one_run = {"-q", "--"};
  for (int i = 0; i < kLetters; ++i) one_run.push_back(LetterName(i));
  double one_run_seconds = 0;
  double each_seconds = 0;
  for (auto _ : state) {
    const Finished together = RunPagima(dir, one_run, "/dev/null");
    double each = 0;
    bool ok = together.ok;
    for (int i = 0; i < kLetters && ok; ++i) {
      const Finished alone = RunPagima(dir, {"-q", "--", LetterName(i)}, "/dev/null");
      ok = alone.ok;
      each += alone.seconds;
    }
    if (!ok) {
      state.SkipWithError("a run failed");
      break;
    }
    one_run_seconds += together.seconds;
    each_seconds += each;
    state.SetIterationTime(together.seconds);
  }
  const auto n = static_cast<double>(state.iterations());
  if (n > 0 && one_run_seconds > 0) {
    state.counters["one_run_ms"] = one_run_seconds / n * 1e3;
    state.counters["one_run_each_ms"] = each_seconds / n * 1e3;
    state.counters["speedup"] = each_seconds / one_run_seconds;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_TwoHundredLettersOneRunAgainstOneRunEach)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// A text of `lines` lines of `width` letters, UTF-8.
void WriteWideText(const fs::path& path, int lines, int width) {
  std::ofstream out(path, std::ios::binary);
  const std::string line(static_cast<std::size_t>(width), 'W');
  for (int i = 0; i < lines; ++i) out << line << "\n";
}

void BM_StandardInputPeakMemory(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("pagima-stdin-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string largest = (dir / "largest.txt").string();
  pagima::bench::WriteLargestText(largest);
  const std::string scaled = (dir / "scaled.txt").string();
  WriteWideText(scaled, 300, 400);
  long named_kb = 0;
  long piped_kb = 0;
  long scaled_kb = 0;
  double piped_seconds = 0;
  for (auto _ : state) {
    const Finished named = RunPagima(dir, {"-e", "cp866", "-f", "pcx", "-o", "named.pcx", "largest.txt"}, "/dev/null");
    const Finished piped = RunPagima(dir, {"-e", "cp866", "-f", "pcx", "-o", "-", "-"}, largest);
    const Finished eight = RunPagima(dir, {"-s", "8", "-o", "-", "-"}, scaled);
    if (!named.ok || !piped.ok || !eight.ok) {
      state.SkipWithError("a run failed");
      break;
    }
    named_kb = std::max(named_kb, named.peak_kb);
    piped_kb = std::max(piped_kb, piped.peak_kb);
    scaled_kb = std::max(scaled_kb, eight.peak_kb);
    piped_seconds += piped.seconds;
    state.SetIterationTime(piped.seconds);
  }
  const auto n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["named_peak_MB"] = static_cast<double>(named_kb) / 1024.0;
    state.counters["stdin_peak_MB"] = static_cast<double>(piped_kb) / 1024.0;
    state.counters["stdin_scale8_peak_MB"] = static_cast<double>(scaled_kb) / 1024.0;
    state.counters["text_MB"] = static_cast<double>(fs::file_size(largest)) / (1024.0 * 1024.0);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_StandardInputPeakMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
