// Threads that share out numbered pieces of one job, as the picture formats
// see them: the formats split their work into pieces and leave starting,
// stopping and joining threads to whoever owns them (the platform's worker
// team). Start hands the job over, Finish takes pieces on the calling
// thread as well and returns when every piece is done.
#pragma once

#include <cstddef>
#include <functional>

namespace pagima {

class PieceTeam {
 public:
  using Job = std::function<void(std::size_t piece)>;

  virtual ~PieceTeam() = default;
  // The threads that take pieces, the caller's among them.
  virtual unsigned Threads() const = 0;
  // Runs job(0) ... job(pieces - 1); `job` must live until Finish returns.
  virtual void Start(std::size_t pieces, const Job& job) = 0;
  virtual void Finish() = 0;
};

}  // namespace pagima
