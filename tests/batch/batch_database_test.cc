// Tests of the batch tool's loads into SQLite, PostgreSQL and ClickHouse: each
// record once, a grown file's new records, and a stop that keeps what was
// committed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_process.h"
#include "batch/store_target.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"
#include "store/test_database.h"
#include "store/version1_fixture.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::ClickHouseProcess;
using testing::ScratchDir;
using testing::ScratchPostgres;
using testing::TestDatabase;
using testing::WriteFile;

using Args = std::vector<std::string>;

using testing::Target;
using testing::TargetName;

CallFields Call(std::string calling, std::array<std::uint8_t, 3> clock, std::uint32_t duration_ms,
                std::uint32_t units, std::uint16_t og) {
  // Fields not set here keep their CallFields defaults. The called number is one of them, and the
  // text file test counts on finding 9841234560 there.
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
  // The calls of 1401 start at offsets 90, 138 and 186 and end at 234; after the second header
  // those of 1501 start at 324 and 372, which makes 420 bytes in all. The tests pick rows by these
  // offsets, so a call added here moves them.
  return BillingFile()
      .Header("1401")
      .Record(Call("23456", {9, 0, 0}, 60000, 2, 101))
      .Record(Call("777", {19, 5, 9}, 125000, 3, 101))
      .Record(Call("23456", {21, 30, 0}, 30000, 1, 0))
      .Header("1501")
      .Record(Call("1234567", {25, 0, 0}, 10000, 4, 7))
      .Record(Call("777", {8, 15, 0}, 2500, 5, 7));
}

// Calls that differ from one another: the n-th has a calling number and a
// time of its own.
CallFields Numbered(int n) {
  return Call(std::to_string(30000 + n),
              {static_cast<std::uint8_t>(8 + n % 10), static_cast<std::uint8_t>(n % 60), 0},
              1000 * static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n % 7),
              static_cast<std::uint16_t>(100 + n % 3));
}

// What a load said of its files, without the run's summary line.
std::string LoadLines(const BatchResult& result) {
  std::string lines;
  std::istringstream said(result.out);
  for (std::string line; std::getline(said, line);) {
    if (line.find(" Written from ") == std::string::npos) lines += line + "\n";
  }
  return lines;
}

// A section of the calls numbered `first` on.
BillingFile& Numbered(BillingFile& file, int first, int count) {
  for (int n = first; n < first + count; ++n) file.Record(Numbered(n));
  return file;
}

BillingFile Day(std::string_view tag, int first, int count) {
  BillingFile file = BillingFile().Header(tag);
  return Numbered(file, first, count);
}

// The first `size` bytes.
testing::Bytes Prefix(const BillingFile& file, std::size_t size) {
  return {file.bytes().begin(), file.bytes().begin() + static_cast<std::ptrdiff_t>(size)};
}

class DatabaseLoadTest : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    // A text file would go to the home directory.
    setenv("HOME", dir_.path().c_str(), 1);
    if (GetParam() == Target::kSqlite) {
      target_ = dir_ / "calls.db";
    } else if (GetParam() == Target::kPostgres) {
      server_ = std::make_unique<ScratchPostgres>();
      VARNEL_REQUIRE_POSTGRES(*server_);
      target_ = server_->uri();
    } else {
      clickhouse_ = std::make_unique<ClickHouseProcess>();
      VARNEL_REQUIRE_CLICKHOUSE(clickhouse_->ready(), clickhouse_->missing_reason());
      ASSERT_TRUE(clickhouse_->Execute({"CREATE DATABASE varnel"}));
      target_ = clickhouse_->Uri("varnel");
    }
  }
  bool clickhouse() const { return GetParam() == Target::kClickHouse; }

  // `text` as an SQL string's characters: ClickHouse reads a backslash in
  // one as the start of an escape.
  std::string InQuotes(std::string_view text) const {
    std::string quoted;
    for (char c : text) {
      if (c == '\\' && clickhouse()) quoted += '\\';
      quoted += c;
    }
    return quoted;
  }

  BatchResult Load(Args args) {
    args.insert(args.begin(), {"-q", "-D", target_});
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }
  std::string Query(std::string_view sql) {
    if (db_ == nullptr) db_ = TestDatabase::Open(target_);
    return db_->Query(sql);
  }
  // Ends a watch as SIGTERM does, which is no failure of it.
  void StopWatch(pid_t watch) {
    kill(watch, SIGTERM);
    int status = 0;
    waitpid(watch, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing::ReadFile(dir_ / "watch.err");
  }
  // What the query gives once it gives `expected`, or after some seconds.
  std::string WaitFor(std::string_view sql, std::string_view expected) {
    for (int i = 0; i < 300 && Query(sql) != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Query(sql);
  }
  std::string Input(std::string_view name, const BillingFile& file) {
    const std::string path = dir_ / name;
    WriteFile(path, file.bytes());
    return path;
  }

  // A database of its own beside the fixture's.
  std::string OtherTarget() {
    if (GetParam() == Target::kSqlite) return dir_ / ("other" + std::to_string(++others_) + ".db");
    if (clickhouse()) {
      const std::string database = "other" + std::to_string(++others_);
      EXPECT_TRUE(clickhouse_->Execute({"CREATE DATABASE " + database}));
      return clickhouse_->Uri(database);
    }
    other_servers_.push_back(std::make_unique<ScratchPostgres>());
    return other_servers_.back()->uri();
  }

  ScratchDir dir_;
  std::unique_ptr<ScratchPostgres> server_;
  std::unique_ptr<ClickHouseProcess> clickhouse_;
  std::string target_;
  std::unique_ptr<TestDatabase> db_;
  int others_ = 0;
  std::vector<std::unique_ptr<ScratchPostgres>> other_servers_;
};

// The files of a folder that change between one-shot loads of them all,
// with the records each file held at each load.
class FileLife {
 public:
  FileLife(const ScratchDir& dir, std::string target)
      : folder_(dir / "life"), dir_(dir), target_(std::move(target)) {
    std::filesystem::create_directory(folder_);
  }

  void Write(std::string_view name, const testing::Bytes& bytes) {
    WriteFile(folder_ + "/" + std::string(name), bytes);
  }
  void Rename(std::string_view from, std::string_view to) {
    std::filesystem::rename(folder_ + "/" + std::string(from), folder_ + "/" + std::string(to));
  }
  // varnel-batch -D TARGET with every file of the folder; the lines it
  // printed.
  std::string Load() {
    Args args = {"-q", "-D", target_};
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      args.push_back(file);
      Converted(file);
    }
    const BatchResult loaded = testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.err;
    return LoadLines(loaded);
  }
  // Each record that a file held at a load, as often as the most that one
  // file held of it then: "date|time|calling|called|duration|units|og|ic".
  std::vector<std::string> Expected() const {
    std::vector<std::string> lines;
    for (const auto& [line, count] : most_) lines.insert(lines.end(), count, line);
    return lines;
  }

 private:
  // The file's records as the conversion writes them.
  void Converted(const std::string& file) {
    const BatchResult converted =
        testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "-o", "-", "-d", "|", file}, dir_);
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    std::map<std::string, int> counts;
    std::istringstream lines(converted.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++counts[line];
    }
    for (const auto& [line, count] : counts) most_[line] = std::max(most_[line], count);
  }

  std::string folder_;
  const ScratchDir& dir_;
  std::string target_;
  std::map<std::string, int> most_;
};

// The stored calls in the conversion's form, sorted.
std::vector<std::string> StoredCalls(TestDatabase& db) {
  std::vector<std::string> lines;
  std::istringstream rows(
      db.Query("SELECT call_date, call_time, calling_number, called_number, duration_s, units, "
               "coalesce(og_group, ''), coalesce(ic_group, '') FROM calls"));
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  std::sort(lines.begin(), lines.end());
  return lines;
}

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
  EXPECT_EQ(
      Query("SELECT section_tag, count(*) FROM calls GROUP BY section_tag ORDER BY section_tag"),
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
  EXPECT_EQ(Query("SELECT records, file_size FROM imports ORDER BY file_size"), "3|234\n3|468");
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
  EXPECT_EQ(
      Query("SELECT count(*) FROM calls WHERE calling_number = '" + InQuotes(code) + "23456'"),
      "2");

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

TEST_P(DatabaseLoadTest, EveryCompleteRecordIsStoredOnceWhateverHappensToItsFile) {
  const BillingFile ten = Day("1501", 1, 10);
  BillingFile half_new = Day("1501", 1, 5);
  Numbered(half_new, 11, 5);
  BillingFile headerless;
  Numbered(headerless, 1, 4);
  const BillingFile three_alike = BillingFile().Header("1501").Records(3, Numbered(1));
  struct Case {
    std::string_view name;
    std::function<std::string(FileLife&)> steps;  // the last load's lines
    std::string_view said;
  };
  const std::vector<Case> cases = {
      {"grows in chunks, a record cut at each chunk's end",
       [&](FileLife& life) {
         std::string said;
         for (std::size_t size : {90 + 48 * 2 + 20, 90 + 48 * 5 + 7, 90 + 48 * 9 + 47, 570}) {
           life.Write("A.DAT", Prefix(ten, size));
           said = life.Load();
         }
         return said;
       },
       "A.DAT: 1 record loaded\n"},
      {"shrinks in place",
       [&](FileLife& life) {
         life.Write("A.DAT", ten.bytes());
         life.Load();
         life.Write("A.DAT", Prefix(ten, 90 + 48 * 4 + 10));
         return life.Load();
       },
       "A.DAT: 0 records loaded, 4 already stored\n"},
      {"shrinks, then grows back",
       [&](FileLife& life) {
         life.Write("A.DAT", ten.bytes());
         life.Load();
         life.Write("A.DAT", Prefix(ten, 90 + 48 * 4));
         life.Load();
         life.Write("A.DAT", ten.bytes());
         return life.Load();
       },
       "A.DAT: already imported\n"},
      {"rewritten in place, sharing its first half",
       [&](FileLife& life) {
         life.Write("A.DAT", ten.bytes());
         life.Load();
         life.Write("A.DAT", half_new.bytes());
         return life.Load();
       },
       "A.DAT: 5 records loaded, 5 already stored\n"},
      {"renamed, then grown",
       [&](FileLife& life) {
         life.Write("A.DAT", Prefix(ten, 90 + 48 * 6));
         life.Load();
         life.Rename("A.DAT", "B.DAT");
         life.Write("B.DAT", Prefix(ten, 90 + 48 * 8));
         return life.Load();
       },
       "B.DAT: 2 records loaded, 6 already stored\n"},
      {"replaced by a file of the same size",
       [&](FileLife& life) {
         life.Write("A.DAT", ten.bytes());
         life.Load();
         life.Write("A.DAT", Day("1501", 21, 10).bytes());
         return life.Load();
       },
       "A.DAT: 10 records loaded\n"},
      // The date comes from the name.
      {"the same bytes under two names, without a header",
       [&](FileLife& life) {
         life.Write("TGCBR0308.DAT", headerless.bytes());
         life.Load();
         life.Write("TGCBR0408.DAT", headerless.bytes());
         return life.Load();
       },
       "TGCBR0308.DAT: already imported\nTGCBR0408.DAT: 4 records loaded\n"},
      {"the same bytes under two names, with a header",
       [&](FileLife& life) {
         life.Write("A.DAT", ten.bytes());
         life.Write("B.DAT", ten.bytes());
         return life.Load();
       },
       "A.DAT: 10 records loaded\nB.DAT: already imported\n"},
      // Repeated attempts of a call, as an exchange writes them: each is kept.
      {"equal records in one file, then one more in its copy",
       [&](FileLife& life) {
         life.Write("A.DAT", three_alike.bytes());
         life.Load();
         life.Write("B.DAT", BillingFile(three_alike).Record(Numbered(1)).bytes());
         return life.Load();
       },
       "A.DAT: already imported\nB.DAT: 1 record loaded, 3 already stored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string target = OtherTarget();
    FileLife life(dir, target);
    EXPECT_EQ(c.steps(life), c.said);
    const std::vector<std::string> expected = life.Expected();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(StoredCalls(*TestDatabase::Open(target)), expected);
  }
}

TEST_P(DatabaseLoadTest, TheExchangeIsPartOfEveryCallAndOfItsImport) {
  const std::string input = Input("TGCBR1501.DAT", TwoDays());
  const BatchResult north = Load({"--exchange", "north", input});
  ASSERT_EQ(north.exit_status, 0) << north.err;
  EXPECT_EQ(LoadLines(north), "TGCBR1501.DAT: 5 records loaded\n");
  EXPECT_EQ(Query("SELECT exchange, count(*) FROM calls GROUP BY exchange"), "north|5");
  EXPECT_EQ(Query("SELECT exchange FROM imports"), "north");

  for (const Args& again : {Args{"--exchange", "south", input}, Args{input}}) {
    const BatchResult refused = Load(again);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(LoadLines(refused), "TGCBR1501.DAT: already imported as exchange north\n");
  }
  // The same calls at another exchange are other calls.
  const std::string more = Input("MORE.DAT", TwoDays().Record(Call("555", {9, 9, 9}, 1, 1, 1)));
  const BatchResult south = Load({"--exchange", "south", more});
  ASSERT_EQ(south.exit_status, 0) << south.err;
  EXPECT_EQ(LoadLines(south), "MORE.DAT: 6 records loaded\n");
  const BatchResult none = Load({more});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(LoadLines(none), "MORE.DAT: already imported as exchange south\n");
  EXPECT_EQ(Query("SELECT exchange, count(*), count(DISTINCT call_key) FROM calls "
                  "GROUP BY exchange ORDER BY exchange"),
            "north|5|5\nsouth|6|6");

  const BatchResult plain = testing::RunBatch(VARNEL_BATCH_PATH, {"--exchange", "x", input}, dir_);
  EXPECT_EQ(plain.exit_status, 2);
  EXPECT_NE(plain.err.find("--exchange requires --database"), std::string::npos) << plain.err;
}

TEST_P(DatabaseLoadTest, AFileNameThatIsNotUtf8IsStoredWithReplacementCharacters) {
  const std::string header_name =
      "TGCBR\xff"
      "1501.DAT";
  // Without a header the tag, and so the date, come from the name.
  const std::string tag_name =
      "TGCBR\xfe"
      "308.DAT";
  BillingFile headerless;
  Numbered(headerless, 1, 2);
  const std::string first = Input(header_name, TwoDays());
  const std::string second = Input(tag_name, headerless);
  const std::string third = Input("C.DAT", Day("1601", 1, 1));
  const BatchResult loaded = Load({first, second, third});
  ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  EXPECT_EQ(LoadLines(loaded), header_name + ": 5 records loaded\n" + tag_name +
                                   ": 2 records loaded\nC.DAT: 1 record loaded\n");
  EXPECT_EQ(Query("SELECT file_name, file_name_escaped, name_tag FROM imports "
                  "ORDER BY file_name_escaped"),
            "C.DAT|C.DAT|\n"
            "TGCBR\xEF\xBF\xBD"
            "308.DAT|TGCBR\\xfe308.DAT|\xEF\xBF\xBD"
            "308\n"
            "TGCBR\xEF\xBF\xBD"
            "1501.DAT|TGCBR\\xff1501.DAT|");
  const std::string year = Query("SELECT substr(call_date, 1, 4) FROM calls LIMIT 1");
  EXPECT_EQ(Query("SELECT DISTINCT source_file, section_tag, call_date FROM calls "
                  "WHERE source_file LIKE '%308.DAT'"),
            "TGCBR\xEF\xBF\xBD"
            "308.DAT|\xEF\xBF\xBD"
            "308|" +
                year +
                "/08/\xEF\xBF\xBD"
                "3");

  // A name that differs in those bytes alone is a file of its own: this one
  // has grown from the first, and is loaded whole.
  const std::string other_name =
      "TGCBR\xfe"
      "1501.DAT";
  const std::string other = Input(other_name, TwoDays().Record(Call("555", {9, 9, 9}, 1, 1, 1)));
  const BatchResult again = Load({other});
  ASSERT_EQ(again.exit_status, 0) << again.err;
  EXPECT_EQ(LoadLines(again), other_name + ": 1 record loaded, 5 already stored\n");
}

TEST_P(DatabaseLoadTest, AVersion1DatabaseIsMigratedAndItsCallsAreFoundAgain) {
  if (clickhouse()) GTEST_SKIP() << "ClickHouse's tables begin at version 2";
  // The rows that version 1 stored of the file with the area code 4565: once
  // whole, then its first three calls again after it was cut short.
  const std::string input = Input("TGCBR1501.DAT", TwoDays());
  const BatchResult text = testing::RunBatch(
      VARNEL_BATCH_PATH, {"-q", "-o", "-", "-d", "', '", "-a", "4565", input}, dir_);
  ASSERT_EQ(text.exit_status, 0) << text.err;
  std::vector<std::string> values;
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);)
    values.push_back(line.substr(0, line.size() - 1));
  ASSERT_EQ(values.size(), 5u);
  const bool sqlite = GetParam() == Target::kSqlite;
  std::string sql =
      std::string(sqlite ? testing::kSqliteVersion1Schema : testing::kPostgresVersion1Schema) +
      "INSERT INTO imports (import_id, file_name, file_size, content_sha256, options, "
      "records) VALUES (1, 'TGCBR1501.DAT', 420, 'x420', '--area-code 4565', 5), "
      "(2, 'TGCBR1501.DAT', 234, 'x234', '--area-code 4565', 3);\n";
  const int offsets[] = {90, 138, 186, 324, 372};
  for (int import_id : {1, 2}) {
    for (std::size_t i = 0; i < (import_id == 1 ? 5u : 3u); ++i) {
      // Each field quoted; no trunk group is NULL.
      std::string row = "'" + values[i] + "'";
      for (std::size_t at; (at = row.find("''")) != std::string::npos;) row.replace(at, 2, "NULL");
      sql +=
          "INSERT INTO calls (import_id, source_file, record_offset, section_tag, call_date, "
          "call_time, calling_number, called_number, duration_s, units, og_group, ic_group) "
          "VALUES (" +
          std::to_string(import_id) + ", 'TGCBR1501.DAT', " + std::to_string(offsets[i]) + ", '" +
          (i < 3 ? "1401" : "1501") + "', " + row + ");\n";
    }
  }
  ASSERT_EQ(Query(sql), "");
  if (!sqlite) {
    ASSERT_EQ(Query("SELECT setval('imports_import_id_seq', 2)"), "2");
  }
  db_.reset();

  const std::string copy = Input("COPY.DAT", TwoDays());
  const BatchResult loaded = Load({"-a", "4565", copy});
  ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  EXPECT_EQ(LoadLines(loaded),
            target_ +
                ": migrated to schema version 2: 5 calls kept, 3 duplicates removed; "
                "the area code was taken as put before 5 calling numbers that may "
                "have begun with it\nCOPY.DAT: 0 records loaded, 5 already stored\n");
  EXPECT_EQ(Query("SELECT import_id, count(*) FROM calls GROUP BY 1 ORDER BY 1"), "1|5");
  EXPECT_EQ(Query("SELECT import_id, records FROM imports ORDER BY 1"), "1|5\n2|0\n3|0");
}

TEST_P(DatabaseLoadTest, AFileThatFailsIsLeftOutAndTheFilesBeforeItStayIn) {
  // ClickHouse keeps what a failed file's load sent (ClickHouseFaultTest).
  if (clickhouse()) GTEST_SKIP() << "ClickHouse has no triggers to refuse a call with";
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

// A text output that cannot be written fails the run beside a database too.
// Each file's records are committed at its end: the lines of small files are
// still held then and fail at the end of the run, after the commits, which
// stand, and the message says so; lines that fail inside a file take its
// load back with them.
TEST_P(DatabaseLoadTest, ATextOutputThatCannotBeWrittenFailsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string a = Input("A.DAT", BillingFile().Header("1401").Records(2));
  const std::string b = Input("B.DAT", BillingFile().Header("1501").Records(3));
  // More lines than a write block holds.
  const std::string big = Input("BIG.DAT", BillingFile().Header("1601").Records(30000));
  const std::string kept = " keeps the records of 2 files loaded before the failure\n";
  const struct {
    const char* name;
    Args args;
    std::string redirect;
    std::string error;
    std::string calls;
  } cases[] = {
      {"a text file", {"-o", "/dev/full", a, b}, "", "Cannot write output file /dev/full", "5"},
      {"standard output",
       {"-o", "-", a, b},
       "/dev/full",
       "Cannot write output file standard output",
       "5"},
      {"the totals",
       {"--totals", "/dev/full", a, b},
       "",
       "Cannot write output file /dev/full",
       "5"},
      {"a text file, inside a file",
       {"-o", "/dev/full", big},
       "",
       "Cannot write output file /dev/full",
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = {"-q", "-D", target_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const BatchResult result = testing::RunBatch(VARNEL_BATCH_PATH, args, dir_, c.redirect);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find(c.error + ": No space left on device\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.ends_with(kept), c.calls != "0") << result.err;
    if (clickhouse() && c.calls == "0") {
      // Without transactions, the calls sent before the failure stay, with
      // no imports row: the file's next load takes them up.
      EXPECT_EQ(Query("SELECT count(*) FROM imports"), "0");
    } else {
      EXPECT_EQ(Query("SELECT count(*) FROM calls"), c.calls);
    }
    if (clickhouse()) {
      // ClickHouse takes one statement a request, and deletes by TRUNCATE.
      ASSERT_EQ(Query("TRUNCATE TABLE calls") + Query("TRUNCATE TABLE imports"), "");
    } else {
      ASSERT_EQ(Query("DELETE FROM calls; DELETE FROM imports"), "");
    }
  }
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

  BillingFile file = BillingFile().Header("1501").Records(3);
  // Written elsewhere and moved in, as a collector's copy should arrive.
  WriteFile(dir_ / "part", file.bytes());
  std::filesystem::rename(dir_ / "part", watched + "/TGCBR1501.DAT");
  EXPECT_EQ(WaitFor("SELECT count(*) FROM calls", "4"), "4");
  file.Records(2);
  WriteFile(watched + "/TGCBR1501.DAT", file.bytes());
  EXPECT_EQ(WaitFor("SELECT count(*) FROM calls", "6"), "6");
  // ClickHouse shows a file's calls before its imports row: the load is done
  // only once the row is there.
  EXPECT_EQ(WaitFor("SELECT count(*) FROM imports", "3"), "3");

  StopWatch(watch);
  EXPECT_EQ(testing::ReadFile(dir_ / "watch.out"),
            "TGCBR0301.DAT: 1 record loaded\nTGCBR1501.DAT: 3 records loaded\n"
            "TGCBR1501.DAT: 2 records loaded\n");
  EXPECT_EQ(Query("SELECT file_name, records FROM imports ORDER BY file_size"),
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
  if (clickhouse()) {
    // No lock makes the second wait for the first: both may load the file,
    // and their rows are one.
    for (const ScratchDir* dir : {&first_dir, &second_dir}) {
      const std::string out = testing::ReadFile(*dir / "watch.out");
      EXPECT_TRUE(out.starts_with("TGCBR1501.DAT: 20000 records loaded\n") ||
                  out.starts_with("TGCBR1501.DAT: already imported\n"))
          << out;
    }
  } else {
    EXPECT_NE(said.find("TGCBR1501.DAT: already imported\n"), std::string::npos) << said;
  }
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
  // Opening a FIFO for writing blocks until it is opened for reading, here by the tool. The
  // descriptor is then held open with nothing written, so the tool's read waits instead of meeting
  // the end of the file.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The signal must wait until the import of A.DAT can be seen; sent sooner, it could stop the run
  // before that load was committed.
  for (int i = 0; i < 300 && Query("SELECT count(*) FROM imports") != "1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(run, SIGTERM);
  int status = 0;
  waitpid(run, &status, 0);
  // Closed only after the run has ended, since closing it earlier would hand the tool an end of
  // file.
  close(writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_NE(testing::ReadFile(dir_ / "watch.err").find("stopped by SIGTERM"), std::string::npos)
      << testing::ReadFile(dir_ / "watch.err");
  EXPECT_EQ(Query("SELECT file_name, records FROM imports"), "A.DAT|2");
  EXPECT_EQ(Query("SELECT count(*) FROM calls"), "2");
}

constexpr std::string_view kFlagsHeader =
    "rule,calling_number,first_call,last_call,calls,duration_s,units,detail\r\n";

// Days 0101 to 0801 loaded first, each of 20 units for 23456; then day 0901
// alone, judged against them as the run alone cannot.
TEST_P(DatabaseLoadTest, FlagsADayLoadedAloneAgainstTheDaysBeforeIt) {
  BillingFile days;
  for (const char* tag : {"0101", "0201", "0301", "0401", "0501", "0601", "0701", "0801"}) {
    days.Header(tag).Record(Call("23456", {10, 0, 0}, 60000, 20, 101));
    days.Record(Call("777", {11, 0, 0}, 60000, 3, 101));
  }
  ASSERT_EQ(Load({Input("TGCBR0801.DAT", days)}).exit_status, 0);
  // A run without the rules stores no finding.
  EXPECT_EQ(Query("SELECT count(*) FROM flags"), "0");

  BillingFile ninth = BillingFile().Header("0901").Record(Call("23456", {10, 0, 0}, 60000, 150, 1));
  const std::string input = Input("TGCBR0901.DAT", ninth);
  const std::string csv = dir_ / "f.csv";
  const BatchResult alone =
      testing::RunBatch(VARNEL_BATCH_PATH, {"-q", "--flags", csv, input}, dir_);
  ASSERT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_EQ(testing::ReadFile(csv), kFlagsHeader);

  const BatchResult judged = Load({"--flags", csv, input});
  ASSERT_EQ(judged.exit_status, 0) << judged.err;
  const std::string year = Query("SELECT substr(call_date, 1, 4) FROM calls LIMIT 1");
  EXPECT_EQ(testing::ReadFile(csv),
            std::string(kFlagsHeader) + "above_baseline,23456," + year + "-01-09 10:00:00," + year +
                "-01-09 10:00:00,1,60,150,7.5x its median of 20 units over 8 days\r\n");
  const std::string stored =
      "SELECT import_id, rule, calling_number, first_call, last_call, calls, duration_s, units, "
      "detail FROM flags";
  const std::string ninth_import =
      Query("SELECT import_id FROM imports WHERE file_name = 'TGCBR0901.DAT'");
  EXPECT_EQ(Query(stored), ninth_import + "|above_baseline|23456|" + year + "-01-09 10:00:00|" +
                               year + "-01-09 10:00:00|1|60|150|" +
                               "7.5x its median of 20 units over 8 days");
  // Loaded again: the finding is there once.
  ASSERT_EQ(Load({"--flags", csv, input}).exit_status, 0);
  EXPECT_EQ(Query("SELECT count(*) FROM flags"), "1");

  // The file grows by a call of the same day: the finding grows, and its row
  // with it, under the load that grew it.
  ninth.Record(Call("23456", {11, 0, 0}, 30000, 50, 1));
  Input("TGCBR0901.DAT", ninth);
  ASSERT_EQ(Load({"--flags", csv, input}).exit_status, 0);
  const std::string grown_import = Query(
      "SELECT import_id FROM imports WHERE file_name = 'TGCBR0901.DAT' "
      "ORDER BY file_size DESC LIMIT 1");
  EXPECT_NE(grown_import, ninth_import);
  EXPECT_EQ(Query(stored), grown_import + "|above_baseline|23456|" + year + "-01-09 10:00:00|" +
                               year + "-01-09 11:00:00|2|90|200|" +
                               "10.0x its median of 20 units over 8 days");
}

TEST_P(DatabaseLoadTest, AWatchTellsEachNewFindingOnce) {
  const std::string watched = dir_ / "incoming";
  std::filesystem::create_directory(watched);
  if (GetParam() == Target::kSqlite) target_ = watched + "/calls.db";
  const pid_t watch = StartBatch(
      {"-D", target_, "--watch", watched, "--interval", "0.1", "--flags", dir_ / "f.csv"}, dir_);
  ASSERT_GT(watch, 0);
  const auto abroad = [](std::string calling, std::array<std::uint8_t, 3> clock) {
    CallFields fields = Call(std::move(calling), clock, 600000, 60, 1);
    fields.called = "0049301234";
    return fields;
  };
  BillingFile file = BillingFile().Header("1501").Record(abroad("3612055", {2, 14, 7}));
  WriteFile(dir_ / "part", file.bytes());
  std::filesystem::rename(dir_ / "part", watched + "/TGCBR1501.DAT");
  EXPECT_EQ(WaitFor("SELECT count(*) FROM flags", "1"), "1");
  // Another call of the same night grows the finding; a call of another
  // number is a new one.
  file.Record(abroad("3612055", {4, 40, 51}));
  WriteFile(watched + "/TGCBR1501.DAT", file.bytes());
  EXPECT_EQ(WaitFor("SELECT calls FROM flags", "2"), "2");
  file.Record(abroad("4444444", {5, 0, 0}));
  WriteFile(watched + "/TGCBR1501.DAT", file.bytes());
  EXPECT_EQ(WaitFor("SELECT count(*) FROM flags", "2"), "2");

  StopWatch(watch);
  const std::string day = Query("SELECT replace(call_date, '/', '-') FROM calls LIMIT 1");
  EXPECT_EQ(testing::ReadFile(dir_ / "watch.out"),
            "TGCBR1501.DAT: 1 record loaded\n"
            "FLAG night_international 3612055 " +
                day + " 02:14:07..02:14:07: 1 call, 600 s, 60 units\n" +
                "TGCBR1501.DAT: 1 record loaded\n" + "TGCBR1501.DAT: 1 record loaded\n" +
                "FLAG night_international 4444444 " + day +
                " 05:00:00..05:00:00: 1 call, 600 s, 60 units\n");
  // The CSV file holds the findings of the last load, which read the whole
  // file again.
  EXPECT_EQ(testing::ReadFile(dir_ / "f.csv"),
            std::string(kFlagsHeader) + "night_international,3612055," + day + " 02:14:07," + day +
                " 04:40:51,2,1200,120,2 calls to 00 between 00:00 and 06:00\r\n" +
                "night_international,4444444," + day + " 05:00:00," + day +
                " 05:00:00,1,600,60,1 call to 00 between 00:00 and 06:00\r\n");
}

INSTANTIATE_TEST_SUITE_P(Targets, DatabaseLoadTest,
                         ::testing::Values(Target::kSqlite, Target::kPostgres, Target::kClickHouse),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return TargetName(info.param);
                         });

}  // namespace
}  // namespace varnel
