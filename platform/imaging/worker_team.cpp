#include "platform/imaging/worker_team.h"

#include <system_error>

#include "platform/signals.h"

namespace pagima {

WorkerTeam::WorkerTeam(unsigned helpers) {
  threads_.reserve(helpers);
  // Helpers start with the cleaned-up signals held back and keep them so:
  // such a signal is taken by the thread that holds it back while it puts
  // a file in place, never by a helper in the middle of that step.
  const SignalHold helpers_hold_signals;
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      break;  // the caller's thread does the work of those missing
    }
  }
}

WorkerTeam::~WorkerTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::Start(std::size_t pieces, const Job& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    pieces_ = pieces;
    next_ = 0;
    finished_ = 0;
  }
  work_.notify_all();
}

void WorkerTeam::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (RunPiece(lock)) {
  }
  done_.wait(lock, [this] { return finished_ == pieces_; });
}

bool WorkerTeam::RunPiece(std::unique_lock<std::mutex>& lock) {
  if (next_ >= pieces_) return false;
  const Job& job = *job_;
  const std::size_t piece = next_++;
  lock.unlock();
  job(piece);
  lock.lock();
  if (++finished_ == pieces_) done_.notify_all();
  return true;
}

void WorkerTeam::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || next_ < pieces_; });
    if (stopping_) return;
    RunPiece(lock);
  }
}

}  // namespace pagima
