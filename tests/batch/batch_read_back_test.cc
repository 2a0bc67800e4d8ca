// Tests of --from-database: the records read back from a store give the
// lines, the section files and the totals that converting the loaded files
// gives, for the whole store, a range of dates and a choice of exchanges.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "batch/store_target.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::ScratchPostgres;

using Args = std::vector<std::string>;

// The fields not named here keep the defaults of CallFields, so the calls of these tests differ
// only in calling number, clock time and outgoing group.
CallFields Call(std::string calling, std::array<std::uint8_t, 3> clock, std::uint16_t og) {
  return {.calling = std::move(calling), .clock = clock, .outgoing_group = og};
}

// Three day sections, an evening call before a morning one so that the date
// rule has work, a calling number other files have too, and a call on no
// trunk group.
BillingFile ThreeDays() {
  // Five records in three sections, with 23456 calling in two of them; tests below count on these
  // numbers.
  return BillingFile()
      .Header("1401")
      .Record(Call("23456", {9, 0, 0}, 101))
      .Record(Call("777", {19, 5, 9}, 0))
      .Header("1501")
      .Record(Call("1234567", {23, 10, 0}, 7))
      .Record(Call("777", {1, 15, 0}, 7))
      .Header("1601")
      .Record(Call("23456", {8, 0, 0}, 101));
}

BillingFile OneDay(std::string_view tag, std::string calling) {
  // One section of two records. The second call comes from 23456, which also calls in ThreeDays,
  // so a number's totals have to add up across files.
  return BillingFile()
      .Header(tag)
      .Record(Call(calling, {10, 0, 0}, 101))
      .Record(Call("23456", {11, 0, 0}, 7));
}

// A newline at the end of the text adds no empty line, so the size is the number of lines. The CR
// of a CR LF ending stays on its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file of a folder by name, with what it holds.
std::map<std::string, std::string> FolderFiles(const std::string& dir) {
  // A directory is listed in no fixed order; the map sorts by name, so two folders compare equal
  // when names and contents agree.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = testing::ReadFile(entry.path().string());
  }
  return files;
}

using testing::Target;

// Each test runs once per kind of store. They share the steps and differ only in target_, which
// SetUp points at a server or leaves as a file in the scratch directory.
class ReadBackTest : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    if (GetParam() == Target::kPostgres) {
      server_ = std::make_unique<ScratchPostgres>();
      VARNEL_REQUIRE_POSTGRES(*server_);
      target_ = server_->uri();
    } else if (GetParam() == Target::kClickHouse) {
      clickhouse_ = std::make_unique<testing::ClickHouseProcess>();
      VARNEL_REQUIRE_CLICKHOUSE(clickhouse_->ready(), clickhouse_->missing_reason());
      // The URI below names this database, so it has to exist before the tool's first load.
      ASSERT_TRUE(clickhouse_->Execute({"CREATE DATABASE varnel"}));
      target_ = clickhouse_->Uri("varnel");
    }
  }

  // Writes over a file of the same name, which the test of the grown file uses to change an input
  // between loads.
  std::string Input(std::string_view name, const BillingFile& file) {
    const std::string path = dir_ / name;
    testing::WriteFile(path, file.bytes());
    return path;
  }
  BatchResult Batch(Args args) {
    args.insert(args.begin(), "-q");
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }
  // ASSERT_EQ can stand only in a function that returns void. Lines returns text and so checks its
  // status with EXPECT_EQ.
  void Load(Args args) {
    args.insert(args.begin(), {"-D", target_});
    const BatchResult loaded = Batch(args);
    ASSERT_EQ(loaded.exit_status, 0) << loaded.err;
  }
  // What the run with `args` writes to `-o -`.
  std::string Lines(Args args) {
    args.insert(args.begin(), {"-o", "-"});
    const BatchResult result = Batch(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
  }
  // Builds on Lines, so a read and a conversion go through the same options and their outputs can
  // be compared as they are.
  std::string ReadBack(Args args) {
    args.insert(args.begin(), {"--from-database", target_});
    return Lines(args);
  }

  testing::ScratchDir dir_;
  std::unique_ptr<ScratchPostgres> server_;
  std::unique_ptr<testing::ClickHouseProcess> clickhouse_;
  // The initializer uses dir_, so dir_ has to be declared before it. The path serves SQLite; SetUp
  // replaces it for the two servers.
  std::string target_ = dir_ / "calls.db";
};

TEST_P(ReadBackTest, GivesTheLinesTotalsAndSectionFilesOfTheLoadedFiles) {
  // Records: 5 + 2 + 2 = 9. Day sections: 3 + 1 + 1 = 5. Both sums are checked below.
  const Args files = {Input("TGCBR1401.DAT", ThreeDays()),
                      Input("TGCBR2001.DAT", OneDay("2001", "55501")),
                      Input("TGCBR2101.DAT", OneDay("2101", "55502"))};
  // Loaded one at a time and not in name order: the order of the loads is
  // the order of the read.
  Load({files[1]});
  Load({files[0], files[2]});
  // The conversions name the files in the order they were loaded, 2001 first, because the store
  // gives them back that way.
  const Args loaded = {files[1], files[0], files[2]};
  const std::string all = Lines(loaded);
  ASSERT_EQ(SplitLines(all).size(), 9u);
  for (const Args& shape :
       {Args{}, Args{"-w"}, Args{"-f", "called,date,og", "-d", "Tab"}, Args{"-F", "calling=23456"},
        Args{"-F", "og=7"}, Args{"-F", "og=999"}}) {
    Args converted = shape;
    converted.insert(converted.end(), loaded.begin(), loaded.end());
    // Each shape runs twice, on the store and on the files. The filter og=999 matches no call, so
    // it covers a read that writes no line.
    EXPECT_EQ(ReadBack(shape), Lines(converted)) << ::testing::PrintToString(shape);
  }

  const BatchResult totals = Batch({"--totals", "-", files[1], files[0], files[2]});
  const BatchResult read_totals = Batch({"--from-database", target_, "--totals", "-"});
  ASSERT_EQ(read_totals.exit_status, 0) << read_totals.err;
  EXPECT_EQ(read_totals.out, totals.out);
  // The CSV takes standard output here, so the summary is looked for on standard error. It counts
  // the three files, not the two loads that brought them.
  EXPECT_NE(read_totals.err.find("9 Records Written from 3 Files"), std::string::npos)
      << read_totals.err;
  // The page too, its table of day sections with their headers' dates, which
  // the evening call of 1501 and the night call after it do not give.
  const BatchResult page = Batch({"--report", "-", files[1], files[0], files[2]});
  const BatchResult read_page = Batch({"--from-database", target_, "--report", "-"});
  ASSERT_EQ(read_page.exit_status, 0) << read_page.err;
  EXPECT_EQ(read_page.out, page.out);

  // The two runs write to folders of their own, so neither can hide a file the other failed to
  // write.
  std::filesystem::create_directory(dir_ / "from_files");
  std::filesystem::create_directory(dir_ / "from_store");
  ASSERT_EQ(Batch({"-s", dir_ / "from_files", files[1], files[0], files[2]}).exit_status, 0);
  ASSERT_EQ(Batch({"--from-database", target_, "-s", dir_ / "from_store"}).exit_status, 0);
  EXPECT_EQ(FolderFiles(dir_ / "from_store"), FolderFiles(dir_ / "from_files"));
  // One file for each of the five sections; without the count, two empty folders would pass as
  // equal.
  EXPECT_EQ(FolderFiles(dir_ / "from_store").size(), 5u);
}

TEST_P(ReadBackTest, GivesTheTrunkFiguresAndFlagsOfTheLoadedFiles) {
  // Calls abroad at night from one number, enough to be flagged.
  BillingFile night = BillingFile().Header("0202");
  // Four calls to a number starting with 00, at 01:10, 02:10, 03:10 and 04:10, all from one number
  // and inside the default night.
  for (std::uint8_t hour = 1; hour < 5; ++hour) {
    CallFields abroad = Call("23456", {hour, 10, 0}, 101);
    abroad.called = "0044207946000";
    night.Record(abroad);
  }
  const Args files = {Input("TGCBR0202.DAT", night), Input("TGCBR1401.DAT", ThreeDays())};
  Load(files);
  const std::string circuits = dir_ / "circuits.csv";
  const std::string_view listed = "direction,group,circuits\r\nog,101,2\r\nog,7,1\r\n";
  testing::WriteFile(circuits, testing::Bytes(listed.begin(), listed.end()));
  const Args outputs = {"--trunks", "-", "--circuits", circuits};
  // Both runs start from the same outputs and differ only in where the records come from: the
  // input files or the store.
  Args converted = outputs;
  converted.insert(converted.end(), files.begin(), files.end());
  Args read = outputs;
  read.insert(read.end(), {"--from-database", target_});
  const BatchResult from_files = Batch(converted);
  const BatchResult from_store = Batch(read);
  ASSERT_EQ(from_store.exit_status, 0) << from_store.err;
  EXPECT_EQ(from_store.out, from_files.out);

  const BatchResult flags_of_files = Batch({"--flags", "-", files[0], files[1]});
  const BatchResult flags_of_store = Batch({"--flags", "-", "--from-database", target_});
  ASSERT_EQ(flags_of_store.exit_status, 0) << flags_of_store.err;
  // Makes sure there is a finding to compare; two files with nothing but a header would be equal
  // as well.
  EXPECT_NE(flags_of_store.out.find("night_international"), std::string::npos)
      << flags_of_store.out;
  EXPECT_EQ(flags_of_store.out, flags_of_files.out);
}

TEST_P(ReadBackTest, TakesTheCallsOfTheDatesAskedForAndNoFileOfASectionWithout) {
  const Args files = {Input("TGCBR1401.DAT", ThreeDays()),
                      Input("TGCBR2001.DAT", OneDay("2001", "55501"))};
  Load(files);
  // With the date as the first field, the first ten characters of a line are its date, which the
  // code below cuts out.
  const std::vector<std::string> all =
      SplitLines(Lines({"-f", "date,calling", files[0], files[1]}));
  // The dates the calls took, first to last, from the lines themselves.
  std::vector<std::string> dates;
  for (const std::string& line : all) {
    const std::string date = line.substr(0, 10);
    // Calls of one date stand together in these files, so comparing with the last entry is enough
    // to keep each date once.
    if (dates.empty() || dates.back() != date) dates.push_back(date);
  }
  ASSERT_GE(dates.size(), 3u);
  const auto dashed = [](std::string date) {
    // The lines write dates with slashes and the options take dashes: 1999/01/01 becomes
    // 1999-01-01.
    date[4] = date[7] = '-';
    return date;
  };
  struct Range {
    std::string since;
    std::string until;
  };
  // One day alone, an open end, an open start, the whole span, and a range before the calls, for
  // which the read must give nothing. An empty bound leaves its option out.
  for (const Range& range :
       {Range{dates[1], dates[1]}, Range{dates[1], ""}, Range{"", dates[1]},
        Range{dates.front(), dates.back()}, Range{"1999/01/01", "1999/12/31"}}) {
    Args read = {"-f", "date,calling"};
    if (!range.since.empty()) read.insert(read.end(), {"--since", dashed(range.since)});
    if (!range.until.empty()) read.insert(read.end(), {"--until", dashed(range.until)});
    std::string expected;
    for (const std::string& line : all) {
      const std::string date = line.substr(0, 10);
      // Both bounds belong to the range. Comparing as text works because the dates put the year
      // first and have a fixed width.
      if ((range.since.empty() || date >= range.since) &&
          (range.until.empty() || date <= range.until)) {
        expected += line + "\n";
      }
    }
    EXPECT_EQ(ReadBack(read), expected) << range.since << ".." << range.until;
  }

  // The sections of the dates give their files, the others none.
  std::filesystem::create_directory(dir_ / "days");
  // The last date is that of the 2001 section, so since and until together leave just that
  // section.
  const BatchResult days = Batch({"--from-database", target_, "-s", dir_ / "days", "--since",
                                  dashed(dates.back()), "--until", dashed(dates.back())});
  ASSERT_EQ(days.exit_status, 0) << days.err;
  std::filesystem::create_directory(dir_ / "all");
  ASSERT_EQ(Batch({"-s", dir_ / "all", files[0], files[1]}).exit_status, 0);
  const std::map<std::string, std::string> every = FolderFiles(dir_ / "all");
  const std::map<std::string, std::string> some = FolderFiles(dir_ / "days");
  // Has to stop the test when it fails, as the next line reads the first entry of the map.
  ASSERT_EQ(some.size(), 1u);
  // The file must have the name and the bytes that converting the whole files gives that section.
  EXPECT_EQ(some.begin()->second, every.at(some.begin()->first));
}

TEST_P(ReadBackTest, AGrownFileComesWholeInThePlaceOfItsFirstLoad) {
  // The first load takes two records. The file then grows by a third record and by a section with
  // a fourth, and is loaded again under the same path.
  BillingFile grown = BillingFile()
                          .Header("1501")
                          .Record(Call("11111", {18, 0, 0}, 1))
                          .Record(Call("22222", {19, 0, 0}, 1));
  const std::string path = Input("TGCBR1501.DAT", grown);
  Load({path});
  const std::string other = Input("TGCBR1601.DAT", OneDay("1601", "55501"));
  Load({other});
  grown.Record(Call("33333", {20, 0, 0}, 1)).Header("1601").Record(Call("44444", {21, 0, 0}, 1));
  Input("TGCBR1501.DAT", grown);
  Load({path});
  // The second file was loaded between the two loads of the first, yet it comes last: the grown
  // file keeps its place. Records stored twice would show here as extra lines.
  EXPECT_EQ(ReadBack({}), Lines({path, other}));
  // Next year's file of the same name, smaller, is a file of its own.
  Input("TGCBR1501.DAT", OneDay("1501", "99999"));
  Load({path});
  const std::string last = Lines({path});
  EXPECT_TRUE(ReadBack({}).ends_with(last));
  // Four records of the grown file, two of the other and two of the new one. The path now holds
  // different calls, but the four loaded before must stay in the store.
  EXPECT_EQ(SplitLines(ReadBack({})).size(), 8u);
}

TEST_P(ReadBackTest, TakesTheExchangesAskedFor) {
  // The same numbers at two sites.
  const std::string north = Input("TGCBR2001.DAT", OneDay("2001", "55501"));
  // The extra call from 8 sets the south file apart from the north one; with equal files a mix-up
  // of the two sites would not be noticed.
  const std::string south =
      Input("SOUTH.DAT", OneDay("2001", "55501").Record(Call("8", {9, 0, 0}, 3)));
  const std::string east = Input("EAST.DAT", OneDay("2101", "55503"));
  Load({"--exchange", "north", north});
  Load({"--exchange", "south", south});
  // Loaded without an exchange, so only a read that asks for none brings it back.
  Load({east});
  EXPECT_EQ(ReadBack({"--exchange", "south"}), Lines({south}));
  // Given twice, the option takes the calls of both exchanges, in the order of the loads.
  EXPECT_EQ(ReadBack({"--exchange", "north", "--exchange", "south"}), Lines({north, south}));
  // An exchange the store doesn't know is no error: Lines also checks that the status is 0.
  EXPECT_EQ(ReadBack({"--exchange", "nowhere"}), "");
  EXPECT_EQ(ReadBack({}), Lines({north, south, east}));
}

// The rows of a CSV after its header, each with `exchange,` before it.
std::string RowsOf(const std::string& exchange, const std::string& csv) {
  std::string rows;
  const std::vector<std::string> lines = SplitLines(csv);
  // Starts at 1 to leave out the header. Each line still has its CR, so adding the newline
  // restores the ending it had.
  for (std::size_t i = 1; i < lines.size(); ++i) rows += exchange + "," + lines[i] + "\n";
  return rows;
}

TEST_P(ReadBackTest, CountsEachExchangeApart) {
  // Two sites with the same local numbers and trunk groups.
  const std::string north = Input("NORTH.DAT", ThreeDays());
  // Three records in one section. As in the north file, 23456 calls twice, so its totals would
  // show 4 calls if the sites were added together.
  const std::string south =
      Input("SOUTH.DAT", OneDay("2001", "23456").Record(Call("777", {12, 0, 0}, 7)));
  Load({"--exchange", "north", north});
  Load({"--exchange", "south", south});
  const std::string circuits = dir_ / "circuits.csv";
  // Group og 101 has different circuits at the two sites, og 7 is listed for the south only, and
  // no call in the store belongs to west.
  const std::string_view listed =
      "exchange,direction,group,circuits\r\nnorth,og,101,2\r\nsouth,og,101,1\r\n"
      "south,og,7,3\r\nwest,og,9,4\r\n";
  testing::WriteFile(circuits, testing::Bytes(listed.begin(), listed.end()));
  struct Outputs {
    std::string totals, trunks, flags, report, err;
  };
  // Every call is long enough to be flagged.
  const auto read = [&](Args args) {
    // One run writes all the outputs. The next run writes over the same files, so their texts are
    // read into Outputs before the lambda returns.
    args.insert(args.end(),
                {"--from-database", target_, "--totals", dir_ / "totals.csv", "--trunks",
                 dir_ / "trunks.csv", "--circuits", circuits, "--flags", dir_ / "flags.csv",
                 "--long-call-s", "100", "--report", dir_ / "report.html"});
    const BatchResult result = Batch(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return Outputs{testing::ReadFile(dir_ / "totals.csv"), testing::ReadFile(dir_ / "trunks.csv"),
                   testing::ReadFile(dir_ / "flags.csv"), testing::ReadFile(dir_ / "report.html"),
                   result.err};
  };
  const Outputs both = read({});
  const Outputs of_north = read({"--exchange", "north"});
  const Outputs of_south = read({"--exchange", "south"});

  // Each exchange's rows are those of a read of it alone, in the order of
  // the loads.
  EXPECT_EQ(both.totals, "exchange," + SplitLines(of_north.totals)[0] + "\n" +
                             RowsOf("north", of_north.totals) + RowsOf("south", of_south.totals));
  EXPECT_NE(both.totals.find("\nnorth,23456,2,"), std::string::npos) << both.totals;
  EXPECT_NE(both.totals.find("\nsouth,23456,2,"), std::string::npos) << both.totals;
  EXPECT_EQ(both.trunks, "exchange," + SplitLines(of_north.trunks)[0] + "\n" +
                             RowsOf("north", of_north.trunks) + RowsOf("south", of_south.trunks));
  EXPECT_EQ(both.flags, "exchange," + SplitLines(of_north.flags)[0] + "\n" +
                            RowsOf("north", of_north.flags) + RowsOf("south", of_south.flags));
  EXPECT_NE(both.flags.find("\nnorth,long_call,23456,"), std::string::npos) << both.flags;
  EXPECT_NE(both.flags.find("\nsouth,long_call,23456,"), std::string::npos) << both.flags;
  // Each group takes the circuits the list gives it at its own exchange.
  std::map<std::string, std::string> installed;
  for (const std::string& line : SplitLines(both.trunks)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // Checked before the fields are used, since the next line takes the eleventh.
    ASSERT_EQ(fields.size(), 13u) << line;
    installed[fields[0] + " " + fields[1] + " " + fields[2]] = fields[10];
  }
  // The header row goes into the map like the others, which proves that the column read is the one
  // named circuits. North og 7 stays empty: the list has 3 circuits for og 7, but in the south.
  // The sorted map makes the order of the rows irrelevant.
  EXPECT_EQ(installed, (std::map<std::string, std::string>{{"exchange direction group", "circuits"},
                                                           {"north og 7", ""},
                                                           {"north og 101", "2"},
                                                           {"north ic 17", ""},
                                                           {"south og 7", "3"},
                                                           {"south og 101", "1"},
                                                           {"south ic 17", ""}}));
  EXPECT_NE(both.err.find("circuits.csv: west og 9 is listed, but no call of this run used it"),
            std::string::npos)
      << both.err;
  // In a read of the north alone, the south's og 7 carries no call either and is reported like the
  // west's.
  EXPECT_NE(of_north.err.find("circuits.csv: south og 7 is listed"), std::string::npos)
      << of_north.err;

  // A read of one exchange writes what converting its files writes.
  EXPECT_EQ(of_north.totals, Batch({"--totals", "-", north}).out);
  // The conversion needs the same limit of 100 seconds; with the default limit it would flag other
  // calls.
  EXPECT_EQ(of_south.flags, Batch({"--flags", "-", "--long-call-s", "100", south}).out);
  // With a single exchange there is nothing to set side by side, so the page leaves the table out.
  EXPECT_EQ(of_north.report.find("<h2>Exchanges</h2>"), std::string::npos);

  // The page shows the exchanges side by side, then each under its name.
  for (const std::string_view shown :
       {"<h2>Exchanges</h2>\n<table>\n<tr><th></th><th>north</th><th>south</th></tr>",
        "<tr><td class=\"text\">Sections</td><td>3</td><td>1</td></tr>",
        "<tr><td class=\"text\">Records</td><td>5</td><td>3</td></tr>",
        "<h2>north: Traffic per hour of the day</h2>", "<h2>south: Top numbers by units</h2>",
        "<h2>south: Day sections</h2>", "<h2>north: Flags</h2>", "<h2>south: Flags</h2>"}) {
    // The counts follow from the inputs: three sections and five records for the north, one
    // section and three records for the south.
    EXPECT_NE(both.report.find(shown), std::string::npos) << shown;
  }
}

TEST_P(ReadBackTest, RefusesWhatIsNoReadBack) {
  const std::string input = Input("TGCBR2001.DAT", OneDay("2001", "55501"));
  // The store has to exist, so that the cases below fail for the reason they name and not for a
  // missing database.
  Load({input});
  struct Case {
    Args args;
    int status;
    std::string said;
  };
  // Status 2 is for arguments that don't go together or can't be read, such as February 30 or a
  // since after its until. Status 1 is for runs refused because of the database itself: one copied
  // into itself, one that isn't there, or a file that is none.
  const Case cases[] = {
      {{"--from-database", target_, input}, 2, "excludes"},
      {{"--from-database", target_, "-D", target_}, 1, "into itself"},
      {{"--from-database", target_, "-D", dir_ / "other.db", "--watch", dir_.path()},
       2,
       "excludes"},
      {{"--from-database", target_, "-a", "01"}, 2, "excludes"},
      {{"--from-database", "-"}, 2, "standard input"},
      {{"--since", "2026-01-01", input}, 2, "--since requires --from-database"},
      {{"--from-database", target_, "--since", "2026-02-30"}, 2, "\"2026-02-30\" is no date"},
      {{"--from-database", target_, "--until", "20260101"}, 2, "is no date YYYY-MM-DD"},
      {{"--from-database", target_, "--since", "2026-02-01", "--until", "2026-01-31"},
       2,
       "comes before"},
      {{"--exchange", "a", "--exchange", "b", "-D", target_, input}, 2, "one exchange"},
      {{"--from-database", dir_ / "missing.db"}, 1, "missing.db: no such database"},
      {{"--from-database", input}, 1, "TGCBR2001.DAT"},
  };
  for (const Case& c : cases) {
    const BatchResult result = Batch(c.args);
    EXPECT_EQ(result.exit_status, c.status) << ::testing::PrintToString(c.args) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
  // Opening an SQLite database can create its file, so a refused run must not leave an empty one
  // behind, for the source or for the target.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.db"));
  if (GetParam() == Target::kSqlite) {
    // Only the SQLite store is a file that -o could name; the text output would overwrite the
    // records being read.
    const BatchResult over = Batch({"--from-database", target_, "-o", target_});
    EXPECT_EQ(over.exit_status, 2);
    EXPECT_NE(over.err.find("is the input file"), std::string::npos) << over.err;
  } else if (GetParam() == Target::kPostgres) {
    // A database without varnel's tables gets none from a read.
    ScratchPostgres empty;
    const BatchResult none = Batch({"--from-database", empty.uri()});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_NE(none.err.find("holds no calls of varnel's to read"), std::string::npos) << none.err;
    // Asks the server directly and not through the tool: the refused read must not have made any
    // tables.
    EXPECT_EQ(testing::TestDatabase::Open(empty.uri())
                  ->Query("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"),
              "0");
  } else {
    // A second database on the running server is enough here, as the tables are counted by
    // database name.
    ASSERT_TRUE(clickhouse_->Execute({"CREATE DATABASE empty"}));
    const BatchResult none = Batch({"--from-database", clickhouse_->Uri("empty")});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_NE(none.err.find("holds no calls of varnel's to read"), std::string::npos) << none.err;
    EXPECT_EQ(testing::TestDatabase::Open(clickhouse_->Uri("empty"))
                  ->Query("SELECT count() FROM system.tables WHERE database = 'empty'"),
              "0");
  }
}

// The function gives each instance the name of its store, so a failed test shows which one it ran
// on. GoogleTest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(Targets, ReadBackTest,
                         ::testing::Values(Target::kSqlite, Target::kPostgres, Target::kClickHouse),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return testing::TargetName(info.param);
                         });

}  // namespace
}  // namespace varnel
