// The program's one way of running work on helper threads. Work comes as
// numbered tasks 0, 1, 2, ... that the caller offers in order; the helpers
// take them in that order, and the caller collects them: one by number,
// doing it itself when no helper has taken it yet, or all that are offered,
// doing those left untaken itself. The helpers start with the cleaned-up
// signals held back, wait between tasks without holding a processor, and
// end with the object, each after the task it holds.
//
// Two policies sit on it: an ordered stream (OrderedStream below), whose
// pieces pass through a bounded ring of places and are collected in order,
// and a fork-join (WorkerTeam, platform/imaging/worker_team.h), whose job
// of many pieces is started and then finished as a whole.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pagima {

class HelperThreads {
 public:
  // Does task `task` on the caller's thread (`slot` 0) or on helper `slot`
  // (1 to Helpers()), so that a task may use room of its own thread's. A
  // task does not throw: a failure is kept with its work.
  using Task = std::function<void(std::size_t task, unsigned slot)>;

  // Starts `helpers` threads (as many as the host gives, when it gives
  // fewer) that do `task`. A task is collected by number only while fewer
  // than `places` tasks after it have been offered. Idle helpers are woken
  // once `wake_after` tasks wait for them.
  HelperThreads(unsigned helpers, std::size_t places, std::size_t wake_after, Task task);
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  unsigned Helpers() const { return static_cast<unsigned>(threads_.size()); }
  // The tasks offered so far: the next one offered gets this number.
  std::size_t Offered();

  // Offers the next `count` tasks.
  void Offer(std::size_t count);
  // Returns once task `task` is done; the caller does it when no helper has
  // taken it. Tasks are collected by number in order.
  void Collect(std::size_t task);
  // Does the offered tasks no helper has taken on this thread and returns
  // once every task offered is done.
  void CollectAll();

 private:
  void Serve(unsigned slot);
  // Takes the next task and does it with `lock` released.
  void Run(std::unique_lock<std::mutex>& lock, unsigned slot);

  std::size_t places_;
  std::size_t wake_after_;
  Task task_;
  std::mutex mutex_;
  std::condition_variable offered_;  // tasks wait to be taken, or stopping
  std::condition_variable done_;     // a task the caller waits for is done
  std::vector<std::size_t> done_marks_;  // task n's place holds n + 1 once it is done
  std::size_t offered_count_ = 0;
  std::size_t taken_ = 0;
  std::size_t finished_ = 0;
  unsigned idle_ = 0;          // helpers waiting for a task
  bool caller_waits_ = false;  // the caller waits for a task to be done
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Pieces 0, 1, 2, ... that pass through `places` places: the caller fills
// piece n's place once piece n - places has been collected and hands it
// over; a helper works on it; the caller collects the pieces in order.
class OrderedStream {
 public:
  // Works on piece `piece` on the thread of `slot` (as HelperThreads).
  using Work = HelperThreads::Task;

  OrderedStream(unsigned helpers, std::size_t places, Work work)
      : places_(places), threads_(helpers, places, std::max<std::size_t>(places / 2, 1), std::move(work)) {}

  std::size_t Places() const { return places_; }
  unsigned Helpers() const { return threads_.Helpers(); }
  // The place of piece `piece`.
  std::size_t PlaceOf(std::size_t piece) const { return piece % places_; }

  // The next piece is filled. Idle helpers are woken only once half the
  // places wait: each waking costs the caller a system call, and the
  // helpers are faster than what the caller does with the pieces.
  void HandOver() { threads_.Offer(1); }
  // Returns once the work on piece `piece` is done, doing it here when no
  // helper has taken it yet.
  void Collect(std::size_t piece) { threads_.Collect(piece); }

 private:
  std::size_t places_;
  HelperThreads threads_;
};

}  // namespace pagima
