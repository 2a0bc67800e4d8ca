// The rules that flag unusual traffic, at the edges of each, fed as a run's
// workers feed them.
#include "report/flags/flag_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "billing/billing_file.h"
#include "output/call_moment.h"
#include "platform/scratch_dir.h"
#include "report/call_time.h"
#include "report/flags/flags_csv.h"
#include "report/flags/flags_html.h"
#include "report/flags/line_rules.h"
#include "report/flags/list_file.h"
#include "report/flags/work_team.h"

namespace varnel {
namespace {

// A call as a test states it: the start as "YYYY/MM/DD HH:MM:SS".
struct TestCall {
  std::string calling;
  std::string start;
  // The defaults let a test state just the fields its rule looks at. A minute and one unit are
  // small enough to stay clear of the long call and baseline rules.
  std::uint32_t duration_s = 60;
  std::uint32_t units = 1;
  // Does not begin with the default international prefix 00, so a call at night that leaves this
  // out is no night_international call.
  std::string called = "9841234560";
  // Which input of the run the call came from. A finding keeps the highest index among its calls.
  std::uint32_t file_index = 0;
};

// Cuts the text by position: ten characters of date, one skipped for the space, then the time. A
// text that CallStart refuses fails the test but gives 0, so the test runs on. A text shorter than
// eleven characters would make substr throw.
std::int64_t Start(std::string_view text) {
  const std::optional<std::int64_t> start = CallStart(text.substr(0, 10), text.substr(11));
  EXPECT_TRUE(start) << text;
  return start.value_or(0);
}

// A finding as the CSV writes it, without the header.
std::string Row(const Finding& finding) {
  std::string text;
  const Finding* const rows[] = {&finding};
  WriteFlagsCsv(rows, [&](std::string_view piece) { text += piece; });
  // The first line break ends the header, so what follows is the finding's own row. The row's
  // closing line break, two characters, is cut after that.
  text = text.substr(text.find("\r\n") + 2);
  return text.substr(0, text.size() - 2);
}

// Keeps the order of the findings, so a test that compares rows checks the sorting along with the
// contents.
std::vector<std::string> Rows(const FlagFindings& found) {
  std::vector<std::string> rows;
  for (const Finding* finding : found.findings) rows.push_back(Row(*finding));
  return rows;
}

// Days of units a history holds, by number.
class TestHistory final : public LineHistory {
 public:
  explicit TestHistory(std::map<std::string, std::vector<DayUnits>> days)
      : days_(std::move(days)) {}

  // Answers by the position of a number in `numbers`, not by the number itself, and gives nothing
  // for a number it does not hold. The days asked for run from first_day up to but not including
  // end_day.
  Status DailyUnits(std::span<const std::string> numbers, std::int32_t first_day,
                    std::int32_t end_day, const AddDay& add) override {
    // Keeps what the last call asked for, so a test can check which numbers and days the rules
    // looked up. It stays empty if the history is not asked at all.
    asked_ = {numbers.begin(), numbers.end()};
    first_day_ = first_day;
    end_day_ = end_day;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const auto found = days_.find(numbers[i]);
      if (found == days_.end()) continue;
      for (const DayUnits& day : found->second) {
        if (day.day >= first_day && day.day < end_day) add(i, day.day, day.units);
      }
    }
    return Status::Ok();
  }

  std::vector<std::string> asked_;
  std::int32_t first_day_ = 0;
  std::int32_t end_day_ = 0;

 private:
  std::map<std::string, std::vector<DayUnits>> days_;
};

// Feeds the calls through `threads` counters, each call to one of them in
// turn, from threads of their own, and judges.
FlagFindings Judge(const FlagOptions& options, const std::vector<TestCall>& calls,
                   LineHistory* history = nullptr, std::size_t threads = 1) {
  FlagRules rules(options);
  std::vector<FlagRules::Counter*> counters;
  // All counters are made here, before a feeder starts, so that NewCounter runs on one thread.
  // Their addresses are kept while further ones are made, so a new counter must not move those
  // before it.
  for (std::size_t t = 0; t < threads; ++t) counters.push_back(&rules.NewCounter());
  std::vector<std::thread> feeders;
  for (std::size_t t = 0; t < threads; ++t) {
    // `t` is captured by value, since the loop changes it while the thread may still be starting.
    // The rest is captured by reference and outlives the threads, which are joined below.
    feeders.emplace_back([&, t] {
      // Deals the calls out like cards: with 4 threads, thread 1 takes calls 1, 5, 9 and so on.
      // The calls of one line thus end up in different counters, and the rules must bring them
      // together again.
      for (std::size_t i = t; i < calls.size(); i += threads) {
        const TestCall& call = calls[i];
        counters[t]->Add({call.calling, call.called, Start(call.start), call.duration_s, call.units,
                          call.file_index});
      }
    });
  }
  // Judge may run only when no counter is still being filled, so the joins come first.
  for (std::thread& feeder : feeders) feeder.join();
  FlagFindings found;
  const Status status = rules.Judge(history, &found);
  EXPECT_TRUE(status.ok()) << status.message();
  return found;
}

std::vector<std::string> JudgedRows(const FlagOptions& options,
                                    const std::vector<TestCall>& calls) {
  return Rows(Judge(options, calls));
}

using Rows_ = std::vector<std::string>;

// Windows are held in seconds of the day: 22:30 is 22 * 3600 + 30 * 60 = 81000. 24:00 is taken as
// an end, 86400, but not as a start. A window with equal ends and one of the whole day are both
// refused, and so is an hour of one digit.
TEST(FlagOptionsTest, ReadsNightWindowsAndFactors) {
  EXPECT_EQ(ParseNightWindow("00:00-06:00")->end_s, 6 * 3600);
  EXPECT_EQ(ParseNightWindow("22:30-06:00")->start_s, 22 * 3600 + 30 * 60);
  EXPECT_TRUE(ParseNightWindow("22:00-06:00")->CrossesMidnight());
  EXPECT_EQ(ParseNightWindow("20:00-24:00")->end_s, 24 * 3600);
  for (const char* wrong : {"22:00-22:00", "00:00-24:00", "24:00-06:00", "0:00-06:00",
                            "00:60-06:00", "25:00-06:00", "00:00 06:00", "", "00:00-06:00x"}) {
    EXPECT_FALSE(ParseNightWindow(wrong)) << wrong;
  }
  EXPECT_EQ(NightWindowText(*ParseNightWindow("22:05-06:00")), "22:05-06:00");

  // Factors are whole thousandths, so that they compare without rounding: "2.5" is 2500 and
  // "0.001" is 1. A fourth decimal could not be held and is refused, as are zero, a bare point on
  // either side, and a trailing space.
  EXPECT_EQ(ParseFactorMilli("5"), 5000u);
  EXPECT_EQ(ParseFactorMilli("2.5"), 2500u);
  EXPECT_EQ(ParseFactorMilli("1.125"), 1125u);
  EXPECT_EQ(ParseFactorMilli("0.001"), 1u);
  for (const char* wrong : {"0", "0.0", "", ".5", "5.", "1.1234", "-1", "1e3", "2000000", "5 "}) {
    EXPECT_FALSE(ParseFactorMilli(wrong)) << wrong;
  }
  // The way back drops the zeros at the end: 2500 gives "2.5", and 5000 gives "5" without a point.
  EXPECT_EQ(FactorText(5000), "5");
  EXPECT_EQ(FactorText(2500), "2.5");
  EXPECT_EQ(FactorText(1125), "1.125");
}

TEST(ListFileTest, ReadsOneEntryALineWithoutCommentsAndBlanks) {
  std::vector<std::string> prefixes;
  // A # ends the entry wherever it stands, spaces, tabs and carriage returns around an entry are
  // dropped, and lines left blank give no entry. The last line counts though no line break ends
  // it.
  ASSERT_TRUE(
      ParseHotPrefixes("hot.txt", "# satellite\n8816  # Iridium\r\n\n \t\n\t882\r\n979", &prefixes)
          .ok());
  EXPECT_EQ(prefixes, (std::vector<std::string>{"8816", "882", "979"}));
  std::vector<std::string> numbers;
  ASSERT_TRUE(ParseExemptLines("pbx.txt", "4565100\n456B#x\n", &numbers).ok());
  EXPECT_EQ(numbers, (std::vector<std::string>{"4565100", "456B"}));
}

TEST(ListFileTest, NamesTheFileAndTheLineOfAWrongEntry) {
  struct Case {
    bool hot;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {true, "8816\n\n88 16\n",
       "hot.txt:3: not a prefix of 1 to 20 digits (or letters B to E): 88 16"},
      {true, "# x\n+44\n", "hot.txt:2: not a prefix of 1 to 20 digits (or letters B to E): +44"},
      {true, "123456789012345678901\n",
       "hot.txt:1: not a prefix of 1 to 20 digits (or letters B to E): 123456789012345678901"},
      {false, "4565100\n4565 101\n", "hot.txt:2: not one calling number: 4565 101"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    const Status status = c.hot ? ParseHotPrefixes("hot.txt", c.text, &entries)
                                : ParseExemptLines("hot.txt", c.text, &entries);
    EXPECT_TRUE(status.IsBadInput()) << c.text;
    EXPECT_EQ(status.message(), c.message);
  }
}

TEST(ListFileTest, ReadsTheFileAndTellsWhyItCannot) {
  testing::ScratchDir dir;
  testing::WriteFile(dir / "hot.txt", testing::Bytes{'0', '0', '8', '\n'});
  std::vector<std::string> prefixes;
  ASSERT_TRUE(ReadHotPrefixes(dir / "hot.txt", &prefixes).ok());
  // Entries are text, not numbers: the leading zeros of 008 are part of the prefix and must
  // survive.
  EXPECT_EQ(prefixes, (std::vector<std::string>{"008"}));
  std::vector<std::string> numbers;
  const Status missing = ReadExemptLines(dir / "none.txt", &numbers);
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_NE(missing.message().find(dir / "none.txt"), std::string::npos) << missing.message();
}

TEST(NightInternationalTest, FlagsTheWindowFromItsStartToBeforeItsEnd) {
  const FlagOptions options;
  // Calls of one second keep the other rules quiet: the one at 23:59:59 ends just as the one at
  // 00:00:00 starts, which is no overlap. Of the six calls the first two count, with 12 + 6 = 18
  // units. In 9004912345 the 00 stands second, so it is not a prefix.
  EXPECT_EQ(JudgedRows(options,
                       {
                           {"3612055", "2026/10/03 00:00:00", 1, 12, "0049301234"},
                           {"3612055", "2026/10/03 05:59:59", 1, 6, "0049301234"},
                           // The end of the window, and the evening before, are day.
                           {"3612055", "2026/10/03 06:00:00", 1, 6, "0049301234"},
                           {"3612055", "2026/10/02 23:59:59", 1, 6, "0049301234"},
                           // No international call, or no prefix at its start.
                           {"3612055", "2026/10/03 02:00:00", 1, 6, "9841234560"},
                           {"3612055", "2026/10/03 03:00:00", 1, 6, "9004912345"},
                       }),
            (Rows_{"night_international,3612055,2026-10-03 00:00:00,2026-10-03 05:59:59,2,2,18,"
                   "2 calls to 00 between 00:00 and 06:00"}));
}

TEST(NightInternationalTest, NamesANightAcrossMidnightByTheDayItStarts) {
  FlagOptions options;
  options.night = *ParseNightWindow("22:00-06:00");
  options.international_prefix = "011";
  // A night belongs to the day its window opens: the call at 01:30 on the 3rd joins the night of
  // the 2nd, while the call at 22:00 on the same 3rd opens a finding of its own. The first night
  // sums 1 + 600 + 1 = 602 seconds and 1 + 9 + 1 = 11 units; the calls at 21:59:59 and 06:00:00
  // fall just outside.
  EXPECT_EQ(JudgedRows(options,
                       {
                           {"23456", "2026/10/02 21:59:59", 1, 1, "0114930"},
                           {"23456", "2026/10/02 22:00:00", 1, 1, "0114930"},
                           {"23456", "2026/10/03 01:30:00", 600, 9, "0114930"},
                           {"23456", "2026/10/03 05:59:59", 1, 1, "0114930"},
                           {"23456", "2026/10/03 06:00:00", 1, 1, "0114930"},
                           // The next night.
                           {"23456", "2026/10/03 22:00:00", 1, 2, "0114930"},
                           {"23456", "2026/10/04 00:10:00", 1, 2, "0114930"},
                       }),
            (Rows_{"night_international,23456,2026-10-02 22:00:00,2026-10-03 05:59:59,3,602,11,"
                   "3 calls to 011 between 22:00 and 06:00",
                   "night_international,23456,2026-10-03 22:00:00,2026-10-04 00:10:00,2,2,4,"
                   "2 calls to 011 between 22:00 and 06:00"}));
}

TEST(HotDestinationTest, FlagsEachDayOfCallsToTheLongestListedPrefix) {
  FlagOptions options;
  options.hot_prefixes = {"882", "8816", "88", "979"};
  // 881612345 begins with both 88 and 8816 and counts for the longer, as 8823 counts for 882. A
  // number equal to a prefix matches it, but 97, shorter than 979, does not, and 8799 begins with
  // none of them. The first day sums 3 + 4 + 4 = 11 units.
  const FlagFindings found = Judge(options, {
                                                {"777", "2026/07/14 10:00:00", 60, 3, "881612345"},
                                                {"777", "2026/07/14 15:00:00", 60, 4, "8823"},
                                                {"777", "2026/07/14 16:00:00", 60, 4, "8816"},
                                                {"777", "2026/07/15 09:00:00", 60, 5, "8799"},
                                                {"777", "2026/07/15 09:30:00", 60, 5, "97"},
                                                {"888", "2026/07/15 09:00:00", 60, 5, "979"},
                                            });
  EXPECT_TRUE(found.hot_destination_ran);
  EXPECT_EQ(Rows(found),
            (Rows_{"hot_destination,777,2026-07-14 10:00:00,2026-07-14 16:00:00,3,180,11,"
                   "3 calls to hot prefixes 8816 and 882",
                   "hot_destination,888,2026-07-15 09:00:00,2026-07-15 09:00:00,1,60,5,"
                   "1 call to hot prefix 979"}));
  // Without prefixes the rule does not run, and the findings say so, which tells it from a rule
  // that ran and found nothing.
  EXPECT_FALSE(Judge(FlagOptions(), {{"777", "2026/07/14 10:00:00", 60, 3, "881612345"}})
                   .hot_destination_ran);
}

// 28 days before 2026/07/29; `units` by day, the first of them on 07/01.
std::vector<TestCall> DailyCalls(const std::string& number, const std::vector<int>& units) {
  std::vector<TestCall> calls;
  for (std::size_t day = 0; day < units.size(); ++day) {
    // A negative entry leaves the day out, while 0 makes a call of no units, which still counts as
    // a day with calls. The baseline tests depend on that difference.
    if (units[day] < 0) continue;  // no call that day
    char start[48];
    // Index 0 is the 1st of July, so the entry after 28 others, index 28, falls on the 29th. A
    // list may hold at most 31 entries, the days of that month.
    std::snprintf(start, sizeof start, "2026/07/%02zu 12:00:00", day + 1);
    calls.push_back({number, start, 60, static_cast<std::uint32_t>(units[day])});
  }
  return calls;
}

TEST(AboveBaselineTest, NeedsSevenDaysOfCallsAmongTheTwentyEightBefore) {
  const FlagOptions options;
  // Six days of 20 units, then 200: no baseline yet. A seventh day of 20
  // among the 28 before, and the day is 10x its median.
  std::vector<int> units(28, -1);
  // Days 0 to 26 are spread with gaps, since the seven days need not follow one another: what
  // counts is how many of the 28 have calls.
  for (int day : {0, 3, 9, 14, 20, 26}) units[static_cast<std::size_t>(day)] = 20;
  std::vector<int> six = units;
  six.push_back(200);
  EXPECT_TRUE(JudgedRows(options, DailyCalls("23456", six)).empty());
  units[27] = 20;
  units.push_back(200);
  EXPECT_EQ(JudgedRows(options, DailyCalls("23456", units)),
            (Rows_{"above_baseline,23456,2026-07-29 12:00:00,2026-07-29 12:00:00,1,60,200,"
                   "10.0x its median of 20 units over 7 days"}));
  // A day before the 28 does not count.
  std::vector<int> late = units;
  // The new first entry moves all others a day on, so the 200 units fall on 07/30 and the 28 days
  // before begin on 07/02. The 20 on 07/01 is out of reach, and the day that stood at index 0 is
  // gone, which leaves six days and no baseline.
  late[0] = -1;
  late.insert(late.begin(), 20);
  EXPECT_TRUE(JudgedRows(options, DailyCalls("23456", late)).empty());
}

TEST(AboveBaselineTest, FlagsTheFactorMetExactlyAndTheLeastUnits) {
  struct Case {
    std::vector<int> units;
    std::uint32_t factor_milli;
    std::uint64_t min_units;
    std::string detail;  // empty: no finding
  };
  const std::vector<int> week = {18, 20, 19, 25, 21, 20, 22};  // median 20
  // Takes the list by value, so `week` stays as it is, and calls can be nested to add two days:
  // with(with(week, 30), 102) is eight days of baseline and then the day under test.
  const auto with = [&](std::vector<int> days, int last) {
    days.push_back(last);
    return days;
  };
  // The factor is met by equality: with a median of 20, 100 units are 5.0x and 99 are too few. A
  // third bound, the least units, can refuse the same 100 when it is 101. With eight days the
  // median is 20.5 and five times that is 102.5, so 102 passes unflagged and 103 is flagged, shown
  // as 5.0x after rounding.
  const std::vector<Case> cases = {
      {with(week, 100), 5000, 100, "5.0x its median of 20 units over 7 days"},
      {with(week, 99), 5000, 99, ""},
      {with(week, 100), 5000, 101, ""},
      {with(week, 50), 2500, 50, "2.5x its median of 20 units over 7 days"},
      {with(week, 49), 2500, 10, ""},
      // Eight days: the median is the mean of 20 and 21.
      {with(with(week, 30), 102), 5000, 100, ""},
      {with(with(week, 30), 103), 5000, 100, "5.0x its median of 20.5 units over 8 days"},
      {with(with(week, 30), 205), 10000, 100, "10.0x its median of 20.5 units over 8 days"},
      // A median of nothing: any day of the least units is above it.
      {with({0, 0, 0, 0, 0, 0, 0}, 100), 5000, 100,
       "100 units against its median of 0 units over 7 days"},
      {with({0, 0, 0, 0, 0, 0, 0}, 99), 5000, 100, ""},
  };
  for (const Case& c : cases) {
    FlagOptions options;
    options.baseline_factor_milli = c.factor_milli;
    options.baseline_min_units = c.min_units;
    const FlagFindings found = Judge(options, DailyCalls("777", c.units));
    if (c.detail.empty()) {
      EXPECT_TRUE(found.findings.empty()) << c.units.back() << " " << c.factor_milli;
    } else {
      ASSERT_EQ(found.findings.size(), 1u) << c.detail;
      EXPECT_EQ(found.findings[0]->detail, c.detail);
    }
  }
}

TEST(AboveBaselineTest, SumsTheDayOfTheFindingAndLooksAtEachDay) {
  // Sorted, the eight days are 10, 10, 10, 11, 11, 12, 12, 13, with a median of 11.
  std::vector<TestCall> calls = DailyCalls("4565123", {10, 12, 11, 10, 13, 12, 10, 11});
  calls.push_back({"4565123", "2026/07/09 08:00:00", 300, 60});
  // A day's units are those of the calls that start in it, so this call counts whole for 07/09
  // though it runs past midnight. That makes 120 units, and 120 / 11 is 10.9.
  calls.push_back({"4565123", "2026/07/09 23:59:59", 30, 60});
  // A day of 120 units, then one of 500 against the median of eight days.
  calls.push_back({"4565123", "2026/07/10 01:00:00", 30, 500});
  // The flagged day of 120 units joins the baseline of the next one. The median of nine days is
  // still 11, since one high day hardly moves a median, and 500 / 11 gives 45.5.
  EXPECT_EQ(JudgedRows(FlagOptions(), calls),
            (Rows_{"above_baseline,4565123,2026-07-09 08:00:00,2026-07-09 23:59:59,2,330,120,"
                   "10.9x its median of 11 units over 8 days",
                   "above_baseline,4565123,2026-07-10 01:00:00,2026-07-10 01:00:00,1,30,500,"
                   "45.5x its median of 11 units over 9 days"}));
}

TEST(AboveBaselineTest, TakesTheDaysBeforeTheRunFromTheHistory) {
  // The run holds 07/29 alone; the history the seven days of 20 before it,
  // and a day of the run's own date that must not count.
  const std::int32_t first = *DayNumber("2026/07/01");
  std::vector<DayUnits> days;
  for (int day : {0, 3, 9, 14, 20, 26, 27}) days.push_back({first + day, 20});
  days.push_back({first + 28, 1000});
  // 777 has one day of history, too few for a baseline, so its 500 units give no finding although
  // it is looked up.
  TestHistory history({{"23456", days}, {"777", {{first + 27, 1}}}});
  const FlagFindings found = Judge(FlagOptions(),
                                   {{"23456", "2026/07/29 12:00:00", 60, 150},
                                    {"23456", "2026/07/29 13:00:00", 60, 50},
                                    {"777", "2026/07/29 13:00:00", 60, 500},
                                    {"888", "2026/07/29 13:00:00", 60, 99}},
                                   &history);
  // The run's two calls of 150 and 50 units are summed before they are judged: 200 against a
  // median of 20. Had the history's 1000 units for 07/29 been read, the figures would differ.
  EXPECT_EQ(Rows(found),
            (Rows_{"above_baseline,23456,2026-07-29 12:00:00,2026-07-29 13:00:00,2,120,200,"
                   "10.0x its median of 20 units over 7 days"}));
  // Only the numbers with a day of the least units are looked up.
  std::sort(history.asked_.begin(), history.asked_.end());
  EXPECT_EQ(history.asked_, (std::vector<std::string>{"23456", "777"}));
  EXPECT_EQ(history.first_day_, first);
  // The range ends before the run's own day, 07/29, and begins 28 days earlier.
  EXPECT_EQ(history.end_day_, first + 28);
  // Without the history the run alone has no baseline.
  EXPECT_TRUE(JudgedRows(FlagOptions(), {{"23456", "2026/07/29 12:00:00", 60, 200}}).empty());
}

TEST(AboveBaselineTest, JoinsTheHistoryToTheRunsOwnDays) {
  // Four days before the run from the history and three of the run, then a
  // day of the run 5x their median.
  const std::int32_t first = *DayNumber("2026/07/01");
  // Neither source has enough alone: four days here and three in the run make the seven a baseline
  // needs.
  TestHistory history(
      {{"23456", {{first, 20}, {first + 1, 20}, {first + 2, 20}, {first + 3, 20}}}});
  const FlagFindings found = Judge(FlagOptions(),
                                   {{"23456", "2026/07/05 12:00:00", 60, 20},
                                    {"23456", "2026/07/06 12:00:00", 60, 20},
                                    {"23456", "2026/07/07 12:00:00", 60, 20},
                                    {"23456", "2026/07/08 12:00:00", 60, 100}},
                                   &history);
  EXPECT_EQ(Rows(found),
            (Rows_{"above_baseline,23456,2026-07-08 12:00:00,2026-07-08 12:00:00,1,60,100,"
                   "5.0x its median of 20 units over 7 days"}));
}

TEST(OverlapTest, CallsThatEndAsTheNextStartsDoNotOverlap) {
  const FlagOptions options;
  // 10:00:00 for 60 s ends in the second 10:01:00 starts.
  EXPECT_TRUE(JudgedRows(options, {{"23456", "2026/07/14 10:00:00", 60},
                                   {"23456", "2026/07/14 10:01:00", 60}})
                  .empty());
  // One second more and the first call lasts to 10:01:01, into the second call. Both calls then
  // count, with 60 + 61 = 121 seconds and 2 + 3 = 5 units.
  EXPECT_EQ(JudgedRows(options, {{"23456", "2026/07/14 10:00:00", 61, 2},
                                 {"23456", "2026/07/14 10:01:00", 60, 3}}),
            (Rows_{"overlap,23456,2026-07-14 10:00:00,2026-07-14 10:01:00,2,121,5,"
                   "up to 2 calls at once"}));
  // A call of no seconds is in progress at no moment.
  EXPECT_TRUE(JudgedRows(options, {{"23456", "2026/07/14 10:00:00", 600},
                                   {"23456", "2026/07/14 10:01:00", 0}})
                  .empty());
  // Other lines at the same time are no overlap.
  EXPECT_TRUE(JudgedRows(options, {{"23456", "2026/07/14 10:00:00", 600},
                                   {"23457", "2026/07/14 10:01:00", 60}})
                  .empty());
}

TEST(OverlapTest, CountsTheCallsThatOverlapAnotherEachDay) {
  // Five calls of the 14th overlap another: the first four and the one at 23:50, whose partner
  // starts the next day. They sum 3600 + 600 + 60 + 1200 + 1200 = 6660 seconds and 15 units; the
  // 100 units at 10:10 stay out. Three run at once at 09:15. On the 15th one call is counted, but
  // the peak is 2, since the call from 23:50 is still in progress at 00:05.
  EXPECT_EQ(
      JudgedRows(FlagOptions(),
                 {
                     // A long call that three others overlap, two of them at once.
                     {"777", "2026/07/14 09:00:00", 3600, 10},
                     {"777", "2026/07/14 09:10:00", 600, 1},
                     {"777", "2026/07/14 09:15:00", 60, 1},
                     {"777", "2026/07/14 09:50:00", 1200, 1},
                     // Overlaps nothing: starts as the last one ends.
                     {"777", "2026/07/14 10:10:00", 60, 100},
                     // Across midnight: each day has its own finding.
                     {"777", "2026/07/14 23:50:00", 1200, 2},
                     {"777", "2026/07/15 00:05:00", 60, 3},
                 }),
      (Rows_{"overlap,777,2026-07-14 09:00:00,2026-07-14 23:50:00,5,6660,15,up to 3 calls at once",
             "overlap,777,2026-07-15 00:05:00,2026-07-15 00:05:00,1,60,3,up to 2 calls at once"}));
}

TEST(BurstTest, CountsTheCallsStartedWithinTheWindow) {
  const FlagOptions options;
  std::vector<TestCall> calls;
  // Seven calls from 10:00:00 to 10:14:59: the window is [start, start + 15 min).
  for (const char* time :
       {"10:00:00", "10:02:00", "10:04:00", "10:06:00", "10:08:00", "10:10:00", "10:14:59"}) {
    calls.push_back({"23456", std::string("2026/07/14 ") + time, 10, 2});
  }
  EXPECT_EQ(JudgedRows(options, calls),
            (Rows_{"burst,23456,2026-07-14 10:00:00,2026-07-14 10:14:59,7,70,14,"
                   "7 calls within 15 minutes"}));
  // One second later the last call is outside the window that opens at 10:00:00, and the window
  // from 10:02:00 holds six calls as well. Seven is the least that is flagged by default.
  calls.back().start = "2026/07/14 10:15:00";
  EXPECT_TRUE(JudgedRows(options, calls).empty());
}

TEST(BurstTest, TakesTheBusiestWindowOfTheDayTheEarliestOfEquals) {
  FlagOptions options;
  options.burst_calls = 3;
  options.burst_minutes = 10;
  // Each day gives at most one burst, named by the day its window opens. On the 14th, 09:00 and
  // 12:00 both hold four calls; the earlier wins although the later has more units. The window
  // from 23:55 on the 15th reaches to 00:05 and so takes in the call at 00:01 on the 16th.
  EXPECT_EQ(JudgedRows(options,
                       {
                           // 08:00 to 08:09: three calls.
                           {"777", "2026/07/14 08:00:00", 5, 1},
                           {"777", "2026/07/14 08:05:00", 5, 1},
                           {"777", "2026/07/14 08:09:00", 5, 1},
                           // 09:00: four calls, as many as 12:00 holds later.
                           {"777", "2026/07/14 09:00:00", 5, 1},
                           {"777", "2026/07/14 09:01:00", 5, 1},
                           {"777", "2026/07/14 09:02:00", 5, 1},
                           {"777", "2026/07/14 09:09:59", 5, 1},
                           {"777", "2026/07/14 12:00:00", 5, 9},
                           {"777", "2026/07/14 12:00:00", 5, 9},
                           {"777", "2026/07/14 12:01:00", 5, 9},
                           {"777", "2026/07/14 12:01:00", 5, 9},
                           // A window from 23:55 runs into the next day.
                           {"777", "2026/07/15 23:55:00", 5, 1},
                           {"777", "2026/07/15 23:59:00", 5, 1},
                           {"777", "2026/07/16 00:01:00", 5, 1},
                       }),
            (Rows_{"burst,777,2026-07-14 09:00:00,2026-07-14 09:09:59,4,20,4,"
                   "4 calls within 10 minutes",
                   // Calls that start in the same second overlap.
                   "overlap,777,2026-07-14 12:00:00,2026-07-14 12:01:00,4,20,36,"
                   "up to 2 calls at once",
                   "burst,777,2026-07-15 23:55:00,2026-07-16 00:01:00,3,15,3,"
                   "3 calls within 10 minutes"}));
}

TEST(LongCallTest, FlagsEachCallOfAtLeastTheLimit) {
  // The limit itself is long enough: 10800 seconds are flagged and 10799 are not. Long calls are
  // not merged by day, so 777 gets one finding for each of its two. Hours are not cut at 24 or 99:
  // 4000000 seconds are 1111 hours, 6 minutes and 40 seconds.
  EXPECT_EQ(JudgedRows(FlagOptions(),
                       {
                           {"776", "2026/07/14 08:00:00", 10799, 5},
                           {"777", "2026/07/14 09:00:00", 10800, 6},
                           // Longer than the log keeps in its short form.
                           {"777", "2026/07/14 09:00:00", 4000000, 7},
                       }),
            (Rows_{"long_call,777,2026-07-14 09:00:00,2026-07-14 09:00:00,1,10800,6,"
                   "lasted 3:00:00 (the limit is 3:00:00)",
                   "long_call,777,2026-07-14 09:00:00,2026-07-14 09:00:00,1,4000000,7,"
                   "lasted 1111:06:40 (the limit is 3:00:00)",
                   "overlap,777,2026-07-14 09:00:00,2026-07-14 09:00:00,2,4010800,13,"
                   "up to 2 calls at once"}));
}

TEST(ExemptTest, SparesAPbxLineOverlapAndBurstAlone) {
  FlagOptions options;
  // The second number has 19 digits, so the exemption is tested on a very long number as well as
  // on a short one.
  options.exempt = {"4565100", "1234567890123456789"};
  std::vector<TestCall> calls;
  for (const char* line : {"4565100", "4565101", "1234567890123456789"}) {
    for (const char* time :
         {"10:00", "10:01", "10:02", "10:03", "10:04", "10:05", "10:06", "10:07"}) {
      // Eight calls a minute apart, each ten minutes long, are a burst and an overlap at once.
      calls.push_back({line, std::string("2026/07/14 ") + time + ":00", 600, 1});
    }
    // One call that trips two further rules: three hours long, and international within the night.
    // These must still be found for the exempt lines.
    calls.push_back({line, "2026/07/14 03:00:00", 10800, 1, "0049123"});
  }
  const FlagFindings found = Judge(options, calls);
  std::map<std::string, std::vector<std::string>> rules;
  for (const Finding* finding : found.findings) {
    rules[finding->calling_number].emplace_back(RuleName(finding->rule));
  }
  const std::vector<std::string> others = {"long_call", "night_international"};
  // An exemption takes away two rules, not the line: the other findings of 4565100 remain.
  EXPECT_EQ(rules["4565100"], others);
  EXPECT_EQ(rules["1234567890123456789"], others);
  EXPECT_EQ(rules["4565101"],
            (std::vector<std::string>{"long_call", "night_international", "burst", "overlap"}));
}

TEST(FlagRulesTest, SortsByFirstCallThenRuleThenNumber) {
  FlagOptions options;
  options.long_call_s = 100;
  const FlagFindings found = Judge(options, {
                                                {"9", "2026/07/14 09:00:00", 100, 1},
                                                {"10", "2026/07/14 09:00:00", 100, 1},
                                                {"9", "2026/07/14 02:00:00", 10, 1, "00"},
                                                {"9", "2026/07/14 02:00:30", 100, 1, "00"},
                                            });
  std::vector<std::string> order;
  for (const Finding* finding : found.findings) {
    order.push_back(std::string(RuleName(finding->rule)) + " " + finding->calling_number + " " +
                    StampText(finding->first_call));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{
                "night_international 9 2026-07-14 02:00:00", "long_call 9 2026-07-14 02:00:30",
                "long_call 10 2026-07-14 09:00:00", "long_call 9 2026-07-14 09:00:00"}));
}

TEST(FlagRulesTest, KeepsTheLastInputOfAFindingsCalls) {
  FlagOptions options;
  // The order of the calls in time and of their inputs differ on purpose. The latest call of 777
  // is from input 1, but the one before it is from input 2, and 2 is kept. For 888 the first call
  // has the higher index.
  const FlagFindings found = Judge(options, {
                                                {"777", "2026/07/14 10:00:00", 600, 1, "1", 0},
                                                {"777", "2026/07/14 10:01:00", 60, 1, "1", 2},
                                                {"777", "2026/07/14 10:05:00", 60, 1, "1", 1},
                                                {"888", "2026/07/14 01:00:00", 60, 1, "00", 1},
                                                {"888", "2026/07/14 01:10:00", 60, 1, "00", 0},
                                            });
  ASSERT_EQ(found.findings.size(), 2u);
  EXPECT_EQ(found.findings[0]->rule, FlagRule::kNightInternational);
  EXPECT_EQ(found.findings[0]->file_index, 1u);
  EXPECT_EQ(found.findings[1]->rule, FlagRule::kOverlap);
  EXPECT_EQ(found.findings[1]->file_index, 2u);
}

TEST(FlagRulesTest, KeepsCallsThatDoNotPackWhole) {
  FlagOptions options;
  // With a limit of one second, each call here is a finding of its own, so its values can be read
  // back from a row unchanged.
  options.long_call_s = 1;
  // Units past 14 bits, a duration past 18 and a date far from 2000.
  const FlagFindings found = Judge(options, {
                                                {"777", "2026/07/14 10:00:00", 1, 100000},
                                                {"777", "2026/07/14 11:00:00", 300000, 5},
                                                {"777", "1901/01/01 11:00:00", 5, 5},
                                                {"777", "2099/12/31 23:59:59", 5, 5},
                                            });
  std::vector<std::string> rows = Rows(found);
  EXPECT_EQ(rows, (Rows_{"long_call,777,1901-01-01 11:00:00,1901-01-01 11:00:00,1,5,5,"
                         "lasted 0:00:05 (the limit is 0:00:01)",
                         "long_call,777,2026-07-14 10:00:00,2026-07-14 10:00:00,1,1,100000,"
                         "lasted 0:00:01 (the limit is 0:00:01)",
                         "long_call,777,2026-07-14 11:00:00,2026-07-14 11:00:00,1,300000,5,"
                         "lasted 83:20:00 (the limit is 0:00:01)",
                         "long_call,777,2099-12-31 23:59:59,2099-12-31 23:59:59,1,5,5,"
                         "lasted 0:00:05 (the limit is 0:00:01)"}));
}

// A month of an exchange's ordinary traffic: a few hundred lines, each
// calling a few times a day, in the daytime, a call at a time, to national
// numbers, with steady units; and a PBX line, exempt, with calls at once.
std::vector<TestCall> OrdinaryMonth() {
  // A fixed seed repeats the same calls on each run, but the standard leaves the algorithm of
  // uniform_int_distribution to the library. The traffic may therefore differ between systems, and
  // the tests must not rely on exact counts of these random calls.
  std::mt19937 random(20260701);
  const auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<TestCall> calls;
  char start[32];
  for (int line = 0; line < 300; ++line) {
    const std::string number = std::to_string(4565000 + line);
    const int usual_units = uniform(2, 30);
    for (int day = 1; day <= 30; ++day) {
      // Leaves out about one day in seven, so the days with calls have gaps.
      if (uniform(0, 6) == 0) continue;
      int second = uniform(7, 9) * 3600;
      for (int call = uniform(1, 6); call > 0 && second < 20 * 3600; --call) {
        const int duration = uniform(20, 900);
        std::snprintf(start, sizeof start, "2026/06/%02d %02d:%02d:%02d", day, second / 3600,
                      second / 60 % 60, second % 60);
        char called[32];
        // The digit after the first 0 is between 2 and 9, so no number begins with 00 and none
        // looks international.
        std::snprintf(called, sizeof called, "0%d%d", uniform(21, 99), uniform(100000, 999999));
        calls.push_back({number, start, static_cast<std::uint32_t>(duration),
                         static_cast<std::uint32_t>(uniform(usual_units / 2, usual_units)),
                         called});
        // The next call starts at least 1200 seconds after this one ends. Calls of a line thus
        // cannot overlap, and no two of them start within the 15 minutes of the default burst
        // window.
        second += duration + uniform(1200, 7200);
      }
    }
  }
  for (int day = 1; day <= 30; ++day) {
    // The PBX line starts a call every two minutes from 09:00 to 10:18, each half an hour long, so
    // up to 15 are in progress at once and a window of 15 minutes holds eight starts. Its units
    // are the same every day, 40 * 20 = 800, which keeps it at its own median.
    for (int call = 0; call < 40; ++call) {
      std::snprintf(start, sizeof start, "2026/06/%02d %02d:%02d:00", day, 9 + call * 2 / 60,
                    call * 2 % 60);
      calls.push_back({"4565999", start, 1800, 20});
    }
  }
  return calls;
}

TEST(FlagRulesTest, FindsNothingInAMonthOfOrdinaryTraffic) {
  FlagOptions options;
  options.exempt = {"4565999"};
  const std::vector<TestCall> calls = OrdinaryMonth();
  // Makes sure the month is really full of calls, since an empty one would also give no findings.
  ASSERT_GT(calls.size(), 15000u);
  EXPECT_EQ(Rows(Judge(options, calls, nullptr, 4)), Rows_{});
  // The PBX line alone trips overlap and burst, day by day.
  options.exempt.clear();
  const FlagFindings found = Judge(options, calls, nullptr, 4);
  EXPECT_EQ(found.CountsByRule()[static_cast<std::size_t>(FlagRule::kOverlap)], 30u);
  EXPECT_EQ(found.CountsByRule()[static_cast<std::size_t>(FlagRule::kBurst)], 30u);
  // 30 days with one overlap and one burst each make 60, so no other rule and no other line has a
  // finding.
  EXPECT_EQ(found.findings.size(), 60u);
}

TEST(FlagRulesTest, FindsTheSameOnOneThreadAndOnSeveral) {
  FlagOptions options;
  // Limits low enough for ordinary traffic to trip them, so that there are many findings of
  // several rules to compare.
  options.burst_calls = 3;
  options.long_call_s = 800;
  options.baseline_factor_milli = 1500;
  options.baseline_min_units = 10;
  options.hot_prefixes = {"021", "09"};
  std::vector<TestCall> calls = OrdinaryMonth();
  // Spreads a second input over the calls, so the highest index of a finding must come out the
  // same however the calls were split among the counters.
  for (std::size_t i = 0; i < calls.size(); i += 7) calls[i].file_index = 1;
  const FlagFindings alone = Judge(options, calls, nullptr, 1);
  EXPECT_GT(alone.findings.size(), 1000u);
  for (const std::size_t threads : {2u, 5u}) {
    const FlagFindings several = Judge(options, calls, nullptr, threads);
    // Stops here when the sizes differ, since the loop below indexes both lists by the same
    // position. It compares place by place, so the order must match as well as the findings.
    ASSERT_EQ(several.findings.size(), alone.findings.size()) << threads << " threads";
    for (std::size_t i = 0; i < alone.findings.size(); ++i) {
      EXPECT_TRUE(*several.findings[i] == *alone.findings[i]) << threads << " threads: " << i;
    }
  }
}

TEST(FlagRulesTest, JudgesNothingWithoutCalls) {
  TestHistory history({});
  const FlagFindings found = Judge(FlagOptions(), {}, &history);
  EXPECT_TRUE(found.findings.empty());
  // With no calls there is no number to look up, so the history must not be asked.
  EXPECT_TRUE(history.asked_.empty());
}

TEST(WorkTeamTest, TakesEachPartOfEachJobOnceOnThreadsApart) {
  WorkTeam team(3);
  // A team made with 3 has a size of 4, so memory for each thread must be sized by size() and not
  // by the number passed in.
  ASSERT_EQ(team.size(), 4u);
  // Covers a job without parts, one with fewer parts than threads, and ones with more. The same
  // team takes all four jobs in turn.
  for (const std::size_t parts : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> taken(parts);
    std::vector<std::atomic<int>> busy(team.size());
    // ForEach must not return before the last part is done: the counts are read right after it,
    // and the vectors the parts write to are gone at the end of the round.
    team.ForEach(parts, [&](std::size_t part, std::size_t thread) {
      // No two parts at once on one thread's memory.
      EXPECT_EQ(busy[thread]++, 0);
      ++taken[part];
      --busy[thread];
    });
    for (std::size_t part = 0; part < parts; ++part) EXPECT_EQ(taken[part], 1) << part;
  }
}

TEST(FlagsCsvTest, WritesTheHeaderAndQuotesWhatNeedsIt) {
  Finding finding;
  finding.rule = FlagRule::kBurst;
  // A comma and quotes in one field: the whole field is put in quotes, and each quote within it is
  // doubled.
  finding.calling_number = "45,\"65\"";
  finding.first_call = Start("2026/10/03 02:14:07");
  finding.last_call = Start("2026/10/03 04:40:51");
  finding.calls = 9;
  finding.duration_s = 5110;
  finding.units = 511;
  finding.detail = "9 calls within 15 minutes";
  std::string text;
  const Finding* const rows[] = {&finding};
  // The text comes in pieces of no promised size, so they are appended and judged together.
  WriteFlagsCsv(rows, [&](std::string_view piece) { text += piece; });
  EXPECT_EQ(text,
            "rule,calling_number,first_call,last_call,calls,duration_s,units,detail\r\n"
            "burst,\"45,\"\"65\"\"\",2026-10-03 02:14:07,2026-10-03 04:40:51,9,5110,511,"
            "9 calls within 15 minutes\r\n");
  text.clear();
  // No findings still give the header, so a reader of the CSV gets its columns.
  WriteFlagsCsv({}, [&](std::string_view piece) { text += piece; });
  EXPECT_EQ(text, "rule,calling_number,first_call,last_call,calls,duration_s,units,detail\r\n");
}

TEST(FlagsHtmlTest, ListsTheCountsAndTheFindingsMostUnitsFirst) {
  EXPECT_EQ(RenderFlagsSection({}),
            "<section>\n<h2>Flags</h2>\n<p class=\"empty\">no unusual traffic</p>\n</section>\n");
  FlagFindings found;
  // Both findings are made before their addresses are taken below. `findings` points into this
  // vector, so it must not grow afterwards.
  std::vector<Finding>& kept = found.kept.emplace_back(2);
  kept[0].rule = FlagRule::kOverlap;
  kept[0].calling_number = "<777>";
  kept[0].units = 5;
  kept[1].rule = FlagRule::kLongCall;
  kept[1].calling_number = "888";
  kept[1].units = 50;
  // Listed with the fewer units first, so the page has to reorder them to pass.
  found.findings = {&kept[0], &kept[1]};
  const std::string html = RenderFlagsSection(found);
  // hot_destination_ran is left unset here, so the page must say that the rule did not run instead
  // of showing a count of 0, as it does for burst.
  EXPECT_NE(html.find("<td class=\"text\">hot_destination</td><td>not run: no hot prefixes "
                      "given</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td class=\"text\">overlap</td><td>1</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"text\">burst</td><td>0</td>"), std::string::npos);
  EXPECT_NE(html.find("&lt;777&gt;"), std::string::npos);
  // Fails as well when 888 is absent, because find then gives npos, the largest value. The line
  // before has already made sure that 777 is there.
  EXPECT_LT(html.find(">888<"), html.find("&lt;777&gt;"));
  EXPECT_EQ(html.find("no unusual traffic"), std::string::npos);
}

}  // namespace
}  // namespace varnel
