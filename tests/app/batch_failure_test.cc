/*
 * Runs the batch tool through a POSIX shell and checks its exit status and messages when a file
 * cannot be read or written. The fixture builds a quoted command line, sends both output streams
 * to files in a scratch directory and reads them back. Inputs are small generated billing files.
 * The expected texts include the system's own error wording, so they depend on the platform's
 * messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/billing_file.h"
#include "support/scratch_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Within single quotes a shell takes everything literally except the quote itself. That one is
// written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

struct Result {
  // Stays -1 when the command did not exit normally, which matches no status the tests expect.
  int exit_status = -1;
  std::string out;
  std::string err;
};

class BatchFailureTest : public ::testing::Test {
 protected:
  // Runs the batch tool; `redirect` replaces where standard output goes.
  Result Batch(const std::vector<std::string>& args, std::string redirect = "") {
    std::string command = Quoted(VARNEL_BATCH_PATH) + " --quiet";
    for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
    // A caller's `redirect` goes into the command unquoted. Output sent elsewhere does not reach
    // the file read into `out`, so such a test should check `err` instead.
    if (redirect.empty()) redirect = Quoted(dir_ / "stdout");
    // Empty standard input keeps the tool from waiting on a terminal.
    command += " > " + redirect + " 2> " + Quoted(dir_ / "stderr") + " < /dev/null";
    const int status = std::system(command.c_str());
    Result result;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(dir_ / "stdout");
    result.err = ReadFile(dir_ / "stderr");
    return result;
  }

  std::string Input(const std::string& name, int records) {
    WriteFile(dir_ / name, BillingFile().Header("1507").Records(records).bytes());
    return dir_ / name;
  }

  ScratchDir dir_;
};

TEST_F(BatchFailureTest, FullOutputFileExitsOneWithoutSummary) {
  // Opening /dev/full works but writing to it fails with "No space left on device", which imitates
  // a full disk. Systems without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Result result = Batch({"-o", "/dev/full", Input("TGCBR1507", 3)});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot write output file /dev/full: No space left on device\n");
  EXPECT_EQ(result.out, "");
}

TEST_F(BatchFailureTest, FullStandardOutputExitsOneWithoutSummary) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Result result = Batch({"-o", "-", Input("TGCBR1507", 3)}, "/dev/full");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot write output file standard output: No space left on device\n");
}

TEST_F(BatchFailureTest, SectionDirectoryUnderARegularFileExitsOne) {
  // A regular file stands where a directory is needed, so opening a path beneath it fails with
  // "Not a directory".
  WriteFile(dir_ / "plain", {});
  const Result result = Batch({"-s", dir_ / "plain", Input("TGCBR1507", 3)});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "Cannot write output file " + (dir_ / "plain/tgcbr1507.txt") + ": Not a directory\n");
  EXPECT_EQ(result.out, "");
}

TEST_F(BatchFailureTest, UnreadableInputsAreNamedAndTheOthersConverted) {
  fs::create_directory(fs::path(dir_.path()) / "a-directory");
  const Result result = Batch({"-o", dir_ / "out.txt", Input("TGCBR1507", 2), dir_ / "never-there",
                               dir_ / "a-directory", Input("TGCBR1607", 1)});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "Cannot read input file " + (dir_ / "never-there") +
                            ": No such file or directory\nCannot read input file " +
                            (dir_ / "a-directory") + ": Is a directory\n");
  // The two good inputs hold 2 + 1 = 3 records, while the count of 4 files includes the two that
  // could not be read.
  EXPECT_TRUE(result.out.starts_with("3 Records Written from 4 Files in ")) << result.out;
  // Compares length alone: three lines of 51 bytes, 153 in all. The sample line supplies the
  // width, not the expected content.
  EXPECT_EQ(ReadFile(dir_ / "out.txt").size(),
            3 * std::string("2004/07/15,20:30:05,23456,9841234560,125,3,101,17\r\n").size());
}

}  // namespace
}  // namespace varnel
