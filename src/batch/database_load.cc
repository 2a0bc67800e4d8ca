// A database run wired together: the run's checks before the database opens,
// the store beside the other consumers; a build without the store says so.
#include "batch/database_load.h"

#include <algorithm>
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
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "store/database_store.h"
#include "store/import_plan.h"
#include "store/store_copy.h"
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

// Whether the two targets name one database: the same server database as
// shown, or the same file.
bool SameTarget(const std::string& a, const std::string& b) {
  if (IsServerTarget(a) || IsServerTarget(b)) return TargetForDisplay(a) == TargetForDisplay(b);
  const std::optional<platform::FileIdentity> file = platform::IdentityOf(a);
  return file && file == platform::IdentityOf(b);
}

// What kept records of the read out of a copy, as options say it; empty
// when every record of the source's files comes.
std::string Narrowing(const BatchOptions& options) {
  std::string text = ImportOptionsText(options.settings.filter, std::nullopt);
  const auto add = [&text](std::string_view option, std::string date) {
    if (date.empty()) return;
    std::replace(date.begin(), date.end(), '/', '-');
    if (!text.empty()) text += ' ';
    text += std::string(option) + " " + date;
  };
  add("--since", options.since);
  add("--until", options.until);
  return text;
}

int OpenFailed(BatchScreen& screen, const Status& status) {
  if (platform::StopSignal() != 0) return Stopped(screen);
  std::fprintf(stderr, "Cannot open database %s\n", status.message().c_str());
  return kFailureStatus;
}

// Tells of the files that a load or a copy which did not complete has left
// in the database it went into.
void ShowKept(const BatchOptions& options, BatchScreen& screen, const RunOutcome& outcome,
              std::uint64_t files) {
  if (outcome.kind == RunOutcome::Kind::kCompleted || files == 0) return;
  screen.ShowError(TargetForDisplay(options.database) + " keeps the records of " +
                   std::to_string(files) + (files == 1 ? " file" : " files") +
                   " loaded before the " +
                   (outcome.kind == RunOutcome::Kind::kStopped ? "stop" : "failure"));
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
    return OpenFailed(screen, status);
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
  ShowKept(options, screen, outcome, store.loaded_files());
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
  const bool copy = !options.database.empty();
  if (copy && SameTarget(options.from_database, options.database)) {
    std::fprintf(stderr, "Cannot copy %s into itself: -D names the database read back\n",
                 TargetForDisplay(options.database).c_str());
    return kFailureStatus;
  }
  std::unique_ptr<StoreBackend> backend;
  const StoreNote note = [&screen](std::string_view line) { screen.ShowInformation(line); };
  if (Status status =
          OpenStore(options.from_database, Waits(options), &backend, note, StoreUse::kRead);
      !status.ok()) {
    return OpenFailed(screen, status);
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
  if (!copy) return ExitStatus(ExtractionRun(settings, screen, clock, others), screen);

  // The run's own checks come before the target is made or opened.
  if (!IsServerTarget(options.database)) settings.other_outputs.push_back(options.database);
  OutputGuard guard;
  if (std::optional<RunOutcome> failed = CheckRun(settings, screen, guard)) {
    return ExitStatus(*failed, screen);
  }
  std::vector<ImportRow> loads;
  if (Status status = backend->ReadImports(&loads); !status.ok()) {
    std::fprintf(stderr, "Cannot read the records of %s\n", status.message().c_str());
    return kFailureStatus;
  }
  std::unique_ptr<StoreBackend> target;
  if (Status status = OpenStore(options.database, Waits(options), &target, note); !status.ok()) {
    return OpenFailed(screen, status);
  }
  StoreCopy store_copy(*target, loads, Narrowing(options), note);
  std::vector<RecordConsumer*> consumers(others.begin(), others.end());
  consumers.push_back(&store_copy);
  const RunOutcome outcome = ExtractionRun(settings, screen, clock, consumers, &guard);
  ShowKept(options, screen, outcome, store_copy.copied_loads());
  const int exit_status = ExitStatus(outcome, screen);
  if (exit_status == 0 && store_copy.refused_files() > 0) return kFailureStatus;
  return exit_status;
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
