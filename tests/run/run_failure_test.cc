// Tests of a run's failures on real files: full disks, missing permissions,
// unreadable and shrinking inputs, and the old outputs left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "run/extraction_run.h"
#include "run/recording_screen.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::BillingFile;
using testing::CallFields;
using testing::ReadFile;
using testing::RecordingScreen;
using testing::ScratchDir;
using testing::ScriptedClock;
using testing::WriteFile;

// The 09:00:00 set here and the CallFields defaults left alone are what Line spells out, so the
// two functions must change together.
CallFields Call(std::string called) {
  CallFields fields;
  fields.called = std::move(called);
  fields.clock = {9, 0, 0};
  return fields;
}

// The delimited line expected for a record made by Call with the same called number. The default
// date belongs to a section headed 1507, day then month, in the 2004 that the scripted clock
// reports; a section headed 1707 needs 2004/07/17 passed in. For "111" the line is 44 bytes long,
// its CR LF included.
std::string Line(std::string_view called, std::string_view date = "2004/07/15") {
  return std::string(date) + ",09:00:00,23456," + std::string(called) + ",125,3,101,17\r\n";
}

// The effective user id decides, as it does for the system's own permission checks. Windows
// answers false, so there the permission tests go on in the same process.
bool RunningAsRoot() {
#ifdef _WIN32
  return false;
#else
  return geteuid() == 0;
#endif
}

// Just the exact value "true" counts. Where this holds, a missing tool or a refused mount fails
// the test instead of skipping it.
bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Permissions do not stop root: a test of them runs again as the user
// nobody, and its result is that run's.
void RunAsNobody(const std::string& log) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX users";
#else
  // The running test's own names become the filter, so the child runs that one test. Its effective
  // user is no longer root, so it takes the normal path there and starts no further child.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  // The shell opens the log before setpriv gives up root, so the user nobody needs no right to
  // write where the log lies. The child builds its own fixture, with a scratch directory of its
  // own.
  const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups '" + program +
                              "' --gtest_filter=" + test->test_suite_name() + "." + test->name() +
                              " > '" + log + "' 2>&1";
  // Without setpriv the test cannot run at all. CI reports that as a failure, so that the test
  // does not drop out unnoticed.
  if (std::system("command -v setpriv > /dev/null") != 0) {
    if (InCi()) FAIL() << "setpriv is missing";
    GTEST_SKIP() << "root, and no setpriv to run as nobody";
  }
  const int status = std::system(command.c_str());
  const std::string output = ReadFile(log);
  EXPECT_EQ(status, 0) << "as nobody:\n" << output;
  // A gtest program whose test was skipped also exits with 0, so the status alone would turn the
  // child's skip into a pass. The marker in its output carries the skip over to this process.
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << "as nobody:\n" << output;
#endif
}

// Directory permissions do not stop root, nor every file system.
bool PermissionsHold(const fs::path& dir) {
  // Tries to create a file, since a mode that was set need not be enforced. If that succeeds the
  // probe file stays behind, so a caller that gets false should skip rather than go on to look at
  // the directory.
  std::ofstream probe(dir / "probe");
  return !probe.is_open();
}

// Tests list inputs and choose an output in settings_, then read what Run left on screen_. gtest
// builds a new fixture for each test, but within one test the screen goes on gathering messages
// over several runs until it is replaced.
class RunFailureTest : public ::testing::Test {
 protected:
  // Writes the file and lists it as the next input, so the order of the calls is the order in
  // which the run meets the files.
  std::string Input(std::string name, const BillingFile& file) {
    WriteFile(dir_ / name, file.bytes());
    settings_.inputs.push_back({dir_.path(), std::move(name)});
    // The name has been moved into the list by now and must be read back from there.
    return dir_ / settings_.inputs.back().name;
  }

  RunOutcome Run() { return ExtractionRun(settings_, screen_, clock_); }

  // Expects exactly one error, so a test with several runs must reset screen_ before each. The
  // calls of back() need a run that has set progress and status at least once; a refused run shows
  // no status and cannot be checked this way.
  void ExpectFailedWithoutSummary(const RunOutcome& outcome, std::string_view error) {
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::kOutputFailed);
    EXPECT_EQ(screen_.errors, std::vector<std::string>{std::string(error)});
    EXPECT_TRUE(screen_.information.empty());
    EXPECT_EQ(screen_.progress.back(), 0);
    EXPECT_EQ(screen_.statuses.back(), "");
  }

  ScratchDir dir_;
  RunSettings settings_;
  RecordingScreen screen_;
  // A single reading is repeated at every call, so a run starts and ends in the same second and
  // its summary says 0 minutes and 0 seconds.
  ScriptedClock clock_{{36000}};
};

// Linux's /dev/full can be opened, but writes to it fail for lack of space. Three lines are 132
// bytes, few enough to wait in a buffer, so the error comes up when the output is closed.
TEST_F(RunFailureTest, FullDeviceAtCloseGivesNoSummary) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Input("TGCBR1507", BillingFile().Header("1507").Records(3, Call("111")));
  settings_.output_path = "/dev/full";
  ExpectFailedWithoutSummary(Run(), "Cannot write output file /dev/full: No space left on device");
}

TEST_F(RunFailureTest, FullDeviceAtAFlushEndsTheRunAtOnce) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // More fixed-width lines than one write block holds, so a write fails
  // before the end.
  settings_.delimited = false;
  Input("TGCBR1507", BillingFile().Header("1507").Records(12000, Call("111")));
  Input("TGCBR1607", BillingFile().Header("1607").Records(3, Call("222")));
  settings_.output_path = "/dev/full";
  const RunOutcome outcome = Run();
  ExpectFailedWithoutSummary(outcome,
                             "Cannot write output file /dev/full: No space left on device");
  // A count below 12000 shows that the run stopped at the failed write and did not format the rest
  // of the input first.
  EXPECT_LT(outcome.records_written, 12000u);
  // The second input is never opened.
  EXPECT_EQ(screen_.statuses, (std::vector<std::string>{"Processing TGCBR1507  1 of 2", ""}));
}

// The run's section files are delivered together or not at all.
TEST_F(RunFailureTest, FailedSectionDeliversNoSectionAndOpensNoLater) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::error_code error;
  // The link has the name of the second section's output, which sends just that section to the
  // full device. With the error_code overload a system that refuses links skips the test instead
  // of throwing.
  fs::create_symlink("/dev/full", fs::path(dir_.path()) / "tgcbr1607.txt", error);
  if (error) GTEST_SKIP() << "no symbolic links: " << error.message();
  // The failing section lies in the middle: 1507 before it can be written in full, and 1707 after
  // it would need a file of its own.
  Input("TGCBR1507", BillingFile()
                         .Header("1507")
                         .Records(2, Call("111"))
                         .Header("1607")
                         .Record(Call("222"))
                         .Header("1707")
                         .Record(Call("333")));
  settings_.per_section_output = true;
  settings_.output_dir = dir_.path();
  ExpectFailedWithoutSummary(
      Run(), "Cannot write output file " + (dir_ / "tgcbr1607.txt") + ": No space left on device");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    left.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. Compared byte by byte, upper case comes first, so the input
  // precedes the link.
  std::sort(left.begin(), left.end());
  // What remains is the input and the link made above: no tgcbr1507.txt although its section came
  // before the failure, no tgcbr1707.txt, and no temporary file.
  EXPECT_EQ(left, (std::vector<std::string>{"TGCBR1507", "tgcbr1607.txt"}));
}

TEST_F(RunFailureTest, OutputThatCannotBeCreatedEndsTheRunBeforeAnyLine) {
  WriteFile(dir_ / "plain", {});
  // Each `where` is put into both output settings, and per_section decides which of them the run
  // uses. For sections failed_path adds the name made from the section's tag, so "plain" becomes
  // "plain/tgcbr1507.txt".
  const struct {
    const char* name;
    bool per_section;
    std::string where;
    std::string failed_path;
  } cases[] = {
      {"single file under a regular file", false, dir_ / "plain/out.txt", dir_ / "plain/out.txt"},
      {"single file on a directory", false, dir_.path(), dir_.path()},
      {"missing directory", false, dir_ / "missing/out.txt", dir_ / "missing/out.txt"},
      {"sections under a regular file", true, dir_ / "plain", dir_ / "plain/tgcbr1507.txt"},
  };
  // Matched to the cases by index, so a case added or moved there needs the same change here.
  const std::string reason[] = {"Not a directory", "Is a directory", "No such file or directory",
                                "Not a directory"};
  // Listed once, outside the loop, because each call of Input adds another entry to the inputs.
  Input("TGCBR1507", BillingFile().Header("1507").Records(2, Call("111")));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    screen_ = RecordingScreen();
    settings_.per_section_output = cases[i].per_section;
    settings_.output_path = cases[i].where;
    settings_.output_dir = cases[i].where;
    ExpectFailedWithoutSummary(
        Run(), "Cannot write output file " + cases[i].failed_path + ": " + reason[i]);
  }
}

TEST_F(RunFailureTest, OutputDirectoryWithoutWritePermission) {
  if (RunningAsRoot()) return RunAsNobody(dir_ / "as-nobody.log");
  const fs::path locked = fs::path(dir_.path()) / "locked";
  fs::create_directory(locked);
  // The directory can still be listed and entered, but no file can be created in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (!PermissionsHold(locked)) GTEST_SKIP() << "the file system ignores permissions";
  Input("TGCBR1507", BillingFile().Header("1507").Records(2, Call("111")));
  settings_.per_section_output = true;
  settings_.output_dir = locked.string();
  ExpectFailedWithoutSummary(
      Run(),
      "Cannot write output file " + (locked / "tgcbr1507.txt").string() + ": Permission denied");
}

// A directory that takes no new file, holding outputs that may be written:
// an empty one is written in place, and the run says so; one that holds
// anything would be lost if the run stopped half-way, and fails the run.
TEST_F(RunFailureTest, OnlyAnEmptyOutputInALockedDirectoryIsWrittenInPlace) {
  if (RunningAsRoot()) return RunAsNobody(dir_ / "as-nobody.log");
  const fs::path locked = fs::path(dir_.path()) / "locked";
  fs::create_directory(locked);
  const std::string empty = (locked / "empty.txt").string();
  const std::string old = (locked / "old.txt").string();
  // Both files must exist before the directory is locked, since nothing can be created in it
  // afterwards. Their own modes are not touched, so they can still be written.
  WriteFile(empty, {});
  WriteFile(old, {'o', 'l', 'd'});
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (!PermissionsHold(locked)) GTEST_SKIP() << "the file system ignores permissions";
  Input("TGCBR1507", BillingFile().Header("1507").Records(2, Call("111")));
  settings_.output_path = empty;
  const RunOutcome outcome = Run();
  // The run completes although the screen holds an error: the note about writing in place is shown
  // as one without making the run a failure.
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  EXPECT_EQ(screen_.errors,
            std::vector<std::string>{empty + ": cannot create a temporary file beside it "
                                             "(Permission denied), so it is written in place"});
  EXPECT_EQ(ReadFile(empty), Line("111") + Line("111"));

  // The note of the first run would otherwise still be there, and the check for exactly one error
  // would fail.
  screen_ = {};
  settings_.output_path = old;
  ExpectFailedWithoutSummary(Run(), "Cannot write output file " + old +
                                        ": cannot create a temporary file in " + locked.string() +
                                        " (Permission denied); the old file is left as it was");
  EXPECT_EQ(ReadFile(old), "old");
}

TEST_F(RunFailureTest, UnreadableInputsAreReportedAndTheRunGoesOn) {
  Input("TGCBR1507", BillingFile().Header("1507").Records(2, Call("111")));
  const std::string vanishing =
      Input("TGCBR1607", BillingFile().Header("1607").Record(Call("222")));
  settings_.inputs.push_back({dir_.path(), "never-there"});
  fs::create_directory(fs::path(dir_.path()) / "a-directory");
  settings_.inputs.push_back({dir_.path(), "a-directory"});
  Input("TGCBR1707", BillingFile().Header("1707").Record(Call("333")));
  settings_.output_path = dir_ / "out.txt";
  // The second input goes while the first one is walked.
  screen_.on_status = [&](std::string_view text) {
    // The first input's status text is the trigger, so the file exists when the run starts and is
    // gone when its turn comes.
    if (text.starts_with("Processing TGCBR1507")) fs::remove(vanishing);
  };

  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  EXPECT_EQ(outcome.input_failures, 3);
  EXPECT_EQ(screen_.errors,
            (std::vector<std::string>{
                "Cannot read input file " + vanishing + ": No such file or directory",
                "Cannot read input file " + (dir_ / "never-there") + ": No such file or directory",
                "Cannot read input file " + (dir_ / "a-directory") + ": not a regular file"}));
  // The 3 records are two from the first input and one from the last. The 5 files are all that
  // were listed, the three that failed included.
  EXPECT_EQ(screen_.information,
            std::vector<std::string>{"3 Records Written from 5 Files in 0 Minutes and 0 Seconds"});
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), Line("111") + Line("111") + Line("333", "2004/07/17"));
}

TEST_F(RunFailureTest, InputWithoutReadPermission) {
  if (RunningAsRoot()) return RunAsNobody(dir_ / "as-nobody.log");
  const std::string path = Input("TGCBR1507", BillingFile().Header("1507").Record(Call("111")));
  fs::permissions(path, fs::perms::owner_write);
  // Tries the read itself, because a write-only mode has no effect on a file system that does not
  // enforce it.
  if (std::ifstream(path).is_open()) GTEST_SKIP() << "the file system ignores permissions";
  settings_.output_path = dir_ / "out.txt";
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.input_failures, 1);
  EXPECT_EQ(screen_.errors,
            std::vector<std::string>{"Cannot read input file " + path + ": Permission denied"});
  // Even with its single input unreadable, the run ends with a summary beside the error.
  EXPECT_EQ(screen_.information.size(), 1u);
}

TEST_F(RunFailureTest, ReadFailureInsideAnInputIsReported) {
#ifndef __linux__
  GTEST_SKIP() << "needs Linux's /proc";
#endif
  // The process's own memory reads as an I/O error at offset 0.
  settings_.inputs.push_back({"/proc/self", "mem"});
  Input("TGCBR1507", BillingFile().Header("1507").Record(Call("111")));
  settings_.output_path = dir_ / "out.txt";
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  EXPECT_EQ(outcome.input_failures, 1);
  // The file passes the check that turns a directory away and fails at the read, so the message
  // carries the system's text for an I/O error.
  EXPECT_EQ(screen_.errors,
            std::vector<std::string>{"Cannot read input file /proc/self/mem: Input/output error"});
  EXPECT_EQ(ReadFile(dir_ / "out.txt"), Line("111"));
}

// Names only, without descending into subdirectories, and sorted because the iteration order is
// unspecified.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file system of 1 MiB mounted on a directory for as long as the object
// lives; root may mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& dir) : dir_(dir) {
    const std::string command = "mount -t tmpfs -o size=1m varnel-test '" + dir + "' 2>/dev/null";
    // Zero means that the shell and mount both succeeded. Without the right to mount, the object
    // still exists but does nothing, so mounted() has to be asked before the directory is used.
    mounted_ = std::system(command.c_str()) == 0;
  }
  // Unmounts only what this object mounted.
  ~SmallFileSystem() {
    if (mounted_) (void)std::system(("umount '" + dir_ + "'").c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST_F(RunFailureTest, FullDiskLeavesTheOldOutputAndNoOtherFile) {
  const fs::path small = fs::path(dir_.path()) / "small";
  fs::create_directory(small);
  // A local of the test body, so it is unmounted before the fixture's scratch directory, which
  // holds the mount point, is destroyed.
  SmallFileSystem file_system(small.string());
  if (!file_system.mounted()) {
    if (InCi()) FAIL() << "cannot mount a tmpfs, which CI must be able to";
    GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
  }
  const std::string out = (small / "out.txt").string();
  WriteFile(out, {'o', 'l', 'd', '\r', '\n'});
  // Some 2 MiB of lines for a file system of 1 MiB.
  Input("TGCBR1507", BillingFile().Header("1507").Records(40000, Call("111")));
  // At 44 bytes a line, 40000 records make 1,760,000 bytes, against the 1,048,576 of the mount.
  // The input lies outside the mount and takes none of that space.
  settings_.output_path = out;
  ExpectFailedWithoutSummary(Run(),
                             "Cannot write output file " + out + ": No space left on device");
  EXPECT_EQ(ReadFile(out), "old\r\n");
  // The unfinished new output must be gone too, not just kept apart from the old one.
  EXPECT_EQ(Entries(small.string()), std::vector<std::string>{"out.txt"});
}

// With no input read there is nothing to put in place of the old output, so it must be neither
// emptied nor replaced, and no temporary file may stay.
TEST_F(RunFailureTest, RunThatCanReadNoInputLeavesTheOldOutput) {
  const std::string out = dir_ / "out.txt";
  WriteFile(out, {'o', 'l', 'd'});
  settings_.inputs.push_back({dir_.path(), "never-there"});
  settings_.output_path = out;
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.input_failures, 1);
  EXPECT_EQ(ReadFile(out), "old");
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"out.txt"});
}

TEST_F(RunFailureTest, InputThatBecomesShorterWhileReadIsNamed) {
  const BillingFile file = BillingFile().Header("1507").Records(100, Call("111"));
  const std::string path = Input("TGCBR1507", file);
  settings_.output_path = dir_ / "out.txt";
  // Cut after the run has taken the file's length, before the walk reads it.
  screen_.on_status = [&](std::string_view text) {
    // A section's header takes 90 bytes and a record 48, so the cut at 570 falls exactly after the
    // tenth record.
    if (text.starts_with("Processing")) fs::resize_file(path, 90 + 48 * 10);
  };
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.input_failures, 1);
  EXPECT_EQ(screen_.errors, std::vector<std::string>{"Cannot read input file " + path +
                                                     ": became shorter while it was read (570 of " +
                                                     std::to_string(file.size()) + " bytes)"});
  // The ten whole records before the cut are still delivered, although the input counts as failed.
  EXPECT_EQ(ReadFile(dir_ / "out.txt").size(), 10 * Line("111").size());
}

// The window shows the same text as the batch tool, in an error box.
TEST_F(RunFailureTest, OutputThatIsAnInputIsRefusedBeforeAnythingIsRead) {
  const std::string path = Input("TGCBR1507", BillingFile().Header("1507").Record(Call("111")));
  const std::string bytes = ReadFile(path);
  settings_.output_path = path;
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kRefused);
  EXPECT_EQ(screen_.errors,
            std::vector<std::string>{"output '" + path + "' is the input file 'TGCBR1507'"});
  // No status text means that the refusal came before the first input was announced, and the
  // input's bytes are compared below to show that it was not overwritten.
  EXPECT_TRUE(screen_.statuses.empty());
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace varnel
