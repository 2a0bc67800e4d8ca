// The waits of a database load, for a server that does not answer and for
// a lock that another process holds: each is told of after a second, ends
// at its limit with nothing loaded, and ends within a second at a stop
// signal, in a one-shot run and in a watch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchDir;
using testing::ScratchPostgres;
using testing::TestDatabase;
using testing::WriteFile;
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// A listening socket on the loopback interface that nothing accepts from:
// the system completes each connection, and no byte ever comes back. With
// `listening` false the port is closed again, and a connection is refused.
class SilentServer {
 public:
  explicit SilentServer(bool listening = true) {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
    if (listening) {
      listen(socket_, 16);
    } else {
      close(socket_);
      socket_ = -1;
    }
  }
  ~SilentServer() {
    if (socket_ >= 0) close(socket_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // A URI of the port, of a PostgreSQL server or another: "clickhouse".
  std::string uri(std::string_view scheme = "postgresql") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/calls";
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// What keeps the load waiting.
enum class Hold {
  kSilentServer,      // a PostgreSQL URI whose server never answers
  kSilentClickHouse,  // the same of a ClickHouse URI
  kSqliteWriter,      // another connection's write transaction (BEGIN IMMEDIATE)
  kSqliteReader,      // another connection's read transaction, which a commit waits for
  kTables,            // another PostgreSQL session's LOCK TABLE on varnel's tables
};

struct WaitCase {
  const char* name;
  Hold hold;
  int signal_number;  // the stop signal that this case sends
};

void PrintTo(const WaitCase& wait_case, std::ostream* out) { *out << wait_case.name; }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class WaitTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    WriteFile(dir_ / "A.DAT", BillingFile().Header("1401").Records(3).bytes());
    WriteFile(dir_ / "B.DAT", BillingFile().Header("1501").Records(4).bytes());
    switch (GetParam().hold) {
      case Hold::kSilentServer:
      case Hold::kSilentClickHouse:
        target_ = silent_.uri(GetParam().hold == Hold::kSilentServer ? "postgresql" : "clickhouse");
        waiting_line_ = "waiting for the server at " + target_ + " to answer";
        return;
      case Hold::kSqliteWriter:
      case Hold::kSqliteReader:
        target_ = dir_ / "calls.db";
        waiting_line_ = "waiting for the lock on " + target_ + " held by another process";
        break;
      case Hold::kTables:
        server_ = std::make_unique<ScratchPostgres>();
        VARNEL_REQUIRE_POSTGRES(*server_);
        target_ = server_->uri();
        waiting_line_ =
            "waiting for a lock on the tables of " + target_ + " held by another session";
        break;
    }
    // The tables are made, and hold A.DAT's records, before the lock is taken.
    ASSERT_EQ(testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "-D", target_, dir_ / "A.DAT"}, dir_)
                  .exit_status,
              0);
    holder_ = TestDatabase::Open(target_);
    const std::string took = holder_->Query(
        GetParam().hold == Hold::kSqliteWriter   ? "BEGIN IMMEDIATE"
        : GetParam().hold == Hold::kSqliteReader ? "BEGIN; SELECT count(*) FROM calls"
                                                 : "BEGIN; LOCK TABLE imports, calls");
    ASSERT_FALSE(took.starts_with("error")) << took;
  }

  void Release() {
    if (holder_ != nullptr) holder_->Query("ROLLBACK");
  }
  // The imports that the load left; after a failure or a stop, A.DAT's alone.
  std::string Imports() {
    Release();
    return TestDatabase::Open(target_)->Query("SELECT file_name FROM imports ORDER BY 1");
  }
  std::string Err() const { return ReadFile(dir_ / "watch.err"); }
  bool silent() const {
    return GetParam().hold == Hold::kSilentServer || GetParam().hold == Hold::kSilentClickHouse;
  }
  pid_t Start(Args args) {
    args.insert(args.begin(), {"-q", "-D", target_});
    return testing::StartBatch(VARNEL_BATCH_PATH, args, dir_ / "watch.out", dir_ / "watch.err");
  }
  // Waits until the run tells what it waits for.
  bool SaysItWaits() const {
    for (int i = 0; i < 500 && Err().find(waiting_line_) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Err().find(waiting_line_) != std::string::npos;
  }

  ScratchDir dir_;
  SilentServer silent_;
  std::unique_ptr<ScratchPostgres> server_;
  std::string target_;
  std::string waiting_line_;
  std::unique_ptr<TestDatabase> holder_;
};

TEST_P(WaitTest, AOneShotLoadGivesUpAtItsLimitWithNothingLoaded) {
  const Clock::time_point start = Clock::now();
  const pid_t run = Start({"--connect-timeout", "1.5", "--lock-timeout", "1.5", dir_ / "B.DAT"});
  ASSERT_GT(run, 0);
  EXPECT_EQ(testing::WaitBatch(run), 1) << Err();
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(Count(Err(), waiting_line_ + "\n"), 1u) << Err();
  const std::string limit = silent()                           ? "no answer within 1.5 s"
                            : GetParam().hold == Hold::kTables ? "lock timeout"
                                                               : "waited 1.5 s for the lock";
  EXPECT_NE(Err().find(limit), std::string::npos) << Err();
  if (silent()) return;
  EXPECT_EQ(Imports(), "A.DAT");
  // Once the lock is gone the same load goes in.
  const testing::BatchResult again =
      testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "-D", target_, dir_ / "B.DAT"}, dir_);
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Imports(), "A.DAT\nB.DAT");
}

TEST_P(WaitTest, AStopEndsTheWaitOfAOneShotLoadWithinASecond) {
  const pid_t run = Start({dir_ / "B.DAT"});
  ASSERT_GT(run, 0);
  ASSERT_TRUE(SaysItWaits()) << Err();
  const int signal_number = GetParam().signal_number;
  const Clock::time_point sent = Clock::now();
  kill(run, signal_number);
  EXPECT_EQ(testing::WaitBatch(run), 128 + signal_number) << Err();
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
  EXPECT_NE(Err().find("stopped by SIG"), std::string::npos) << Err();
  if (!silent()) {
    EXPECT_EQ(Imports(), "A.DAT");
  }
}

TEST_P(WaitTest, AStopEndsTheWaitOfAWatchWithinASecond) {
  const std::string watched = dir_ / "incoming";
  std::filesystem::create_directory(watched);
  std::filesystem::copy_file(dir_ / "B.DAT", watched + "/B.DAT");
  const pid_t watch = Start({"--watch", watched, "--interval", "0.1"});
  ASSERT_GT(watch, 0);
  ASSERT_TRUE(SaysItWaits()) << Err();
  const Clock::time_point sent = Clock::now();
  kill(watch, GetParam().signal_number);
  EXPECT_EQ(testing::WaitBatch(watch), 0) << Err();
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
  if (!silent()) {
    EXPECT_EQ(Imports(), "A.DAT");
  }
}

// A watch tries a file again in the rounds after its lock timeout, and
// tells of the timeout once however often it comes.
TEST_P(WaitTest, AWatchTriesAFileAgainAfterTheLockTimeout) {
  if (silent()) GTEST_SKIP() << "no lock to wait for";
  if (GetParam().hold == Hold::kTables) {
    // The imports alone, which each load reads first: the tables of the
    // calls would hold up the watch's start.
    Release();
    ASSERT_EQ(holder_->Query("BEGIN; LOCK TABLE imports"), "");
  }
  const std::string watched = dir_ / "incoming";
  std::filesystem::create_directory(watched);
  std::filesystem::copy_file(dir_ / "B.DAT", watched + "/B.DAT");
  const pid_t watch = Start({"--watch", watched, "--interval", "0.1", "--lock-timeout", "0.3"});
  ASSERT_GT(watch, 0);
  // Four timeouts or more.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  Release();
  const std::string loaded = "B.DAT: 4 records loaded\n";
  for (int i = 0; i < 500 && !ReadFile(dir_ / "watch.out").ends_with(loaded); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(watch, SIGTERM);
  EXPECT_EQ(testing::WaitBatch(watch), 0) << Err();
  // A commit that waited for a reader rolled back the rows it had taken.
  std::string out = ReadFile(dir_ / "watch.out");
  const std::string rolled_back = "B.DAT: nothing loaded; the file's load was rolled back\n";
  while (GetParam().hold == Hold::kSqliteReader && out.starts_with(rolled_back)) {
    out.erase(0, rolled_back.size());
  }
  EXPECT_EQ(out, loaded);
  const std::string timeout = GetParam().hold == Hold::kTables ? "lock timeout" : "waited 0.3 s";
  EXPECT_EQ(Count(Err(), timeout), 1u) << Err();
  EXPECT_EQ(Count(Err(), "\n"), 1u) << Err();
  EXPECT_EQ(Imports(), "A.DAT\nB.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Holds, WaitTest,
    ::testing::Values(WaitCase{"silent_server", Hold::kSilentServer, SIGTERM},
                      WaitCase{"silent_clickhouse", Hold::kSilentClickHouse, SIGINT},
                      WaitCase{"sqlite_writer", Hold::kSqliteWriter, SIGINT},
                      WaitCase{"sqlite_reader", Hold::kSqliteReader, SIGHUP},
                      WaitCase{"postgres_tables", Hold::kTables, SIGTERM}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

// A database that cannot be reached at the start is tried again, and said
// so once, until the watch is stopped; a one-shot load fails at once.
TEST(UnreachableDatabaseTest, AWatchKeepsTryingAndSaysSoOnce) {
  for (std::string_view scheme : {"postgresql", "clickhouse"}) {
    SCOPED_TRACE(scheme);
    const ScratchDir dir;
    const SilentServer closed(false);
    const std::string uri = closed.uri(scheme);
    const std::string watched = dir / "incoming";
    std::filesystem::create_directory(watched);
    WriteFile(watched + "/B.DAT", BillingFile().Header("1501").Records(4).bytes());
    const pid_t watch =
        testing::StartBatch(VARNEL_BATCH_PATH, {"-D", uri, "--watch", watched, "--interval", "0.1"},
                            dir / "watch.out", dir / "watch.err");
    ASSERT_GT(watch, 0);
    // Tries at 0, 1 and 3 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    kill(watch, SIGHUP);
    EXPECT_EQ(testing::WaitBatch(watch), 0);
    const std::string err = ReadFile(dir / "watch.err");
    EXPECT_TRUE(err.starts_with("database unreachable: " + uri + ": cannot connect: ")) << err;
    EXPECT_TRUE(err.ends_with("; retrying\n")) << err;
    EXPECT_EQ(Count(err, "\n"), 1u) << err;
    EXPECT_EQ(ReadFile(dir / "watch.out"), "");

    const testing::BatchResult once =
        testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "-D", uri, watched + "/B.DAT"}, dir);
    EXPECT_EQ(once.exit_status, 1);
    EXPECT_TRUE(once.err.starts_with("Cannot open database " + uri + ": cannot connect: "))
        << once.err;
  }
}

}  // namespace
}  // namespace varnel
