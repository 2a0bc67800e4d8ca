// Tests of the batch tool's flags of unusual traffic: the CSV file, the
// report's section, the options and their list files, and the usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

using Args = std::vector<std::string>;

// The tool's rules work on seconds and the record holds milliseconds, so 10800 seconds go in as
// 10800000. Both unit fields get the same count, so a test reads the same units whichever of the
// two is taken.
CallFields Call(std::string calling, std::array<std::uint8_t, 3> clock, std::uint32_t seconds,
                std::uint32_t units, std::string called = "9841234560") {
  CallFields fields;
  fields.calling = std::move(calling);
  fields.called = std::move(called);
  fields.clock = clock;
  fields.duration_ms = seconds * 1000;
  fields.units = units;
  fields.alternate_units = units;
  return fields;
}

// The tests compare the CSV file byte for byte, so the CR LF endings here and in Row are part of
// what is checked.
constexpr const char* kHeader =
    "rule,calling_number,first_call,last_call,calls,duration_s,units,detail\r\n";

// GoogleTest makes a new fixture object for each test, so each one starts with a scratch directory
// and an input file of its own and no output of an earlier test.
class BatchFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default text output lies in the home directory: here, the scratch
    // directory, where the tests can see whether it was written.
    ::setenv("HOME", dir_.path().c_str(), 1);
    // Day 1401: two night calls abroad by 3612055, a PBX line's calls at
    // once, and a call of three hours; day 1501: a quiet one.
    input_ = dir_ / "TGCBR1501.DAT";
    // Five records in the first section and one in the second: the six that the first test expects
    // in the summary. The tag 1401 is day 14 of month 01, which comes out as 01-14 in the rows.
    WriteFile(input_, BillingFile()
                          .Header("1401")
                          .Record(Call("3612055", {2, 14, 7}, 600, 60, "0049301234"))
                          .Record(Call("3612055", {4, 40, 51}, 900, 90, "0044207946"))
                          .Record(Call("4565100", {9, 0, 0}, 600, 2))
                          .Record(Call("4565100", {9, 5, 0}, 600, 3))
                          .Record(Call("777", {12, 0, 0}, 10800, 40))
                          .Header("1501")
                          .Record(Call("777", {12, 0, 0}, 60, 1))
                          .bytes());
    year_ = std::to_string(Year());
  }

  // The year the sections' dates take: this one.
  static int Year() {
    // The tags carry a day and a month but no year, so the expected rows take it from the local
    // clock; tm_year counts from 1900.
    const std::time_t now = std::time(nullptr);
    return std::localtime(&now)->tm_year + 1900;
  }

  // Each run catches its streams in the same two files of dir_, so a later run overwrites them;
  // the BatchResult keeps its own copy of the text.
  BatchResult Batch(const Args& args) { return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_); }

  // Puts the year before both times, which are given as "MM-DD HH:MM:SS". `figures` is the tail of
  // the row, already joined by commas: calls, duration_s, units and detail, so "1,10800,40,..."
  // fills four columns.
  std::string Row(std::string_view rule, std::string_view number, std::string_view first,
                  std::string_view last, std::string_view figures) {
    return std::string(rule) + "," + std::string(number) + "," + year_ + "-" + std::string(first) +
           "," + year_ + "-" + std::string(last) + "," + std::string(figures) + "\r\n";
  }

  ScratchDir dir_;
  std::string input_;
  std::string year_;
};

// The rows stand by first call: 02:14:07, 09:00:00, 12:00:00. The night calls add up to 600 + 900
// = 1500 seconds and 60 + 90 = 150 units. The first PBX call lasts until 09:10:00 and the second
// starts at 09:05:00, hence two at once. The long call lasts exactly the limit of 10800 seconds,
// so the limit itself counts as long. The quiet call of the second section gives no row.
TEST_F(BatchFlagsTest, WritesTheFindingsAloneByFirstCallThenRule) {
  const BatchResult result = Batch({"-q", "--flags", dir_ / "f.csv", input_});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("6 Records Written from 1 File")) << result.out;
  // Asking for the flags alone turns the default text output off, so nothing may appear in the
  // home directory.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tgcbr.txt"));
  EXPECT_EQ(ReadFile(dir_ / "f.csv"),
            kHeader +
                Row("night_international", "3612055", "01-14 02:14:07", "01-14 04:40:51",
                    "2,1500,150,2 calls to 00 between 00:00 and 06:00") +
                Row("overlap", "4565100", "01-14 09:00:00", "01-14 09:05:00",
                    "2,1200,5,up to 2 calls at once") +
                Row("long_call", "777", "01-14 12:00:00", "01-14 12:00:00",
                    "1,10800,40,lasted 3:00:00 (the limit is 3:00:00)"));
}

// Each option takes one finding away. The call at 02:14:07 has the prefix 0049 but lies outside
// 04:00-05:00, and the one at 04:40:51 lies inside but goes to 0044, so no night row is left. The
// exempt list drops the overlap of 4565100, and 10800 seconds fall one short of 10801. Only the
// hot prefix 0044 finds a call.
TEST_F(BatchFlagsTest, TheOptionsAndListFilesSetTheRules) {
  WriteFile(dir_ / "pbx.txt", testing::Bytes{'4', '5', '6', '5', '1', '0', '0', '\n'});
  // The list mixes the forms its reader has to take: a comment line, a CR LF ending, an empty line
  // and a comment after a prefix.
  const std::string hot = "# satellite phones\n8816\r\n\n0044  # London\n";
  WriteFile(dir_ / "hot.txt", testing::Bytes(hot.begin(), hot.end()));
  const BatchResult result =
      Batch({"-q", "-o", dir_ / "out.txt", "--flags", dir_ / "f.csv", "--night", "04:00-05:00",
             "--international-prefix", "0049", "--hot-prefixes", dir_ / "hot.txt", "--flag-exempt",
             dir_ / "pbx.txt", "--long-call-s", "10801", input_});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // An explicit -o brings the text output back beside the flags file.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.txt"));
  EXPECT_EQ(ReadFile(dir_ / "f.csv"),
            kHeader + Row("hot_destination", "3612055", "01-14 04:40:51", "01-14 04:40:51",
                          "1,900,90,1 call to hot prefix 0044"));
}

// The area code 4565 turns 23456 into 456523456 before the filter and the rules see it, so the
// filter has to name the long form. The number 777 stays as it is, as the second run shows.
TEST_F(BatchFlagsTest, TheFilterAndTheAreaCodeComeFirst) {
  const std::string input = dir_ / "TGCBR1601.DAT";
  WriteFile(input, BillingFile()
                       .Header("1601")
                       .Record(Call("23456", {9, 0, 0}, 10800, 7))
                       .Record(Call("777", {10, 0, 0}, 10800, 8))
                       // No clock time: no rule takes it.
                       .Record(Call("23456", {25, 0, 0}, 10800, 9))
                       .bytes());
  const BatchResult result =
      Batch({"-q", "-a", "4565", "-F", "calling=456523456", "--flags", dir_ / "f.csv", input});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Seven units, not 7 + 9 = 16, show that the record with hour 25 was left out, though it lasts
  // long enough and its number passes the filter.
  const std::string long_row = Row("long_call", "456523456", "01-16 09:00:00", "01-16 09:00:00",
                                   "1,10800,7,lasted 3:00:00 (the limit is 3:00:00)");
  EXPECT_EQ(ReadFile(dir_ / "f.csv"), kHeader + long_row);
  // Read from the records' bytes, not decoded for a filter first.
  ASSERT_EQ(Batch({"-q", "-a", "4565", "--flags", dir_ / "f.csv", input}).exit_status, 0);
  // Without the filter the call of 777 is flagged too, and its later start puts it second.
  EXPECT_EQ(ReadFile(dir_ / "f.csv"),
            kHeader + long_row +
                Row("long_call", "777", "01-16 10:00:00", "01-16 10:00:00",
                    "1,10800,8,lasted 3:00:00 (the limit is 3:00:00)"));
}

TEST_F(BatchFlagsTest, TheReportShowsTheFlagsFirst) {
  ASSERT_EQ(
      Batch({"-q", "--flags", dir_ / "f.csv", "--report", dir_ / "r.html", input_}).exit_status, 0);
  const std::string page = ReadFile(dir_ / "r.html");
  const std::size_t flags = page.find("<h2>Flags</h2>");
  ASSERT_NE(flags, std::string::npos);
  // The flags must come before the summary cards; the ASSERT above makes sure that a missing
  // section isn't compared as a position.
  EXPECT_LT(flags, page.find("<div class=\"cards\">"));
  EXPECT_NE(page.find("<td class=\"text\">long_call</td><td>1</td>"), std::string::npos);
  // A rule that found nothing still has its line in the table, with a count of 0.
  EXPECT_NE(page.find("<td class=\"text\">burst</td><td>0</td>"), std::string::npos);
  // Most units first.
  EXPECT_LT(page.find("<td class=\"text\">3612055</td>"), page.find("<td class=\"text\">777</td>"));

  // One call of 60 seconds breaks no rule, so the section says so in words. The CSV file is
  // written anew with its header alone, and the rows of the run before are gone.
  const std::string quiet = dir_ / "TGCBR1601.DAT";
  WriteFile(quiet, BillingFile().Header("1601").Record(Call("777", {12, 0, 0}, 60, 1)).bytes());
  ASSERT_EQ(
      Batch({"-q", "--flags", dir_ / "f.csv", "--report", dir_ / "r.html", quiet}).exit_status, 0);
  EXPECT_NE(ReadFile(dir_ / "r.html").find("no unusual traffic"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "f.csv"), kHeader);
  // Without --flags the page has no such section.
  ASSERT_EQ(Batch({"-q", "--report", dir_ / "r.html", quiet}).exit_status, 0);
  EXPECT_EQ(ReadFile(dir_ / "r.html").find("<h2>Flags</h2>"), std::string::npos);
}

TEST_F(BatchFlagsTest, BadValuesAreUsageErrorsThatNameTheOption) {
  // The space inside the second line makes it no prefix; the message expected below gives the file
  // and that line's number, 2.
  const std::string hot_text = "8816\n88 16\n";
  WriteFile(dir_ / "hot.txt", testing::Bytes(hot_text.begin(), hot_text.end()));
  const std::string csv = dir_ / "f.csv";
  struct Case {
    Args args;
    std::string said;
  };
  // Each case pairs the arguments with a part of the message that has to name the option. The
  // values sit at the edges: a night that ends when it starts, an hour of 25, a burst of a single
  // call, a factor of 0. The last case has a good value but lacks --flags.
  const std::vector<Case> cases = {
      {{"--flags", ""}, "--flags: an empty FILE.csv names no file"},
      {{
           "--flags=",
       },
       "--flags: an empty FILE.csv names no file"},
      {{"--flags", csv, "--night", "22:00-22:00"}, "--night: expected HH:MM-HH:MM"},
      {{"--flags", csv, "--night", "25:00-06:00"}, "--night: expected HH:MM-HH:MM"},
      {{"--flags", csv, "--international-prefix", "+44"}, "--international-prefix: expected"},
      {{"--flags", csv, "--baseline-factor", "0"}, "--baseline-factor: expected a number above 0"},
      {{"--flags", csv, "--baseline-min-units", "-1"}, "--baseline-min-units: expected"},
      {{"--flags", csv, "--burst-calls", "1"}, "--burst-calls: expected a whole number"},
      {{"--flags", csv, "--burst-minutes", "0"}, "--burst-minutes: expected"},
      {{"--flags", csv, "--long-call-s", "3h"}, "--long-call-s: expected"},
      {{"--flags", csv, "--hot-prefixes", dir_ / "hot.txt"},
       "--hot-prefixes: " + (dir_ / "hot.txt") + ":2: not a prefix"},
      {{"--flags", csv, "--flag-exempt", dir_ / "none.txt"},
       "--flag-exempt: " + (dir_ / "none.txt")},
      {{"--night", "22:00-06:00"}, "--night requires --flags"},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    args.push_back(input_);
    const BatchResult result = Batch(args);
    EXPECT_EQ(result.exit_status, 2) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    // The cases share one CSV name, which works because a usage error must end the run before an
    // output file is made.
    EXPECT_FALSE(std::filesystem::exists(csv)) << c.said;
  }
}

TEST_F(BatchFlagsTest, TheFlagsFileIsAnOutputLikeTheOthers) {
  // Named as the input: refused, and the input left as it was.
  const std::string before = ReadFile(input_);
  // Writing here would destroy the records being read, so the run ends with the status of a usage
  // error, 2, before it touches the file.
  const BatchResult refused = Batch({"-q", "--flags", input_, input_});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(ReadFile(input_), before);
  // Not to be written: the run fails and the old text file stays.
  const std::string out = dir_ / "out.txt";
  WriteFile(out, testing::Bytes{'o', 'l', 'd'});
  // The folder "missing" doesn't exist, so the flags file can't be made. The status is 1, a run
  // that failed, not 2. The -o file could have been written, yet it keeps its old text: one output
  // that fails holds back the other.
  const BatchResult failed = Batch({"-q", "-o", out, "--flags", dir_ / "missing/f.csv", input_});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_NE(failed.err.find(dir_ / "missing/f.csv"), std::string::npos) << failed.err;
  EXPECT_EQ(ReadFile(out), "old");
}

}  // namespace
}  // namespace varnel
