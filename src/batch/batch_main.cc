#include <csignal>
#include <cstdio>

#include "batch/batch_options.h"
#include "batch/batch_screen.h"
#include "batch/stop_signals.h"
#include "platform/streams.h"
#include "run/extraction_run.h"
#include "run/system_clock.h"

namespace {

constexpr int kFailureStatus = 1;
constexpr int kCheckStatus = 2;

// As a shell reports a program that a signal ended.
int SignalStatus(int signal_number) { return 128 + signal_number; }

}  // namespace

int main(int argc, char** argv) {
  const varnel::BatchCommand command = varnel::ParseBatchCommand(argc, argv);
  if (!command.options) return command.exit_status;
  const varnel::BatchOptions& options = *command.options;

  // With the lines on standard output the summary must not mix with them.
  std::FILE* summary = options.settings.output_to_stdout ? stderr : stdout;
  varnel::BatchScreen screen(summary, summary == stdout ? "standard output" : "standard error",
                             !options.quiet && varnel::platform::IsTerminal(stderr),
                             options.verbose);
  varnel::SystemClock clock;
  varnel::InstallStopSignals();
  const varnel::RunOutcome outcome = varnel::ExtractionRun(options.settings, screen, clock);
#ifdef SIGPIPE
  // Whoever read the lines has gone, as with `varnel-batch -o - | head`:
  // the quiet end that other tools have.
  if (varnel::StopSignal() == SIGPIPE) return SignalStatus(SIGPIPE);
#endif
  switch (outcome.kind) {
    case varnel::RunOutcome::Kind::kCheckFailed:
    case varnel::RunOutcome::Kind::kRefused:
      return kCheckStatus;
    case varnel::RunOutcome::Kind::kOutputFailed:
      return kFailureStatus;
    case varnel::RunOutcome::Kind::kStopped:
      std::fprintf(stderr, "varnel-batch: stopped by %s; every output was left as it was\n",
                   varnel::SignalName(varnel::StopSignal()).c_str());
      return SignalStatus(varnel::StopSignal());
    case varnel::RunOutcome::Kind::kCompleted:
      break;
  }
  if (const varnel::Status& status = screen.summary_status(); !status.ok()) {
    std::fprintf(stderr, "Cannot write the summary to %s\n", status.message().c_str());
    return kFailureStatus;
  }
  return outcome.input_failures > 0 ? kFailureStatus : 0;
}
