#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::ScratchDir;
using testing::ScratchPostgres;
using testing::TestDatabase;
using testing::WriteFile;

using Args = std::vector<std::string>;

enum class Target { kSqlite, kPostgres };

void PrintTo(Target target, std::ostream* out) {
  *out << (target == Target::kSqlite ? "sqlite" : "postgres");
}

CallFields Call(std::string calling, std::array<std::uint8_t, 3> clock, std::uint32_t duration_ms,
                std::uint32_t units, std::uint16_t og) {
  CallFields fields;
  fields.calling = std::move(calling);
  fields.clock = clock;
  fields.duration_ms = duration_ms;
  fields.units = units;
  fields.outgoing_group = og;
  return fields;
}

// Two sections: 1401 with three calls, 1501 with two, one of them at an
// hour that is no clock time and one on no trunk group.
BillingFile TwoDays() {
  return BillingFile()
      .Header("1401")
      .Record(Call("23456", {9, 0, 0}, 60000, 2, 101))
      .Record(Call("777", {19, 5, 9}, 125000, 3, 101))
      .Record(Call("23456", {21, 30, 0}, 30000, 1, 0))
      .Header("1501")
      .Record(Call("1234567", {25, 0, 0}, 10000, 4, 7))
      .Record(Call("777", {8, 15, 0}, 2500, 5, 7));
}

class DatabaseLoadTest : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    // A text file would go to the home directory.
    setenv("HOME", dir_.path().c_str(), 1);
    if (GetParam() == Target::kSqlite) {
      target_ = dir_ / "calls.db";
    } else {
      server_ = std::make_unique<ScratchPostgres>();
      VARNEL_REQUIRE_POSTGRES(*server_);
      target_ = server_->uri();
    }
  }

  BatchResult Load(Args args) {
    args.insert(args.begin(), {"-q", "-D", target_});
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }
  std::string Query(std::string_view sql) {
    if (db_ == nullptr) db_ = TestDatabase::Open(target_);
    return db_->Query(sql);
  }
  std::string Input(std::string_view name, const BillingFile& file) {
    const std::string path = dir_ / name;
    WriteFile(path, file.bytes());
    return path;
  }

  ScratchDir dir_;
  std::unique_ptr<ScratchPostgres> server_;
  std::string target_;
  std::unique_ptr<TestDatabase> db_;
};

TEST_P(DatabaseLoadTest, LoadsEveryRecordOnceAndNoTextFile) {
  const std::string input = Input("TGCBR1501.DAT", TwoDays());
  const BatchResult first = Load({input});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_TRUE(first.out.starts_with("TGCBR1501.DAT: 5 records loaded\n")) << first.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tgcbr.txt"));

  const std::string counts =
      "SELECT count(*), sum(duration_s), sum(units), count(call_start), count(og_group), "
      "count(DISTINCT record_offset), min(record_offset), max(record_offset) FROM calls";
  EXPECT_EQ(Query(counts), "5|227|15|4|4|5|90|372");
  EXPECT_EQ(Query("SELECT section_tag, count(*) FROM calls GROUP BY 1 ORDER BY 1"),
            "1401|3\n1501|2");
  // The texts the line shows, the start worked out from them.
  const std::string year = Query("SELECT substr(call_date, 1, 4) FROM calls LIMIT 1");
  EXPECT_EQ(Query("SELECT call_date, call_time, calling_number, og_group, ic_group FROM calls "
                  "WHERE record_offset = 186"),
            year + "/01/14|21:30:00|23456|NULL|17");
  EXPECT_EQ(Query("SELECT call_start FROM calls WHERE record_offset = 90"),
            year + "-01-14 09:00:00");
  EXPECT_EQ(Query("SELECT call_time, call_start FROM calls WHERE record_offset = 324"),
            "25:00:00|NULL");
  EXPECT_EQ(Query("SELECT file_name, file_size, records, options FROM imports"),
            "TGCBR1501.DAT|420|5|");
  EXPECT_EQ(Query("SELECT count(*) FROM imports WHERE length(content_sha256) = 64"), "1");

  const BatchResult again = Load({input});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("TGCBR1501.DAT: already imported\n")) << again.out;
  // A copy under another name is the same records.
  const std::string copy = Input("COPY.DAT", TwoDays());
  EXPECT_TRUE(Load({copy}).out.starts_with("COPY.DAT: already imported\n"));
  EXPECT_EQ(Query("SELECT count(*), sum(duration_s) FROM calls"), "5|227");
  EXPECT_EQ(Query("SELECT count(*) FROM imports"), "1");
  if (GetParam() == Target::kSqlite) {
    // Refused before the database is opened, as every output named as an
    // input is.
    const BatchResult itself = Load({target_});
    EXPECT_EQ(itself.exit_status, 2);
    EXPECT_NE(itself.err.find("' is the input file '"), std::string::npos) << itself.err;
  }
}

TEST_P(DatabaseLoadTest, WritesTheTextFileTooWhenAskedFor) {
  const std::string input = Input("TGCBR1501.DAT", TwoDays());
  const std::string text = dir_ / "out.txt";
  const BatchResult both = Load({"-o", text, "-f", "called", input});
  ASSERT_EQ(both.exit_status, 0) << both.err;
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += "9841234560\r\n";
  EXPECT_EQ(testing::ReadFile(text), lines);
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "5");
}

TEST_P(DatabaseLoadTest, AGrownFileAddsOnlyTheRecordsPastWhatWasLoaded) {
  // The exchange is still writing the fourth record: 20 of its bytes are in.
  BillingFile file = BillingFile()
                         .Header("1501")
                         .Record(Call("11111", {18, 0, 0}, 1000, 1, 1))
                         .Record(Call("22222", {19, 0, 0}, 1000, 1, 1))
                         .Record(Call("33333", {20, 0, 0}, 1000, 1, 1));
  const testing::Bytes fourth = testing::EncodeRecord(Call("44444", {21, 0, 0}, 1000, 1, 1));
  const std::string input =
      Input("TGCBR1501.DAT", BillingFile(file).Raw({fourth.begin(), fourth.begin() + 20}));
  const BatchResult first = Load({input});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_TRUE(first.out.starts_with("TGCBR1501.DAT: 3 records loaded\n")) << first.out;
  EXPECT_EQ(Query("SELECT file_size FROM imports"), "234");

  file.Raw(fourth).Record(Call("55555", {22, 0, 0}, 1000, 1, 1)).Header("1601");
  file.Record(Call("66666", {21, 0, 0}, 1000, 1, 1));
  Input("TGCBR1501.DAT", file);
  const BatchResult grown = Load({input});
  ASSERT_EQ(grown.exit_status, 0) << grown.err;
  EXPECT_TRUE(grown.out.starts_with("TGCBR1501.DAT: 3 records loaded\n")) << grown.out;
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT record_offset) FROM calls"), "6|6");
  EXPECT_EQ(Query("SELECT records, file_size FROM imports ORDER BY import_id"), "3|234\n3|468");
  // The walk went over the first records again: their hour-19 call keeps
  // the later evening calls of 1501 on its own day, where 1601's evening
  // call, with no hour-19 call before it, takes the day before.
  EXPECT_EQ(Query("SELECT calling_number, substr(call_date, 6) FROM calls "
                  "WHERE record_offset >= 234 ORDER BY record_offset"),
            "44444|01/15\n55555|01/15\n66666|01/15");
  EXPECT_TRUE(Load({input}).out.starts_with("TGCBR1501.DAT: already imported\n"));
}

TEST_P(DatabaseLoadTest, TheFilterAndAreaCodeShapeTheRowsAndOtherOptionsAreRefused) {
  const std::string input = Input("TGCBR1501.DAT", TwoDays());
  // Text that COPY's format must carry through as it stands.
  const std::string code = "4\t5\\6\n";
  const BatchResult filtered = Load({"-a", code, "-F", "calling=" + code + "23456", input});
  ASSERT_EQ(filtered.exit_status, 0) << filtered.err;
  EXPECT_TRUE(filtered.out.starts_with("TGCBR1501.DAT: 2 records loaded\n")) << filtered.out;
  EXPECT_EQ(Query("SELECT count(*), sum(duration_s) FROM calls"), "2|90");
  EXPECT_EQ(Query("SELECT count(*) FROM calls WHERE calling_number = '" + code + "23456'"), "2");

  const BatchResult whole = Load({input});
  EXPECT_EQ(whole.exit_status, 1);
  EXPECT_TRUE(
      whole.out.starts_with("TGCBR1501.DAT: not loaded: its records were loaded before "
                            "with other options (--filter calling=" +
                            code + "23456 --area-code " + code + ")\n"))
      << whole.out;
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "2");
  EXPECT_EQ(Query("SELECT count(*) FROM imports"), "1");
}

TEST_P(DatabaseLoadTest, AFileThatFailsIsLeftOutAndTheFilesBeforeItStayIn) {
  const std::string first = Input("A.DAT", BillingFile().Header("1401").Records(2));
  ASSERT_EQ(Load({first}).exit_status, 0);
  // The database refuses one call of the second file, after others of it.
  const std::string refuse =
      GetParam() == Target::kSqlite
          ? "CREATE TRIGGER refuse BEFORE INSERT ON calls WHEN NEW.calling_number = '66666' "
            "BEGIN SELECT RAISE(ABORT, 'calls of 66666 are refused'); END"
          : "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "RAISE EXCEPTION 'calls of 66666 are refused'; END $$; "
            "CREATE TRIGGER refuse BEFORE INSERT ON calls FOR EACH ROW "
            "WHEN (NEW.calling_number = '66666') EXECUTE FUNCTION refuse()";
  ASSERT_EQ(Query(refuse), "");
  const std::string second = Input(
      "B.DAT",
      BillingFile().Header("1501").Records(3).Record(Call("66666", {9, 0, 0}, 1, 1, 1)).Records(3));
  const std::string third = Input("C.DAT", BillingFile().Header("1601").Records(2));
  const BatchResult failed = Load({second, third});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_NE(failed.err.find("calls of 66666 are refused"), std::string::npos) << failed.err;
  EXPECT_NE(failed.out.find("B.DAT: nothing loaded; the file's load was rolled back"),
            std::string::npos)
      << failed.out;
  EXPECT_EQ(Query("SELECT file_name, records FROM imports"), "A.DAT|2");
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "2");
}

// Starts the batch tool in the background, its output in files of `dir`.
pid_t StartBatch(const Args& args, const ScratchDir& dir) {
  return testing::StartBatch(VARNEL_BATCH_PATH, args, dir / "watch.out", dir / "watch.err");
}

TEST_P(DatabaseLoadTest, AWatchLoadsNewAndGrownFilesUntilStopped) {
  const std::string watched = dir_ / "incoming";
  std::filesystem::create_directory(watched);
  // Nothing of the database, no dotfile and nothing shorter than a record;
  // one record with no header is loaded.
  if (GetParam() == Target::kSqlite) target_ = watched + "/calls.db";
  WriteFile(watched + "/.TGCBR1401.DAT", BillingFile().Header("1401").Records(2).bytes());
  WriteFile(watched + "/SHORT.DAT", testing::Bytes(47, 0x30));
  WriteFile(watched + "/TGCBR0301.DAT", BillingFile().Record().bytes());
  const pid_t watch = StartBatch({"-D", target_, "--watch", watched, "--interval", "0.1"}, dir_);
  ASSERT_GT(watch, 0);

  const auto wait_for = [this](std::string_view sql, std::string_view expected) {
    for (int i = 0; i < 300 && Query(sql) != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Query(sql);
  };
  BillingFile file = BillingFile().Header("1501").Records(3);
  // Written elsewhere and moved in, as a collector's copy should arrive.
  WriteFile(dir_ / "part", file.bytes());
  std::filesystem::rename(dir_ / "part", watched + "/TGCBR1501.DAT");
  EXPECT_EQ(wait_for("SELECT count(*) FROM calls", "4"), "4");
  file.Records(2);
  WriteFile(watched + "/TGCBR1501.DAT", file.bytes());
  EXPECT_EQ(wait_for("SELECT count(*) FROM calls", "6"), "6");

  kill(watch, SIGTERM);
  int status = 0;
  waitpid(watch, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadFile(dir_ / "watch.err");
  EXPECT_EQ(testing::ReadFile(dir_ / "watch.out"),
            "TGCBR0301.DAT: 1 record loaded\nTGCBR1501.DAT: 3 records loaded\n"
            "TGCBR1501.DAT: 2 records loaded\n");
  EXPECT_EQ(Query("SELECT file_name, records FROM imports ORDER BY import_id"),
            "TGCBR0301.DAT|1\nTGCBR1501.DAT|3\nTGCBR1501.DAT|2");
}

TEST_P(DatabaseLoadTest, TwoLoadersStartedAtOnceLoadAFileOnce) {
  const std::string input = Input("TGCBR1501.DAT", BillingFile().Header("1501").Records(20000));
  const ScratchDir first_dir;
  const ScratchDir second_dir;
  const pid_t first = StartBatch({"-q", "-D", target_, input}, first_dir);
  const pid_t second = StartBatch({"-q", "-D", target_, input}, second_dir);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  for (const pid_t loader : {first, second}) {
    int status = 0;
    waitpid(loader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string said = testing::ReadFile(first_dir / "watch.out") + "|" +
                           testing::ReadFile(second_dir / "watch.out") + "|" +
                           testing::ReadFile(first_dir / "watch.err") +
                           testing::ReadFile(second_dir / "watch.err");
  EXPECT_NE(said.find("TGCBR1501.DAT: 20000 records loaded\n"), std::string::npos) << said;
  EXPECT_NE(said.find("TGCBR1501.DAT: already imported\n"), std::string::npos) << said;
  EXPECT_EQ(Query("SELECT count(*) FROM imports"), "1");
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "20000");
}

// The signal comes while the run waits on a pipe, after the first file's
// load was committed: that load stays, and the status tells of the signal.
TEST_P(DatabaseLoadTest, AStoppedRunKeepsTheFilesBeforeTheStop) {
  const std::string first = Input("A.DAT", BillingFile().Header("1501").Records(2));
  const std::string fifo = dir_ / "B.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t run = StartBatch({"-q", "-D", target_, first, fifo}, dir_);
  ASSERT_GT(run, 0);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  for (int i = 0; i < 300 && Query("SELECT count(*) FROM imports") != "1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(run, SIGTERM);
  int status = 0;
  waitpid(run, &status, 0);
  close(writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_NE(testing::ReadFile(dir_ / "watch.err").find("stopped by SIGTERM"), std::string::npos)
      << testing::ReadFile(dir_ / "watch.err");
  EXPECT_EQ(Query("SELECT file_name, records FROM imports"), "A.DAT|2");
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "2");
}

INSTANTIATE_TEST_SUITE_P(Targets, DatabaseLoadTest,
                         ::testing::Values(Target::kSqlite, Target::kPostgres),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return info.param == Target::kSqlite ? "sqlite" : "postgres";
                         });

}  // namespace
}  // namespace varnel
