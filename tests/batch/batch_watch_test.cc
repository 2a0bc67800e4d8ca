// A watch through the life of its files and of its database: every complete
// record of every file is stored once, whatever was done to the files, and
// neither a file that fails nor a server that goes away ends the watch.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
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

using testing::BillingFile;
using testing::Bytes;
using testing::CallFields;
using testing::ClickHouseProcess;
using testing::ReadFile;
using testing::ScratchDir;
using testing::ScratchPostgres;
using testing::TestDatabase;
using testing::WriteFile;
using Args = std::vector<std::string>;

using testing::Target;
using testing::TargetName;

// A call told apart from the others by its calling number.
CallFields Call(int number) {
  CallFields fields;
  fields.calling = std::to_string(20000 + number);
  fields.clock = {10, 0, static_cast<std::uint8_t>(number % 60)};  // dated by its section alone
  fields.duration_ms = 1000 * static_cast<std::uint32_t>(number % 50);
  return fields;
}

// A section of `count` calls from `first` on.
BillingFile Calls(std::string_view tag, int first, int count) {
  BillingFile file;
  if (!tag.empty()) file.Header(tag);
  for (int i = 0; i < count; ++i) file.Record(Call(first + i));
  return file;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// A watch running on a folder of its own, and what the test does to the
// folder's files. Each change is followed by a wait for the watch's line
// about each file it changed.
class WatchedFolder {
 public:
  WatchedFolder(const ScratchDir& dir, std::string target, Args options = {})
      : dir_(dir),
        folder_(dir / "incoming"),
        target_(std::move(target)),
        options_(std::move(options)) {
    std::filesystem::create_directory(folder_);
  }
  ~WatchedFolder() { Stop(); }

  void Start() {
    Args args = {"-D", target_, "--watch", folder_, "--interval", "0.05"};
    args.insert(args.end(), options_.begin(), options_.end());
    pid_ = testing::StartBatch(VARNEL_BATCH_PATH, args, dir_ / "watch.out", dir_ / "watch.err");
  }
  // The watch's exit status.
  int Stop(int signal_number = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal_number);
    const int status = testing::WaitBatch(pid_);
    pid_ = -1;
    return status;
  }

  std::string Path(std::string_view name) const { return folder_ + "/" + std::string(name); }
  void Write(std::string_view name, const Bytes& bytes) {
    WriteFile(Path(name), bytes);
    Settle(1);
  }
  // Written beside the folder and renamed into it, over what was there.
  void Replace(std::string_view name, const Bytes& bytes) {
    WriteFile(dir_ / "part", bytes);
    std::filesystem::rename(dir_ / "part", Path(name));
    Settle(1);
  }
  void Rename(std::string_view from, std::string_view to) {
    std::filesystem::rename(Path(from), Path(to));
    Settle(1);
  }
  // Writes `bytes` to the file in pieces of the sizes given in turn, each
  // followed by the watch's look at it.
  void Grow(std::string_view name, const Bytes& bytes, std::vector<std::size_t> pieces) {
    Bytes written;
    for (std::size_t k = 0; written.size() < bytes.size(); ++k) {
      const std::size_t piece = std::min(pieces[k % pieces.size()], bytes.size() - written.size());
      written.insert(written.end(), bytes.begin() + static_cast<std::ptrdiff_t>(written.size()),
                     bytes.begin() + static_cast<std::ptrdiff_t>(written.size() + piece));
      WriteFile(Path(name), written);
      Settle(1);
    }
  }

  // Waits for `files` more lines of the watch about its loads.
  void Settle(std::size_t files) {
    told_ += files;
    for (int i = 0; i < 1000 && Lines(Out()).size() < told_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Lines(Out()).size(), told_) << Out() << ReadFile(dir_ / "watch.err");
  }

  std::string Out() const { return ReadFile(dir_ / "watch.out"); }
  std::string Err() const { return ReadFile(dir_ / "watch.err"); }

 private:
  const ScratchDir& dir_;
  std::string folder_;
  std::string target_;
  Args options_;
  pid_t pid_ = -1;
  std::size_t told_ = 0;
};

// One case of a file's life: what is done to the files, and the calls that
// must be stored in the end as "calling number|month/day", once each.
struct LifeCase {
  const char* name;
  std::function<void(WatchedFolder&)> life;
  std::vector<std::string> calls;
};

// "20000|01/15" and the next `count` numbers, on one day.
std::vector<std::string> Stored(int first, int count, std::string_view day) {
  std::vector<std::string> calls;
  for (int i = 0; i < count; ++i) {
    calls.push_back(std::to_string(20000 + first + i) + "|" + std::string(day));
  }
  return calls;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const LifeCase kLifeCases[] = {
    {"grows_in_chunks_that_cut_records",
     [](WatchedFolder& folder) {
       folder.Grow("TGCBR1501.DAT", Calls("1501", 0, 20).bytes(), {100, 30, 170, 48, 61});
     },
     Stored(0, 20, "01/15")},
    {"shrinks_then_grows_again",
     [](WatchedFolder& folder) {
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 10).bytes());
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 6).bytes());
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 12).bytes());
     },
     Stored(0, 12, "01/15")},
    {"rewritten_in_place",
     [](WatchedFolder& folder) {
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 8).bytes());
       // The same records and three more, written again from the start.
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 11).bytes());
     },
     Stored(0, 11, "01/15")},
    {"renamed_then_grown",
     [](WatchedFolder& folder) {
       folder.Write("A.DAT", Calls("1501", 0, 6).bytes());
       folder.Rename("A.DAT", "B.DAT");
       folder.Write("B.DAT", Calls("1501", 0, 10).bytes());
     },
     Stored(0, 10, "01/15")},
    {"replaced_by_a_file_of_the_same_size",
     [](WatchedFolder& folder) {
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 6).bytes());
       folder.Replace("TGCBR1501.DAT", Calls("1501", 100, 6).bytes());
       // Rewritten in place, at the same size again.
       folder.Write("TGCBR1501.DAT", Calls("1501", 200, 6).bytes());
     },
     Joined({Stored(0, 6, "01/15"), Stored(100, 6, "01/15"), Stored(200, 6, "01/15")})},
    {"replaced_by_a_file_that_shares_its_first_half",
     [](WatchedFolder& folder) {
       folder.Write("TGCBR1501.DAT", Calls("1501", 0, 8).bytes());
       folder.Replace("TGCBR1501.DAT",
                      BillingFile(Calls("1501", 0, 4)).Raw(Calls("", 100, 4).bytes()).bytes());
     },
     Joined({Stored(0, 8, "01/15"), Stored(100, 4, "01/15")})},
    {"the_same_bytes_under_two_names",
     [](WatchedFolder& folder) {
       folder.Write("A.DAT", Calls("1501", 0, 5).bytes());
       folder.Write("B.DAT", Calls("1501", 0, 5).bytes());
     },
     Stored(0, 5, "01/15")},
    {"the_same_headerless_bytes_under_two_names_of_two_days",
     [](WatchedFolder& folder) {
       folder.Write("TGCBR1501.DAT", Calls("", 0, 5).bytes());
       folder.Write("TGCBR1601.DAT", Calls("", 0, 5).bytes());
     },
     Joined({Stored(0, 5, "01/15"), Stored(0, 5, "01/16")})},
    {"equal_records_in_one_file_grown",
     [](WatchedFolder& folder) {
       const Bytes bytes = BillingFile().Header("1501").Records(3, Call(7)).bytes();
       folder.Grow("TGCBR1501.DAT", bytes, {110, 60});
     },
     {"20007|01/15", "20007|01/15", "20007|01/15"}},
};

void PrintTo(const LifeCase& life_case, std::ostream* out) { *out << life_case.name; }

class FileLifeTest : public ::testing::TestWithParam<std::tuple<Target, LifeCase>> {};

TEST_P(FileLifeTest, EndsWithEveryRecordStoredOnce) {
  const auto& [target_kind, life_case] = GetParam();
  const ScratchDir dir;
  std::unique_ptr<ScratchPostgres> server;
  std::unique_ptr<ClickHouseProcess> clickhouse;
  std::string target = dir / "calls.db";
  if (target_kind == Target::kPostgres) {
    server = std::make_unique<ScratchPostgres>();
    VARNEL_REQUIRE_POSTGRES(*server);
    target = server->uri();
  } else if (target_kind == Target::kClickHouse) {
    clickhouse = std::make_unique<ClickHouseProcess>();
    VARNEL_REQUIRE_CLICKHOUSE(clickhouse->ready(), clickhouse->missing_reason());
    target = clickhouse->NewDatabase("varnel");
  }
  WatchedFolder folder(dir, target);
  folder.Start();
  life_case.life(folder);
  EXPECT_EQ(folder.Stop(), 0) << folder.Err();
  EXPECT_EQ(folder.Err(), "");

  std::vector<std::string> stored = Lines(
      TestDatabase::Open(target)->Query("SELECT calling_number, substr(call_date, 6) FROM calls"));
  std::sort(stored.begin(), stored.end());
  std::vector<std::string> expected = life_case.calls;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected) << folder.Out();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileLifeTest,
                         ::testing::Combine(::testing::Values(Target::kSqlite, Target::kPostgres,
                                                              Target::kClickHouse),
                                            ::testing::ValuesIn(kLifeCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Target, LifeCase>>& info) {
                           return TargetName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

class WatchFaultTest : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    if (GetParam() == Target::kSqlite) {
      target_ = dir_ / "calls.db";
    } else if (GetParam() == Target::kPostgres) {
      server_ = std::make_unique<ScratchPostgres>();
      VARNEL_REQUIRE_POSTGRES(*server_);
      target_ = server_->uri();
    } else {
      clickhouse_ = std::make_unique<ClickHouseProcess>();
      VARNEL_REQUIRE_CLICKHOUSE(clickhouse_->ready(), clickhouse_->missing_reason());
      target_ = clickhouse_->NewDatabase("varnel");
    }
  }

  std::string Query(std::string_view sql) { return TestDatabase::Open(target_)->Query(sql); }

  ScratchDir dir_;
  std::unique_ptr<ScratchPostgres> server_;
  std::unique_ptr<ClickHouseProcess> clickhouse_;
  std::string target_;
};

// B.DAT goes while the watch waits for another loader's lock before A.DAT:
// it is named, C.DAT is loaded all the same, and B.DAT once it is back.
TEST_P(WatchFaultTest, AFileThatVanishesIsNamedAndTheOthersGoOn) {
  if (GetParam() == Target::kClickHouse) GTEST_SKIP() << "ClickHouse has no lock to hold a load";
  WriteFile(dir_ / "Z.DAT", Calls("1401", 90, 2).bytes());
  ASSERT_EQ(
      testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "-D", target_, dir_ / "Z.DAT"}, dir_).exit_status,
      0);
  // The imports alone, which a load reads first.
  std::unique_ptr<TestDatabase> holder = TestDatabase::Open(target_);
  ASSERT_EQ(holder->Query(GetParam() == Target::kSqlite ? "BEGIN IMMEDIATE"
                                                        : "BEGIN; LOCK TABLE imports"),
            "");
  WatchedFolder folder(dir_, target_);
  WriteFile(folder.Path("A.DAT"), Calls("1501", 0, 3).bytes());
  WriteFile(folder.Path("B.DAT"), Calls("1601", 10, 3).bytes());
  WriteFile(folder.Path("C.DAT"), Calls("1701", 20, 3).bytes());
  folder.Start();
  for (int i = 0; i < 500 && folder.Err().find("waiting for") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(folder.Err().find("waiting for"), std::string::npos);
  std::filesystem::remove(folder.Path("B.DAT"));
  holder->Query("ROLLBACK");
  folder.Settle(2);
  EXPECT_EQ(folder.Out(), "A.DAT: 3 records loaded\nC.DAT: 3 records loaded\n");
  EXPECT_NE(folder.Err().find("\nCannot read input file " + folder.Path("B.DAT") + ": "),
            std::string::npos)
      << folder.Err();
  folder.Write("B.DAT", Calls("1601", 10, 3).bytes());
  EXPECT_EQ(folder.Stop(SIGINT), 0);
  EXPECT_TRUE(folder.Out().ends_with("B.DAT: 3 records loaded\n")) << folder.Out();
  EXPECT_EQ(Query("SELECT file_name, records FROM imports ORDER BY file_name"),
            "A.DAT|3\nB.DAT|3\nC.DAT|3\nZ.DAT|2");
}

// The files of each subfolder are the calls of the exchange it names; the
// watched folder's own files those of --exchange. Deeper folders and
// dotted ones are not looked into.
TEST_P(WatchFaultTest, ASubfolderIsTheExchangeOfItsFiles) {
  WatchedFolder folder(dir_, target_, {"--exchange", "central"});
  for (const char* sub : {"north", "south", "north/deeper", ".partial"}) {
    std::filesystem::create_directory(folder.Path(sub));
  }
  WriteFile(folder.Path("TGCBR1501.DAT"), Calls("1501", 0, 2).bytes());
  WriteFile(folder.Path("north/TGCBR1501.DAT"), Calls("1501", 10, 3).bytes());
  WriteFile(folder.Path("south/TGCBR1501.DAT"), Calls("1501", 20, 4).bytes());
  WriteFile(folder.Path("north/deeper/TGCBR1601.DAT"), Calls("1601", 30, 5).bytes());
  WriteFile(folder.Path(".partial/TGCBR1701.DAT"), Calls("1701", 40, 6).bytes());
  folder.Start();
  folder.Settle(3);
  // The same bytes again in another site's folder are that site's calls
  // already.
  std::filesystem::copy_file(folder.Path("north/TGCBR1501.DAT"), folder.Path("south/COPY.DAT"));
  folder.Settle(1);
  EXPECT_EQ(folder.Stop(), 0) << folder.Err();
  EXPECT_EQ(folder.Out(),
            "TGCBR1501.DAT: 2 records loaded\n"
            "north/TGCBR1501.DAT: 3 records loaded\n"
            "south/TGCBR1501.DAT: 4 records loaded\n"
            "south/COPY.DAT: already imported as exchange north\n");
  EXPECT_EQ(Query("SELECT exchange, count(*) FROM calls GROUP BY exchange ORDER BY exchange"),
            "central|2\nnorth|3\nsouth|4");
  EXPECT_EQ(Query("SELECT exchange, file_name FROM imports ORDER BY exchange"),
            "central|TGCBR1501.DAT\nnorth|TGCBR1501.DAT\nsouth|TGCBR1501.DAT");
}

INSTANTIATE_TEST_SUITE_P(Targets, WatchFaultTest,
                         ::testing::Values(Target::kSqlite, Target::kPostgres, Target::kClickHouse),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return TargetName(info.param);
                         });

// The server restarts while the watch is idle, stays down while files come,
// and goes down in the middle of a load: the watch goes on through all of
// it, and each file goes in whole and once.
TEST(WatchOutageTest, TheWatchOutlivesItsServer_postgres) {
  const ScratchDir dir;
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  const std::string uri = server.uri();
  const auto query = [&uri](std::string_view sql) { return TestDatabase::Open(uri)->Query(sql); };
  WatchedFolder folder(dir, uri);
  folder.Start();
  folder.Write("A.DAT", Calls("1501", 0, 3).bytes());

  // A restart while idle costs nothing to tell of.
  ASSERT_EQ(testing::ControlServer("restart"), "");
  folder.Write("B.DAT", Calls("1601", 10, 3).bytes());
  EXPECT_EQ(folder.Err(), "");

  // Down while a file comes: told once, and loaded once it is back.
  ASSERT_EQ(testing::ControlServer("stop"), "");
  WriteFile(folder.Path("C.DAT"), Calls("1701", 20, 3).bytes());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_EQ(testing::ControlServer("start"), "");
  folder.Settle(1);
  const std::vector<std::string> err = Lines(folder.Err());
  ASSERT_EQ(err.size(), 2u) << folder.Err();
  EXPECT_TRUE(err[0].starts_with("database unreachable: " + uri + ": ")) << err[0];
  EXPECT_TRUE(err[0].ends_with("; retrying")) << err[0];
  EXPECT_EQ(err[1], "database reachable again: " + uri);

  // Cut while it waits for a lock in the middle of D.DAT's load.
  std::unique_ptr<TestDatabase> holder = TestDatabase::Open(uri);
  ASSERT_EQ(holder->Query("BEGIN; LOCK TABLE calls"), "");
  WriteFile(folder.Path("D.DAT"), Calls("1801", 30, 3).bytes());
  for (int i = 0; i < 500 && folder.Err().find("waiting for") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(folder.Err().find("waiting for a lock on the tables"), std::string::npos)
      << folder.Err();
  ASSERT_EQ(testing::ControlServer("restart"), "");
  const std::string loaded = "D.DAT: 3 records loaded\n";
  for (int i = 0; i < 2000 && !folder.Out().ends_with(loaded); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(folder.Stop(SIGHUP), 0);
  // A cut after the first calls is told of; one before them, in the middle
  // of the imports row's transaction, leaves nothing to tell.
  std::string out = folder.Out();
  const std::string rolled_back = "D.DAT: nothing loaded; the file's load was rolled back\n";
  if (const std::size_t at = out.find(rolled_back); at != std::string::npos) {
    out.erase(at, rolled_back.size());
  }
  EXPECT_EQ(out,
            "A.DAT: 3 records loaded\nB.DAT: 3 records loaded\nC.DAT: 3 records loaded\n" + loaded);
  EXPECT_EQ(query("SELECT file_name, records FROM imports ORDER BY 1"),
            "A.DAT|3\nB.DAT|3\nC.DAT|3\nD.DAT|3");
  EXPECT_EQ(query("SELECT count(*), count(DISTINCT calling_number) FROM calls"), "12|12");
}

// The same of a ClickHouse server: down while files come, and killed in the
// middle of a load whose first blocks it has taken, which the watch does
// again once the server is back, each call once.
TEST(WatchOutageTest, TheWatchOutlivesItsServer_clickhouse) {
  const ScratchDir dir;
  // Blocks this small land as the server reads them.
  ClickHouseProcess server(
      "<max_insert_block_size>20000</max_insert_block_size>"
      "<min_insert_block_size_rows>20000</min_insert_block_size_rows>");
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  const std::string uri = server.NewDatabase("varnel");
  const auto query = [&uri](std::string_view sql) { return TestDatabase::Open(uri)->Query(sql); };
  WatchedFolder folder(dir, uri);
  folder.Start();
  folder.Write("A.DAT", Calls("1501", 0, 3).bytes());

  // A restart while idle costs nothing to tell of.
  server.Pause();
  ASSERT_TRUE(server.Resume()) << server.missing_reason();
  folder.Write("B.DAT", Calls("1601", 10, 3).bytes());
  EXPECT_EQ(folder.Err(), "");

  // Down while a file comes: told once, and loaded once it is back.
  server.Pause();
  WriteFile(folder.Path("C.DAT"), Calls("1701", 20, 3).bytes());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(server.Resume()) << server.missing_reason();
  folder.Settle(1);
  std::vector<std::string> err = Lines(folder.Err());
  ASSERT_EQ(err.size(), 2u) << folder.Err();
  EXPECT_TRUE(err[0].starts_with("database unreachable: " + uri + ": ")) << err[0];
  EXPECT_TRUE(err[0].ends_with("; retrying")) << err[0];
  EXPECT_EQ(err[1], "database reachable again: " + uri);

  // Killed once the first blocks of BIG.DAT are in.
  BillingFile big;
  for (int day = 1; day <= 20; ++day) {
    std::string tag = std::to_string(day);
    if (tag.size() == 1) tag.insert(tag.begin(), '0');
    big.Raw(Calls(tag + "02", 1000, 20000).bytes());
  }
  WriteFile(folder.Path("BIG.DAT"), big.bytes());
  const std::string rows = "SELECT count() > 0 FROM calls WHERE source_file = 'BIG.DAT'";
  for (int i = 0; i < 3000 && query(rows) != "1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server.Kill();
  ASSERT_TRUE(server.Resume()) << server.missing_reason();
  const std::string loaded = "BIG.DAT: 400000 records loaded\n";
  for (int i = 0; i < 3000 && !folder.Out().ends_with(loaded); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(folder.Stop(SIGHUP), 0);
  EXPECT_EQ(folder.Out(),
            "A.DAT: 3 records loaded\nB.DAT: 3 records loaded\nC.DAT: 3 records loaded\n"
            "BIG.DAT: not imported; its next load takes up the calls already sent\n" +
                loaded);
  err = Lines(folder.Err());
  ASSERT_EQ(err.size(), 4u) << folder.Err();
  EXPECT_TRUE(err[2].starts_with("database unreachable: " + uri + ": ")) << err[2];
  EXPECT_EQ(query("SELECT file_name, records FROM imports ORDER BY file_name"),
            "A.DAT|3\nB.DAT|3\nBIG.DAT|400000\nC.DAT|3");
  EXPECT_EQ(query("SELECT count(), uniqExact(call_key) FROM calls"), "400009|400009");
}

}  // namespace
}  // namespace varnel
