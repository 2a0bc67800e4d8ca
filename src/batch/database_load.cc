// A database run wired together: the run's checks before the database opens,
// the store beside the other consumers; a build without the store says so.
#include "batch/database_load.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "batch/exit_status.h"
#include "output/output_guard.h"
#include "run/extraction_run.h"

#ifdef VARNEL_WITH_STORE
#include "batch/flag_store.h"
#include "batch/watch_loop.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "store/database_store.h"
#include "store/import_plan.h"
#include "store/store_target.h"
#include "store/store_waits.h"
#include "store/stored_records.h"
#endif

namespace varnel {

#ifdef VARNEL_WITH_STORE

namespace {

// The options' limits; a stop signal ends every wait, and a wait of more
// than a second is told of on standard error. The store may tell of it from
// the thread that hands the run's records over.
StoreWaits Waits(const BatchOptions& options) {
  StoreWaits waits;
  waits.connect_timeout_s = options.connect_timeout_s;
  waits.lock_timeout_s = options.lock_timeout_s;
  waits.stop_requested = [] { return platform::StopSignal() != 0; };
  waits.note = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
  };
  return waits;
}

int Stopped(BatchScreen& screen) {
  RunOutcome stopped;
  stopped.kind = RunOutcome::Kind::kStopped;
  return ExitStatus(stopped, screen);
}

}  // namespace

int RunWithDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock,
                    std::span<RecordConsumer* const> others, FlagConsumer* flags) {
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
  const StoreWaits waits = Waits(options);
  const std::string shaped_by = ImportOptionsText(settings.filter, settings.area_code);
  if (!options.watch_dir.empty()) return WatchDirectory(options, waits, shaped_by, clock);
  std::unique_ptr<StoreBackend> backend;
  const StoreNote note = [&screen](std::string_view line) { screen.ShowInformation(line); };
  if (Status status = OpenStore(options.database, waits, &backend, note); !status.ok()) {
    if (platform::StopSignal() != 0) return Stopped(screen);
    std::fprintf(stderr, "Cannot open database %s\n", status.message().c_str());
    return kFailureStatus;
  }

  DatabaseStore store(*backend, shaped_by, options.exchange, note);
  StoreHistory history(*backend, options.exchange);
  if (flags != nullptr) flags->UseHistory(&history);
  std::vector<RecordConsumer*> consumers(others.begin(), others.end());
  consumers.push_back(&store);
  const RunOutcome outcome = ExtractionRun(settings, screen, clock, consumers, &guard);
  const int exit_status = ExitStatus(outcome, screen);
  // Each file's records are committed at its end: an output that fails, or a
  // stop, after that takes none of them back out.
  if (outcome.kind != RunOutcome::Kind::kCompleted && store.loaded_files() > 0) {
    const std::uint64_t files = store.loaded_files();
    screen.ShowError(TargetForDisplay(options.database) + " keeps the records of " +
                     std::to_string(files) + (files == 1 ? " file" : " files") +
                     " loaded before the " +
                     (outcome.kind == RunOutcome::Kind::kStopped ? "stop" : "failure"));
  }
  if (flags != nullptr && outcome.kind == RunOutcome::Kind::kCompleted) {
    if (Status saved = SaveFindings(flags->findings(), store, *backend, {}); !saved.ok()) {
      std::fprintf(stderr, "Cannot save the flags %s\n", saved.message().c_str());
      return kFailureStatus;
    }
  }
  if (exit_status == 0 && store.refused_files() > 0) return kFailureStatus;
  return exit_status;
}

int RunFromDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock,
                    std::span<RecordConsumer* const> others, FlagConsumer* flags) {
  std::unique_ptr<StoreBackend> backend;
  const StoreNote note = [&screen](std::string_view line) { screen.ShowInformation(line); };
  if (Status status =
          OpenStore(options.from_database, Waits(options), &backend, note, StoreUse::kRead);
      !status.ok()) {
    if (platform::StopSignal() != 0) return Stopped(screen);
    std::fprintf(stderr, "Cannot open database %s\n", status.message().c_str());
    return kFailureStatus;
  }
  StoredRecords source(*backend, TargetForDisplay(options.from_database),
                       {options.since, options.until, options.exchanges});
  RunSettings settings = options.settings;
  settings.source = &source;
  // The database file is what the run reads: no output may be written over
  // it.
  if (!IsServerTarget(options.from_database)) {
    platform::PathParts parts = platform::SplitPath(options.from_database);
    settings.inputs.push_back({std::move(parts.directory), std::move(parts.name)});
  }
  // Each exchange's lines have their own days before the read.
  std::deque<StoreHistory> histories;
  if (flags != nullptr) {
    flags->UseHistories([&](std::string_view exchange) {
      return &histories.emplace_back(*backend, std::string(exchange));
    });
  }
  return ExitStatus(ExtractionRun(settings, screen, clock, others), screen);
}

#else

int RunWithDatabase(const BatchOptions&, BatchScreen&, RunClock&, std::span<RecordConsumer* const>,
                    FlagConsumer*) {
  std::fprintf(stderr,
               "varnel-batch was built without database support: --database is not "
               "available\n");
  return kFailureStatus;
}

int RunFromDatabase(const BatchOptions&, BatchScreen&, RunClock&, std::span<RecordConsumer* const>,
                    FlagConsumer*) {
  std::fprintf(stderr,
               "varnel-batch was built without database support: --from-database is not "
               "available\n");
  return kFailureStatus;
}

#endif

}  // namespace varnel
