// Tests of the batch tool's totals and report: alone or beside the text file,
// after the filter and the area code, and failing the run when unwritable.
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

// Only the number, the hour and the units differ between the calls. The other fields keep their
// defaults, so each call lasts the default 125 seconds that the expected totals are built on.
CallFields Call(std::string calling, std::uint8_t hour, std::uint32_t units) {
  CallFields fields;
  fields.calling = std::move(calling);
  fields.clock = {hour, 0, 0};
  fields.units = units;
  return fields;
}

class BatchReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default text output lies in the home directory: here, the scratch
    // directory, where the tests can see whether it was written.
    ::setenv("HOME", dir_.path().c_str(), 1);
    input_ = dir_ / "TGCBR1507.DAT";
    // The number 23456 has a call in both sections, 1407 and 1507, so its totals come out right
    // only if they are summed across sections.
    WriteFile(input_, BillingFile()
                          .Header("1407")
                          .Record(Call("23456", 9, 3))
                          .Record(Call("777", 10, 5))
                          .Header("1507")
                          .Record(Call("23456", 9, 4))
                          .bytes());
  }

  BatchResult Batch(const Args& args) { return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_); }

  ScratchDir dir_;
  std::string input_;
};

TEST_F(BatchReportTest, TotalsAndReportAloneWriteNoTextFile) {
  const BatchResult result =
      Batch({"-q", "--totals", dir_ / "t.csv", "--report", dir_ / "r.html", input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("3 Records Written from 1 File")) << result.out;
  // No -o is given, so a text file would go to its default place under HOME. Asking for totals or
  // a report alone must switch that off.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tgcbr.txt"));
  // The row of 23456 joins its two calls: 125 + 125 = 250 seconds and 3 + 4 = 7 units.
  EXPECT_EQ(ReadFile(dir_ / "t.csv"),
            "calling_number,calls,duration_s,units\r\n"
            "23456,2,250,7\r\n"
            "777,1,125,5\r\n");
  const std::string page = ReadFile(dir_ / "r.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("TGCBR1507.DAT"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"text\">1507</td>"), std::string::npos);
}

TEST_F(BatchReportTest, WithAnOutputBothAreWritten) {
  const std::string out = dir_ / "out.txt";
  const BatchResult result =
      Batch({"-q", "-o", out, "-f", "calling", "--totals", dir_ / "t.csv", input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The text lines keep the order of the records, so 23456 stands twice here, although the totals
  // give it one row.
  EXPECT_EQ(ReadFile(out), "23456\r\n777\r\n23456\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "t.csv"));
}

TEST_F(BatchReportTest, TheFilterAndTheAreaCodeApply) {
  // The filter is compared with the number after the area code is put in front: 4565 and 23456
  // give 456523456. A filter on the bare 23456 would be a different test.
  const BatchResult result = Batch({"-q", "-a", "4565", "-F", "calling=456523456", "--totals",
                                    dir_ / "t.csv", "--report", dir_ / "r.html", input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadFile(dir_ / "t.csv"),
            "calling_number,calls,duration_s,units\r\n456523456,2,250,7\r\n");
  const std::string page = ReadFile(dir_ / "r.html");
  EXPECT_NE(page.find("Filter: calling=456523456"), std::string::npos);
  EXPECT_NE(page.find("Area code: 4565"), std::string::npos);
}

// The area code comes in front of the number, and so at the start of its
// cell: a spreadsheet must not take it for a formula.
TEST_F(BatchReportTest, ANumberThatBeginsLikeAFormulaIsWrittenAsText) {
  const BatchResult result = Batch({"-q", "-a", "=1+", "--totals", dir_ / "t.csv", input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Only 23456 takes the area code; the short 777 stays as it is. The apostrophe goes in front of
  // the whole cell, before the equals sign.
  EXPECT_EQ(ReadFile(dir_ / "t.csv"),
            "calling_number,calls,duration_s,units\r\n"
            "'=1+23456,2,250,7\r\n"
            "777,1,125,5\r\n");
}

TEST_F(BatchReportTest, ARunWithNoRecordsSaysSo) {
  // The default called number, 9841234560, contains a 0 but is not equal to it, so no record
  // passes. An empty result is still a success with a report.
  const BatchResult result = Batch({"-q", "-F", "called=0", "--report", dir_ / "r.html", input_});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(ReadFile(dir_ / "r.html").find("No call records"), std::string::npos);
}

TEST_F(BatchReportTest, AReportThatCannotBeWrittenFailsTheRun) {
  // The directory "missing" is not created, so the report cannot be opened. That is a failure of
  // the run, status 1, and no summary may claim success on standard output.
  const std::string report = dir_ / "missing/r.html";
  const BatchResult result = Batch({"-q", "--report", report, input_});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find(report), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace varnel
