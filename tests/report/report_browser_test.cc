// Tests of the report in a real browser: the page rendered by headless
// Chromium, with nothing missing and nothing fetched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "report/report_consumer.h"
#include "report/report_driver.h"

namespace varnel {
namespace {

using testing::ReadFile;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool HasChromium() { return std::system("command -v chromium > /dev/null 2>&1") == 0; }

// Two days of calls through the day, enough to fill every chart.
std::vector<testing::ReportRecord> BusyDays() {
  std::vector<testing::ReportRecord> records;
  for (std::uint64_t day = 0; day < 2; ++day) {
    for (std::uint64_t i = 0; i < 480; ++i) {
      // Steps of 179 s spread the 480 calls over the day: the last starts at 85741 s, 23:49:01.
      // The second day runs an hour later and wraps past midnight, so its last call starts at
      // 00:49:01.
      const std::uint64_t second = (i * 179 + day * 3600) % 86400;
      char time[16];
      std::snprintf(time, sizeof time, "%02u:%02u:%02u", static_cast<unsigned>(second / 3600),
                    static_cast<unsigned>(second / 60 % 60), static_cast<unsigned>(second % 60));
      records.push_back({day == 0 ? "2026/07/14" : "2026/07/15", time,
                         "4565" + std::to_string(100000 + i % 37), std::to_string(9841000 + i % 23),
                         60 + i % 900, 1 + i % 9, static_cast<std::uint32_t>(100 + i % 6),
                         static_cast<std::uint32_t>(i % 4), day});
    }
  }
  return records;
}

// Renders `page` headless into a PNG of 1200 by 2400 pixels; the result of
// the command.
int Screenshot(const testing::ScratchDir& dir, const std::string& page, const std::string& png) {
  // A browser that hangs is ended after 120 s, with a status other than 0 that fails the test.
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu "
      "--hide-scrollbars --user-data-dir='" +
      (dir / "profile") + "' --screenshot='" + png + "' --window-size=1200,2400 'file://" + page +
      "' > '" + (dir / "chromium.log") + "' 2>&1";
  return std::system(command.c_str());
}

// PNG stores its sizes high byte first: 00 00 04 B0 gives 1200. The cast keeps bytes above 0x7F
// from turning negative. The caller makes sure that `bytes` holds four bytes from `at` on.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

TEST(ReportBrowserTest, ChromiumRendersTheReport) {
  if (!HasChromium()) {
    if (InCi()) FAIL() << "chromium is not installed";
    GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  }
  testing::ScratchDir dir;
  const std::string page = dir / "report.html";
  // The trunk figures too, with a chart for each of the busiest groups.
  ReportConsumer consumer({"", page, {}, {}}, TrunkTargets{});
  ASSERT_TRUE(testing::DriveConsumer(consumer, {"TGCBR1507.DAT"},
                                     {{"1407", "2026/07/14", 0}, {"1507", "2026/07/15", 0}},
                                     BusyDays())
                  .ok());
  const std::string blank = dir / "blank.html";
  testing::WriteFile(blank, {});

  const std::string shot = dir / "report.png";
  const std::string blank_shot = dir / "blank.png";
  ASSERT_EQ(Screenshot(dir, page, shot), 0) << ReadFile(dir / "chromium.log");
  ASSERT_EQ(Screenshot(dir, blank, blank_shot), 0) << ReadFile(dir / "chromium.log");

  const std::string png = ReadFile(shot);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 1200u);
  EXPECT_EQ(BigEndian(png, 20), 2400u);
  // A page of one colour compresses to almost nothing; text, tables and
  // charts take many times as much.
  const std::size_t blank_size = ReadFile(blank_shot).size();
  EXPECT_GT(png.size(), 10 * blank_size) << "blank page: " << blank_size << " bytes";
}

}  // namespace
}  // namespace varnel
