// Tests of an input past 4 GiB: the records beyond the 2 GiB and 4 GiB marks,
// and one across the second, come out whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "run/extraction_run.h"
#include "run/recording_screen.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::BillingFile;
using testing::CallFields;
using testing::ReadFile;
using testing::ScratchDir;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kHeader = 90;
constexpr std::uint64_t kRecord = 48;
constexpr std::string_view kPlacedCalled = "9841234560";

// The offset of the first record of a file's first section at or after `at`.
std::uint64_t RecordAtOrAfter(std::uint64_t at) {
  return kHeader + (at - kHeader + kRecord - 1) / kRecord * kRecord;
}

CallFields Placed(std::string calling, std::uint8_t hour) {
  CallFields fields;
  fields.called = kPlacedCalled;
  fields.calling = std::move(calling);
  fields.clock = {hour, 0, 0};
  return fields;
}

std::string Line(std::string_view date, std::string_view time, std::string_view calling) {
  return std::string(date) + "," + std::string(time) + "," + std::string(calling) + "," +
         std::string(kPlacedCalled) + ",125,3,101,17\r\n";
}

void WriteAt(std::fstream& file, std::uint64_t offset, const testing::Bytes& bytes) {
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// True when the file takes far less room on disk than its length.
bool IsSparse(const fs::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 &&
         static_cast<std::uint64_t>(info.st_blocks) * 512 < 64 << 20;
#endif
}

// A file of more than 4 GiB of zeros, which read as calls of all-zero digits,
// with a few calls placed past the 2 GiB and 4 GiB marks, one of them across
// the 4 GiB mark, and a second section that starts behind it.
TEST(HugeInputTest, RecordsPastTheTwoAndFourGiBMarksComeOutWhole) {
  ScratchDir dir;
  const fs::path path = fs::path(dir.path()) / "TGCBR1501.DAT";
  const std::uint64_t first = RecordAtOrAfter(2 * kGiB);
  const std::uint64_t across = RecordAtOrAfter(4 * kGiB) - kRecord;
  ASSERT_LT(across, 4 * kGiB);
  const std::uint64_t second_header = across + kRecord;
  const std::uint64_t second_section = second_header + kHeader;
  const std::uint64_t last = second_section + 1000000 * kRecord;
  const std::uint64_t size = last + kRecord;

  testing::WriteFile(path.string(), BillingFile().Header("1501").bytes());
  std::error_code error;
  fs::resize_file(path, size, error);
  if (error || !IsSparse(path)) GTEST_SKIP() << "the file system holds no sparse file of 4 GiB";
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    WriteAt(file, first, testing::EncodeRecord(Placed("1111111", 10)));
    WriteAt(file, across, testing::EncodeRecord(Placed("2222222", 21)));
    WriteAt(file, second_header, testing::EncodeHeader("1601"));
    WriteAt(file, second_section, testing::EncodeRecord(Placed("3333333", 19)));
    WriteAt(file, last, testing::EncodeRecord(Placed("4444444", 22)));
    ASSERT_TRUE(file.good());
  }
  ASSERT_EQ(fs::file_size(path), size);

  RunSettings settings;
  settings.inputs.push_back({dir.path(), "TGCBR1501.DAT"});
  settings.per_section_output = true;
  settings.output_dir = dir.path();
  settings.filter = RecordFilter{FieldId::kCalledNumber, std::string(kPlacedCalled)};
  testing::RecordingScreen screen;
  testing::ScriptedClock clock({36000});
  const RunOutcome outcome = ExtractionRun(settings, screen, clock);

  EXPECT_EQ(outcome.kind, RunOutcome::Kind::kCompleted);
  EXPECT_TRUE(screen.errors.empty());
  EXPECT_EQ(screen.information,
            std::vector<std::string>{"4 Records Written from 1 File in 0 Minutes and 0 Seconds"});
  // Calls of hours 20 to 23 before the section's first call of hour 19 belong
  // to the day before.
  EXPECT_EQ(ReadFile(dir / "tgcbr1501.txt"),
            Line("2004/01/15", "10:00:00", "1111111") + Line("2004/01/14", "21:00:00", "2222222"));
  EXPECT_EQ(ReadFile(dir / "tgcbr1601.txt"),
            Line("2004/01/16", "19:00:00", "3333333") + Line("2004/01/16", "22:00:00", "4444444"));
}

}  // namespace
}  // namespace varnel
