#include <cstdio>
#include <optional>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_screen.h"
#include "platform/streams.h"
#include "report/report_consumer.h"
#include "run/extraction_run.h"
#include "run/system_clock.h"

namespace {

constexpr int kFailureStatus = 1;
constexpr int kCheckStatus = 2;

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
  std::optional<varnel::ReportConsumer> report;
  std::vector<varnel::RecordConsumer*> consumers;
  if (!options.report.totals_path.empty() || !options.report.report_path.empty()) {
    consumers.push_back(&report.emplace(options.report));
  }
  const varnel::RunOutcome outcome =
      varnel::ExtractionRun(options.settings, screen, clock, consumers);
  switch (outcome.kind) {
    case varnel::RunOutcome::Kind::kCheckFailed:
      return kCheckStatus;
    case varnel::RunOutcome::Kind::kOutputFailed:
      return kFailureStatus;
    case varnel::RunOutcome::Kind::kCompleted:
      break;
  }
  if (const varnel::Status& status = screen.summary_status(); !status.ok()) {
    std::fprintf(stderr, "Cannot write the summary to %s\n", status.message().c_str());
    return kFailureStatus;
  }
  return outcome.input_failures > 0 ? kFailureStatus : 0;
}
