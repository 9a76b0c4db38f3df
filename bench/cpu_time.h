// CPU time used so far, for the benchmarks that measure what waiting costs.
#pragma once

#include <sys/resource.h>

namespace pagima {

// Seconds of user and system time of RUSAGE_THREAD (the calling thread) or
// RUSAGE_SELF (the whole process, every thread of it).
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace pagima
