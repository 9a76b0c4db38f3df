/*
 * Keeps the time as whole hundredths of a second, so repeated steps add up without floating-point
 * drift; doubles appear only at the interface.
 */
#include "doubles/fake_clock.h"

#include <cmath>

namespace pagima {

namespace {

std::int64_t ToHundredths(double seconds) { return std::llround(seconds * 100.0); }

}  // namespace

FakeClock::FakeClock(double start_seconds, double step_seconds) {
  Set(start_seconds);
  SetStep(step_seconds);
}

double FakeClock::TimeOfDay() {
  ++readings_;
  const double now = static_cast<double>(now_) / 100.0;
  now_ = (now_ + step_) % kHundredthsPerDay;
  return now;
}

void FakeClock::Set(double seconds) {
  now_ = ToHundredths(seconds) % kHundredthsPerDay;
  // The remainder keeps the sign of its operand: -1 second gives -100, which becomes 8639900, one
  // second before midnight.
  if (now_ < 0) now_ += kHundredthsPerDay;
}

void FakeClock::SetStep(double seconds) { step_ = ToHundredths(seconds); }

double FakeClock::Now() const { return static_cast<double>(now_) / 100.0; }

}  // namespace pagima
