#include "platform/imaging/worker_team.h"

namespace pagima {

// A job is finished as a whole, never collected piece by piece, so its
// pieces need no places; every piece of a started job wakes the helpers.
WorkerTeam::WorkerTeam(unsigned helpers)
    : threads_(helpers, 1, 1, [this](std::size_t task, unsigned) { (*job_)(task - first_); }) {}

void WorkerTeam::Start(std::size_t pieces, const Job& job) {
  // No helper reads the job between one Finish and the next Start.
  job_ = &job;
  first_ = threads_.Offered();
  threads_.Offer(pieces);
}

void WorkerTeam::Finish() { threads_.CollectAll(); }

void StandingWorkerTeam::Start(std::size_t pieces, const Job& job) {
  if (!team_) team_.emplace(helpers_);
  team_->Start(pieces, job);
}

void StandingWorkerTeam::Finish() {
  if (team_) team_->Finish();
}

}  // namespace pagima
