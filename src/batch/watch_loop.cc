// The watch's rounds: the directory's files listed, the due ones loaded one run
// each, and a sleep that a stop signal breaks off.
#include "batch/watch_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "billing/record_layout.h"
#include "platform/stop_signals.h"
#include "run/extraction_run.h"
#include "store/database_store.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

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

// The screen of a collector: no progress and no per-run summary, which the
// load lines stand in for; errors go to standard error until a stop, whose
// rolled-back load is no error.
class WatchScreen final : public RunScreen {
 public:
  explicit WatchScreen(bool verbose) : verbose_(verbose) {}

  void SetStatusText(std::string_view) override {}
  int ProgressMax() override { return 1; }
  void SetProgressValue(int) override {}
  void ShowError(std::string_view message) override {
    if (!Stopped()) Line(stderr, message);
  }
  void ShowInformation(std::string_view) override {}
  void ShowDetail(std::string_view text) override {
    if (verbose_) Line(stderr, text);
  }
  bool StopRequested() override { return Stopped(); }

  static void Line(std::FILE* stream, std::string_view text) {
    std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stream);
  }

 private:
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

// The files a round looks at, by name, with their sizes: no dotfiles,
// nothing of the database itself, and nothing shorter than a section header.
Status ListFiles(const std::string& dir, const std::string& database,
                 std::map<std::string, std::uint64_t>* sizes) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) {
    std::string message = dir + ": " + error.message();
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      return Status::NotFound(std::move(message));
    }
    if (error == std::errc::permission_denied) return Status::PermissionDenied(std::move(message));
    return Status::IOError(std::move(message));
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !entry.is_regular_file(error)) continue;
    if (IsDatabaseFile(entry.path(), database)) continue;
    const std::uintmax_t size = entry.file_size(error);
    if (error || size < kHeaderSize) continue;
    (*sizes)[name] = size;
  }
  return Status::Ok();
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
  WatchScreen screen(options.verbose);
  WatchRounds rounds;
  RunSettings settings = options.settings;
  do {
    std::map<std::string, std::uint64_t> sizes;
    if (Status listed = ListFiles(options.watch_dir, options.database, &sizes); !listed.ok()) {
      WatchScreen::Line(stderr, "Cannot watch " + listed.message());
      return 1;
    }
    for (const std::string& name : rounds.Due(sizes)) {
      if (Stopped()) break;
      DatabaseStore store(
          backend, shaped_by, options.exchange,
          [](std::string_view line) { WatchScreen::Line(stdout, line); }, Stopped);
      RecordConsumer* const consumers[] = {&store};
      settings.inputs = {{options.watch_dir, name}};
      const RunOutcome outcome = ExtractionRun(settings, screen, clock, consumers);
      if (Stopped()) break;
      // A database that fails now fails for every file after this one too.
      if (outcome.kind != RunOutcome::Kind::kCompleted) return 1;
      rounds.Loaded(name, sizes.at(name));
    }
  } while (!Stopped() && Sleep(options.interval_s));
  return 0;
}

}  // namespace varnel
