// Tests of the batch tool's loads into ClickHouse that no other target has: a
// cluster's Distributed tables, a load killed and done again, and servers
// that refuse the login or are not there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::ClickHouseProcess;
using testing::ScratchDir;

// `days` sections of `per_day` calls that all differ.
BillingFile Days(int first_day, int days, int per_day) {
  BillingFile file;
  for (int day = first_day; day < first_day + days; ++day) {
    std::string tag = std::to_string(day);
    if (tag.size() == 1) tag.insert(tag.begin(), '0');
    file.Header(tag + "01");
    for (int n = 0; n < per_day; ++n) {
      CallFields call;
      call.calling = std::to_string(200000 + n);
      call.clock = {static_cast<std::uint8_t>(n / 3600 % 24),
                    static_cast<std::uint8_t>(n / 60 % 60), static_cast<std::uint8_t>(n % 60)};
      call.duration_ms = 1000 * static_cast<std::uint32_t>(n % 600);
      call.units = static_cast<std::uint32_t>(n % 9);
      call.outgoing_group = static_cast<std::uint16_t>(100 + day);
      file.Record(call);
    }
  }
  return file;
}

class ClickHouseLoadTest : public ::testing::Test {
 protected:
  BatchResult Load(const std::string& target, std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-D", target});
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }
  std::string Input(std::string_view name, const BillingFile& file) {
    const std::string path = dir_ / name;
    testing::WriteFile(path, file.bytes());
    return path;
  }

  ScratchDir dir_;
};

// The operator's cluster: on each shard, local tables made as varnel makes
// its own, and Distributed tables over them under varnel's names.
class ClickHouseClusterTest : public ClickHouseLoadTest {
 protected:
  void SetUp() override {
    std::string why;
    const bool started = testing::StartClickHouseCluster(2, &shards_, &why);
    VARNEL_REQUIRE_CLICKHOUSE(started, why);
    // varnel makes its tables in a scratch database, whose shape the local
    // tables take.
    ClickHouseProcess& first = *shards_[0];
    ASSERT_TRUE(first.Execute({"CREATE DATABASE shape"}));
    ASSERT_EQ(Load(first.Uri("shape"), {Input("ONE.DAT", Days(1, 1, 1))}).exit_status, 0);
    for (std::string_view table : {"calls", "imports"}) {
      std::string create =
          first.Query("SHOW CREATE TABLE shape." + std::string(table) + " FORMAT TabSeparatedRaw");
      const std::string name = "shape." + std::string(table);
      ASSERT_NE(create.find(name), std::string::npos) << create;
      create.replace(create.find(name), name.size(), std::string(table) + "_local");
      create_local_.push_back(create);
    }
  }

  // Makes `database` on every shard, its local tables and its Distributed
  // tables sharded by these keys.
  void MakeCluster(std::string_view database, std::string_view calls_key,
                   std::string_view imports_key) {
    for (const auto& shard : shards_) {
      ASSERT_TRUE(shard->Execute({"CREATE DATABASE " + std::string(database)}));
      for (const std::string& create : create_local_) {
        ASSERT_TRUE(shard->Execute({create}, database));
      }
      ASSERT_TRUE(shard->Execute(
          {"CREATE TABLE calls AS calls_local ENGINE = Distributed(" +
               std::string(testing::kClickHouseCluster) + ", " + std::string(database) +
               ", calls_local, " + std::string(calls_key) + ")",
           "CREATE TABLE imports AS imports_local ENGINE = Distributed(" +
               std::string(testing::kClickHouseCluster) + ", " + std::string(database) +
               ", imports_local, " + std::string(imports_key) + ")"},
          database));
    }
  }

  std::vector<std::unique_ptr<ClickHouseProcess>> shards_;
  std::vector<std::string> create_local_;
};

TEST_F(ClickHouseClusterTest, LoadsThroughDistributedTablesShardedByTheCallKey) {
  MakeCluster("sites", "cityHash64(call_key)", "sipHash64(content_sha256)");
  const std::string north = shards_[0]->Uri("sites");
  const std::string south = shards_[1]->Uri("sites");
  const BillingFile ten_days = Days(1, 10, 300);
  const BatchResult first = Load(north, {"--exchange", "north", Input("A.DAT", ten_days)});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_TRUE(first.out.starts_with("A.DAT: 3000 records loaded\n")) << first.out;

  // Half of it again with five new days, through the other server; the
  // first half's copies meet the rows of A.DAT on their shards.
  const BatchResult second = Load(south, {"--exchange", "north", Input("B.DAT", Days(6, 10, 300))});
  ASSERT_EQ(second.exit_status, 0) << second.err;
  EXPECT_TRUE(second.out.starts_with("B.DAT: 1500 records loaded, 1500 already stored\n"))
      << second.out;
  // Every server reads the imports of the cluster.
  const BatchResult copy = Load(south, {"--exchange", "north", Input("COPY.DAT", ten_days)});
  EXPECT_TRUE(copy.out.starts_with("COPY.DAT: already imported\n")) << copy.out;

  for (const auto& shard : shards_) {
    EXPECT_EQ(shard->Query("SELECT count(), uniqExact(call_key) FROM calls FINAL", "sites"),
              "4500\t4500");
    // Both shards hold a share of the calls, and the copies lie with their
    // first rows.
    const std::string local = shard->Query(
        "SELECT count() > 500, uniqExact(call_key) = count() FROM calls_local "
        "FINAL",
        "sites");
    EXPECT_EQ(local, "1\t1");
  }
  EXPECT_EQ(shards_[0]->Query("SELECT source_file, count() FROM calls FINAL GROUP BY source_file "
                              "ORDER BY source_file",
                              "sites"),
            "A.DAT\t3000\nB.DAT\t1500");
  // FINAL through a Distributed table sorts only with the sorting key's
  // columns at hand.
  EXPECT_EQ(shards_[0]->Query("SELECT file_name, records FROM (SELECT * FROM imports FINAL) "
                              "ORDER BY file_name",
                              "sites"),
            "A.DAT\t3000\nB.DAT\t1500");
}

// A read back through the cluster gives each call once, from whichever
// shard holds it, in the order of the files' loads and their offsets.
TEST_F(ClickHouseClusterTest, ReadsBackThroughDistributedTablesAsTheFilesConvert) {
  MakeCluster("sites", "cityHash64(call_key)", "sipHash64(content_sha256)");
  // Files whose order is not that of their days, the third's first days
  // copies of the first's.
  const std::string north = Input("N.DAT", Days(3, 8, 200));
  const std::string south = Input("S.DAT", Days(12, 4, 150));
  const std::string again = Input("AGAIN.DAT", Days(7, 5, 200));
  ASSERT_EQ(Load(shards_[0]->Uri("sites"), {"--exchange", "north", north}).exit_status, 0);
  ASSERT_EQ(Load(shards_[1]->Uri("sites"), {"--exchange", "south", south}).exit_status, 0);
  ASSERT_EQ(Load(shards_[1]->Uri("sites"), {"--exchange", "north", again}).exit_status, 0);
  // AGAIN.DAT's first four days are N.DAT's last four: of it, the read
  // gives only the day that is its own.
  const BatchResult files = testing::RunBatch(
      VARNEL_BATCH_PATH, {"-q", "-o", "-", north, south, Input("NEW.DAT", Days(11, 1, 200))}, dir_);
  ASSERT_EQ(files.exit_status, 0) << files.err;
  ASSERT_EQ(std::count(files.out.begin(), files.out.end(), '\n'), 1600 + 600 + 200);
  for (const auto& shard : shards_) {
    const BatchResult read = testing::RunBatch(
        VARNEL_BATCH_PATH, {"-q", "--from-database", shard->Uri("sites"), "-o", "-"}, dir_);
    ASSERT_EQ(read.exit_status, 0) << read.err;
    EXPECT_TRUE(read.out == files.out);
  }
}

TEST_F(ClickHouseClusterTest, RefusesAClusterThatCouldPutCopiesOfACallOnTwoShards) {
  MakeCluster("random", "rand()", "rand()");
  const std::string input = Input("A.DAT", Days(1, 2, 10));
  const BatchResult random = Load(shards_[0]->Uri("random"), {input});
  EXPECT_EQ(random.exit_status, 1);
  EXPECT_NE(random.err.find("table calls is sharded by rand(), where rand() changes from row "
                            "to row: copies of a call could land on two shards"),
            std::string::npos)
      << random.err;
  EXPECT_NE(random.err.find("by cityHash64(call_key) say"), std::string::npos) << random.err;

  // Calls over the cluster and imports on one server alone.
  MakeCluster("mixed", "cityHash64(call_key)", "rand()");
  ASSERT_TRUE(shards_[0]->Execute({"DROP TABLE imports", "RENAME TABLE imports_local TO imports"},
                                  "mixed"));
  const BatchResult mixed = Load(shards_[0]->Uri("mixed"), {input});
  EXPECT_EQ(mixed.exit_status, 1);
  EXPECT_NE(mixed.err.find("table imports is a ReplacingMergeTree, where the other of calls and "
                           "imports is a Distributed table"),
            std::string::npos)
      << mixed.err;
  for (std::string_view database : {"random", "mixed"}) {
    EXPECT_EQ(shards_[0]->Query("SELECT count() FROM calls", database), "0");
  }
}

// A server whose blocks are small enough to land as it reads them, so that a
// load cut short leaves some of its calls in, and a file big enough to cut.
class ClickHouseCutTest : public ClickHouseLoadTest {
 protected:
  static constexpr int kRecords = 20 * 40000;

  void SetUp() override {
    server_ = std::make_unique<ClickHouseProcess>(
        "<max_insert_block_size>20000</max_insert_block_size>"
        "<min_insert_block_size_rows>20000</min_insert_block_size_rows>");
    VARNEL_REQUIRE_CLICKHOUSE(server_->ready(), server_->missing_reason());
    ASSERT_TRUE(server_->Execute({"CREATE DATABASE varnel"}));
    target_ = server_->Uri("varnel");
    big_ = Input("BIG.DAT", Days(1, 20, 40000));
  }

  // The rows of BIG.DAT's calls on the server, copies and all; -1 when it
  // does not tell.
  long long BigRows() const {
    const std::string answer =
        server_->Query("SELECT count() FROM calls WHERE source_file = 'BIG.DAT'", "varnel");
    long long rows = -1;
    std::from_chars(answer.data(), answer.data() + answer.size(), rows);
    return rows;
  }
  // Waits, a minute at most, until the server holds `rows` of them.
  void WaitForBigRows(long long rows) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit && BigRows() < rows) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<ClickHouseProcess> server_;
  std::string target_;
  std::string big_;
};

TEST_F(ClickHouseCutTest, ALoadKilledMidwayAndDoneAgainStoresEachRecordOnce) {
  // The tables are there before the load starts.
  ASSERT_EQ(Load(target_, {Input("ONE.DAT", Days(28, 1, 1))}).exit_status, 0);
  const ScratchDir run_dir;
  const pid_t loader = testing::StartBatch(VARNEL_BATCH_PATH, {"-q", "-D", target_, big_},
                                           run_dir / "watch.out", run_dir / "watch.err");
  ASSERT_GT(loader, 0);
  WaitForBigRows(40000);
  kill(loader, SIGKILL);
  int status = 0;
  waitpid(loader, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the load ended before it was killed";
  // What the server had read stays, without an imports row.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long long left = BigRows();
  EXPECT_GE(left, 40000);
  EXPECT_LT(left, kRecords);
  EXPECT_EQ(
      server_->Query("SELECT count() FROM imports FINAL WHERE file_name = 'BIG.DAT'", "varnel"),
      "0");

  const BatchResult again = Load(target_, {big_});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("BIG.DAT: " + std::to_string(kRecords) + " records loaded\n"))
      << again.out;
  EXPECT_EQ(server_->Query("SELECT count(), uniqExact(call_key) FROM calls FINAL "
                           "WHERE source_file = 'BIG.DAT'",
                           "varnel"),
            std::to_string(kRecords) + "\t" + std::to_string(kRecords));
  // The first try's calls are the second's: they belong to its import.
  EXPECT_EQ(server_->Query("SELECT count() FROM calls FINAL WHERE import_id NOT IN "
                           "(SELECT import_id FROM imports FINAL)",
                           "varnel"),
            "0");
  EXPECT_TRUE(Load(target_, {big_}).out.starts_with("BIG.DAT: already imported\n"));
}

TEST_F(ClickHouseCutTest, AServerLostMidwaySaysWhatWasLeftAndEndsTheRunWithStatus1) {
  const std::string first = Input("A.DAT", Days(1, 1, 10));
  const ScratchDir run_dir;
  const pid_t loader = testing::StartBatch(VARNEL_BATCH_PATH, {"-q", "-D", target_, first, big_},
                                           run_dir / "watch.out", run_dir / "watch.err");
  ASSERT_GT(loader, 0);
  WaitForBigRows(1);
  server_->Kill();
  int status = 0;
  waitpid(loader, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testing::ReadFile(run_dir / "watch.out"),
            "A.DAT: 10 records loaded\n"
            "BIG.DAT: not imported; its next load takes up the calls already sent\n");
  const std::string error = testing::ReadFile(run_dir / "watch.err");
  EXPECT_NE(error.find(target_ + ": cannot add the calls: "), std::string::npos) << error;
}

TEST_F(ClickHouseLoadTest, AServerThatRefusesTheLoginOrIsNotThereEndsTheRunWithStatus1) {
  ClickHouseProcess server;
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  ASSERT_TRUE(server.Execute({"CREATE DATABASE varnel"}));
  const std::string input = Input("A.DAT", Days(1, 1, 3));
  const std::string user(testing::kClickHouseUser);

  const BatchResult refused = Load(server.Uri("varnel", user, "wrong%20word"), {input});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.err, "Cannot open database " + server.Uri("varnel", user) +
                             ": cannot connect: the server answered: Wrong password for user " +
                             user + " (code 193)\n");
  EXPECT_EQ(refused.out.find("wrong"), std::string::npos) << refused.out;

  // The password in the URI, escaped as a URI escapes it, and never shown.
  const BatchResult loaded = Load(server.Uri("varnel", user, "open%20100%25"), {"-v", input});
  EXPECT_EQ(loaded.exit_status, 0) << loaded.err;
  EXPECT_TRUE(loaded.out.starts_with("A.DAT: 3 records loaded\n")) << loaded.out;
  for (std::string_view password : {"open%20100", "open 100"}) {
    EXPECT_EQ((loaded.out + loaded.err).find(password), std::string::npos);
  }

  const BatchResult unknown = Load(server.Uri("nowhere"), {input});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_NE(unknown.err.find("the server answered: Database nowhere doesn't exist (code 81)"),
            std::string::npos)
      << unknown.err;

  const std::string absent =
      "clickhouse://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/varnel";
  const BatchResult missing = Load(absent, {input});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_TRUE(missing.err.starts_with("Cannot open database " + absent + ": cannot connect: "))
      << missing.err;
  EXPECT_NE(missing.err.find("Couldn't connect to server"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace varnel
