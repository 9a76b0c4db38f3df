#include "platform/helper_threads.h"

#include <system_error>

#include "platform/signals.h"

namespace pagima {

HelperThreads::HelperThreads(unsigned helpers, std::size_t places, std::size_t wake_after, Task task)
    : places_(std::max<std::size_t>(places, 1)),
      wake_after_(std::max<std::size_t>(wake_after, 1)),
      task_(std::move(task)),
      done_marks_(places_, 0) {
  threads_.reserve(helpers);
  // Helpers start with the cleaned-up signals held back and keep them so:
  // such a signal is taken by the thread that holds it back while it puts
  // a file in place, never by a helper in the middle of that step.
  const SignalHold helpers_hold_signals;
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this, slot = i + 1] { Serve(slot); });
    } catch (const std::system_error&) {
      break;  // the caller's thread does the work of those missing
    }
  }
}

HelperThreads::~HelperThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  offered_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t HelperThreads::Offered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return offered_count_;
}

void HelperThreads::Offer(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  offered_count_ += count;
  if (idle_ > 0 && offered_count_ - taken_ >= wake_after_) offered_.notify_all();
}

void HelperThreads::Collect(std::size_t task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ <= task) {
    // Those before were collected, so this is the next to take; the
    // helpers are woken for any after it.
    if (idle_ > 0 && offered_count_ > taken_ + 1) offered_.notify_all();
    Run(lock, 0);
    return;
  }
  std::size_t& mark = done_marks_[task % places_];
  caller_waits_ = true;
  done_.wait(lock, [&] { return mark == task + 1; });
  caller_waits_ = false;
}

void HelperThreads::CollectAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (taken_ < offered_count_) Run(lock, 0);
  caller_waits_ = true;
  done_.wait(lock, [this] { return finished_ == offered_count_; });
  caller_waits_ = false;
}

void HelperThreads::Run(std::unique_lock<std::mutex>& lock, unsigned slot) {
  const std::size_t task = taken_++;
  lock.unlock();
  task_(task, slot);
  lock.lock();
  done_marks_[task % places_] = task + 1;
  ++finished_;
  if (caller_waits_) done_.notify_all();
}

void HelperThreads::Serve(unsigned slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && taken_ == offered_count_) {
      ++idle_;
      offered_.wait(lock, [this] { return stopping_ || taken_ < offered_count_; });
      --idle_;
    }
    if (stopping_) return;
    Run(lock, slot);
  }
}

}  // namespace pagima
