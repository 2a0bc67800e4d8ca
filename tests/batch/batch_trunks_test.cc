// The batch tool's trunk figures: --trunks and --circuits from the command
// line to the files, the warnings and the usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::ReadFile;
using Args = std::vector<std::string>;

// Both literals form one heading line; the only line end is at the close of the second.
constexpr std::string_view kHeader =
    "direction,group,calls,duration_s,busy_hour,busy_hour_erlangs,peak_calls,peak_at,"
    "circuits_1pct,circuits,blocking_pct,occupancy_pct\r\n";

// A group of 0 means that the call used none in that direction, and it gets no row. The duration
// is given in seconds and stored in milliseconds, so 600 becomes 600000.
testing::CallFields Call(std::uint16_t outgoing, std::uint16_t incoming, std::uint8_t hour,
                         std::uint8_t minute, std::uint32_t seconds) {
  testing::CallFields fields;
  fields.outgoing_group = outgoing;
  fields.incoming_group = incoming;
  fields.clock = {hour, minute, 0};
  fields.duration_ms = seconds * 1000;
  return fields;
}

// The bytes are written as they stand, so each test chooses its own line ends.
void WriteText(const std::string& path, std::string_view text) {
  testing::WriteFile(path, testing::Bytes(text.begin(), text.end()));
}

class BatchTrunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", dir_.path().c_str(), 1);
    input_ = dir_ / "TGCBR1507.DAT";
    // og 101: 900 s from 09:00, two calls at once at 09:05; ic 17: 600 s
    // then 60 s at 11:00 of a call of og 205; a call of no group.
    testing::WriteFile(input_, testing::BillingFile()
                                   .Header("1507")
                                   .Record(Call(101, 17, 9, 0, 600))
                                   .Record(Call(101, 0, 9, 5, 300))
                                   .Record(Call(0, 0, 10, 0, 120))
                                   .Record(Call(205, 17, 11, 0, 60))
                                   .bytes());
  }

  BatchResult Batch(const Args& args) { return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_); }

  // The year that the tool gives the section's date: today's.
  std::string Year() {
    // The tool is asked for the date itself, so the expected rows use the year it really gives.
    // The dates go to a file of their own, which leaves the outputs under test alone.
    const std::string out = dir_ / "dates.txt";
    EXPECT_EQ(Batch({"-q", "-f", "date", "-o", out, input_}).exit_status, 0);
    return ReadFile(out).substr(0, 4);
  }

  testing::ScratchDir dir_;
  std::string input_;
};

TEST_F(BatchTrunksTest, TheTrunksFileAloneWritesNoTextFile) {
  const std::string trunks = dir_ / "t.csv";
  const BatchResult result = Batch({"-q", "--trunks", trunks, input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // All 4 records count in the summary, also the one without a group, which appears in no row of
  // the file.
  EXPECT_TRUE(result.out.starts_with("4 Records Written from 1 File")) << result.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tgcbr.txt"));
  const std::string year = Year();
  // The busy hour is the first to hold the quarter from 09:00 whole.
  EXPECT_EQ(ReadFile(trunks), std::string(kHeader) + "og,101,2,900,08:15,0.250,2," + year +
                                  "-07-15 09:05:00,3,,,\r\n"
                                  "og,205,1,60,10:15,0.017,1," +
                                  year +
                                  "-07-15 11:00:00,2,,,\r\n"
                                  "ic,17,2,660,08:15,0.167,1," +
                                  year + "-07-15 09:00:00,3,,,\r\n");
}

TEST_F(BatchTrunksTest, TheFilterAppliesFirst) {
  const std::string trunks = dir_ / "t.csv";
  // Two calls pass the filter. The first also came in on ic 17, so that group keeps a row, now
  // with 1 call and 600 seconds; og 205 is gone.
  const BatchResult result = Batch({"-q", "-F", "og=101", "--trunks", trunks, input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string year = Year();
  EXPECT_EQ(ReadFile(trunks), std::string(kHeader) + "og,101,2,900,08:15,0.250,2," + year +
                                  "-07-15 09:05:00,3,,,\r\n"
                                  "ic,17,1,600,08:15,0.167,1," +
                                  year + "-07-15 09:00:00,3,,,\r\n");
}

// og 101 carries 0.25 E on its 2 circuits: B = 0.03125 / 1.28125.
TEST_F(BatchTrunksTest, TheCircuitsAddBlockingAndOccupancyAndAnIdleListedGroupIsWarnedOf) {
  const std::string trunks = dir_ / "t.csv";
  const std::string circuits = dir_ / "c.csv";
  const std::string page = dir_ / "r.html";
  // The list names og 101, which is used, and ic 5, which is not. The groups og 205 and ic 17 have
  // calls but are not listed.
  WriteText(circuits, "direction,group,circuits\r\nog,101,2\r\nic,5,3\r\n");
  const BatchResult result =
      Batch({"-q", "--trunks", trunks, "--circuits", circuits, "--report", page, input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The blocking is 0.03125 / 1.28125 = 0.0244, or 2.44 percent. The occupancy is the traffic
  // carried per circuit: 0.25 x (1 - 0.0244) / 2 = 0.122, or 12.2 percent.
  EXPECT_NE(ReadFile(trunks).find(",3,2,2.44,12.2\r\n"), std::string::npos) << ReadFile(trunks);
  // The whole of standard error is compared, so the used groups that are not in the list must
  // cause no warning. The idle group does not change the exit status.
  EXPECT_EQ(result.err,
            "varnel-batch: " + circuits + ": ic 5 is listed, but no call of this run used it\n");
  const std::string html = ReadFile(page);
  EXPECT_NE(html.find("og 101: 2 calls were in progress at "), std::string::npos);
  EXPECT_NE(html.find("ic 5: listed with installed circuits, but no call used it."),
            std::string::npos);
}

TEST_F(BatchTrunksTest, AMalformedCircuitsFileIsAUsageErrorThatNamesTheRow) {
  const std::string trunks = dir_ / "t.csv";
  const std::string circuits = dir_ / "c.csv";
  WriteText(circuits, "direction,group,circuits\nog,101,2\nog,205,none\n");
  const BatchResult result = Batch({"-q", "--trunks", trunks, "--circuits", circuits, input_});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("--circuits: " + circuits +
                            " line 3: the circuits are a whole number of at least 1: "
                            "\"og,205,none\""),
            std::string::npos)
      << result.err;
  // The circuits are read before an output is put in place: a refused list leaves neither the
  // trunks file nor the default text file.
  EXPECT_FALSE(std::filesystem::exists(trunks));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tgcbr.txt"));
}

TEST_F(BatchTrunksTest, RefusesOptionsThatNameNoFileOrLeadNowhere) {
  const std::string circuits = dir_ / "c.csv";
  WriteText(circuits, "og,101,2\n");
  // Empty values are given in the "--trunks=" form, so that the input after them is not taken as
  // the value. The last case names the input as the output, which must be refused before the input
  // is overwritten.
  const std::pair<Args, std::string> cases[] = {
      {{"--trunks="}, "--trunks: an empty FILE.csv names no file"},
      {{"--trunks", "t.csv", "--circuits="}, "--circuits: an empty FILE names no file"},
      {{"--circuits", circuits}, "--circuits: needs --trunks or --report"},
      {{"--trunks", "t.csv", "--circuits", dir_ / "missing.csv"}, "missing.csv"},
      {{"--trunks", input_}, "is the input file"},
  };
  for (const auto& [options, message] : cases) {
    Args args = {"-q"};
    args.insert(args.end(), options.begin(), options.end());
    // The input is added to every case, so none of them fails merely for having no input file.
    args.push_back(input_);
    const BatchResult result = Batch(args);
    EXPECT_EQ(result.exit_status, 2) << message;
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "t.csv"));
}

}  // namespace
}  // namespace varnel
