// The batch tool's exit statuses, from a run's outcome.
#ifndef VARNEL_BATCH_EXIT_STATUS_H_
#define VARNEL_BATCH_EXIT_STATUS_H_

#include "batch/batch_screen.h"
#include "run/extraction_run.h"

namespace varnel {

inline constexpr int kFailureStatus = 1;
inline constexpr int kCheckStatus = 2;

// 0 when every record was written; 1 when an input or an output failed or the
// summary could not be shown; 2 when the run's checks or the identity check
// stopped it; 128 + the signal that stopped it, 141 once the reader of the
// lines went away. Says on standard error why it is not 0 where the run has
// not said so yet.
int ExitStatus(const RunOutcome& outcome, const BatchScreen& screen);

}  // namespace varnel

#endif  // VARNEL_BATCH_EXIT_STATUS_H_
