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

  // Called between two steps of long work that the user watches (the lines
  // of a conversion): a host that shows the screen in a window takes its
  // events and shows what changed, at most once per display refresh. It
  // never waits. By default nothing: a screen of the host's own shows
  // every change as it is made.
  virtual void ShowWork() {}
};

// The host's local time of day; Yield sleeps about a millisecond.
class HostClock final : public Clock {
 public:
  double TimeOfDay() override;
  void Yield() override;
};

}  // namespace pagima
