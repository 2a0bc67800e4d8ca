// A collector left to run while a driver does to its folder and its
// database what months at a site do: files grow in chunks that cut records,
// are renamed, replaced, shrunk and written again, other sessions hold the
// locks, the server restarts, and the collector is stopped with SIGHUP and
// started again. In the end every complete record is stored exactly once,
// as a conversion of the final files shows them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_process.h"
#include "batch/store_target.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::Bytes;
using testing::CallFields;
using testing::ClickHouseProcess;
using testing::ReadFile;
using testing::ScratchDir;
using testing::ScratchPostgres;
using testing::TestDatabase;
using testing::WriteFile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::Target;
using testing::TargetName;

// How long the driver drives; the collector then has the time it needs to
// catch up, within a limit.
constexpr auto kDrive = 90s;
constexpr auto kCatchUp = 90s;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A file as it will end, and how much of it is written now. Every state of
// the file is a start of its end, so that the final files hold every record
// that was ever complete.
struct DrivenFile {
  std::string name;
  Bytes end;
  std::size_t written = 0;
};

class Soak {
 public:
  // `clickhouse` is the server of a ClickHouse database, which the soak
  // stops and starts.
  Soak(Target target, const ScratchDir& dir, std::string database, unsigned seed,
       ClickHouseProcess* clickhouse = nullptr)
      : target_(target),
        clickhouse_(clickhouse),
        dir_(dir),
        folder_(dir / "incoming"),
        database_(std::move(database)),
        random_(seed) {
    std::filesystem::create_directory(folder_);
  }

  void Drive() {
    StartCollector();
    const Clock::time_point start = Clock::now();
    // The collector is stopped and started again twice, and the server
    // restarted twice, the second time staying down for a while.
    std::vector<std::pair<Clock::duration, int>> events = {{20s, kRestartServer},
                                                           {35s, kRestartCollector},
                                                           {55s, kStopServer},
                                                           {59s, kStartServer},
                                                           {70s, kRestartCollector}};
    std::thread outage;
    while (Clock::now() - start < kDrive) {
      if (!CollectorRuns()) return;
      while (!events.empty() && Clock::now() - start >= events.front().first) {
        const int event = events.front().second;
        events.erase(events.begin());
        if (event == kRestartCollector) {
          ASSERT_EQ(StopCollector(), 0) << Err();
          StartCollector();
        } else if (target_ == Target::kPostgres && event == kRestartServer) {
          ASSERT_EQ(testing::ControlServer("restart"), "");
        } else if (target_ == Target::kPostgres && event == kStopServer) {
          // Down for four seconds while the files go on changing.
          outage = std::thread([] {
            EXPECT_EQ(testing::ControlServer("stop"), "");
            std::this_thread::sleep_for(4s);
            EXPECT_EQ(testing::ControlServer("start"), "");
          });
        } else if (target_ == Target::kClickHouse) {
          // Started again from this thread, with which the server would go.
          if (event != kStartServer) clickhouse_->Pause();
          if (event != kStopServer) {
            ASSERT_TRUE(clickhouse_->Resume()) << clickhouse_->missing_reason();
          }
        }
      }
      Act();
      std::this_thread::sleep_for(std::chrono::milliseconds(Pick(20, 120)));
    }
    if (outage.joinable()) outage.join();
    ReleaseLock();
    for (DrivenFile& file : files_) {
      file.written = file.end.size();
      WriteFile(Path(file), file.end);
    }
  }

  // Waits until the collector has stored as many calls as the final files
  // hold, and a little more for any that come too many; then compares.
  void Check() {
    if (!CollectorRuns()) return;
    const std::vector<std::string> expected = Converted();
    ASSERT_GT(expected.size(), 2000u);
    const Clock::time_point start = Clock::now();
    std::string count;
    while (Clock::now() - start < kCatchUp &&
           (count = Query("SELECT count(*) FROM calls")) != std::to_string(expected.size())) {
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(StopCollector(), 0) << Err();
    std::vector<std::string> stored = Lines(
        Query("SELECT call_date, call_time, calling_number, called_number, duration_s, units, "
              "og_group, ic_group FROM calls"));
    for (std::string& row : stored) std::replace(row.begin(), row.end(), '|', '\t');
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected)
        << "stored and converted calls differ:" << Differences(stored, expected);
    // A collector ends only when it is stopped.
    for (const std::string& err : errs_) {
      EXPECT_EQ(err.find("Cannot open database"), std::string::npos) << err;
    }
  }

 private:
  // A PostgreSQL server started after its stop by a thread of its own.
  enum { kRestartCollector, kRestartServer, kStopServer, kStartServer };

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string Path(const DrivenFile& file) const { return folder_ + "/" + file.name; }
  std::string Err() const { return errs_.empty() ? "" : ReadFile(errs_.back()); }

  void StartCollector() {
    const std::string run = std::to_string(errs_.size() + 1);
    errs_.push_back(dir_ / ("collector-" + run + ".err"));
    collector_ = testing::StartBatch(VARNEL_BATCH_PATH,
                                     {"-D", database_, "--watch", folder_, "--interval", "0.2"},
                                     dir_ / ("collector-" + run + ".out"), errs_.back());
    ASSERT_GT(collector_, 0);
  }
  int StopCollector() {
    kill(collector_, SIGHUP);
    const int status = testing::WaitBatch(collector_, 30s);
    collector_ = -1;
    return status;
  }
  bool CollectorRuns() {
    int status = 0;
    if (collector_ > 0 && waitpid(collector_, &status, WNOHANG) == 0) return true;
    ADD_FAILURE() << "the collector ended on its own: " << Err();
    collector_ = -1;
    return false;
  }

  std::string Query(std::string_view sql) {
    if (reader_ == nullptr) reader_ = TestDatabase::Open(database_);
    return reader_->Query(sql);
  }

  // One change to the folder or the database, by lot.
  void Act() {
    if (lock_ != nullptr && Clock::now() >= lock_until_) ReleaseLock();
    const int lot = Pick(0, 99);
    if (files_.size() < 3 || (lot < 6 && files_.size() < 12)) return NewFile();
    DrivenFile& file =
        files_[static_cast<std::size_t>(Pick(0, static_cast<int>(files_.size()) - 1))];
    if (lot < 60) return Grow(file);
    if (lot < 66) return Shrink(file);
    if (lot < 72) return Rewrite(file);
    if (lot < 78) return Replace(file, true);
    if (lot < 83) return Replace(file, false);
    if (lot < 90) return Rename(file);
    // ClickHouse has no lock that holds a load.
    if (lot < 94 && lock_ == nullptr && target_ != Target::kClickHouse) return HoldLock();
    return Grow(file);
  }

  void NewFile() {
    DrivenFile file;
    file.name = "TGCBR" + std::to_string(files_.size()) + ".DAT";
    const int sections = Pick(1, 3);
    for (int s = 0; s < sections; ++s) {
      char tag[5];
      std::snprintf(tag, sizeof tag, "%02d%02d", Pick(1, 28), Pick(1, 12));
      const Bytes header = testing::EncodeHeader(tag);
      file.end.insert(file.end.end(), header.begin(), header.end());
      const int records = Pick(100, 700);
      CallFields call;
      for (int r = 0; r < records; ++r) {
        // Now and then the same call again, as repeated attempts come.
        if (r == 0 || Pick(0, 49) != 0) {
          call.calling = std::to_string(Pick(20000, 9999999));
          call.called = std::to_string(Pick(100000, 999999999));
          call.clock = {static_cast<std::uint8_t>(Pick(0, 23)),
                        static_cast<std::uint8_t>(Pick(0, 59)),
                        static_cast<std::uint8_t>(Pick(0, 59))};
          call.duration_ms = static_cast<std::uint32_t>(Pick(0, 3600000));
          call.units = static_cast<std::uint32_t>(Pick(0, 999));
          call.outgoing_group = static_cast<std::uint16_t>(Pick(1, 999));
          call.incoming_group = static_cast<std::uint16_t>(Pick(1, 999));
        }
        const Bytes record = testing::EncodeRecord(call);
        file.end.insert(file.end.end(), record.begin(), record.end());
      }
    }
    // The first piece holds the header: a header being written is no record.
    file.written = testing::EncodeHeader("0101").size() + static_cast<std::size_t>(Pick(0, 500));
    files_.push_back(std::move(file));
    WriteFile(Path(files_.back()), Written(files_.back()));
  }

  Bytes Written(const DrivenFile& file) const {
    return Bytes(file.end.begin(), file.end.begin() + static_cast<std::ptrdiff_t>(file.written));
  }
  void More(DrivenFile& file) {
    file.written =
        std::min(file.end.size(), file.written + static_cast<std::size_t>(Pick(1, 2000)));
  }

  void Grow(DrivenFile& file) {
    const std::size_t from = file.written;
    More(file);
    std::ofstream out(Path(file), std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(file.end.data() + from),
              static_cast<std::streamsize>(file.written - from));
  }
  // Cut back in place, to grow again later.
  void Shrink(DrivenFile& file) {
    file.written = std::max<std::size_t>(
        90, file.written -
                std::min<std::size_t>(file.written, static_cast<std::size_t>(Pick(1, 3000))));
    std::filesystem::resize_file(Path(file), file.written);
  }
  // Written again from the start, in place, with more.
  void Rewrite(DrivenFile& file) {
    More(file);
    WriteFile(Path(file), Written(file));
  }
  // Another file put in its place: the same bytes, or more of them.
  void Replace(DrivenFile& file, bool longer) {
    if (longer) More(file);
    WriteFile(dir_ / "part", Written(file));
    std::filesystem::rename(dir_ / "part", Path(file));
  }
  void Rename(DrivenFile& file) {
    const std::string old_path = Path(file);
    file.name = "R" + std::to_string(++renames_) + "-" + file.name;
    std::filesystem::rename(old_path, Path(file));
  }

  void HoldLock() {
    lock_ = TestDatabase::Open(database_);
    lock_->Query(target_ == Target::kSqlite ? "BEGIN IMMEDIATE"
                                            : "BEGIN; LOCK TABLE imports, calls");
    lock_until_ = Clock::now() + std::chrono::milliseconds(Pick(500, 3000));
  }
  void ReleaseLock() {
    if (lock_ == nullptr) return;
    lock_->Query("ROLLBACK");
    lock_.reset();
  }

  // Some of the calls that are converted but not stored, and the other way.
  static std::string Differences(const std::vector<std::string>& stored,
                                 const std::vector<std::string>& expected) {
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    std::set_difference(expected.begin(), expected.end(), stored.begin(), stored.end(),
                        std::back_inserter(missing));
    std::set_difference(stored.begin(), stored.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    std::string text;
    for (const auto& [what, rows] :
         {std::pair{"\nnot stored: ", &missing}, {"\nstored too: ", &extra}}) {
      for (std::size_t i = 0; i < rows->size() && i < 5; ++i) text += what + (*rows)[i];
      if (rows->size() > 5) {
        text += what + std::string("... ") + std::to_string(rows->size()) + " in all";
      }
    }
    return text;
  }

  // The final files as the batch tool converts them, one sorted line a call.
  std::vector<std::string> Converted() {
    std::vector<std::string> args = {"-q", "-o", dir_ / "converted.txt", "-d", "Tab"};
    for (const DrivenFile& file : files_) args.push_back(Path(file));
    const testing::BatchResult converted = testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
    EXPECT_EQ(converted.exit_status, 0) << converted.err;
    std::vector<std::string> lines = Lines(ReadFile(dir_ / "converted.txt"));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  Target target_;
  ClickHouseProcess* clickhouse_;
  const ScratchDir& dir_;
  std::string folder_;
  std::string database_;
  std::mt19937 random_;
  std::vector<DrivenFile> files_;
  int renames_ = 0;
  pid_t collector_ = -1;
  std::vector<std::string> errs_;
  std::unique_ptr<TestDatabase> reader_;
  std::unique_ptr<TestDatabase> lock_;
  Clock::time_point lock_until_;
};

class WatchSoakTest : public ::testing::TestWithParam<Target> {};

TEST_P(WatchSoakTest, EveryCompleteRecordIsStoredOnce) {
  const ScratchDir dir;
  std::unique_ptr<ScratchPostgres> server;
  std::unique_ptr<ClickHouseProcess> clickhouse;
  std::string database = dir / "calls.db";
  if (GetParam() == Target::kPostgres) {
    server = std::make_unique<ScratchPostgres>();
    VARNEL_REQUIRE_POSTGRES(*server);
    database = server->uri();
  } else if (GetParam() == Target::kClickHouse) {
    clickhouse = std::make_unique<ClickHouseProcess>();
    VARNEL_REQUIRE_CLICKHOUSE(clickhouse->ready(), clickhouse->missing_reason());
    database = clickhouse->NewDatabase("varnel");
  }
  // VARNEL_SOAK_SEED repeats a run's lots; the timing is the machine's.
  const char* seed_text = std::getenv("VARNEL_SOAK_SEED");
  const unsigned seed = seed_text != nullptr ? static_cast<unsigned>(std::atoi(seed_text))
                                             : static_cast<unsigned>(std::random_device()());
  std::printf("VARNEL_SOAK_SEED=%u\n", seed);
  Soak soak(GetParam(), dir, database, seed, clickhouse.get());
  soak.Drive();
  if (HasFatalFailure()) return;
  soak.Check();
}

INSTANTIATE_TEST_SUITE_P(Targets, WatchSoakTest,
                         ::testing::Values(Target::kSqlite, Target::kPostgres, Target::kClickHouse),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return TargetName(info.param);
                         });

}  // namespace
}  // namespace varnel
