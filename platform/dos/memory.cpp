#include "platform/dos/memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace pagima {

namespace {

// MemAvailable of /proc/meminfo: what the host can hand out without
// swapping. An unreadable figure counts as plenty, so a host without it is
// never refused.
std::uint32_t AvailableHostBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::string unit;
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemAvailable:") {
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(kilobytes * 1024u, UINT32_MAX));
    }
  }
  return UINT32_MAX;
}

}  // namespace

std::uint32_t HostMemory::Available() {
  constexpr auto kReadingLifetime = std::chrono::milliseconds(250);
  const auto now = std::chrono::steady_clock::now();
  if (!read_ || now - read_at_ >= kReadingLifetime) {
    available_ = AvailableHostBytes();
    read_at_ = now;
    read_ = true;
  }
  return available_;
}

std::uint32_t HostMemory::FreeGeneral() { return Available(); }
std::uint32_t HostMemory::FreeString() { return Available(); }

}  // namespace pagima
