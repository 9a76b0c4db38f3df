// Time of day and the pacing of busy waits. The program's waits are loops
// that read the time again and again; Yield lets the host give the
// processor away between two looks that found nothing new.
#pragma once

#include <cstdint>

namespace pagima {

class Clock {
 public:
  static constexpr double kSecondsPerDay = 86400.0;

  virtual ~Clock() = default;

  // Seconds since midnight, to hundredths; restarts at 0 at midnight.
  virtual double TimeOfDay() = 0;

  // Called inside a busy wait after a look that found nothing changed.
  virtual void Yield() = 0;

  // The same, in a wait that has nothing to do before `hundredths` more
  // hundredths of a second have passed unless a key or the mouse comes: a
  // host that wakes up for those may sleep until then. By default, a Yield.
  virtual void YieldFor(std::int64_t hundredths) {
    (void)hundredths;
    Yield();
  }
};

// The host's local time of day; Yield sleeps about a millisecond.
class HostClock final : public Clock {
 public:
  double TimeOfDay() override;
  void Yield() override;
};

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
