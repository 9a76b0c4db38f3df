// Threads that share out numbered pieces of one job: Start hands the job
// to them, Finish takes pieces on the calling thread as well and returns
// when every piece is done. The threads wait, without holding a processor,
// between jobs and end with the team.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/piece_team.h"

namespace pagima {

class WorkerTeam final : public PieceTeam {
 public:

  // Starts `helpers` threads besides the caller's; as many as the host
  // gives when it gives fewer.
  explicit WorkerTeam(unsigned helpers);
  ~WorkerTeam() override;
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // Runs job(0) ... job(pieces - 1) on the helpers; `job` must live until
  // Finish returns. The caller may do other work meanwhile.
  void Start(std::size_t pieces, const Job& job) override;
  void Finish() override;
  unsigned Threads() const override { return static_cast<unsigned>(threads_.size()) + 1; }

 private:
  void Serve();
  // Runs the next piece with `lock` released; false when none is left.
  bool RunPiece(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  const Job* job_ = nullptr;
  std::size_t pieces_ = 0;
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pagima
