// The imaging worker team's helpers never take a signal the program cleans
// up after.
#include "platform/imaging/worker_team.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/signals.h"
#include "thread_signal_masks.h"

namespace pagima {
namespace {

// A signal taken by a helper would run the clean-up while the caller is in
// the middle of putting a file in place, with the signals held back on its
// own thread only.
TEST(WorkerTeam, HelpersHoldBackTheCleanedUpSignals) {
  constexpr unsigned kHelpers = 3;
  const sigset_t cleaned_up = CleanedUpSignals();
  const std::set<pid_t> before = testing::ThreadsLettingThrough(cleaned_up);
  WorkerTeam team(kHelpers);
  // One piece each for the helpers and the caller, none let go until all
  // have taken theirs: every helper has started by then.
  std::mutex mutex;
  std::condition_variable all_in;
  unsigned in = 0;
  const WorkerTeam::Job job = [&](std::size_t) {
    std::unique_lock<std::mutex> lock(mutex);
    if (++in == kHelpers + 1) all_in.notify_all();
    all_in.wait(lock, [&] { return in == kHelpers + 1; });
  };
  team.Start(kHelpers + 1, job);
  team.Finish();
  EXPECT_TRUE(testing::NewThreads(before, testing::ThreadsLettingThrough(cleaned_up)).empty());
}

}  // namespace
}  // namespace pagima
