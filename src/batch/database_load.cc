// A database run wired together: the run's checks before the database opens,
// the store beside the other consumers; a build without the store says so.
#include "batch/database_load.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "batch/exit_status.h"
#include "output/output_guard.h"
#include "run/extraction_run.h"

#ifdef VARNEL_WITH_STORE
#include "batch/watch_loop.h"
#include "store/database_store.h"
#include "store/import_plan.h"
#include "store/store_target.h"
#endif

namespace varnel {

#ifdef VARNEL_WITH_STORE

int RunWithDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock,
                    std::span<RecordConsumer* const> others) {
  RunSettings settings = options.settings;
  if (!IsServerTarget(options.database)) settings.other_outputs.push_back(options.database);
  // The run's own checks come first, before a database file is made or
  // opened: a database named as an input would be read as one. A watch
  // checks each file it loads.
  OutputGuard guard;
  if (options.watch_dir.empty()) {
    if (std::optional<RunOutcome> failed = CheckRun(settings, screen, guard)) {
      return ExitStatus(*failed, screen);
    }
  }
  std::unique_ptr<StoreBackend> backend;
  const StoreNote note = [&screen](std::string_view line) { screen.ShowInformation(line); };
  if (Status status = OpenStore(options.database, &backend, note); !status.ok()) {
    std::fprintf(stderr, "Cannot open database %s\n", status.message().c_str());
    return kFailureStatus;
  }
  const std::string shaped_by = ImportOptionsText(settings.filter, settings.area_code);
  if (!options.watch_dir.empty()) return WatchDirectory(options, *backend, shaped_by, clock);

  DatabaseStore store(*backend, shaped_by, options.exchange, note);
  std::vector<RecordConsumer*> consumers(others.begin(), others.end());
  consumers.push_back(&store);
  const int exit_status =
      ExitStatus(ExtractionRun(settings, screen, clock, consumers, &guard), screen);
  if (exit_status == 0 && store.refused_files() > 0) return kFailureStatus;
  return exit_status;
}

#else

int RunWithDatabase(const BatchOptions&, BatchScreen&, RunClock&,
                    std::span<RecordConsumer* const>) {
  std::fprintf(stderr,
               "varnel-batch was built without database support: --database is not "
               "available\n");
  return kFailureStatus;
}

#endif

}  // namespace varnel
