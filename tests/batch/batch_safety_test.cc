// Tests of the batch tool's safety: an output that is an input under any name
// is refused, and a stop or a closed pipe leaves the old outputs as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

#include <sys/wait.h>
#include <unistd.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::BatchResult;
using testing::BillingFile;
using testing::ReadFile;
using testing::RunBatch;
using testing::ScratchDir;
using testing::WriteFile;

class BatchSafetyTest : public ::testing::Test {
 protected:
  BatchResult Batch(std::vector<std::string> args, const std::string& redirect = "") {
    args.insert(args.begin(), "--quiet");
    return RunBatch(VARNEL_BATCH_PATH, args, dir_, redirect);
  }

  // The names of the scratch directory's entries, sorted.
  std::vector<std::string> Entries(const std::string& path) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no particular order, so they are sorted before tests
    // compare them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir_;
};

// The path goes in as it stands, so it must not hold a single quote itself.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST_F(BatchSafetyTest, OutputNamedAsAnInputIsRefusedUnderEverySpelling) {
  const std::string input = dir_ / "TGCBR1507";
  const std::string other = dir_ / "TGCBR1607";
  const std::string sections = dir_ / "sections";
  fs::create_directory(sections);
  fs::create_directory(dir_ / "sub");
  const testing::Bytes bytes = BillingFile().Header("1507").Records(3).bytes();
  WriteFile(input, bytes);
  WriteFile(other, BillingFile().Header("1607").Records(2).bytes());
  WriteFile(sections + "/tgcbr1507.txt", bytes);
  fs::create_symlink(input, dir_ / "link");
  // The hard link resolves to a path of its own, so comparing resolved names would miss it; the
  // tool has to see that both names lead to the same file.
  fs::create_hard_link(input, dir_ / "hard");
  // In the messages the output appears as it was spelled on the command line, the input only by
  // its file name.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string redirect;
    std::string message;
  } cases[] = {
      {"same path",
       {"-o", input, input},
       "",
       "output '" + input + "' is the input file 'TGCBR1507'"},
      {"through ..",
       {"-o", dir_ / "sub/../TGCBR1507", input},
       "",
       "output '" + (dir_ / "sub/../TGCBR1507") + "' is the input file 'TGCBR1507'"},
      {"symbolic link",
       {"-o", dir_ / "link", input},
       "",
       "output '" + (dir_ / "link") + "' is the input file 'TGCBR1507'"},
      {"hard link",
       {"-o", dir_ / "hard", input},
       "",
       "output '" + (dir_ / "hard") + "' is the input file 'TGCBR1507'"},
      {"a later input",
       {"-o", other, input, other},
       "",
       "output '" + other + "' is the input file 'TGCBR1607'"},
      {"standard output onto an input",
       {"-o", "-", input},
       // Appended to, so that the shell does not empty the input first.
       "/dev/null >> " + Quoted(input),
       "output 'standard output' is the input file 'TGCBR1507'"},
      {"a section file",
       {"-s", sections, sections + "/tgcbr1507.txt"},
       "",
       "output '" + sections + "/tgcbr1507.txt' is the input file 'tgcbr1507.txt'"},
  };
  // The cases share the same files, which works because a refused run changes nothing; the checks
  // at the end of each round hold that for the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchResult result = Batch(c.args, c.redirect);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "varnel-batch: " + c.message + "\n");
    EXPECT_EQ(ReadFile(input), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ReadFile(sections + "/tgcbr1507.txt"), std::string(bytes.begin(), bytes.end()));
    // No temporary or additional section file may appear beside the one that was there.
    EXPECT_EQ(Entries(sections), std::vector<std::string>{"tgcbr1507.txt"});
  }
  EXPECT_EQ(ReadFile(other).size(), BillingFile().Header("1607").Records(2).size());
}

TEST_F(BatchSafetyTest, AnInputNamedTwiceIsReadTwice) {
  const std::string input = dir_ / "TGCBR1507";
  WriteFile(input, BillingFile().Header("1507").Records(2).bytes());
  const BatchResult result = Batch({"-o", dir_ / "out.txt", input, input});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Two records read twice give 4 lines of 51 bytes, 204 in all.
  EXPECT_EQ(ReadFile(dir_ / "out.txt").size(),
            4 * std::string("2004/07/15,20:30:05,23456,9841234560,125,3,101,17\r\n").size());
}

// /dev/shm holds regular files like any other directory: they are delivered
// whole there too, and only what stands for an open stream is written as it
// is.
TEST_F(BatchSafetyTest, RegularFilesUnderDevAreDeliveredWhole) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  const std::string input = dir_ / "TGCBR1507";
  WriteFile(input, BillingFile().Header("1507").Records(2).Header("1607").Records(1).bytes());
  // This directory lies outside the scratch directory, so the process id keeps runs at the same
  // time apart.
  const std::string out = "/dev/shm/varnel-" + std::to_string(getpid());
  fs::create_directory(out);
  const BatchResult sections = Batch({"-s", out, input});
  EXPECT_EQ(sections.exit_status, 0) << sections.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"tgcbr1507.txt", "tgcbr1607.txt"}));
  WriteFile(out + "/one.txt", {'o', 'l', 'd'});
  const BatchResult single = Batch({"-o", out + "/one.txt", input});
  EXPECT_EQ(single.exit_status, 0) << single.err;
  // The single file gets the lines of both sections, 2 + 1, and nothing of the old content is left
  // in front or behind.
  EXPECT_EQ(ReadFile(out + "/one.txt").size(),
            ReadFile(out + "/tgcbr1507.txt").size() + ReadFile(out + "/tgcbr1607.txt").size());
  // The checks above are EXPECTs, which do not leave the test, so a failed one still gets to this
  // cleanup.
  fs::remove_all(out);
}

// Runs a POSIX shell script; its exit status.
int Shell(const std::string& script) {
  // bash is named because the scripts use PIPESTATUS, which a plain sh need not have. Quotes
  // inside the script end and reopen the outer pair, so the paths stand bare at that point and
  // must hold no blanks or shell characters.
  const int status = std::system(("bash -c " + Quoted(script)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The input comes through a pipe that is fed a part of it and then kept
// open, so that the signal finds the run waiting in a read.
TEST_F(BatchSafetyTest, StopSignalLeavesTheOldOutputsAndNoOtherFile) {
  const std::string big = dir_ / "big";
  // 90 + 200000 * 48 bytes is about 9.6 MB, well over the 4000000 bytes that are fed in, so the
  // signal falls in the middle of the records.
  WriteFile(big, BillingFile().Header("1507").Records(200000).bytes());
  const struct {
    const char* name;
    int number;
    const char* option;
  } cases[] = {{"SIGINT", 2, "-o"}, {"SIGTERM", 15, "-o"}, {"SIGHUP", 1, "-s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir work;
    const std::string out = work / "out";
    fs::create_directory(out);
    WriteFile(out + "/tgcbr1507.txt", {'o', 'l', 'd'});
    // With -s the tool names the file itself, and section 1507 gives the same tgcbr1507.txt, so
    // the old file is at stake in every case.
    const std::string target = c.option == std::string("-o") ? out + "/tgcbr1507.txt" : out;
    ASSERT_EQ(Shell("mkfifo " + Quoted(work / "TGCBR1507")), 0);
    // Opening descriptor 3 waits until the tool has opened the FIFO. The status is saved before
    // the descriptor is closed, because closing it would set a new one. substr(3) turns SIGINT
    // into the INT that kill takes. A shell without job control starts background commands with
    // SIGINT ignored, so that case needs the tool to take up the signal itself.
    const std::string script =
        Quoted(VARNEL_BATCH_PATH) + " --quiet " + c.option + " " + Quoted(target) + " " +
        Quoted(work / "TGCBR1507") + " 2> " + Quoted(work / "err") + " & pid=$!; exec 3> " +
        Quoted(work / "TGCBR1507") + "; head -c 4000000 " + Quoted(big) + " >&3; kill -" +
        std::string(c.name).substr(3) + " $pid; wait $pid; status=$?; exec 3>&-; exit $status";
    // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
    EXPECT_EQ(Shell(script), 128 + c.number);
    EXPECT_EQ(ReadFile(work / "err"), "varnel-batch: stopped by " + std::string(c.name) +
                                          "; every output was left as it was\n");
    EXPECT_EQ(ReadFile(out + "/tgcbr1507.txt"), "old");
    EXPECT_EQ(Entries(out), std::vector<std::string>{"tgcbr1507.txt"});
  }
}

// The opening of a FIFO waits for its other end: a writer for an input, a
// reader for an output. A stop signal ends the wait, and the run, as it
// ends a read that waits; a run that still waits after ten seconds is
// killed, and fails the test with 124.
TEST_F(BatchSafetyTest, StopSignalEndsTheWaitForTheOtherEndOfAFifo) {
  const std::string input = dir_ / "TGCBR1507";
  WriteFile(input, BillingFile().Header("1507").Records(3).bytes());
  enum class Fifo { kInput, kOutput, kSectionFile };
  const struct {
    const char* name;
    const char* signal;
    int number;
    Fifo fifo;
  } cases[] = {{"input without a writer", "TERM", 15, Fifo::kInput},
               {"output without a reader", "INT", 2, Fifo::kOutput},
               // Opened on the thread that delivers the records, which takes
               // no signals.
               {"section file without a reader", "HUP", 1, Fifo::kSectionFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir work;
    const std::string fifo = work / "tgcbr1507.txt";
    ASSERT_EQ(Shell("mkfifo " + Quoted(fifo)), 0);
    const std::string out = work / "out.txt";
    WriteFile(out, {'o', 'l', 'd'});
    const std::string args = c.fifo == Fifo::kInput ? "-o " + Quoted(out) + " " + Quoted(fifo)
                             : c.fifo == Fifo::kOutput
                                 ? "-o " + Quoted(fifo) + " " + Quoted(input)
                                 : "-s " + Quoted(work.path()) + " " + Quoted(input);
    const std::string script =
        Quoted(VARNEL_BATCH_PATH) + " --quiet " + args + " 2> " + Quoted(work / "err") +
        " & pid=$!; sleep 0.3; kill -" + c.signal +
        " $pid; for i in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done; "
        "kill -KILL $pid 2> /dev/null && exit 124; wait $pid";
    EXPECT_EQ(Shell(script), 128 + c.number);
    EXPECT_EQ(ReadFile(work / "err"), "varnel-batch: stopped by SIG" + std::string(c.signal) +
                                          "; every output was left as it was\n");
    EXPECT_EQ(ReadFile(out), "old");
  }
}

TEST_F(BatchSafetyTest, ClosedPipeEndsTheRunQuietly) {
  const std::string big = dir_ / "big";
  WriteFile(big, BillingFile().Header("1507").Records(200000).bytes());
  // head leaves after 100 bytes while the tool still has some 10 MB to write, far more than a pipe
  // holds, so a later write meets the closed pipe. PIPESTATUS[0] is the tool's status; the
  // pipeline's own would be that of head.
  const std::string script = Quoted(VARNEL_BATCH_PATH) + " --quiet -o - " + Quoted(big) + " 2> " +
                             Quoted(dir_ / "err") +
                             " | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}";
  // 128 + 13, the status of a process ended by SIGPIPE.
  EXPECT_EQ(Shell(script), 141);
  EXPECT_EQ(ReadFile(dir_ / "err"), "");
}

}  // namespace
}  // namespace varnel
