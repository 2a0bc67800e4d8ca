#include "batch/database_load.h"

#include <cstdio>

#include "output/record_filter.h"

#ifdef VARNEL_WITH_STORE
#include "batch/watch_loop.h"
#include "store/database_store.h"
#include "store/import_plan.h"
#include "store/store_target.h"
#endif

namespace varnel {
namespace {

constexpr int kFailureStatus = 1;

}  // namespace

#ifdef VARNEL_WITH_STORE
namespace {

constexpr int kCheckStatus = 2;

// As for a run without a database: 2 when the run's checks stopped it, 1 when
// an output or an input failed or the summary could not be shown.
int ExitStatus(const RunOutcome& outcome, const BatchScreen& screen) {
  switch (outcome.kind) {
    case RunOutcome::Kind::kCheckFailed:
      return kCheckStatus;
    case RunOutcome::Kind::kOutputFailed:
      return kFailureStatus;
    case RunOutcome::Kind::kCompleted:
      break;
  }
  if (const Status& status = screen.summary_status(); !status.ok()) {
    std::fprintf(stderr, "Cannot write the summary to %s\n", status.message().c_str());
    return kFailureStatus;
  }
  return outcome.input_failures > 0 ? kFailureStatus : 0;
}

}  // namespace

int RunWithDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock) {
  const RunSettings& settings = options.settings;
  // The run's own checks come first, before a database file is made.
  if (settings.inputs.empty() && options.watch_dir.empty()) {
    return ExitStatus(ExtractionRun(settings, screen, clock), screen);
  }
  Status status;
  std::unique_ptr<StoreBackend> backend = OpenStore(options.database, status);
  if (backend == nullptr) {
    std::fprintf(stderr, "Cannot open database %s\n", status.message().c_str());
    return kFailureStatus;
  }
  const std::string shaped_by =
      ImportOptionsText(settings.filter_on, ChooseFilterField(settings.filter_position),
                        settings.filter_text, settings.area_code_on, settings.area_code);
  if (!options.watch_dir.empty()) return WatchDirectory(options, *backend, shaped_by, clock);

  DatabaseStore store(*backend, shaped_by,
                      [&screen](std::string_view line) { screen.ShowInformation(line); });
  RecordConsumer* const consumers[] = {&store};
  const int exit_status = ExitStatus(ExtractionRun(settings, screen, clock, consumers), screen);
  if (exit_status == 0 && store.refused_files() > 0) return kFailureStatus;
  return exit_status;
}

#else

int RunWithDatabase(const BatchOptions&, BatchScreen&, RunClock&) {
  std::fprintf(stderr,
               "varnel-batch was built without database support: --database is not "
               "available\n");
  return kFailureStatus;
}

#endif

}  // namespace varnel
