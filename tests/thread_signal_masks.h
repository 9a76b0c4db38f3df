// Which threads of the test process let a signal through: each thread's
// mask of held-back signals, read from its status in /proc. A thread just
// created holds back every signal until it has started, so a thread is
// looked at once it has shown it runs (it took work, it named itself).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace pagima::testing {

// A thread's name, as it gave it itself (or took it from the process).
inline std::string ThreadName(pid_t id) {
  std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The ids of the threads of this process, the calling one left out.
inline std::set<pid_t> OtherThreads() {
  std::set<pid_t> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t id = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (id != ::gettid()) ids.insert(id);
  }
  return ids;
}

// The ids of the threads of this process, the calling one left out, that
// do not hold back every signal of `set`.
inline std::set<pid_t> ThreadsLettingThrough(const sigset_t& set) {
  constexpr int kHighestSignal = 64;
  std::set<pid_t> letting_through;
  for (const pid_t id : OtherThreads()) {
    std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
    std::uint64_t held = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) held = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    }
    for (int number = 1; number <= kHighestSignal; ++number) {
      if (sigismember(&set, number) == 1 && (held & (std::uint64_t{1} << (number - 1))) == 0) {
        letting_through.insert(id);
        break;
      }
    }
  }
  return letting_through;
}

// The threads of `after` that `before` did not have.
inline std::set<pid_t> NewThreads(const std::set<pid_t>& before, const std::set<pid_t>& after) {
  std::set<pid_t> added;
  for (const pid_t id : after) {
    if (before.count(id) == 0) added.insert(id);
  }
  return added;
}

}  // namespace pagima::testing
