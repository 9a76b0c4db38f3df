// A clock for tests: waits take no real time.
#pragma once

#include <cstdint>

#include "platform/devices/clock.h"

namespace pagima {

// A clock for tests that moves on by itself: every reading returns the
// current time and then advances it by one step (a hundredth of a second
// unless set otherwise), wrapping at midnight. Waits therefore take no
// real time. Yield only counts.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start_seconds = 12 * 3600.0, double step_seconds = 0.01);

  double TimeOfDay() override;
  void Yield() override { ++yields_; }

  void Set(double seconds);
  void SetStep(double seconds);
  double Now() const;  // the time the next reading will return
  long readings() const { return readings_; }
  long yields() const { return yields_; }

 private:
  static constexpr std::int64_t kHundredthsPerDay = 8640000;
  std::int64_t now_ = 0;   // hundredths of a second since midnight
  std::int64_t step_ = 1;  // hundredths added by every reading
  long readings_ = 0;
  long yields_ = 0;
};

}  // namespace pagima
