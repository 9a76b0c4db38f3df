// Threads that share out numbered pieces of one job: Start hands the job
// to them, Finish takes pieces on the calling thread as well and returns
// when every piece is done. The fork-join policy on the helper threads.
#pragma once

#include <cstddef>
#include <optional>

#include "formats/piece_team.h"
#include "platform/helper_threads.h"

namespace pagima {

class WorkerTeam final : public PieceTeam {
 public:
  // Starts `helpers` threads besides the caller's; as many as the host
  // gives when it gives fewer.
  explicit WorkerTeam(unsigned helpers);
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // Runs job(0) ... job(pieces - 1) on the helpers; `job` must live until
  // Finish returns. The caller may do other work meanwhile.
  void Start(std::size_t pieces, const Job& job) override;
  void Finish() override;
  unsigned Threads() const override { return threads_.Helpers() + 1; }

 private:
  const Job* job_ = nullptr;
  std::size_t first_ = 0;  // the task of the job's piece 0
  HelperThreads threads_;
};

// A WorkerTeam started when its first job comes and kept for the jobs after
// it, so that a viewer that loads picture after picture starts its threads
// once, and one that loads only small pictures never does. Between jobs its
// helpers sleep.
class StandingWorkerTeam final : public PieceTeam {
 public:
  explicit StandingWorkerTeam(unsigned helpers) : helpers_(helpers) {}

  void Start(std::size_t pieces, const Job& job) override;
  void Finish() override;
  // Before the first job, the threads it asks for.
  unsigned Threads() const override { return team_ ? team_->Threads() : helpers_ + 1; }

 private:
  unsigned helpers_;
  std::optional<WorkerTeam> team_;
};

}  // namespace pagima
