// The collector of --watch: rounds over the watched folder, a load per file
// that is due, the collector's row kept up to date, and the database opened
// again after an outage.
#include "batch/watch_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "batch/flag_store.h"
#include "billing/record_layout.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "report/flags/flag_consumer.h"
#include "run/extraction_run.h"
#include "store/collector_row.h"
#include "store/database_store.h"
#include "store/store_target.h"
#include "store/stored_text.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// The waits between two tries of a database that cannot be reached grow
// from the first to the last, doubling.
constexpr double kFirstRetryS = 1;
constexpr double kLastRetryS = 60;

bool Stopped() { return platform::StopSignal() != 0; }

// False when a stop signal came first; the signal is looked for every tenth
// of a second.
bool Sleep(double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
  while (!Stopped()) {
    const Clock::time_point now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - now, std::chrono::milliseconds(100)));
  }
  return false;
}

void Line(std::FILE* stream, std::string_view text) {
  std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stream);
}

// The screen of a collector: no progress and no per-run summary, which the
// load lines stand in for. The errors of a file's load are kept for the
// watch, which tells each failure once, and leaves out those of an outage.
class WatchScreen final : public RunScreen {
 public:
  explicit WatchScreen(bool verbose) : verbose_(verbose) {}

  void SetStatusText(std::string_view) override {}
  int ProgressMax() override { return 1; }
  void SetProgressValue(int) override {}
  void ShowError(std::string_view message) override {
    if (!errors_.empty()) errors_ += '\n';
    errors_ += message;
  }
  void ShowInformation(std::string_view) override {}
  void ShowDetail(std::string_view text) override {
    if (verbose_) Line(stderr, text);
  }
  bool StopRequested() override { return Stopped(); }

  // The errors since the last call.
  std::string TakeErrors() { return std::exchange(errors_, {}); }

 private:
  bool verbose_;
  std::string errors_;
};

bool IsDatabaseFile(const fs::path& path, const std::string& database) {
  const std::string name = path.filename().string();
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    if (name.ends_with(suffix)) return true;
  }
  std::error_code error;
  return fs::equivalent(path, database, error);
}

Status ListingFailure(const std::string& dir, const std::error_code& error) {
  std::string message = dir + ": " + error.message();
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return Status::NotFound(std::move(message));
  }
  if (error == std::errc::permission_denied) return Status::PermissionDenied(std::move(message));
  return Status::IOError(std::move(message));
}

// How a load of one file ended, for the watch.
enum class LoadEnd {
  kDone,     // loaded, skipped or refused: nothing more until the file changes
  kAgain,    // the file, or the database for this file, failed: tried again next round
  kOutage,   // the database cannot be reached
  kStopped,  // a stop signal came
};

// The watched folder as the collector's row shows it: absolute, without a
// separator at its end.
std::string ShownFolder(const std::string& dir) {
  std::error_code error;
  fs::path folder = fs::absolute(dir, error);
  if (error) folder = dir;
  folder = folder.lexically_normal();
  if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
  return folder.string();
}

// Who the collector is, as its row in table collectors tells from its start.
CollectorRow FirstRow(const BatchOptions& options) {
  CollectorRow row;
  row.host = StoredText(platform::HostName());
  row.folder = StoredText(ShownFolder(options.watch_dir));
  row.name = options.collector_name.empty() ? row.host + ":" + row.folder
                                            : StoredText(options.collector_name);
  row.exchange = StoredText(options.exchange);
  row.started_at = std::time(nullptr);
  return row;
}

class Watch {
 public:
  Watch(const BatchOptions& options, const StoreWaits& waits, const std::string& shaped_by,
        RunClock& clock)
      : options_(options),
        waits_(waits),
        shaped_by_(shaped_by),
        clock_(clock),
        screen_(options.verbose),
        row_(FirstRow(options)) {}

  int Run();

 private:
  // Opens the database when none is open. False ends the watch; true
  // leaves `backend_` empty while the database cannot be reached.
  bool Open(bool first);
  // Lists the files and loads those that are due, then saves the row;
  // false when the database was lost on the way.
  bool Round();
  // Saves the collector's row after a round that loaded a file or met an
  // error, and after an idle one once a heartbeat has passed since the last
  // save. False when the database was lost; another failure is told of
  // once, and the row is tried again next round.
  bool SaveRow();
  // Keeps an error that was told of for the row, with the time it came.
  void KeepError(std::string_view error);
  // Tells of an outage, once until the database is back.
  void Unreachable(const Status& status);
  // Sleeps before the next try of a database that cannot be reached, each
  // time longer; false when a stop came.
  bool WaitToRetry();
  // The files of a round: the watched folder's and those of its
  // subfolders, but no dotfile, nothing of the database itself, and nothing
  // shorter than a record. A subfolder that cannot be listed is told of
  // once; the watched folder's failure is the result.
  Status ListFiles(WatchedFiles* files);
  // The files of one folder; the names of its subfolders too when
  // `folders` is given.
  Status ListFolder(const std::string& dir, const std::string& folder, WatchedFiles* files,
                    std::vector<std::string>* folders);
  // The watched folder, or its subfolder `folder`.
  std::string FolderPath(const std::string& folder) const;
  LoadEnd Load(const WatchedName& name, const WatchedFile& file);
  // Tells `errors` of a file or folder, unless they are what `told_of`
  // says was told of it last.
  template <typename Key>
  void TellOnce(std::map<Key, std::string>& told_of, const Key& key, std::string errors);

  const BatchOptions& options_;
  const StoreWaits& waits_;
  const std::string& shaped_by_;
  RunClock& clock_;
  WatchScreen screen_;
  WatchRounds rounds_;
  std::unique_ptr<StoreBackend> backend_;
  bool unreachable_ = false;       // told so, and not yet that it is back
  bool reopened_at_once_ = false;  // since the last round that kept the database
  double retry_s_ = kFirstRetryS;
  Status last_outage_;
  // What was told last of a file, and of a folder.
  std::map<WatchedName, std::string> told_files_;
  std::map<std::string, std::string> told_folders_;
  std::string told_save_;  // the failure to save the row told last

  CollectorRow row_;
  bool row_changed_ = true;      // a load or an error since the last save, or no save yet
  bool lock_timed_out_ = false;  // a load of this round gave up waiting for a lock
  std::chrono::steady_clock::time_point saved_at_;
};

int Watch::Run() {
  // A folder that was never there is a mistake of the command line; one
  // that goes away later may come back.
  WatchedFiles files;
  if (Status listed = ListFiles(&files); !listed.ok()) {
    Line(stderr, "Cannot watch " + listed.message());
    return 1;
  }
  bool opened_once = false;
  while (!Stopped()) {
    if (backend_ == nullptr) {
      if (!Open(!opened_once)) return Stopped() ? 0 : 1;
      if (backend_ == nullptr) {
        if (!WaitToRetry()) break;
        continue;
      }
      opened_once = true;
    }
    if (!Round()) {
      // A connection lost while idle, to a restart say, is opened again at
      // once; when that fails too, or the next load fails the same way, the
      // database is unreachable.
      backend_.reset();
      if (!reopened_at_once_) {
        reopened_at_once_ = true;
        continue;
      }
      Unreachable(last_outage_);
      if (!WaitToRetry()) break;
      continue;
    }
    retry_s_ = kFirstRetryS;
    reopened_at_once_ = false;
    if (!Sleep(options_.interval_s)) break;
  }
  return 0;
}

bool Watch::WaitToRetry() {
  const double wait_s = retry_s_;
  retry_s_ = std::min(2 * retry_s_, kLastRetryS);
  return Sleep(wait_s);
}

bool Watch::Round() {
  lock_timed_out_ = false;
  WatchedFiles files;
  if (Status listed = ListFiles(&files); !listed.ok()) {
    TellOnce(told_folders_, options_.watch_dir, "Cannot watch " + listed.message());
  }
  // A file that went and comes back with the same failure is told of again.
  std::erase_if(told_files_, [&files](const auto& told) { return !files.contains(told.first); });
  for (const WatchedName& name : rounds_.Due(files)) {
    if (Stopped()) break;
    const LoadEnd end = Load(name, files.at(name));
    if (end == LoadEnd::kStopped) break;
    if (end == LoadEnd::kOutage) return false;
    if (end == LoadEnd::kDone) rounds_.Loaded(name, files.at(name));
  }
  return SaveRow();
}

bool Watch::SaveRow() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (!row_changed_ && now - saved_at_ < std::chrono::duration<double>(options_.heartbeat_s)) {
    return true;
  }
  // The row would wait as long again for the lock, and fail the same way.
  if (lock_timed_out_) return true;
  const Status saved = backend_->SaveCollector(row_);
  if (saved.ok()) {
    row_changed_ = false;
    saved_at_ = now;
    told_save_.clear();
    return true;
  }
  if (Stopped()) return true;
  if (saved.IsUnavailable()) {
    last_outage_ = saved;
    return false;
  }
  // A lock held longer than the limit, say: the row will tell of it.
  if (saved.message() != told_save_) {
    Line(stderr, saved.message());
    told_save_ = saved.message();
    KeepError(saved.message());
  }
  return true;
}

void Watch::KeepError(std::string_view error) {
  row_.last_error = StoredText(error);
  row_.last_error_at = std::time(nullptr);
  row_changed_ = true;
}

bool Watch::Open(bool first) {
  Status opened = OpenStore(options_.database, waits_, &backend_,
                            [](std::string_view line) { Line(stdout, line); });
  if (Stopped()) return false;
  if (opened.ok()) {
    if (unreachable_)
      Line(stderr, "database reachable again: " + TargetForDisplay(options_.database));
    unreachable_ = false;
    return true;
  }
  backend_.reset();
  // What never opened is the wrong database, not an outage; what opened
  // once and has another shape now was changed under the watch.
  const bool lasting = opened.IsRefused() || (first && !opened.IsUnavailable() &&
                                              !opened.IsTimedOut() && !opened.IsIOError());
  if (lasting) {
    Line(stderr, "Cannot open database " + opened.message());
    return false;
  }
  Unreachable(opened);
  return true;
}

void Watch::Unreachable(const Status& status) {
  if (unreachable_) return;
  unreachable_ = true;
  const std::string error = "database unreachable: " + status.message();
  Line(stderr, error + "; retrying");
  KeepError(error);
}

Status Watch::ListFiles(WatchedFiles* files) {
  std::vector<std::string> folders;
  if (Status listed = ListFolder(options_.watch_dir, "", files, &folders); !listed.ok()) {
    return listed;
  }
  told_folders_.erase(options_.watch_dir);
  for (const std::string& folder : folders) {
    const std::string dir = FolderPath(folder);
    if (Status listed = ListFolder(dir, folder, files, nullptr); !listed.ok()) {
      TellOnce(told_folders_, dir, "Cannot watch " + listed.message());
    } else {
      told_folders_.erase(dir);
    }
  }
  return Status::Ok();
}

Status Watch::ListFolder(const std::string& dir, const std::string& folder, WatchedFiles* files,
                         std::vector<std::string>* folders) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return ListingFailure(dir, error);
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    if (folders != nullptr && entry.is_directory(error)) {
      folders->push_back(name);
      continue;
    }
    if (!entry.is_regular_file(error) || IsDatabaseFile(entry.path(), options_.database)) continue;
    WatchedFile file;
    file.size = entry.file_size(error);
    if (error || file.size < kRecordSize) continue;
    file.modified = entry.last_write_time(error);
    if (error) continue;
    file.identity = platform::IdentityOf(entry.path().string());
    (*files)[{folder, name}] = file;
  }
  return Status::Ok();
}

LoadEnd Watch::Load(const WatchedName& name, const WatchedFile& file) {
  const std::string prefix = name.folder.empty() ? "" : name.folder + "/";
  // A subfolder's name is the exchange of its files.
  const std::string& exchange = name.folder.empty() ? options_.exchange : name.folder;
  DatabaseStore store(
      *backend_, shaped_by_, exchange,
      [&prefix](std::string_view line) { Line(stdout, prefix + std::string(line)); }, Stopped);
  // A file put in the listed one's place since is loaded in a later round.
  if (file.identity) store.ExpectFile(*file.identity);
  // The rules judge each load against what the database held before it;
  // the CSV file holds the findings of the last load.
  StoreHistory history(*backend_, exchange);
  std::optional<FlagConsumer> flags;
  std::vector<RecordConsumer*> consumers;
  if (options_.flags) {
    consumers.push_back(
        &flags.emplace(options_.flags->options, options_.flags->csv_path, &history));
  }
  consumers.push_back(&store);
  RunSettings settings = options_.settings;
  settings.inputs = {{FolderPath(name.folder), name.name}};
  const RunOutcome outcome = ExtractionRun(settings, screen_, clock_, consumers);
  std::string errors = screen_.TakeErrors();
  row_.files_loaded += store.loaded_files();
  row_.records_loaded += store.loaded_records();
  if (store.loaded_files() > 0) row_changed_ = true;
  if (outcome.kind == RunOutcome::Kind::kOutputFailed && outcome.failure.IsTimedOut()) {
    lock_timed_out_ = true;
  }
  if (Stopped()) return LoadEnd::kStopped;
  if (outcome.kind == RunOutcome::Kind::kOutputFailed && outcome.failure.IsUnavailable()) {
    last_outage_ = outcome.failure;
    return LoadEnd::kOutage;
  }
  if (flags && outcome.kind == RunOutcome::Kind::kCompleted) {
    const Status saved = SaveFindings(
        flags->findings(), store, *backend_,
        [&prefix](const Finding& finding) { Line(stdout, prefix + FlagLine(finding)); });
    if (saved.IsUnavailable()) {
      last_outage_ = saved;
      return LoadEnd::kOutage;
    }
    if (!saved.ok()) {
      if (!errors.empty()) errors += '\n';
      errors += "Cannot save the flags " + saved.message();
    }
  }
  const bool again = outcome.kind == RunOutcome::Kind::kOutputFailed || outcome.input_failures > 0;
  if (errors.empty()) {
    told_files_.erase(name);
  } else {
    TellOnce(told_files_, name, std::move(errors));
  }
  return again ? LoadEnd::kAgain : LoadEnd::kDone;
}

std::string Watch::FolderPath(const std::string& folder) const {
  return folder.empty() ? options_.watch_dir
                        : platform::WithTrailingSeparator(options_.watch_dir) + folder;
}

template <typename Key>
void Watch::TellOnce(std::map<Key, std::string>& told_of, const Key& key, std::string errors) {
  auto [told, added] = told_of.try_emplace(key);
  if (!added && told->second == errors) return;
  Line(stderr, errors);
  KeepError(errors);
  told->second = std::move(errors);
}

}  // namespace

std::vector<WatchedName> WatchRounds::Due(const WatchedFiles& files) {
  std::vector<WatchedName> due;
  for (const auto& [name, file] : files) {
    const auto seen = seen_.find(name);
    const bool holds_still = first_round_ || (seen != seen_.end() && seen->second == file);
    const auto loaded = loaded_.find(name);
    if (holds_still && (loaded == loaded_.end() || loaded->second != file)) due.push_back(name);
  }
  seen_ = files;
  first_round_ = false;
  return due;
}

int WatchDirectory(const BatchOptions& options, const StoreWaits& waits,
                   const std::string& shaped_by, RunClock& clock) {
  return Watch(options, waits, shaped_by, clock).Run();
}

}  // namespace varnel
