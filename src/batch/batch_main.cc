// varnel-batch's main: the command line read, the report and the database wired
// in as consumers, and the run's outcome given as the exit status.
#include <cstdio>
#include <optional>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_screen.h"
#include "batch/database_load.h"
#include "batch/exit_status.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"
#include "report/report_consumer.h"
#include "run/extraction_run.h"
#include "run/system_clock.h"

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
  varnel::platform::InstallStopSignals();
  std::optional<varnel::ReportConsumer> report;
  std::vector<varnel::RecordConsumer*> consumers;
  if (!options.report.totals_path.empty() || !options.report.report_path.empty()) {
    consumers.push_back(&report.emplace(options.report));
  }
  if (!options.database.empty()) {
    return varnel::RunWithDatabase(options, screen, clock, consumers);
  }
  return varnel::ExitStatus(varnel::ExtractionRun(options.settings, screen, clock, consumers),
                            screen);
}
