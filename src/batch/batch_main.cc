// varnel-batch's main: the command line read, the report and the database wired
// in as consumers, and the run's outcome given as the exit status.
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_screen.h"
#include "batch/database_load.h"
#include "batch/exit_status.h"
#include "batch/trunk_options.h"
#include "platform/stop_signals.h"
#include "platform/streams.h"
#include "report/flags/flag_consumer.h"
#include "report/report_consumer.h"
#include "run/extraction_run.h"
#include "run/system_clock.h"

int main(int argc, char** argv) {
  const varnel::BatchCommand command = varnel::ParseBatchCommand(argc, argv);
  if (!command.options) return command.exit_status;
  const varnel::BatchOptions& options = *command.options;

  // With an output on standard output the summary must not mix with it.
  std::FILE* summary = options.writes_standard_output ? stderr : stdout;
  varnel::BatchScreen screen(summary, summary == stdout ? "standard output" : "standard error",
                             !options.quiet && varnel::platform::IsTerminal(stderr),
                             options.verbose);
  varnel::SystemClock clock;
  varnel::platform::InstallStopSignals();
  // The rules come first: their findings are ready for the report's page.
  std::optional<varnel::FlagConsumer> flags;
  std::optional<varnel::ReportConsumer> report;
  std::vector<varnel::RecordConsumer*> consumers;
  varnel::ReportTargets report_targets = options.report;
  if (options.flags) {
    consumers.push_back(&flags.emplace(options.flags->options, options.flags->csv_path));
    report_targets.flags = &flags->findings();
    report_targets.exchange_flags = [rules = &*flags](std::uint32_t exchange) {
      return rules->findings_of(exchange);
    };
  }
  if (!options.report.totals_path.empty() || !options.report.report_path.empty() ||
      options.trunks) {
    consumers.push_back(&report.emplace(std::move(report_targets), options.trunks));
  }
  varnel::FlagConsumer* const rules = flags ? &*flags : nullptr;
  int status;
  if (!options.from_database.empty()) {
    status = varnel::RunFromDatabase(options, screen, clock, consumers, rules);
  } else if (!options.database.empty()) {
    status = varnel::RunWithDatabase(options, screen, clock, consumers, rules);
  } else {
    status = varnel::ExitStatus(varnel::ExtractionRun(options.settings, screen, clock, consumers),
                                screen);
  }
  if (options.trunks) varnel::WarnOfIdleListedGroups(*report, *options.trunks, screen);
  return status;
}
