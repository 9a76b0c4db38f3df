/*
 * Counts the processors the calling thread may be scheduled on, falling back to the hardware
 * count.
 */
#include "platform/processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace pagima {

unsigned UsableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(static_cast<unsigned>(CPU_COUNT(&allowed)), 1u);
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace pagima
