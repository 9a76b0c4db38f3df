/*
 * Supplies the time of day from the host's local time, or from a counter of whole hundredths that
 * moves only when read, so scripted runs repeat exactly.
 */
#include "platform/devices/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace pagima {

namespace {

// Rounds, because 0.29 * 100 falls just below 29 and truncation would lose a hundredth.
std::int64_t ToHundredths(double seconds) { return std::llround(seconds * 100.0); }

}  // namespace

double HostClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
  const long hundredths = now.tv_nsec / 10'000'000L;
  return static_cast<double>(seconds * 100L + hundredths) / 100.0;
}

void HostClock::Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

FakeClock::FakeClock(double start_seconds, double step_seconds) {
  Set(start_seconds);
  SetStep(step_seconds);
}

double FakeClock::TimeOfDay() {
  ++readings_;
  const double now = static_cast<double>(now_) / 100.0;
  // Wraps at midnight: 8639999 plus a step of 1 gives 0.
  now_ = (now_ + step_) % kHundredthsPerDay;
  return now;
}

void FakeClock::Set(double seconds) {
  now_ = ToHundredths(seconds) % kHundredthsPerDay;
  // The remainder of a negative time is negative; -1 second becomes 8639900.
  if (now_ < 0) now_ += kHundredthsPerDay;
}

void FakeClock::SetStep(double seconds) { step_ = ToHundredths(seconds); }

double FakeClock::Now() const { return static_cast<double>(now_) / 100.0; }

}  // namespace pagima
