// A run's outcome turned into the batch tool's exit status, with the line on
// standard error that says why it is not 0.
#include "batch/exit_status.h"

#include <csignal>
#include <cstdio>

#include "platform/stop_signals.h"

namespace varnel {
namespace {

// As a shell reports a program that a signal ended.
int SignalStatus(int signal_number) { return 128 + signal_number; }

}  // namespace

int ExitStatus(const RunOutcome& outcome, const BatchScreen& screen) {
#ifdef SIGPIPE
  // Whoever read the lines has gone, as with `varnel-batch -o - | head`:
  // the quiet end that other tools have.
  if (platform::StopSignal() == SIGPIPE) return SignalStatus(SIGPIPE);
#endif
  switch (outcome.kind) {
    case RunOutcome::Kind::kCheckFailed:
    case RunOutcome::Kind::kRefused:
      return kCheckStatus;
    case RunOutcome::Kind::kOutputFailed:
      return kFailureStatus;
    case RunOutcome::Kind::kStopped:
      std::fprintf(stderr, "varnel-batch: stopped by %s; every output was left as it was\n",
                   platform::SignalName(platform::StopSignal()).c_str());
      return SignalStatus(platform::StopSignal());
    case RunOutcome::Kind::kCompleted:
      break;
  }
  if (const Status& status = screen.summary_status(); !status.ok()) {
    std::fprintf(stderr, "Cannot write the summary to %s\n", status.message().c_str());
    return kFailureStatus;
  }
  return outcome.input_failures > 0 ? kFailureStatus : 0;
}

}  // namespace varnel
