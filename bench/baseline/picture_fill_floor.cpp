// The floor of the viewer's load, built with the program's compiler and
// flags: what any loader of a picture must at least do. It reads the
// picture's file and fills fresh memory of the decoded size, both split
// evenly over as many threads as the viewer's decoder uses, and prints the
// milliseconds that took, from before the memory is taken to after the
// last thread has ended. The memory is taken as the viewer's kit takes it
// (aligned to the host's large pages, which it is asked to use), so the
// floor has every advantage the viewer has.
//
// Arguments: the picture's file, the decoded size in bytes, the threads.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kLargePage = 2u << 20;
constexpr std::size_t kReadBytes = 1u << 20;

// Reads bytes [first, last) of `fd` through a buffer of its own; false when
// a read fails.
bool ReadShare(int fd, std::size_t first, std::size_t last) {
  const auto buffer = std::make_unique<char[]>(kReadBytes);
  for (std::size_t at = first; at < last;) {
    const ssize_t got = ::pread(fd, buffer.get(), std::min(kReadBytes, last - at), static_cast<off_t>(at));
    if (got <= 0) return false;
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  const off_t file_size = ::lseek(fd, 0, SEEK_END);
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const unsigned threads = std::max(1u, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  if (file_size <= 0 || size == 0) return 1;

  const auto start = std::chrono::steady_clock::now();
  const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
  auto* memory = static_cast<char*>(std::aligned_alloc(kLargePage, rounded));
  if (memory == nullptr) return 1;
  ::madvise(memory, rounded, MADV_HUGEPAGE);
  std::vector<std::thread> team;
  std::vector<char> read_ok(threads, 0);
  const auto file_bytes = static_cast<std::size_t>(file_size);
  for (unsigned t = 0; t < threads; ++t) {
    team.emplace_back([&, t] {
      read_ok[t] = ReadShare(fd, file_bytes * t / threads, file_bytes * (t + 1) / threads) ? 1 : 0;
      const std::size_t first = size * t / threads;
      std::memset(memory + first, 0xFF, size * (t + 1) / threads - first);
    });
  }
  for (std::thread& thread : team) thread.join();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A byte of each page is looked at afterwards, so the filling cannot be
  // left out.
  unsigned sum = 0;
  for (std::size_t at = 0; at < size; at += 4096) sum += static_cast<unsigned char>(memory[at]);
  std::free(memory);
  ::close(fd);
  if (std::count(read_ok.begin(), read_ok.end(), 1) != static_cast<long>(threads) || sum == 0) return 1;
  std::printf("%.3f\n", ms);
  return 0;
}
