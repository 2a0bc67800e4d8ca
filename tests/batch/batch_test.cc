#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/paths.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

using Args = std::vector<std::string>;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CallFields fields;
    fields.clock = {9, 0, 0};
    input_ = dir_ / "TGCBR1501.DAT";
    WriteFile(input_, BillingFile().Header("1501").Record(fields).bytes());
  }

  BatchResult Batch(const Args& args) { return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_); }

  ScratchDir dir_;
  std::string input_;
  // The year of a section's date is today's, so lines are compared from
  // their fifth character on.
  const std::string kLineAfterYear = "/01/15,09:00:00,23456,9841234560,125,3,101,17\r\n";
};

TEST_F(BatchTest, ChecksGoToStandardErrorWithStatusTwo) {
  const BatchResult none = Batch({"-f", ""});
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_EQ(none.err, "Please select atleast one input File to proceed\n");
  const BatchResult no_fields = Batch({"-f", "", input_});
  EXPECT_EQ(no_fields.exit_status, 2);
  EXPECT_EQ(no_fields.err, "Please select atleast one Option to print\n");
}

TEST_F(BatchTest, VerboseTellsOfUnreadBytesOnStandardErrorOnly) {
  const std::string cut = dir_ / "TGCBR1601.DAT";
  WriteFile(cut, BillingFile().Header("1601").Records(2).TruncateBy(40).bytes());
  const BatchResult quiet = Batch({"-o", "-", "-f", "called", cut});
  const BatchResult verbose = Batch({"-v", "-o", "-", "-f", "called", cut});
  EXPECT_EQ(verbose.exit_status, 0);
  EXPECT_EQ(verbose.out, quiet.out);
  EXPECT_EQ(verbose.out, "9841234560\r\n");
  EXPECT_TRUE(verbose.err.starts_with(cut + ": 8 bytes at offset 138 not read as records (a tail "
                                            "shorter than a record)\n1 Records Written"))
      << verbose.err;
  EXPECT_TRUE(quiet.err.starts_with("1 Records Written")) << quiet.err;
}

TEST_F(BatchTest, SummaryOnStandardOutput) {
  const std::string out = dir_ / "out.txt";
  const BatchResult result = Batch({"-o", out, input_});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.out.starts_with("1 Records Written from 1 File in 0 Minutes and "))
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(out).substr(4), kLineAfterYear);
}

TEST_F(BatchTest, LinesOnStandardOutputPutTheSummaryOnStandardError) {
  const BatchResult result = Batch({"-o", "-", "-f", "called,time", "-d", "|", input_});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "09:00:00|9841234560\r\n");
  EXPECT_TRUE(result.err.starts_with("1 Records Written from 1 File in ")) << result.err;
}

TEST_F(BatchTest, OptionsReachTheRun) {
  EXPECT_EQ(Batch({"-o", "-", "-w", "-f", "calling", "-a", "4565", input_}).out,
            "456523456            \r\n");
  const BatchResult filtered = Batch({"-o", "-", "-f", "og", "-F", "og=12", input_});
  EXPECT_EQ(filtered.out, "");
  EXPECT_TRUE(filtered.err.starts_with("0 Records Written")) << filtered.err;
  EXPECT_EQ(Batch({"-o", "-", "-f", "og", "-F", "og=101", input_}).out, "101\r\n");
  EXPECT_EQ(Batch({"-o", "-", "-f", "units,og", "-d", "", input_}).out, "3101\r\n");
}

TEST_F(BatchTest, PerSectionDirectory) {
  const BatchResult result = Batch({"-s", dir_.path(), "-f", "units", input_});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadFile(dir_ / "tgcbr1501.txt"), "3\r\n");
}

TEST_F(BatchTest, UsageErrorsHaveStatusTwo) {
  const Args cases[] = {{"--bogus", input_},
                        {"-F", "nothing=1", input_},
                        {"-F", "calling", input_},
                        {"-o", "x.txt", "-s", dir_.path(), input_},
                        {"-f", "date,weekday", input_}};
  for (const Args& args : cases) {
    const BatchResult result = Batch(args);
    EXPECT_EQ(result.exit_status, 2) << args[0];
    EXPECT_NE(result.err.find("Usage"), std::string::npos) << args[0] << result.err;
    EXPECT_EQ(result.out, "") << args[0];
  }
}

TEST_F(BatchTest, UnreadableInputGivesStatusOneAfterTheSummary) {
  const BatchResult result = Batch({"-o", "-", "-f", "units", input_, dir_ / "gone.dat", input_});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "3\r\n3\r\n");
  EXPECT_NE(result.err.find("gone.dat"), std::string::npos);
  EXPECT_NE(result.err.find("2 Records Written from 3 Files"), std::string::npos) << result.err;
}

TEST_F(BatchTest, HelpAndVersion) {
  EXPECT_EQ(Batch({"--version"}).out, "1.0.0\n");
  const BatchResult help = Batch({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--per-section"), std::string::npos);
}

}  // namespace
}  // namespace varnel
