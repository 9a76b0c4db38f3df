// The virtual drive against the host: listing a large directory and opening
// one file in it, compared with reading the same directory straight from
// the host (the baseline: readdir and stat of every entry).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doubles/fake_memory.h"
#include "files/fatr_listing.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/memory.h"

namespace pagima {
namespace {

constexpr int kFiles = 2000;

// A directory of kFiles entries, half of them with names that need aliases.
class BigDirectory {
 public:
  BigDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagima-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = i % 2 == 0 ? "f" + std::to_string(i) + ".txt" : "Chapter " + std::to_string(i) + ".txt";
      std::ofstream(root_ + "/" + name) << i;
    }
  }
  ~BigDirectory() { std::filesystem::remove_all(root_); }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

BigDirectory& Directory() {
  static BigDirectory directory;
  return directory;
}

void BM_HostReadAndStat(benchmark::State& state) {
  const std::string& root = Directory().Root();
  for (auto _ : state) {
    DIR* dir = ::opendir(root.c_str());
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
      struct stat info {};
      count += ::stat((root + "/" + entry->d_name).c_str(), &info) == 0 ? 1 : 0;
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_HostReadAndStat)->Unit(benchmark::kMillisecond);

void BM_ListDirectoryLevel4(benchmark::State& state) {
  VirtualDrive drive(Directory().Root(), Directory().Root());
  FakeMemory memory;
  Platform platform;
  platform.files = &drive;
  platform.memory = &memory;
  BoundedArray<std::string> result(1, kFiles);
  for (auto _ : state) {
    std::int16_t count = kFiles;
    std::int16_t status = 0;
    ListDirectory(platform, result, count, 4, 0, "*.*", status);
    if (count != kFiles) state.SkipWithError("listing incomplete");
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_ListDirectoryLevel4)->Unit(benchmark::kMillisecond);

void BM_OpenByAlias(benchmark::State& state) {
  VirtualDrive drive(Directory().Root(), Directory().Root());
  for (auto _ : state) {
    FileHandle handle = 0;
    if (drive.OpenForReading("CHAPT~99.TXT", handle) != dos_error::kNone) state.SkipWithError("not found");
    drive.Close(handle);
  }
}
BENCHMARK(BM_OpenByAlias)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagima
