#include "batch/watch_loop.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "billing/record_layout.h"
#include "run/extraction_run.h"
#include "store/database_store.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Takes SIGINT and SIGTERM on a thread of its own, which sigwait wakes: no
// handler runs inside the load. Made before any other thread, so that every
// later thread inherits the blocked signals.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    waiter_ = std::thread([this] {
      int signal = 0;
      sigwait(&signals_, &signal);
      std::lock_guard lock(mutex_);
      stopped_ = true;
      woken_.notify_all();
    });
  }
  ~StopSignals() {
    if (!stopped_) pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool stopped() const { return stopped_; }
  // False when a signal came first.
  bool Sleep(double seconds) {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return stopped_.load(); });
  }

 private:
  sigset_t signals_;
  sigset_t previous_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::atomic<bool> stopped_ = false;
  std::thread waiter_;
};

// The screen of a collector: no progress and no per-run summary, which the
// load lines stand in for; errors go to standard error until a stop, whose
// rolled-back load is no error.
class WatchScreen final : public RunScreen {
 public:
  WatchScreen(const StopSignals& stop, bool verbose) : stop_(stop), verbose_(verbose) {}

  void SetStatusText(std::string_view) override {}
  int ProgressMax() override { return 1; }
  void SetProgressValue(int) override {}
  void ShowError(std::string_view message) override {
    if (!stop_.stopped()) Line(stderr, message);
  }
  void ShowInformation(std::string_view) override {}
  void ShowDetail(std::string_view text) override {
    if (verbose_) Line(stderr, text);
  }

  static void Line(std::FILE* stream, std::string_view text) {
    std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stream);
  }

 private:
  const StopSignals& stop_;
  bool verbose_;
};

bool IsDatabaseFile(const fs::path& path, const std::string& database) {
  const std::string name = path.filename().string();
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
    if (name.ends_with(suffix)) return true;
  }
  std::error_code error;
  return fs::equivalent(path, database, error);
}

// The files a round looks at, by name: no dotfiles, nothing of the database
// itself, and nothing shorter than a section header.
std::map<std::string, std::uint64_t> ListFiles(const std::string& dir, const std::string& database,
                                               Status& status) {
  std::map<std::string, std::uint64_t> sizes;
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) {
    status = Status::Error(dir + ": " + error.message());
    return sizes;
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !entry.is_regular_file(error)) continue;
    if (IsDatabaseFile(entry.path(), database)) continue;
    const std::uintmax_t size = entry.file_size(error);
    if (error || size < kHeaderSize) continue;
    sizes[name] = size;
  }
  return sizes;
}

}  // namespace

std::vector<std::string> WatchRounds::Due(const std::map<std::string, std::uint64_t>& sizes) {
  std::vector<std::string> due;
  for (const auto& [name, size] : sizes) {
    const auto seen = seen_.find(name);
    const bool holds_still = first_round_ || (seen != seen_.end() && seen->second == size);
    const auto loaded = loaded_.find(name);
    if (holds_still && (loaded == loaded_.end() || loaded->second != size)) due.push_back(name);
  }
  seen_ = sizes;
  first_round_ = false;
  return due;
}

int WatchDirectory(const BatchOptions& options, StoreBackend& backend, const std::string& shaped_by,
                   RunClock& clock) {
  StopSignals stop;
  WatchScreen screen(stop, options.verbose);
  WatchRounds rounds;
  RunSettings settings = options.settings;
  do {
    Status listed;
    const std::map<std::string, std::uint64_t> sizes =
        ListFiles(options.watch_dir, options.database, listed);
    if (!listed.ok()) {
      WatchScreen::Line(stderr, "Cannot watch " + listed.message());
      return 1;
    }
    for (const std::string& name : rounds.Due(sizes)) {
      if (stop.stopped()) break;
      DatabaseStore store(
          backend, shaped_by, [](std::string_view line) { WatchScreen::Line(stdout, line); },
          [&stop] { return stop.stopped(); });
      RecordConsumer* const consumers[] = {&store};
      settings.inputs = {{options.watch_dir, name}};
      const RunOutcome outcome = ExtractionRun(settings, screen, clock, consumers);
      if (stop.stopped()) break;
      // A database that fails now fails for every file after this one too.
      if (outcome.kind != RunOutcome::Kind::kCompleted) return 1;
      rounds.Loaded(name, sizes.at(name));
    }
  } while (!stop.stopped() && stop.Sleep(options.interval_s));
  return 0;
}

}  // namespace varnel
