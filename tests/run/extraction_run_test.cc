// Tests of the extraction run: its checks, summary, status texts and progress,
// single and per-section files, the filter, and failures of inputs and outputs.
#include "run/extraction_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>

#include "billing/billing_file.h"
#include "platform/paths.h"
#include "platform/scratch_dir.h"
#include "run/recording_screen.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::CallFields;
using testing::ReadFile;
using testing::RecordingScreen;
using testing::ScratchDir;
using testing::ScriptedClock;
using testing::WriteFile;

CallFields Call(std::string called, std::uint16_t outgoing_group = 101) {
  CallFields fields;
  fields.called = std::move(called);
  fields.clock = {9, 0, 0};
  fields.outgoing_group = outgoing_group;
  return fields;
}

// The line of Call(called) with only the called number and the O/G group.
std::string Line(std::string_view called, std::string_view group = "101") {
  // No test that uses this sets a delimiter, so the comma is the one the settings start with.
  return std::string(called) + "," + std::string(group) + "\r\n";
}

class ExtractionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.output_path = dir_.File("out.txt");
    settings_.output_dir = dir_.path();
    settings_.fields =
        SelectFields(FieldChecks{false, false, false, true, false, false, true, false});
  }

  // The order of the calls is the order of the inputs, which the output and the "n of m" status
  // follow. The file is written at once, so a test that needs an absent input pushes its name into
  // the settings by hand.
  void AddInput(const std::string& name, const BillingFile& file) {
    WriteFile(dir_.File(name), file.bytes());
    settings_.inputs.push_back({dir_.path(), name});
  }

  // The clock is made anew for each run, so a second run starts again at the first reading. With
  // two readings the first is the start and the second the end of the elapsed time; tests that
  // pass none leave the time out of what they compare.
  RunOutcome Run(std::vector<int> clock = {0}) {
    ScriptedClock scripted(std::move(clock));
    return ExtractionRun(settings_, screen_, scripted);
  }

  ScratchDir dir_;
  RunSettings settings_;
  RecordingScreen screen_;
};

TEST_F(ExtractionRunTest, NoInputIsTheFirstCheckWhateverTheFields) {
  settings_.fields = SelectFields(FieldChecks{});
  EXPECT_EQ(Run().kind, RunOutcome::Kind::kCheckFailed);
  EXPECT_EQ(screen_.errors,
            std::vector<std::string>{"Please select atleast one input File to proceed"});
  EXPECT_TRUE(screen_.information.empty());
  EXPECT_FALSE(std::filesystem::exists(settings_.output_path));
}

TEST_F(ExtractionRunTest, NoFieldOpensNothing) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  settings_.fields = SelectFields(FieldChecks{});
  EXPECT_EQ(Run().kind, RunOutcome::Kind::kCheckFailed);
  EXPECT_EQ(screen_.errors, std::vector<std::string>{"Please select atleast one Option to print"});
  EXPECT_TRUE(screen_.statuses.empty());
  EXPECT_TRUE(screen_.progress.empty());
  EXPECT_FALSE(std::filesystem::exists(settings_.output_path));
}

TEST_F(ExtractionRunTest, SingleFileHoldsAllInputsInOrder) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")).Record(Call("112")));
  AddInput("b.dat", BillingFile().Header("1601").Record(Call("222")));
  AddInput("c.dat", BillingFile().Header("1701").Record(Call("333")));
  // The three bytes already there must be gone after the run. The file is emptied once and not for
  // each input, or the lines of a.dat would be lost when b.dat begins.
  WriteFile(settings_.output_path, testing::Hex("41 42 43"));
  const RunOutcome outcome = Run({ClockSeconds(10, 59, 50), ClockSeconds(11, 0, 10)});
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  EXPECT_EQ(outcome.records_written, 4u);
  EXPECT_EQ(ReadFile(settings_.output_path), Line("111") + Line("112") + Line("222") + Line("333"));
  EXPECT_EQ(screen_.information,
            std::vector<std::string>{"4 Records Written from 3 Files in 0 Minutes and 20 Seconds"});
  // The empty status clears the line once the run is over; the progress goes back to 0 in the same
  // way.
  EXPECT_EQ(screen_.statuses,
            (std::vector<std::string>{"Processing a.dat  1 of 3", "Processing b.dat  2 of 3",
                                      "Processing c.dat  3 of 3", ""}));
  EXPECT_EQ(screen_.progress.back(), 0);
  EXPECT_TRUE(screen_.errors.empty());
}

TEST_F(ExtractionRunTest, SummaryOfOneFileAndAcrossMidnight) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  // 10 seconds up to midnight and 75 after it make 85, which is 1 minute and 25 seconds.
  Run({ClockSeconds(23, 59, 50), ClockSeconds(0, 1, 15)});
  EXPECT_EQ(screen_.information,
            std::vector<std::string>{"1 Records Written from 1 File in 1 Minutes and 25 Seconds"});
}

TEST_F(ExtractionRunTest, ThirdOfFiveFilesIsAnnounced) {
  // A header without calls is enough, as a file is announced whether or not it gives lines.
  for (const char* name : {"a", "b", "c", "d", "e"}) AddInput(name, BillingFile().Header("1501"));
  Run();
  ASSERT_GE(screen_.statuses.size(), 3u);
  EXPECT_EQ(screen_.statuses[2], "Processing c  3 of 5");
}

TEST_F(ExtractionRunTest, ProgressStepsByBytesPerStep) {
  // 144,090 bytes: 480.3 bytes a step, so a step every eleventh record.
  AddInput("a.dat", BillingFile().Header("1501").Records(3000, Call("111")));
  Run();
  ASSERT_GE(screen_.progress.size(), 2u);
  EXPECT_EQ(screen_.progress.front(), 0);
  // Ten records are 480 bytes, just short of 480.3, so a step takes eleven, and 3000 / 11 gives
  // 272 whole steps. Bytes beyond a step are not carried into the next, or there would be about
  // 299. The last entry is the reset, so the highest step stands one before it.
  EXPECT_EQ(screen_.progress[screen_.progress.size() - 2], 272);
  EXPECT_EQ(screen_.progress.size(), 274u);  // the start, 272 steps, the reset
}

TEST_F(ExtractionRunTest, SmallFilesStepEveryRecordUpToTheMaximum) {
  AddInput("a.dat", BillingFile().Header("1501").Records(400, Call("111")));
  RunSettings& settings = settings_;
  settings.filter = RecordFilter{FieldId::kCallingNumber, "nobody"};
  Run();
  // 19,290 bytes: 64.3 bytes a step, so a step every second record.
  EXPECT_EQ(screen_.progress[screen_.progress.size() - 2], 200);
  EXPECT_EQ(ReadFile(settings_.output_path), "");
  EXPECT_EQ(screen_.information.front().substr(0, 22), "0 Records Written from");
}

TEST_F(ExtractionRunTest, PerSectionFilesByTag) {
  settings_.per_section_output = true;
  AddInput("a.dat", BillingFile()
                        .Header("1401")
                        .Record(Call("111"))
                        .Header("1501")
                        .Record(Call("222"))
                        .Header("1601")
                        .Header("1701")
                        .Record(Call("333", 7)));
  settings_.filter = RecordFilter{FieldId::kOutgoingGroup, "101"};
  Run();
  const std::string dir = settings_.output_dir;
  EXPECT_EQ(ReadFile(platform::JoinPath(dir, "tgcbr1401.txt")), Line("111"));
  EXPECT_EQ(ReadFile(platform::JoinPath(dir, "tgcbr1501.txt")), Line("222"));
  EXPECT_TRUE(std::filesystem::exists(platform::JoinPath(dir, "tgcbr1601.txt")));
  EXPECT_EQ(ReadFile(platform::JoinPath(dir, "tgcbr1601.txt")), "");
  EXPECT_EQ(ReadFile(platform::JoinPath(dir, "tgcbr1701.txt")), "");
  EXPECT_FALSE(std::filesystem::exists(settings_.output_path));
}

// Takes no records; its Prepare is where a stop signal comes.
class StopWhilePreparing final : public RecordConsumer, RecordEncoder {
 public:
  explicit StopWhilePreparing(std::atomic<bool>& preparing) : preparing_(preparing) {}
  RecordEncoder& NewEncoder() override { return *this; }
  void Encode(const RecordRun&, RecordBuffer&) override {}
  Status Prepare(const std::function<bool()>&) override {
    preparing_ = true;
    return Status::Ok();
  }

 private:
  std::atomic<bool>& preparing_;
};

// A stop that comes while the outputs are made ready at the end, between the
// syncs of two files, say, leaves every old output as it was, up to the
// moment the first is renamed into place. The stop comes at the n-th look
// for one once the end has begun, for every n until the run ends before it.
TEST_F(ExtractionRunTest, AStopBeforeTheRenamesLeavesEveryOldOutput) {
  const std::string out = dir_ / "out";
  std::filesystem::create_directory(out);
  BillingFile three_days;
  for (const std::string day : {"14", "15", "16"}) {
    three_days.Header(day + "01").Record(Call(day == "14" ? "111" : day == "15" ? "222" : "333"));
  }
  AddInput("a.dat", three_days);
  for (const bool per_section : {false, true}) {
    SCOPED_TRACE(per_section ? "per section" : "single file");
    settings_.per_section_output = per_section;
    settings_.output_dir = out;
    settings_.output_path = platform::JoinPath(out, "tgcbr1401.txt");
    const std::vector<std::string> names = {"tgcbr1401.txt", "tgcbr1501.txt", "tgcbr1601.txt"};
    int stops = 0;
    for (int n = 1;; ++n) {
      for (const std::string& name : names) WriteFile(platform::JoinPath(out, name), {'o'});
      // The text output asks on a thread of its own while the others are
      // readied.
      std::atomic<bool> preparing = false;
      std::atomic<int> looks = 0;
      screen_ = {};
      screen_.stop_requested = [&] { return preparing && ++looks >= n; };
      StopWhilePreparing stopper(preparing);
      RecordConsumer* consumers[] = {&stopper};
      ScriptedClock clock({0});
      const RunOutcome outcome = ExtractionRun(settings_, screen_, clock, consumers);
      std::vector<std::string> entries;
      for (const auto& entry : std::filesystem::directory_iterator(out)) {
        entries.push_back(entry.path().filename().string());
      }
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(entries, names) << n;
      if (outcome.kind != RunOutcome::Kind::kStopped) {
        EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted) << n;
        EXPECT_EQ(ReadFile(platform::JoinPath(out, "tgcbr1401.txt")),
                  per_section ? Line("111") : Line("111") + Line("222") + Line("333"));
        break;
      }
      ++stops;
      for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(platform::JoinPath(out, name)), "o") << n << " " << name;
      }
    }
    // The stop is looked for after each output is made ready, and between
    // the section files.
    EXPECT_GE(stops, per_section ? 1 + static_cast<int>(names.size()) : 2);
  }
}

TEST_F(ExtractionRunTest, RepeatedTagInOneRunAddsToItsFile) {
  settings_.per_section_output = true;
  const std::string section_file = platform::JoinPath(settings_.output_dir, "tgcbr1501.txt");
  WriteFile(section_file, testing::Hex("41 42 43"));
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  AddInput("b.dat",
           BillingFile().Header("1501").Record(Call("222")).Header("1501").Record(Call("333")));
  // The first section of a tag empties its file, and later ones add to it, whether they come from
  // another input or follow in the same one.
  Run();
  EXPECT_EQ(ReadFile(section_file), Line("111") + Line("222") + Line("333"));
  // A new run starts the file afresh.
  Run();
  EXPECT_EQ(ReadFile(section_file), Line("111") + Line("222") + Line("333"));
}

TEST_F(ExtractionRunTest, CallingNumberIsFilteredInItsPrefixedForm) {
  settings_.fields =
      SelectFields(FieldChecks{false, false, true, false, false, false, false, false});
  settings_.area_code = "4565";
  settings_.filter = RecordFilter{FieldId::kCallingNumber, ""};
  CallFields other = Call("111");
  other.calling = "77777";
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")).Record(other));
  settings_.filter->text = "23456";
  EXPECT_EQ(Run().records_written, 0u);
  settings_.filter->text = "456523456";
  EXPECT_EQ(Run().records_written, 1u);
  EXPECT_EQ(ReadFile(settings_.output_path), "456523456\r\n");
}

TEST_F(ExtractionRunTest, UnwritableOutputEndsTheRunWithoutSummary) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  // The parent directory does not exist, so the file cannot be opened. The error must name the
  // path and the system's reason, and the status must still be cleared.
  settings_.output_path = dir_.File("missing/out.txt");
  EXPECT_EQ(Run().kind, RunOutcome::Kind::kOutputFailed);
  EXPECT_TRUE(screen_.information.empty());
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_NE(screen_.errors[0].find(settings_.output_path), std::string::npos);
  EXPECT_NE(screen_.errors[0].find("No such file or directory"), std::string::npos);
  EXPECT_EQ(screen_.statuses.back(), "");
}

TEST_F(ExtractionRunTest, UnwritableSectionDirectoryEndsTheRun) {
  settings_.per_section_output = true;
  settings_.output_dir = dir_.File("missing");
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  AddInput("b.dat", BillingFile().Header("1601").Record(Call("222")));
  EXPECT_EQ(Run().kind, RunOutcome::Kind::kOutputFailed);
  // One error for two inputs: the run ends at the first section it cannot open, so b.dat is never
  // announced.
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_NE(screen_.errors[0].find("tgcbr1501.txt"), std::string::npos);
  EXPECT_EQ(screen_.statuses.size(), 2u);  // the first file, then the reset
}

TEST_F(ExtractionRunTest, MissingInputIsReportedAndTheRunGoesOn) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")));
  settings_.inputs.push_back({dir_.path(), "gone.dat"});
  AddInput("c.dat", BillingFile().Header("1601").Record(Call("333")));
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  // The unreadable file is counted here, while the summary still has it among its 3 files.
  EXPECT_EQ(outcome.input_failures, 1);
  ASSERT_EQ(screen_.errors.size(), 1u);
  EXPECT_NE(screen_.errors[0].find("gone.dat"), std::string::npos);
  EXPECT_EQ(ReadFile(settings_.output_path), Line("111") + Line("333"));
  EXPECT_EQ(screen_.information.front().substr(0, 33), "2 Records Written from 3 Files in");
}

// An output beside the text output: it notes what the text output's file
// holds when it is itself finished, and fails then if told to.
class SideOutput final : public RecordConsumer {
 public:
  SideOutput(std::string watched, Status finish)
      : watched_(std::move(watched)), finish_(std::move(finish)) {}

  RecordEncoder& NewEncoder() override { return encoder_; }
  Status Finish() override {
    seen_at_finish = std::filesystem::exists(watched_) ? ReadFile(watched_) : "(none)";
    return finish_;
  }
  void Abandon() override { abandoned = true; }

  std::string seen_at_finish;
  bool abandoned = false;

 private:
  // Keeps nothing, so that every worker may share it.
  class NoEncoder final : public RecordEncoder {
   public:
    void Encode(const RecordRun&, RecordBuffer&) override {}
  };

  std::string watched_;
  Status finish_;
  NoEncoder encoder_;
};

// The text output's lines reach the disk while the other outputs finish, but
// the text output is still delivered last, whole, and only when every other
// output was delivered; a text output that cannot be written fails the run
// as it does alone.
TEST_F(ExtractionRunTest, BesideOtherOutputsTheTextOutputIsDeliveredLast) {
  AddInput("a.dat", BillingFile().Header("1501").Record(Call("111")).Record(Call("222")));
  for (bool per_section : {false, true}) {
    for (bool fails : {false, true}) {
      settings_.per_section_output = per_section;
      const std::string target = per_section ? dir_.File("tgcbr1501.txt") : settings_.output_path;
      WriteFile(target, testing::Hex("41 42 43"));
      SideOutput side(target, fails ? Status::IOError("Cannot write side.csv") : Status::Ok());
      RecordConsumer* consumers[] = {&side};
      ScriptedClock clock({0});
      const RunOutcome outcome = ExtractionRun(settings_, screen_, clock, consumers);
      SCOPED_TRACE(::testing::Message() << "per section " << per_section << ", fails " << fails);
      EXPECT_EQ(side.seen_at_finish, "ABC");
      EXPECT_EQ(outcome.kind,
                fails ? RunOutcome::Kind::kOutputFailed : RunOutcome::Kind::kCompleted);
      EXPECT_EQ(ReadFile(target), fails ? "ABC" : Line("111") + Line("222"));
      EXPECT_FALSE(side.abandoned);
      // No temporary file is left beside the target.
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
      }
    }
  }
  if (!std::filesystem::exists("/dev/full")) return;
  settings_.per_section_output = false;
  settings_.output_path = "/dev/full";
  screen_ = RecordingScreen();
  SideOutput side(dir_.File("out.txt"), Status::Ok());
  RecordConsumer* consumers[] = {&side};
  ScriptedClock clock({0});
  EXPECT_EQ(ExtractionRun(settings_, screen_, clock, consumers).kind,
            RunOutcome::Kind::kOutputFailed);
  EXPECT_EQ(screen_.errors, std::vector<std::string>{
                                "Cannot write output file /dev/full: No space left on device"});
}

// The same calls in one day section and in one section each, all of one tag
// and none from 19:00 to 23:59, so that the hour-19 rule dates them alike:
// every line must come out the same, however the run's work is cut.
TEST_F(ExtractionRunTest, ManyTinySectionsGiveTheLinesOfOneSection) {
  std::mt19937 random(12);
  BillingFile one;
  BillingFile tiny;
  one.Header("1507");
  for (int i = 0; i < 6000; ++i) {
    CallFields fields;
    fields.called = std::to_string(random() % 100000000 + 7000000);
    fields.calling = random() % 3 == 0 ? std::to_string(random() % 90000 + 10000) : "";
    fields.clock = {static_cast<std::uint8_t>(random() % 19), static_cast<std::uint8_t>(i % 60),
                    static_cast<std::uint8_t>(random() % 60)};
    fields.duration_ms = static_cast<std::uint32_t>(random() % 4000000);
    fields.units = static_cast<std::uint32_t>(random() % 3);
    fields.incoming_group = static_cast<std::uint16_t>(random() % 70000);
    one.Record(fields);
    tiny.Header("1507").Record(fields);
  }
  AddInput("one.dat", one);
  AddInput("tiny.dat", tiny);
  settings_.fields = SelectFields(kAllFields);
  settings_.area_code = "4565";
  for (bool per_section : {false, true}) {
    for (bool delimited : {true, false}) {
      settings_.per_section_output = per_section;
      settings_.delimited = delimited;
      std::string lines[2];
      for (int input = 0; input < 2; ++input) {
        RunSettings settings = settings_;
        settings.inputs = {settings_.inputs[static_cast<std::size_t>(input)]};
        ScriptedClock clock({0});
        ASSERT_EQ(ExtractionRun(settings, screen_, clock).kind, RunOutcome::Kind::kCompleted);
        lines[input] = ReadFile(per_section ? dir_.File("tgcbr1507.txt") : settings_.output_path);
      }
      EXPECT_EQ(lines[0].size(), lines[1].size());
      EXPECT_TRUE(lines[0] == lines[1])
          << "per section " << per_section << ", delimited " << delimited;
      EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\n'), 6000);
    }
  }
}

TEST(ElapsedTextTest, MinutesAndSeconds) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{0, "0 Minutes and 0 Seconds"},     {59, "0 Minutes and 59 Seconds"},
               {60, "1 Minutes and 0 Seconds"},    {125, "2 Minutes and 5 Seconds"},
               {3600, "60 Minutes and 0 Seconds"}, {-20, "0 Minutes and -20 Seconds"},
               {-125, "-2 Minutes and -5 Seconds"}};
  // Division truncates towards zero and the remainder keeps the sign, so -125 gives -2 minutes and
  // -5 seconds, and -20 shows its sign on the seconds alone.
  for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.seconds), c.text);
}

TEST(ElapsedSecondsTest, CountsForwardAcrossMidnight) {
  EXPECT_EQ(ElapsedSeconds(ClockSeconds(10, 59, 50), ClockSeconds(11, 0, 10)), 20);
  // The plain difference is 10 - 86390 = -86380, and a day of 86400 seconds added to it gives 20.
  // Equal readings stay at 0 and do not become a whole day.
  EXPECT_EQ(ElapsedSeconds(ClockSeconds(23, 59, 50), ClockSeconds(0, 0, 10)), 20);
  EXPECT_EQ(ElapsedSeconds(5, 5), 0);
}

}  // namespace
}  // namespace varnel
