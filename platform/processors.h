// How many processors this process may run on: the threads a job starts
// beside its own are sized by it, so a run pinned to two processors does not
// start more threads than it can run at once.
#pragma once

namespace pagima {

// The processors in the process's affinity mask, at least 1; where the host
// does not say, the processors it has.
unsigned UsableProcessors();

}  // namespace pagima
