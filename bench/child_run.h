// What the benchmarks that time whole processes read of a finished child:
// its wall time from its start, its peak resident memory from the kernel's
// accounting, and whether it ended well.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>

struct Finished {
  double seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

// Waits for `child`, started at `start`; a child that could not be started
// (a negative pid) is a run that did not end well.
inline Finished AwaitChild(pid_t child, std::chrono::steady_clock::time_point start) {
  Finished finished;
  if (child < 0) return finished;
  int status = 0;
  rusage usage{};
  finished.ok = ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.peak_kb = usage.ru_maxrss;
  return finished;
}
