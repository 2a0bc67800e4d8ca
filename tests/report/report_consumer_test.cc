// Tests of the report consumer: hand-worked figures, files written whole or
// not at all, escaping, and bytes counted as their decoded slots.
#include "report/report_consumer.h"

#include <gtest/gtest.h>

#include "billing/billing_file.h"
#include "output/record_run.h"
#include "platform/scratch_dir.h"
#include "report/call_time.h"
#include "report/report_driver.h"

namespace varnel {
namespace {

using testing::ReportRecord;
using testing::ReportSection;

// Two days of calls, worked out by hand below: a call across midnight, calls
// across hour boundaries, three calls at once on the second day, one busy
// dated hour that is not the busy clock hour, ties in units, and two records
// whose date or time is no valid one; records 11, duration 14272 s, units 27.
const std::vector<std::string> kFiles = {"TGCBR1507.DAT", "<x>&15ab.dat"};
// A record names its section by the position in this list, so the order matters. The third section
// lies in the second file and has a date that is no date, which leaves two days covered.
const std::vector<ReportSection> kSections = {
    {"1407", "2026/07/14", 0}, {"1507", "2026/07/15", 0}, {"15ab", "2026/ab/15", 1}};
// A row gives date, time, calling and called number, seconds, units, outgoing and incoming trunk
// group, and section. The tests below hold sums over these rows, so one changed row moves several
// figures: the first counts in the headline, in hours 23 and 0, in trunk groups 101 and 17, in
// section 0 and in the totals of both its numbers.
const std::vector<ReportRecord> kRecords = {
    // 600 s in hour 23 of the 14th, 600 s in hour 0 of the 15th.
    {"2026/07/14", "23:50:00", "456523456", "9841234560", 1200, 5, 101, 17, 0},
    // 1800 s in hour 10, 1800 s in hour 11.
    {"2026/07/14", "10:30:00", "7770", "9841234560", 3600, 2, 101, 0, 0},
    {"2026/07/15", "10:00:00", "777", "9841234560", 3600, 2, 202, 17, 1},
    {"2026/07/15", "10:15:00", "456523456", "9841234560", 600, 1, 0, 0, 1},
    {"2026/07/15", "25:00:00", "999", "100", 100, 7, 0, 0, 1},
    {"2026/ab/15", "10:00:00", "4\"5,23456", "<b>&'", 50, 0, 0, 0, 2},
    // One second in hour 10, one in hour 11, while the 10:30 call goes on.
    {"2026/07/14", "10:59:59", "78", "9841234560", 2, 1, 0, 0, 0},
    {"2026/07/15", "10:20:00", "78", "9841234560", 60, 1, 0, 0, 1},
    {"2026/07/15", "14:00:00", "1B2", "9841234560", 3600, 4, 0, 0, 1},
    {"2026/07/15", "14:10:00", "1B2", "9841234560", 1400, 4, 0, 0, 1},
    // The evening before the first section: its date is the first covered.
    {"2026/07/13", "22:00:00", "555", "9841234560", 60, 0, 0, 0, 0},
};

class ReportConsumerTest : public ::testing::Test {
 protected:
  // Returns the figures by value, as the consumer they come from ends with this call. A failed
  // drive is reported but does not stop the test, so the checks after it may fail as well.
  ReportFigures Run(ReportTargets targets = {}) {
    ReportConsumer consumer(std::move(targets));
    const Status status = testing::DriveConsumer(consumer, kFiles, kSections, kRecords);
    EXPECT_TRUE(status.ok()) << status.message();
    return consumer.figures();
  }

  testing::ScratchDir dir_;
};

TEST_F(ReportConsumerTest, CountsTheHeadline) {
  const ReportFigures f = Run();
  EXPECT_EQ(f.files, kFiles);
  EXPECT_EQ(f.sections.size(), 3u);
  EXPECT_EQ(f.all.calls, 11u);
  EXPECT_EQ(f.all.duration_s, 14272u);
  EXPECT_EQ(f.all.units, 27u);
  EXPECT_EQ(f.invalid_count, 2u);
  ASSERT_EQ(f.invalid.size(), 2u);
  EXPECT_EQ(f.invalid[0].time, "25:00:00");
  EXPECT_EQ(f.invalid[1].date, "2026/ab/15");
  EXPECT_EQ(MomentText(*f.first_start), "2026/07/13 22:00:00");
  EXPECT_EQ(MomentText(*f.last_start), "2026/07/15 14:10:00");
  // From the evening call dated the 13th to the 15th.
  EXPECT_EQ(DateText(f.days.first), "2026/07/13");
  EXPECT_EQ(f.days.count, 3u);
}

TEST_F(ReportConsumerTest, SplitsSecondsAcrossHoursAndMidnight) {
  const ReportFigures f = Run();
  std::array<std::uint64_t, 24> seconds{};
  seconds[0] = 600;
  seconds[10] = 1800 + 3600 + 600 + 1 + 60;
  seconds[11] = 1800 + 1;
  seconds[14] = 3600 + 1400;
  seconds[22] = 60;
  seconds[23] = 600;
  for (std::size_t hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(f.hours[hour].seconds, seconds[hour]) << "hour " << hour;
    EXPECT_DOUBLE_EQ(f.hours[hour].erlangs, seconds[hour] / 3600.0 / 3) << "hour " << hour;
  }
  EXPECT_EQ(f.hours[10].calls, 5u);
  EXPECT_EQ(f.hours[14].calls, 2u);
  EXPECT_EQ(f.hours[22].calls, 1u);
  EXPECT_EQ(f.hours[23].calls, 1u);
  EXPECT_EQ(f.hours[0].calls, 0u);
}

TEST_F(ReportConsumerTest, FindsTheBusyHourOverTwoDaysAndTheBusiestDatedHour) {
  const ReportFigures f = Run();
  // Hour 10 carries 6061 s over both days; hour 14 of the 15th alone 5000 s,
  // more than any hour 10 of a single day.
  EXPECT_EQ(f.busy_hour, 10);
  ASSERT_TRUE(f.busiest_dated_hour);
  EXPECT_EQ(DateText(f.busiest_dated_hour->day), "2026/07/15");
  EXPECT_EQ(f.busiest_dated_hour->hour, 14);
  // The two calls of that hour give 3600 + 1400 s. Hour 10 has 1801 s on the 14th and 4260 s on
  // the 15th, so it leads only when the days are added up.
  EXPECT_EQ(f.busiest_dated_hour->seconds, 5000u);
}

// On the 15th one call runs from 10:00 to 11:00 and another from 10:15 to 10:25; the third joins
// them at 10:20:00. The peak's moment is the second at which the count first reaches its highest.
TEST_F(ReportConsumerTest, FindsThePeakOfConcurrentCalls) {
  const ReportFigures f = Run();
  EXPECT_EQ(f.peak.calls, 3u);
  EXPECT_EQ(MomentText(f.peak.at), "2026/07/15 10:20:00");
}

TEST_F(ReportConsumerTest, TotalsTrunkGroupsSectionsAndNumbers) {
  const ReportFigures f = Run();
  ASSERT_EQ(f.outgoing.size(), 3u);
  // Id 0 gathers the calls without a trunk group: the 14272 s of all calls less 4800 s of group
  // 101 and 3600 s of group 202.
  EXPECT_EQ(f.outgoing[0].id, 0u);  // no group: 5872 s
  EXPECT_EQ(f.outgoing[0].totals.duration_s, 5872u);
  EXPECT_EQ(f.outgoing[1].id, 101u);
  EXPECT_EQ(f.outgoing[1].totals.calls, 2u);
  EXPECT_EQ(f.outgoing[1].totals.units, 7u);
  EXPECT_EQ(f.outgoing[2].id, 202u);
  ASSERT_EQ(f.incoming.size(), 2u);
  EXPECT_EQ(f.incoming[0].id, 0u);
  EXPECT_EQ(f.incoming[1].id, 17u);
  EXPECT_EQ(f.incoming[1].totals.duration_s, 4800u);

  ASSERT_EQ(f.sections.size(), 3u);
  EXPECT_EQ(f.sections[0].tag, "1407");
  // A record belongs to the section it lies in, whatever its own date: the call of the 13th is the
  // fourth one here and brings 60 of the 4862 s.
  EXPECT_EQ(f.sections[0].totals.calls, 4u);
  EXPECT_EQ(f.sections[0].totals.duration_s, 4862u);
  EXPECT_EQ(f.sections[0].totals.units, 8u);
  EXPECT_EQ(f.sections[1].totals.calls, 6u);
  EXPECT_EQ(f.sections[1].totals.duration_s, 9360u);
  EXPECT_EQ(f.sections[1].totals.units, 19u);
  EXPECT_EQ(f.sections[2].date, "2026/ab/15");
  EXPECT_EQ(f.sections[2].totals.calls, 1u);

  std::vector<std::string> calling;
  for (const RankedNumber& row : f.top_calling) calling.push_back(row.number);
  // Most units come first, and equal units are ordered by the number's text. With no units each,
  // 4"5,23456 stands before 555 although its 50 s are fewer than the other's 60 s; with 2 units
  // each, 777, 7770 and 78 follow in that order.
  EXPECT_EQ(calling, (std::vector<std::string>{"1B2", "999", "456523456", "777", "7770", "78",
                                               "4\"5,23456", "555"}));
  ASSERT_EQ(f.top_called.size(), 3u);
  EXPECT_EQ(f.top_called[0].number, "9841234560");
  EXPECT_EQ(f.top_called[0].totals.units, 20u);
  EXPECT_EQ(f.top_called[1].number, "100");
}

TEST_F(ReportConsumerTest, WritesTheTotalsSortedAndQuoted) {
  const std::string path = dir_ / "totals.csv";
  Run({path, "", {}, {}});
  EXPECT_EQ(testing::ReadFile(path),
            "calling_number,calls,duration_s,units\r\n"
            "1B2,2,5000,8\r\n"
            "999,1,100,7\r\n"
            "456523456,2,1800,6\r\n"
            "777,1,3600,2\r\n"
            "7770,1,3600,2\r\n"
            "78,2,62,2\r\n"
            "\"4\"\"5,23456\",1,50,0\r\n"
            "555,1,60,0\r\n");
}

// Numbers of every kind the tables keep apart, each called on both encoders:
// short ones, the empty one, ones past 16 characters, one that does not
// pack, and units past 32 bits.
TEST_F(ReportConsumerTest, TotalsNumbersOfEveryLengthAndKind) {
  const std::string path = dir_ / "totals.csv";
  const std::pair<std::string, std::uint64_t> numbers[] = {
      {"", 1},
      {"1234567890123456", 2},
      {"12345678901234567", 3},
      {"45651234567890123456", 4},
      {"4-5", 5},
      {"9", 6},
      {"98", 5000000000},
  };
  std::vector<ReportRecord> records;
  for (const auto& [number, units] : numbers) {
    for (int i = 0; i < 2; ++i) {
      records.push_back({"2026/07/15", "10:00:00", number, number, 10, units, 0, 0, 0});
    }
  }
  ReportConsumer consumer({path, "", {}, {}});
  const Status status =
      testing::DriveConsumer(consumer, {"A.DAT"}, {{"1507", "2026/07/15", 0}}, records);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(testing::ReadFile(path),
            "calling_number,calls,duration_s,units\r\n"
            "98,2,20,10000000000\r\n"
            "9,2,20,12\r\n"
            "4-5,2,20,10\r\n"
            "45651234567890123456,2,20,8\r\n"
            "12345678901234567,2,20,6\r\n"
            "1234567890123456,2,20,4\r\n"
            ",2,20,2\r\n");
  std::vector<std::pair<std::string, std::uint64_t>> called;
  for (const RankedNumber& row : consumer.figures().top_called) {
    called.emplace_back(row.number, row.totals.units);
  }
  EXPECT_EQ(called, (std::vector<std::pair<std::string, std::uint64_t>>{{"98", 10000000000},
                                                                        {"9", 12},
                                                                        {"4-5", 10},
                                                                        {"45651234567890123456", 8},
                                                                        {"12345678901234567", 6},
                                                                        {"1234567890123456", 4},
                                                                        {"", 2}}));
}

TEST_F(ReportConsumerTest, EscapesEveryTextOfThePage) {
  const std::string path = dir_ / "report.html";
  Run({"", path, RecordFilter{FieldId::kCallingNumber, " = <script>alert(1)</script>"}, {}});
  const std::string page = testing::ReadFile(path);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<x>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&lt;x&gt;&amp;15ab.dat"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;&#39;"), std::string::npos);
  EXPECT_NE(page.find("4&quot;5,23456"), std::string::npos);
  // The figures in full, the busy hour stated and marked.
  EXPECT_NE(page.find(">14272 s (3:57:52)<"), std::string::npos);
  EXPECT_NE(page.find(">27<"), std::string::npos);
  EXPECT_NE(page.find("The busy hour is 10:00\xE2\x80\x93"
                      "11:00."),
            std::string::npos);
  EXPECT_NE(page.find("class=\"bar marked\""), std::string::npos);
  EXPECT_NE(page.find("3 at 2026/07/15 10:20:00"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos) << "nothing fetched from outside";
  EXPECT_EQ(page.find("https:"), std::string::npos);
}

TEST_F(ReportConsumerTest, SaysSoWhenThereAreNoRecords) {
  const std::string csv = dir_ / "totals.csv";
  const std::string html = dir_ / "report.html";
  ReportConsumer consumer({csv, html, {}, {}});
  ASSERT_TRUE(
      testing::DriveConsumer(consumer, {"EMPTY.DAT"}, {{"1507", "2026/07/15", 0}}, {}).ok());
  EXPECT_EQ(testing::ReadFile(csv), "calling_number,calls,duration_s,units\r\n");
  const std::string page = testing::ReadFile(html);
  EXPECT_NE(page.find("No call records"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos);
}

TEST_F(ReportConsumerTest, AbandonWritesNothing) {
  const std::string csv = dir_ / "totals.csv";
  const std::string html = dir_ / "report.html";
  {
    ReportConsumer consumer({csv, html, {}, {}});
    consumer.NewEncoder();
    ASSERT_TRUE(consumer.StartFile({"A.DAT", "A.DAT", 0}).ok());
    consumer.Abandon();
  }
  EXPECT_FALSE(std::filesystem::exists(csv));
  EXPECT_FALSE(std::filesystem::exists(html));
}

// The report counts a record from its bytes as it counts the slots decoded
// from them: the same numbers, area code included, times valid or not, and
// trunk groups present or not, in the totals and in the trunk figures.
TEST_F(ReportConsumerTest, CountsRecordBytesAsTheirDecodedSlots) {
  std::vector<testing::Bytes> records;
  for (const testing::CallFields& fields : std::vector<testing::CallFields>{
           {},
           {.calling = "0123456", .clock = {25, 0, 0}},
           {.called = "98412345601234567890", .calling = "12345678", .duration_ms = 1500},
           {.calling = "1234567", .duration_ms = 2500, .clock = {200, 61, 5}},
           {.calling = "", .incoming_group = 0, .units = 0, .outgoing_group = 0xFF00},
           {.calling = "777", .clock = {19, 59, 59}, .alternate_units = 9},
       }) {
    records.push_back(testing::EncodeRecord(fields));
  }
  const testing::Bytes letters = testing::Hex("1B C2 3D 4E FF FF FF FF FF FF");
  std::copy(letters.begin(), letters.end(), records.back().begin() + kCallingNumberOffset);
  const std::string long_code(24, '4');
  for (const AreaCodeOption area_code :
       {AreaCodeOption{}, AreaCodeOption{true, "4565"}, AreaCodeOption{true, long_code}}) {
    std::vector<std::string> written;
    for (const bool from_bytes : {true, false}) {
      const std::string csv = dir_ / (from_bytes ? "bytes.csv" : "slots.csv");
      const std::string html = dir_ / (from_bytes ? "bytes.html" : "slots.html");
      const std::string trunks = dir_ / (from_bytes ? "bytes-trunks.csv" : "slots-trunks.csv");
      ReportConsumer consumer({csv, html, {}, {}}, TrunkTargets{trunks, CircuitsList(), ""});
      // The bytes go to two encoders, as two workers would count them.
      RecordEncoder& encoder = consumer.NewEncoder();
      RecordEncoder& other = consumer.NewEncoder();
      ASSERT_TRUE(consumer.Start().ok());
      ASSERT_TRUE(consumer.StartFile({"A.DAT", "A.DAT", 0}).ok());
      ASSERT_TRUE(consumer.StartSection("1507", "2026/07/15").ok());
      const SectionDate date = MakeSectionDate("2026/07/15");
      RecordBuffer out;
      for (std::size_t i = 0; i < records.size(); ++i) {
        // Every other record takes the day before.
        const std::uint8_t day_before[] = {static_cast<std::uint8_t>(i % 2)};
        const SectionRecords section{records[i], i * kRecordSize};
        if (from_bytes) {
          (i % 3 == 1 ? other : encoder)
              .Encode(testing::OneSection(section, day_before, date, area_code), out);
        } else {
          DecodedRecord decoded;
          DecodeCallRecord(CallRecord(records[i].data(), kRecordSize), date.For(i % 2 != 0),
                           area_code, decoded.values);
          decoded.place = {i * kRecordSize, 0, 0};
          encoder.Encode(RecordRun::Decoded({&decoded, 1}), out);
        }
      }
      ASSERT_TRUE(consumer.EndFile(Status::Ok()).ok());
      ASSERT_TRUE(consumer.Finish().ok());
      written.push_back(testing::ReadFile(csv) + testing::ReadFile(trunks) +
                        testing::ReadFile(html));
    }
    EXPECT_EQ(written[0], written[1]);
    if (area_code.on) {
      EXPECT_NE(written[0].find(std::string(area_code.code) + "1234567,"), std::string::npos);
    }
  }
}

// Calls with a trunk group and a valid start count for the trunk figures;
// a call without a group has no row but its day is covered, and a record
// without a valid time counts for none of them.
const std::vector<ReportRecord> kTrunkRecords = {
    {"2026/07/10", "12:00:00", "777", "100", 60, 1, 0, 0, 0},
    {"2026/07/12", "09:00:00", "777", "100", 3600, 1, 7, 0, 0},
    {"2026/07/12", "25:00:00", "777", "100", 500, 1, 7, 9, 0},
    {"2026/07/12", "09:30:00", "777", "100", 1800, 1, 7, 9, 0},
};

TEST_F(ReportConsumerTest, WorksOutTheTrunkFiguresOfTheCallsWithAGroupAndAValidStart) {
  const std::string trunks = dir_ / "trunks.csv";
  const std::string page = dir_ / "report.html";
  // og 7: 5400 s in 09:00 to 10:00 over the 3 days from the 10th, 0.5 E,
  // B(2) = 0.125 / 1.625; two calls at once reach its two circuits.
  CircuitsList circuits;
  circuits.circuits[""] = {{{TrunkDirection::kOutgoing, 7}, 2},
                           {{TrunkDirection::kIncoming, 30}, 5}};
  ReportConsumer consumer({"", page, {}, {}}, TrunkTargets{trunks, circuits, "circuits.csv"});
  ASSERT_TRUE(
      testing::DriveConsumer(consumer, {"A.DAT"}, {{"1207", "2026/07/12", 0}}, kTrunkRecords).ok());
  EXPECT_EQ(testing::ReadFile(trunks),
            "direction,group,calls,duration_s,busy_hour,busy_hour_erlangs,peak_calls,peak_at,"
            "circuits_1pct,circuits,blocking_pct,occupancy_pct\r\n"
            "og,7,2,5400,09:00,0.500,2,2026-07-12 09:30:00,4,2,7.69,23.1\r\n"
            "ic,9,1,1800,09:00,0.167,1,2026-07-12 09:30:00,3,,,\r\n");
  ASSERT_TRUE(consumer.figures().trunks);
  EXPECT_EQ(consumer.figures().trunks->listed_without_calls,
            (std::vector<TrunkGroup>{{TrunkDirection::kIncoming, 30}}));
  const std::string html = testing::ReadFile(page);
  EXPECT_NE(html.find("Installed circuits: circuits.csv"), std::string::npos);
  EXPECT_NE(html.find("over the 3 days from 2026/07/10 to 2026/07/12, those without calls too"),
            std::string::npos);
  EXPECT_NE(html.find("og 7: 2 calls were in progress at 2026/07/12 09:30:00, all 2 installed"),
            std::string::npos);
  EXPECT_NE(html.find("ic 30: listed with installed circuits, but no call used it."),
            std::string::npos);
  EXPECT_NE(html.find("<h3>og 7: busy hour 09:00"), std::string::npos);
}

TEST_F(ReportConsumerTest, WorksOutNoTrunkFiguresUnlessAsked) {
  const std::string page = dir_ / "report.html";
  ReportConsumer consumer({"", page, {}, {}});
  ASSERT_TRUE(
      testing::DriveConsumer(consumer, {"A.DAT"}, {{"1207", "2026/07/12", 0}}, kTrunkRecords).ok());
  EXPECT_FALSE(consumer.figures().trunks);
  EXPECT_EQ(testing::ReadFile(page).find("Busy hour, peak and circuits"), std::string::npos);
}

TEST_F(ReportConsumerTest, ReportsAFileThatCannotBeWritten) {
  ReportConsumer consumer({dir_ / "missing/totals.csv", "", {}, {}});
  const Status status = testing::DriveConsumer(consumer, kFiles, kSections, kRecords);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("totals.csv"), std::string::npos) << status.message();
}

// The files are written side by side; when any cannot be, no other replaces
// its old one either.
TEST_F(ReportConsumerTest, NoFileReplacesAnOldOneWhenAnotherCannotBeWritten) {
  const std::string missing = dir_ / "missing/file";
  for (std::size_t failing = 0; failing < 3; ++failing) {
    std::array<std::string, 3> paths = {dir_ / "totals.csv", dir_ / "trunks.csv",
                                        dir_ / "report.html"};
    for (const std::string& path : paths) testing::WriteFile(path, testing::Bytes{'o', 'l', 'd'});
    paths[failing] = missing;
    ReportConsumer consumer({paths[0], paths[2], {}, {}},
                            TrunkTargets{paths[1], CircuitsList(), ""});
    const Status status = testing::DriveConsumer(consumer, kFiles, kSections, kRecords);
    ASSERT_FALSE(status.ok()) << failing;
    EXPECT_NE(status.message().find(missing), std::string::npos) << status.message();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i != failing) {
        EXPECT_EQ(testing::ReadFile(paths[i]), "old") << failing << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace varnel
