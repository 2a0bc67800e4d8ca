/*
 * Exercises the batch tool from the command line, covering argument checks, choice of fields,
 * filters, output targets and exit status. SetUp writes one billing file with a single record, and
 * Batch runs the tool through the system's shell and collects status, output and errors. The tests
 * expect status 0 for success, 1 when an input could not be read and 2 when the arguments are
 * refused. Where the summary appears depends on whether the lines themselves take standard output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/platform.h"
#include "support/billing_file.h"
#include "support/scratch_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace varnel {
namespace {

using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CallFields fields;
    // The fixed time makes the expected 09:00:00 predictable; the other values in `kLine` come
    // from the builder's defaults.
    fields.clock = {9, 0, 0};
    WriteFile(dir_.File("TGCBR1501.DAT"), BillingFile().Header("1501").Record(fields).bytes());
    input_ = Quote(dir_.File("TGCBR1501.DAT"));
  }

  // Double quotes are understood by the Windows command shell and by POSIX shells, so one command
  // line serves both.
  static std::string Quote(const std::string& text) { return "\"" + text + "\""; }

  // Runs the batch tool with `arguments`, its output streams caught in files.
  Result Batch(const std::string& arguments) {
    const std::string out = dir_.File("stdout.txt");
    const std::string err = dir_.File("stderr.txt");
    const std::string command =
        Quote(VARNEL_BATCH_PATH) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    Result result;
    // Windows returns the exit code itself, other systems a wait status that must be unpacked
    // first.
    const int status = std::system(command.c_str());
#ifdef _WIN32
    result.status = status;
#else
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  ScratchDir dir_;
  std::string input_;
  // The line for the default fields. Section 1501 appears as 01/15: its first two digits are the
  // day, the last two the month.
  const std::string kLine = "2026/01/15,09:00:00,23456,9841234560,125,3,101,17\r\n";
};

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.starts_with(prefix);
}

TEST_F(BatchTest, ChecksGoToStandardErrorWithStatusTwo) {
  // Neither a file nor a field is given here, so the message also shows that the check for files
  // comes first.
  Result none = Batch("-f \"\"");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "Please select atleast one input File to proceed\n");
  Result no_fields = Batch("-f \"\" " + input_);
  EXPECT_EQ(no_fields.status, 2);
  EXPECT_EQ(no_fields.err, "Please select atleast one Option to print\n");
}

TEST_F(BatchTest, SummaryOnStandardOutput) {
  const std::string out = dir_.File("out.txt");
  const Result result = Batch("-o " + Quote(out) + " " + input_);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(StartsWith(result.out, "1 Records Written from 1 File in 0 Minutes and "))
      << result.out;
  EXPECT_EQ(result.err, "");
  // The year of a section's date is today's.
  EXPECT_EQ(ReadFile(out).substr(4), kLine.substr(4));
}

TEST_F(BatchTest, LinesOnStandardOutputPutTheSummaryOnStandardError) {
  const Result result = Batch("-o - -f called,time -d \"|\" " + input_);
  EXPECT_EQ(result.status, 0);
  // The fields were asked for as called,time but come out time first: -f chooses fields and does
  // not order them.
  EXPECT_EQ(result.out, "09:00:00|9841234560\r\n");
  EXPECT_TRUE(StartsWith(result.err, "1 Records Written from 1 File in ")) << result.err;
}

TEST_F(BatchTest, OptionsReachTheRun) {
  const Result fixed = Batch("-o - -w -f calling -a 4565 " + input_);
  // The area code 4565 is put before the calling number 23456, and -w pads the column with blanks.
  EXPECT_EQ(fixed.out, "456523456            \r\n");
  // The record's value is 101, so a filter of 12 drops it and the run reports zero records, while
  // 101 below keeps it.
  const Result filtered = Batch("-o - -f og -F og=12 " + input_);
  EXPECT_EQ(filtered.out, "");
  EXPECT_TRUE(StartsWith(filtered.err, "0 Records Written")) << filtered.err;
  const Result kept = Batch("-o - -f og -F og=101 " + input_);
  EXPECT_EQ(kept.out, "101\r\n");
}

TEST_F(BatchTest, PerSectionDirectory) {
  const Result result = Batch("-s " + Quote(dir_.path()) + " -f units " + input_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(platform::JoinPath(dir_.path(), "tgcbr1501.txt")), "3\r\n");
}

TEST_F(BatchTest, UsageErrorsHaveStatusTwo) {
  // In turn: an unknown option, an unknown filter field, a filter without a value, -o together
  // with -s, and an unknown name after a valid one in the field list.
  for (const std::string& arguments :
       {"--bogus " + input_, "-F nothing=1 " + input_, "-F calling " + input_,
        "-o x.txt -s " + Quote(dir_.path()) + " " + input_, "-f date,weekday " + input_}) {
    const Result result = Batch(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.err.find("Usage"), std::string::npos) << arguments << result.err;
    EXPECT_EQ(result.out, "") << arguments;
  }
}

TEST_F(BatchTest, UnreadableInputGivesStatusOneAfterTheSummary) {
  const Result result =
      Batch("-o - -f units " + input_ + " " + Quote(dir_.File("gone.dat")) + " " + input_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "3\r\n3\r\n");
  EXPECT_NE(result.err.find("gone.dat"), std::string::npos);
  EXPECT_NE(result.err.find("2 Records Written from 3 Files"), std::string::npos) << result.err;
}

TEST_F(BatchTest, HelpAndVersion) {
  EXPECT_EQ(Batch("--version").out, "1.0.0\n");
  const Result help = Batch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--per-section"), std::string::npos);
}

}  // namespace
}  // namespace varnel
