// The imaging kit on the largest picture: the picture of the largest text
// (2730 lines of 4095 mixed bytes, 32760 x 32760 pixels, about 140 MB of
// PCX), made once by the program in batch mode.
//
// BM_LoadLargestPicture, in rounds: the kit loading the file into a new
// buffer (manual time), against `cat file > /dev/null` and against the
// floor of a load (bench/baseline/picture_fill_floor.cpp: the file read and
// fresh memory of the decoded size filled, on as many threads as the
// kit's decoder uses; the fastest of three runs in each round), all warm
// (the file has just been read), in turn in every round; medians of the
// times and of the ratios round by round, and the first round's load
// alone (the kit starts its decoding threads in it, and keeps them for
// the loads after it);
// netpbm's pcxtoppm once on the same file; and, from a child process that
// loads the picture and redraws the window at 100 offsets, its peak
// resident memory above what it started with, less the buffer.
// BM_RedrawWindow: the 640 x 456 window drawn from that buffer at an
// offset; BM_ScrollKeyAtTheFarCorner: one scroll key and the redraw after
// it, at the bottom-right corner.
//
// Run: build/pagima_bench --benchmark_filter='Largest|Redraw|ScrollKey' --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "largest_text.h"
#include "platform/context.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/vga_virtual.h"
#include "platform/dos/dos_drive.h"
#include "platform/imaging/pcx_decoder.h"
#include "platform/imaging/pcx_kit.h"
#include "platform/imaging/picture_view.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 32760;
constexpr const char* kPictureName = "C:\\BIG.PCX";

struct PictureWorkspace {
  pagima::bench::LargestTextWorkspace text;
  bool made = false;
  PictureWorkspace() {
    const std::string command = "cd '" + text.dir + "' && '" PAGIMA_EXE "' /D big.txt > /dev/null";
    made = std::system(command.c_str()) == 0 && std::filesystem::exists(Picture());
  }
  std::string Picture() const { return text.dir + "/big.pcx"; }
};

PictureWorkspace& Shared() {
  static PictureWorkspace workspace;
  return workspace;
}

// The kit over a drive whose root is the workspace.
struct Kit {
  explicit Kit(const std::string& dir) : drive(dir, dir) {
    platform.files = &drive;
    platform.video = &vga;
    kit.SetWorkBuffer(work.data(), static_cast<std::uint32_t>(work.size()));
    kit.SelectDisplayType(pagima::display_type::kVga640x480x2);
    kit.Graphics(1);
  }
  // Loads the picture into a new buffer; 0 when it failed.
  std::uint32_t Load() {
    std::uint32_t handle = 0;
    if (kit.CreateBuffer(pagima::memory_kind::kExpanded, handle, pagima::display_type::kVga640x480x2, kSide, kSide) != 0) {
      return 0;
    }
    if (kit.LoadFile(kPictureName, handle) != 0) {
      kit.FreeBuffer(handle);
      return 0;
    }
    return handle;
  }

  pagima::VirtualDrive drive;
  pagima::VirtualVga vga;
  pagima::Platform platform;
  pagima::PcxImagingKit kit{platform};
  std::vector<std::uint8_t> work = std::vector<std::uint8_t>(6400);
};

double Seconds(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == field && status >> value) return value;
  }
  return -1;
}

// In a child: what loading and viewing the picture adds to the resident
// memory at its peak, in kilobytes; -1 when it failed.
long PeakAboveStart(const std::string& dir) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    long result = -1;
    {
      Kit kit(dir);
      const long start = StatusKilobytes("VmRSS:");
      if (const std::uint32_t handle = kit.Load()) {
        const pagima::ViewWindow window{0, 0, 639, 455};
        for (int i = 0; i < 100; ++i) {
          pagima::DrawPictureWindow(kit.vga, kit.kit.Bits(handle), pagima::MonoStride(kSide), window, (i * 331) % (kSide - 640),
                                    (i * 317) % (kSide - 456));
        }
        result = StatusKilobytes("VmHWM:") - start;
      }
    }
    if (::write(pipe_ends[1], &result, sizeof result) != sizeof result) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  long result = -1;
  if (::read(pipe_ends[0], &result, sizeof result) != sizeof result) result = -1;
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The floor's own figure in seconds, from its output; -1 when it failed.
double OneFloorSeconds(const std::string& picture, std::size_t decoded_bytes, unsigned threads) {
  const std::string command = "'" PAGIMA_PICTURE_FILL_FLOOR "' '" + picture + "' " + std::to_string(decoded_bytes) + " " +
                              std::to_string(threads);
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return -1;
  double ms = -1;
  if (std::fscanf(output, "%lf", &ms) != 1) ms = -1;
  return ::pclose(output) == 0 && ms >= 0 ? ms / 1000 : -1;
}

// Runs of the floor a round takes the fastest of: one run alone moves by
// half from run to run on a shared machine, which would make the ratio to
// it mean little; the fastest of three is the floor at its best, so the
// load is never measured against a floor slowed by a busy moment.
constexpr int kFloorRuns = 3;

// The fastest of kFloorRuns runs of the floor, in seconds; -1 when one
// failed.
double FloorSeconds(const std::string& picture, std::size_t decoded_bytes, unsigned threads) {
  double best = -1;
  for (int run = 0; run < kFloorRuns; ++run) {
    const double seconds = OneFloorSeconds(picture, decoded_bytes, threads);
    if (seconds < 0) return -1;
    best = best < 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

void BM_LoadLargestPicture(benchmark::State& state) {
  PictureWorkspace& w = Shared();
  if (!w.made) {
    state.SkipWithError("the largest picture could not be made");
    return;
  }
  const std::string picture = w.Picture();
  const std::size_t decoded_bytes = pagima::MonoStride(kSide) * kSide;
  const unsigned threads = pagima::HostPcxThreads().threads;
  Kit kit(w.text.dir);
  std::vector<double> cat, load, floor, per_cat, per_floor;
  for (auto _ : state) {
    cat.push_back(Seconds("cat '" + picture + "' > /dev/null"));
    floor.push_back(FloorSeconds(picture, decoded_bytes, threads));
    const auto start = Clock::now();
    const std::uint32_t handle = kit.Load();
    load.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (handle == 0 || floor.back() < 0) {
      state.SkipWithError(handle == 0 ? "the kit could not load the picture" : "the floor failed");
      return;
    }
    kit.kit.FreeBuffer(handle);
    state.SetIterationTime(load.back());
    per_cat.push_back(load.back() / cat.back());
    per_floor.push_back(load.back() / floor.back());
  }
  const double netpbm = Seconds("pcxtoppm '" + picture + "' > /dev/null 2>&1");
  const long peak_kb = PeakAboveStart(w.text.dir);
  const double buffer_mb = static_cast<double>(decoded_bytes) / (1024.0 * 1024.0);
  constexpr double kMs = 1000.0;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(picture)) / (1024.0 * 1024.0);
  state.counters["threads"] = threads;
  state.counters["load_ms"] = Median(load) * kMs;
  state.counters["first_load_ms"] = load.front() * kMs;
  state.counters["cat_ms"] = Median(cat) * kMs;
  state.counters["floor_ms"] = Median(floor) * kMs;
  state.counters["load_per_cat"] = Median(per_cat);
  state.counters["load_per_floor"] = Median(per_floor);
  state.counters["pcxtoppm_ms"] = netpbm * kMs;
  state.counters["pcxtoppm_per_load"] = netpbm / Median(load);
  state.counters["buffer_MB"] = buffer_mb;
  state.counters["peak_over_buffer_MB"] = static_cast<double>(peak_kb) / 1024.0 - buffer_mb;
}

// Seven rounds of cat, floor and load in turn; the figures are their
// medians, the ratios taken round by round.
BENCHMARK(BM_LoadLargestPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The buffer loaded once for the drawing benchmarks.
struct LoadedPicture {
  Kit kit{Shared().text.dir};
  std::uint32_t handle = Shared().made ? kit.Load() : 0;
};

LoadedPicture& Loaded() {
  static LoadedPicture loaded;
  return loaded;
}

void BM_RedrawWindow(benchmark::State& state) {
  LoadedPicture& p = Loaded();
  if (p.handle == 0) {
    state.SkipWithError("the largest picture could not be loaded");
    return;
  }
  const pagima::ViewWindow window{0, 0, 639, 455};
  const auto x = static_cast<std::int32_t>(state.range(0));
  const auto y = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) {
    pagima::DrawPictureWindow(p.kit.vga, p.kit.kit.Bits(p.handle), pagima::MonoStride(kSide), window, x, y);
    benchmark::DoNotOptimize(p.kit.vga.pixels().data());
  }
}

BENCHMARK(BM_RedrawWindow)
    ->Unit(benchmark::kMicrosecond)
    ->Args({0, 0})
    ->Args({12345, 6789})
    ->Args({kSide - 640, kSide - 456});

void BM_ScrollKeyAtTheFarCorner(benchmark::State& state) {
  LoadedPicture& p = Loaded();
  if (p.handle == 0) {
    state.SkipWithError("the largest picture could not be loaded");
    return;
  }
  const pagima::ViewWindow window{0, 0, 639, 455};
  pagima::ViewScroll scroll(kSide, kSide, window.width(), window.height());
  scroll.Press({0, pagima::key_code::kCtrlPgDn});
  bool left = true;
  for (auto _ : state) {
    // Left and Right in turn, so the window moves every time.
    scroll.Press({0, left ? pagima::key_code::kLeft : pagima::key_code::kRight});
    left = !left;
    pagima::DrawPictureWindow(p.kit.vga, p.kit.kit.Bits(p.handle), pagima::MonoStride(kSide), window, scroll.x(), scroll.y());
    benchmark::DoNotOptimize(p.kit.vga.pixels().data());
  }
}

BENCHMARK(BM_ScrollKeyAtTheFarCorner)->Unit(benchmark::kMicrosecond);

}  // namespace
