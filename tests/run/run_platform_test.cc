// Runs over real files: the paths the run builds and the bytes it writes on
// the system it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "billing/billing_file.h"
#include "platform/paths.h"
#include "platform/scratch_dir.h"
#include "run/extraction_run.h"
#include "run/recording_screen.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <thread>
#endif

namespace varnel {
namespace {

using testing::BillingFile;
using testing::CallFields;
using testing::ReadFile;
using testing::RecordingScreen;
using testing::ScratchDir;
using testing::ScriptedClock;
using testing::WriteFile;

// The clock keeps the default of CallFields, which the expected lines below show as 20:30:05.
CallFields Call(std::string called) {
  CallFields fields;
  fields.called = std::move(called);
  return fields;
}

// Time and called number: short lines that tell the records apart.
RunSettings TimeAndCalled() {
  RunSettings settings;
  // The flags stand in field order; the second and fourth give lines such as "20:30:05,111".
  settings.fields = SelectFields({false, true, false, true, false, false, false, false});
  return settings;
}

// Keeps the screen beside the result, so a test can check the messages after the run is over.
struct Outcome {
  RunOutcome run;
  RecordingScreen screen;
};

Outcome RunWith(const RunSettings& settings) {
  Outcome outcome;
  // One reading repeated makes each run last 0 seconds, which the expected summary relies on.
  ScriptedClock clock({0});
  // The run writes to the screen inside the returned object. Each call starts with an empty one,
  // so messages of an earlier run cannot mix in.
  outcome.run = ExtractionRun(settings, outcome.screen, clock);
  return outcome;
}

using Messages = std::vector<std::string>;

TEST(RunPlatformTest, SingleFileHoldsCrLfLinesFromInputsWithAndWithoutTrailingSeparator) {
  ScratchDir dir;
  WriteFile(dir.File("TGCBR1501.DAT"),
            BillingFile().Header("1501").Record(Call("111")).Record(Call("222")).bytes());
  RunSettings settings = TimeAndCalled();
  // The same file is listed twice, its directory once as given and once ending in a separator.
  // Both must lead to it, so its two records are written twice and the summary counts 4 records
  // from 2 files.
  settings.inputs = {{dir.path(), "TGCBR1501.DAT"},
                     {platform::WithTrailingSeparator(dir.path()), "TGCBR1501.DAT"}};
  settings.output_path = dir.File("tgcbr.txt");

  const Outcome outcome = RunWith(settings);
  EXPECT_EQ(outcome.screen.errors, Messages{});
  EXPECT_EQ(outcome.screen.information,
            Messages{"4 Records Written from 2 Files in 0 Minutes and 0 Seconds"});
  EXPECT_EQ(ReadFile(settings.output_path),
            "20:30:05,111\r\n20:30:05,222\r\n20:30:05,111\r\n20:30:05,222\r\n");
}

TEST(RunPlatformTest, PerSectionFilesLandInTheDirectoryWithOrWithoutTrailingSeparator) {
  ScratchDir dir;
  WriteFile(dir.File("TGCBR1401.DAT"), BillingFile()
                                           .Header("1401")
                                           .Record(Call("111"))
                                           .Header("1501")
                                           .Record(Call("222"))
                                           .Record(Call("333"))
                                           .bytes());
  // The second pass finds the outputs of the first in place and must end with the same bytes, so
  // the files are replaced and not added to.
  for (const std::string& output_dir : {dir.path(), platform::WithTrailingSeparator(dir.path())}) {
    RunSettings settings = TimeAndCalled();
    settings.inputs = {{dir.path(), "TGCBR1401.DAT"}};
    settings.per_section_output = true;
    settings.output_dir = output_dir;

    const Outcome outcome = RunWith(settings);
    EXPECT_EQ(outcome.screen.errors, Messages{}) << output_dir;
    EXPECT_EQ(outcome.run.records_written, 3u) << output_dir;
    // The names come from the section tags and not from the input's name: the single input
    // TGCBR1401.DAT gives both tgcbr1401.txt and tgcbr1501.txt.
    EXPECT_EQ(ReadFile(dir.File("tgcbr1401.txt")), "20:30:05,111\r\n") << output_dir;
    EXPECT_EQ(ReadFile(dir.File("tgcbr1501.txt")), "20:30:05,222\r\n20:30:05,333\r\n")
        << output_dir;
  }
}

// A file name as the system's narrow file functions take it: UTF-8 elsewhere,
// the system's code page on Windows, where a std::filesystem path would read
// the same bytes otherwise.
std::string NonAsciiName() {
#ifdef _WIN32
  const wchar_t* wide = L"caf\u00e9\u20ac.dat";
  char narrow[64];
  BOOL lossy = FALSE;
  // The flag stops Windows from putting a similar letter, such as a plain e, in place of one the
  // code page lacks; `lossy` then reports the default character used instead. The length of -1
  // makes the call convert the terminator as well.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, narrow,
                                       sizeof narrow, nullptr, &lossy);
  // A size of 0 is a failed conversion and 1 is the terminator alone. The empty name tells the
  // caller to skip the test.
  if (size <= 1 || lossy) return {};
  return narrow;
#else
  // The same name as in the Windows branch, as UTF-8 bytes. A hex escape runs on over any hex
  // digits after it; the last one ends here because a dot follows.
  return "caf\xC3\xA9\xE2\x82\xAC.dat";
#endif
}

TEST(RunPlatformTest, ReadsAnInputWhoseNameIsNotAscii) {
  const std::string name = NonAsciiName();
  if (name.empty()) GTEST_SKIP() << "the system's code page has no e acute or euro sign";
  ScratchDir dir;
  WriteFile(dir.File(name), BillingFile().Header("1501").Record(Call("111")).bytes());
  RunSettings settings = TimeAndCalled();
  settings.inputs = {{dir.path(), name}};
  settings.output_path = dir.File("tgcbr.txt");

  const Outcome outcome = RunWith(settings);
  EXPECT_EQ(outcome.screen.errors, Messages{});
  EXPECT_EQ(ReadFile(settings.output_path), "20:30:05,111\r\n");
}

TEST(RunPlatformTest, ADirectoryAsInputIsReportedAndTheOthersAreRead) {
  ScratchDir dir;
  WriteFile(dir.File("TGCBR1501.DAT"), BillingFile().Header("1501").Record(Call("111")).bytes());
  RunSettings settings = TimeAndCalled();
  // An empty name joined to the directory gives the directory itself with a trailing separator,
  // which is the path the error has to contain.
  settings.inputs = {{dir.path(), ""}, {dir.path(), "TGCBR1501.DAT"}};
  settings.output_path = dir.File("tgcbr.txt");

  const Outcome outcome = RunWith(settings);
  EXPECT_EQ(outcome.run.input_failures, 1);
  ASSERT_EQ(outcome.screen.errors.size(), 1u);
  // Looks for the path alone and leaves the rest of the message open.
  EXPECT_NE(outcome.screen.errors[0].find(platform::WithTrailingSeparator(dir.path())),
            std::string::npos)
      << outcome.screen.errors[0];
  EXPECT_EQ(ReadFile(settings.output_path), "20:30:05,111\r\n");
}

TEST(RunPlatformTest, EmptyInputIsNamedInAWarningAndTheRunGoesOn) {
  ScratchDir dir;
  WriteFile(dir.File("TGCBR1501.DAT"), {});
  WriteFile(dir.File("TGCBR1601.DAT"), BillingFile().Header("1601").Record(Call("111")).bytes());
  RunSettings settings = TimeAndCalled();
  settings.inputs = {{dir.path(), "TGCBR1501.DAT"}, {dir.path(), "TGCBR1601.DAT"}};
  settings.output_path = dir.File("tgcbr.txt");

  const Outcome outcome = RunWith(settings);
  EXPECT_EQ(outcome.run.kind, RunOutcome::Kind::kCompleted);
  // An empty input is no failure: it gives a warning, while the error list and the failure count
  // stay empty.
  EXPECT_EQ(outcome.run.input_failures, 0);
  EXPECT_EQ(outcome.screen.warnings,
            Messages{"Warning: input file " + platform::JoinPath(dir.path(), "TGCBR1501.DAT") +
                     " is empty"});
  EXPECT_EQ(outcome.screen.errors, Messages{});
  EXPECT_EQ(ReadFile(settings.output_path), "20:30:05,111\r\n");
}

#ifndef _WIN32
// A FIFO has no length: the run reads it to its end and counts its records
// in place of moving the bar.
TEST(RunPlatformTest, FifoIsReadToItsEndWithARecordCount) {
  ScratchDir dir;
  const std::string fifo = dir.File("TGCBR1501.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const testing::Bytes bytes = BillingFile().Header("1501").Records(5000, Call("111")).bytes();
  // Opening a FIFO waits for the other end, so the writer needs a thread of its own. The records
  // take some 240 kB, more than a pipe usually holds, so the writer also depends on the run
  // reading along.
  std::thread writer([&] {
    std::FILE* out = std::fopen(fifo.c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing the write end is what gives the run its end of file.
    std::fclose(out);
  });
  RunSettings settings = TimeAndCalled();
  settings.inputs = {{dir.path(), "TGCBR1501.DAT"}};
  settings.output_path = dir.File("tgcbr.txt");

  const Outcome outcome = RunWith(settings);
  // Joined before any assertion: an ASSERT that returned with the thread still joinable would end
  // the whole program. The thread also uses `bytes` and `fifo` by reference.
  writer.join();
  EXPECT_EQ(outcome.screen.errors, Messages{});
  EXPECT_EQ(outcome.run.records_written, 5000u);
  ASSERT_FALSE(outcome.screen.counts.empty());
  EXPECT_EQ(outcome.screen.counts.back(), 5000u);
  EXPECT_TRUE(std::is_sorted(outcome.screen.counts.begin(), outcome.screen.counts.end()));
  // The bar is set to 0 twice and to nothing else, since without a length there is no share of the
  // file to show.
  EXPECT_EQ(outcome.screen.progress, (std::vector<int>{0, 0}));
}
#endif

}  // namespace
}  // namespace varnel
