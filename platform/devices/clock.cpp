/*
 * Derives the time of day from the host's real-time clock, in local time.
 */
#include "platform/devices/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace pagima {

double HostClock::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
  const long hundredths = now.tv_nsec / 10'000'000L;
  // Summed as whole hundredths, divided once: 00:01:02.345 gives 6234 / 100 = 62.34.
  return static_cast<double>(seconds * 100L + hundredths) / 100.0;
}

void HostClock::Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace pagima
