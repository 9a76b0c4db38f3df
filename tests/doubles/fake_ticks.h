// Ticks for tests of the window host: they stand still until the test
// moves them on, which it may do from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/hosts/ticks.h"

namespace pagima {

class FakeTicks final : public Ticks {
 public:
  // Not 0, as a real count is not by the time a window is open.
  explicit FakeTicks(std::uint64_t start_ms = 1000) : now_ms_(start_ms) {}
  std::uint64_t Milliseconds() override { return now_ms_.load(); }
  void Advance(std::uint64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<std::uint64_t> now_ms_;
};

}  // namespace pagima
