// Tests of the batch tool's failures: a full output, a lost summary or a
// section directory under a file exits with 1; an unreadable input is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::BatchResult;
using testing::BillingFile;
using testing::ReadFile;
using testing::RunBatch;
using testing::ScratchDir;
using testing::WriteFile;

// Runs the batch tool on small generated billing files and checks how it reports failure through
// its exit status, error text and remaining output. Each test builds its inputs in the fixture's
// scratch directory, passes their paths to the tool, then compares the messages exactly, so a
// reworded message breaks these tests.
class BatchFailureTest : public ::testing::Test {
 protected:
  // Takes the arguments by value, so putting --quiet ahead of them changes only this copy. A test
  // names a redirect to send the tool's standard output to that path.
  BatchResult Batch(std::vector<std::string> args, const std::string& redirect = "") {
    args.insert(args.begin(), "--quiet");
    return RunBatch(VARNEL_BATCH_PATH, args, dir_, redirect);
  }

  // Returns the full path of the file it wrote, so a call can stand directly in an argument list.
  // The header stays 1507 whatever the name.
  std::string Input(const std::string& name, int records) {
    WriteFile(dir_ / name, BillingFile().Header("1507").Records(records).bytes());
    return dir_ / name;
  }

  ScratchDir dir_;
};

TEST_F(BatchFailureTest, FullOutputFileExitsOneWithoutSummary) {
  // Every write to /dev/full fails with "No space left on device"; systems without that device
  // skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const BatchResult result = Batch({"-o", "/dev/full", Input("TGCBR1507", 3)});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot write output file /dev/full: No space left on device\n");
  EXPECT_EQ(result.out, "");
}

TEST_F(BatchFailureTest, FullStandardOutputExitsOneWithoutSummary) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const BatchResult result = Batch({"-o", "-", Input("TGCBR1507", 3)}, "/dev/full");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot write output file standard output: No space left on device\n");
}

TEST_F(BatchFailureTest, SummaryLostOnAFullStandardOutputExitsOne) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string out = dir_ / "out.txt";
  // The records go to a regular file, so only the summary meets the full device.
  const BatchResult result = Batch({"-o", out, Input("TGCBR1507", 3)}, "/dev/full");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot write the summary to standard output: No space left on device\n");
  // Compares length only: three records of 51 bytes, CR LF included, make 153.
  EXPECT_EQ(ReadFile(out).size(),
            3 * std::string("2004/07/15,20:30:05,23456,9841234560,125,3,101,17\r\n").size());
}

TEST_F(BatchFailureTest, SectionDirectoryUnderARegularFileExitsOne) {
  WriteFile(dir_ / "plain", {});
  const BatchResult result = Batch({"-s", dir_ / "plain", Input("TGCBR1507", 3)});
  EXPECT_EQ(result.exit_status, 1);
  // The expected output name is the input's name in lower case plus .txt.
  EXPECT_EQ(result.err,
            "Cannot write output file " + (dir_ / "plain/tgcbr1507.txt") + ": Not a directory\n");
  EXPECT_EQ(result.out, "");
}

TEST_F(BatchFailureTest, UnreadableInputsAreNamedAndTheOthersConverted) {
  fs::create_directory(fs::path(dir_.path()) / "a-directory");
  const BatchResult result =
      Batch({"-o", dir_ / "out.txt", Input("TGCBR1507", 2), dir_ / "never-there",
             dir_ / "a-directory", Input("TGCBR1607", 1)});
  EXPECT_EQ(result.exit_status, 1);
  // Errors are expected in argument order.
  EXPECT_EQ(result.err, "Cannot read input file " + (dir_ / "never-there") +
                            ": No such file or directory\nCannot read input file " +
                            (dir_ / "a-directory") + ": not a regular file\n");
  // The 4 files include both unreadable ones; the 3 records are 2 + 1 from the readable inputs.
  EXPECT_TRUE(result.out.starts_with("3 Records Written from 4 Files in ")) << result.out;
  EXPECT_EQ(ReadFile(dir_ / "out.txt").size(),
            3 * std::string("2004/07/15,20:30:05,23456,9841234560,125,3,101,17\r\n").size());
}

}  // namespace
}  // namespace varnel
