// The helper threads: their helpers never take a signal the program cleans
// up after, and both policies on them do every piece once, before the
// caller collects it, whoever takes it.
#include "platform/helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "platform/imaging/worker_team.h"
#include "platform/signals.h"
#include "thread_signal_masks.h"

namespace pagima {
namespace {

// A signal taken by a helper would run the clean-up while the caller is in
// the middle of putting a file in place, with the signals held back on its
// own thread only.
TEST(HelperThreads, HelpersHoldBackTheCleanedUpSignals) {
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

// A fork-join started again and again: every piece of each job is done
// exactly once by the time Finish returns, and no piece of one job is seen
// by the next.
TEST(HelperThreads, WorkerTeamFinishesEveryPieceOfEachJobOnce) {
  constexpr std::size_t kPieces = 97;
  for (const unsigned helpers : {0u, 1u, 4u}) {
    WorkerTeam team(helpers);
    for (int job_number = 0; job_number < 20; ++job_number) {
      std::vector<std::atomic<int>> done(kPieces);
      const WorkerTeam::Job job = [&](std::size_t piece) { done.at(piece).fetch_add(1); };
      team.Start(kPieces, job);
      team.Finish();
      for (std::size_t i = 0; i < kPieces; ++i) ASSERT_EQ(done[i].load(), 1) << "helpers " << helpers << ", piece " << i;
    }
  }
}

// The ordered stream as the picture writer drives it: each piece's place is
// filled once the piece `places` before it is collected, and a collected
// piece shows the work done on it, done once, on a thread of the stream.
TEST(HelperThreads, OrderedStreamCollectsEachPieceWorkedOnceInItsPlace) {
  constexpr std::size_t kPieces = 500;
  constexpr std::size_t kPlaces = 4;
  for (const unsigned helpers : {0u, 1u, 3u}) {
    struct Place {
      std::size_t piece = 0;
      std::size_t worked = 0;  // the piece the work saw
      int times = 0;
      unsigned slot = 0;
    };
    std::vector<Place> places(kPlaces);
    OrderedStream* stream_of_work = nullptr;
    OrderedStream stream(helpers, kPlaces, [&](std::size_t piece, unsigned slot) {
      Place& place = places[stream_of_work->PlaceOf(piece)];
      place.worked = place.piece;
      ++place.times;
      place.slot = slot;
    });
    stream_of_work = &stream;
    std::size_t filled = 0;
    for (std::size_t n = 0; n < kPieces; ++n) {
      for (; filled < kPieces && filled < n + kPlaces; ++filled) {
        places[stream.PlaceOf(filled)] = Place{filled, kPieces, 0, 0};
        stream.HandOver();
      }
      stream.Collect(n);
      const Place& place = places[stream.PlaceOf(n)];
      ASSERT_EQ(place.worked, n) << "helpers " << helpers;
      ASSERT_EQ(place.times, 1) << "helpers " << helpers << ", piece " << n;
      ASSERT_LE(place.slot, stream.Helpers());
      if (helpers == 0) {
        ASSERT_EQ(place.slot, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace pagima
