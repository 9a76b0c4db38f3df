// The picture formats against each other: the same text converted to PCX,
// PNG and PBM, each conversion in a child process of its own (forked, so
// that its wall time and peak memory are its own), in turns PCX, PNG, PBM
// so that a busy machine weighs on all alike. Ratios are taken round by
// round against the PCX of the same round.
//
// - LargestText: 2730 lines of 4095 characters (32760 x 32760 pixels).
// - Letter: the sample letter made 60 lines long (a text a user converts
//   most often; the conversion itself, without the program's start).
// - WideAtScale8: 300 lines of 4095 characters at scale 8 to PNG and PBM
//   (262080 x 28800 pixels, past what PCX holds): the peak memory stays
//   that of a piece per thread, whatever the picture's size.
//
// Reported, as medians: each format's wall time and processor time (user
// and system) in ms, PNG and PBM against PCX (png_ratio, pbm_ratio), the
// peak resident memory of each in MB and the pictures' sizes in MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/conversions.h"
#include "convert/glyph_table.h"
#include "doubles/fake_console.h"
#include "largest_text.h"
#include "platform/context.h"
#include "platform/dos/dos_drive.h"

namespace {

using pagima::ConversionOptions;
using pagima::PictureFormat;

constexpr int kRounds = 7;
constexpr std::int16_t kDos866 = 1;
constexpr const char* kText = "C:\\TEXT.TXT";

struct Workspace {
  pagima::bench::LargestTextWorkspace largest;
  std::string letter_dir;
  std::string wide_dir;
  Workspace() {
    letter_dir = largest.dir + "/letter";
    wide_dir = largest.dir + "/wide";
    std::filesystem::create_directories(letter_dir);
    std::filesystem::create_directories(wide_dir);
    std::filesystem::copy_file(largest.dir + "/big.txt", largest.dir + "/text.txt");
    // The sample letter, its lines repeated to 60.
    std::ifstream in(std::string(PAGIMA_SOURCE_DIR) + "/examples/pismo866.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ofstream letter(letter_dir + "/text.txt", std::ios::binary);
    for (std::size_t i = 0; i < 60; ++i) letter << lines[i % lines.size()] << "\n";
    std::ifstream big(largest.dir + "/big.txt", std::ios::binary);
    std::ofstream wide(wide_dir + "/text.txt", std::ios::binary);
    std::string line;
    for (int i = 0; i < 300 && std::getline(big, line); ++i) wide << line << "\n";
  }
};

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

struct ChildFigures {
  bool ok = false;
  double wall = 0;
  double cpu = 0;  // user + system seconds
  long peak_kb = 0;
  double size_mb = 0;
};

// Converts C:\TEXT.TXT of the drive rooted at `dir` in a child process.
ChildFigures ConvertInChild(const std::string& dir, const ConversionOptions& options) {
  const std::string picture = std::string("C:\\TEXT") + std::string(pagima::PictureExtension(options.format));
  const std::string host_picture = dir + "/text" + std::string(pagima::PictureExtension(options.format));
  std::error_code ignored;
  std::filesystem::remove(host_picture, ignored);
  ::sync();
  ChildFigures figures;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    pagima::VirtualDrive drive(dir, dir);
    pagima::FakeConsole console;
    pagima::Platform platform;
    platform.files = &drive;
    platform.console = &console;
    pagima::ProgramState state;
    pagima::FillPcxHeaderConstants(state.PcxHeader);
    pagima::LoadSharedGlyphs(state.GlyphTable);
    state.CodePage = kDos866;
    pagima::LoadGlyphsOfCodePage(state);
    state.SourceName = kText;
    state.OutputName = picture;
    pagima::SilentProgress silent;
    const bool done =
        pagima::ConvertTextToPicture(platform, state, options, silent).outcome == pagima::TextOutcome::kConverted;
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  const bool reaped = ::wait4(child, &status, 0, &usage) == child;
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.ok = reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  figures.peak_kb = usage.ru_maxrss;
  figures.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (figures.ok) figures.size_mb = static_cast<double>(std::filesystem::file_size(host_picture)) / 1e6;
  std::filesystem::remove(host_picture, ignored);
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Named {
  PictureFormat format;
  const char* name;
};
constexpr Named kFormats[] = {{PictureFormat::kPcx, "pcx"}, {PictureFormat::kPng, "png"}, {PictureFormat::kPbm, "pbm"}};

// The formats in turns at `scale`; PCX as the reference when it holds the
// picture (`with_pcx`).
void CompareFormats(benchmark::State& state, const std::string& dir, unsigned scale, bool with_pcx) {
  std::vector<double> wall[3], cpu[3], peak[3], size[3], ratio[3];
  for (auto _ : state) {
    double pcx_wall = 0;
    for (std::size_t f = 0; f < 3; ++f) {
      if (!with_pcx && kFormats[f].format == PictureFormat::kPcx) continue;
      const ChildFigures c = ConvertInChild(dir, {kFormats[f].format, scale});
      if (!c.ok) {
        state.SkipWithError("a conversion failed");
        return;
      }
      if (f == 0) pcx_wall = c.wall;
      wall[f].push_back(c.wall);
      cpu[f].push_back(c.cpu);
      peak[f].push_back(static_cast<double>(c.peak_kb) / 1024.0);
      size[f].push_back(c.size_mb);
      if (with_pcx) ratio[f].push_back(c.wall / pcx_wall);
    }
    state.SetIterationTime(wall[1].back());
  }
  for (std::size_t f = 0; f < 3; ++f) {
    if (wall[f].empty()) continue;
    const std::string name = kFormats[f].name;
    state.counters[name + "_ms"] = Median(wall[f]) * 1000.0;
    state.counters[name + "_cpu_ms"] = Median(cpu[f]) * 1000.0;
    state.counters[name + "_peak_MB"] = Median(peak[f]);
    state.counters[name + "_MB"] = Median(size[f]);
    if (f > 0 && !ratio[f].empty()) state.counters[name + "_ratio"] = Median(ratio[f]);
  }
}

void BM_LargestText(benchmark::State& state) { CompareFormats(state, Shared().largest.dir, 1, true); }
void BM_Letter(benchmark::State& state) { CompareFormats(state, Shared().letter_dir, 1, true); }
void BM_WideAtScale8(benchmark::State& state) { CompareFormats(state, Shared().wide_dir, 8, false); }

BENCHMARK(BM_LargestText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_Letter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds * 3);
BENCHMARK(BM_WideAtScale8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
