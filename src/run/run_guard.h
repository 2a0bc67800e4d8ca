// GuardRunFiles, the identity check of a run's files, made before the run opens
// its outputs: no output may be an input or another output.
#ifndef VARNEL_RUN_RUN_GUARD_H_
#define VARNEL_RUN_RUN_GUARD_H_

#include "output/output_guard.h"
#include "platform/status.h"
#include "run/extraction_run.h"

namespace varnel {

// Learns the run's inputs and claims the outputs known before the run
// starts: standard output when the lines go there, the single output file and
// the other outputs. Fails with the refusal's text when an output is an input
// or another output; the section files are claimed as they are opened.
[[nodiscard]] Status GuardRunFiles(const RunSettings& settings, OutputGuard& guard);

}  // namespace varnel

#endif  // VARNEL_RUN_RUN_GUARD_H_
