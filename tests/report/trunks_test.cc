// The trunk figures worked out by hand: busy hours, peaks, Erlang B, the
// circuits list, the trunks CSV and the report's part on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/call_moment.h"
#include "report/call_time.h"
#include "report/html_text.h"
#include "report/trunks/erlang_b.h"
#include "report/trunks/installed_circuits.h"
#include "report/trunks/peak_calls.h"
#include "report/trunks/trunk_figures.h"
#include "report/trunks/trunk_section.h"
#include "report/trunks/trunks_csv.h"

namespace varnel {
namespace {

constexpr TrunkGroup kOg101{TrunkDirection::kOutgoing, 101};
constexpr TrunkGroup kOg7{TrunkDirection::kOutgoing, 7};
constexpr TrunkGroup kIc17{TrunkDirection::kIncoming, 17};

struct Call {
  TrunkGroup group;
  std::string_view date;
  std::string_view time;
  std::uint32_t duration = 0;
};

CoveredDays Covering(std::string_view first_date, std::uint32_t count) {
  return {*DayNumber(first_date), count};
}

// The calls counted on `threads` threads, each its own part, every call on
// the thread its place picks.
TrunkFigures Figures(const std::vector<Call>& calls, CoveredDays days,
                     const InstalledCircuits& installed = {}, std::size_t threads = 1) {
  std::vector<TrunkCalls> parts(threads);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < calls.size(); i += threads) {
        parts[t].Add(calls[i].group, *CallStart(calls[i].date, calls[i].time), calls[i].duration);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<TrunkCalls*> pointers;
  for (TrunkCalls& part : parts) pointers.push_back(&part);
  return MakeTrunkFigures(pointers, days, installed);
}

// The quarter hours that carry seconds of the busiest group, by "HH:MM".
std::map<std::string, std::uint64_t> Quarters(const TrunkFigures& figures) {
  std::map<std::string, std::uint64_t> quarters;
  if (figures.charted.empty()) return quarters;
  const QuarterSeconds& seconds = figures.charted[0].quarter_seconds;
  for (int q = 0; q < kQuartersPerDay; ++q) {
    if (seconds[q] > 0) quarters[QuarterText(q)] = seconds[q];
  }
  return quarters;
}

// Calls of every kind a stream holds, in one word or escaped: days back and
// forth, the first and last moments a record's date can give, the longest
// duration a record can give, and enough calls to fill many chunks, with
// escapes where chunks end.
TEST(TrunkCallsTest, GivesBackEveryCallAsItCame) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> calls = {
      {*CallStart("2026/07/15", "10:00:00"), 60},
      {*CallStart("2026/07/15", "10:00:00"), 32767},
      {*CallStart("2026/07/15", "10:00:01"), 32768},
      {*CallStart("2026/07/14", "23:59:59"), 0},
      {*CallStart("2026/07/15", "23:59:59"), 4294967},
      {*CallStart("0000/01/01", "00:00:00"), 1},
      {*CallStart("1969/12/31", "23:59:59"), 2},
      {*CallStart("9999/12/31", "23:59:59"), 4294967},
      {*CallStart("1970/01/01", "00:00:00"), 3},
  };
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t day = *DayNumber("2026/07/01") + i / 7000;
    calls.emplace_back(day * kSecondsPerDay + i * 13 % kSecondsPerDay,
                       i % 97 == 0 ? 40000 : i % 700);
  }
  TrunkCalls counted;
  for (const auto& [start, duration] : calls) counted.Add(kOg101, start, duration);
  counted.Add(kIc17, calls[0].first, 5);
  ASSERT_EQ(counted.groups(), 2u);
  EXPECT_EQ(counted.group(0), kOg101);
  EXPECT_EQ(counted.calls(0), calls.size());
  std::vector<std::pair<std::int64_t, std::uint32_t>> given;
  counted.ForEachCall(0, [&](std::uint64_t offset, std::uint32_t duration) {
    given.emplace_back(static_cast<std::int64_t>(offset) + TrunkCalls::kEarliestStart, duration);
  });
  EXPECT_EQ(given, calls);
}

// Groups of both directions spread over four threads, most of them on
// several: each group's row holds all its calls, in the order of the groups.
TEST(TrunkFiguresTest, MergesTheGroupsOfEveryThread) {
  std::vector<Call> calls;
  std::map<TrunkGroup, std::pair<std::uint64_t, std::uint64_t>> expected;
  const std::string_view times[] = {"00:00:00", "09:59:59", "12:30:00", "23:59:00"};
  for (std::uint32_t i = 0; i < 12000; ++i) {
    const TrunkGroup group{i % 3 == 0 ? TrunkDirection::kIncoming : TrunkDirection::kOutgoing,
                           static_cast<std::uint16_t>(1 + i * 7919 % 3000)};
    calls.push_back({group, i % 2 == 0 ? "2026/07/14" : "2026/07/15", times[i % 4], i % 400});
    ++expected[group].first;
    expected[group].second += i % 400;
  }
  const TrunkFigures figures = Figures(calls, Covering("2026/07/14", 2), {}, 4);
  ASSERT_EQ(figures.rows.size(), expected.size());
  auto want = expected.begin();
  for (const TrunkRow& row : figures.rows) {
    EXPECT_EQ(row.group, want->first);
    EXPECT_EQ(row.calls, want->second.first);
    EXPECT_EQ(row.duration_s, want->second.second);
    ++want;
  }
  ASSERT_EQ(figures.charted.size(), kChartedTrunkGroups);
  const std::vector<const TrunkRow*> busiest = BusiestFirst(figures.rows);
  for (std::size_t i = 0; i < kChartedTrunkGroups; ++i) {
    EXPECT_EQ(&figures.rows[figures.charted[i].row], busiest[i]) << i;
  }
}

TEST(TrunkFiguresTest, WorksOutTheBusyHourAndThePeakOfAGroup) {
  struct Case {
    std::string_view name;
    std::vector<Call> calls;
    CoveredDays days;
    std::map<std::string, std::uint64_t> quarters;
    std::string_view busy_hour;
    std::string_view erlangs;
    std::uint64_t peak_calls;
    std::string_view peak_at;
  };
  const Case cases[] = {
      {"a call across midnight and a call across the hour",
       {{kOg101, "2026/07/14", "23:50:00", 1200}, {kOg101, "2026/07/15", "10:50:00", 1200}},
       Covering("2026/07/14", 2),
       {{"23:45", 600}, {"00:00", 600}, {"10:45", 600}, {"11:00", 600}},
       // 10:15 is the first of the three hours that hold the second call whole.
       "10:15",
       "0.167",
       1,
       "2026-07-14 23:50:00"},
      {"seconds after the last covered day's midnight count nowhere",
       {{kOg101, "2026/07/14", "23:50:00", 1200}},
       Covering("2026/07/14", 1),
       {{"23:45", 600}},
       // No candidate crosses midnight: the last starts at 23:00.
       "23:00",
       "0.167",
       1,
       "2026-07-14 23:50:00"},
      {"a busy hour that starts at :45",
       {{kOg101, "2026/07/15", "08:00:00", 600},
        {kOg101, "2026/07/15", "09:45:00", 3600},
        {kOg101, "2026/07/15", "10:50:00", 300}},
       Covering("2026/07/15", 1),
       {{"08:00", 600},
        {"09:45", 900},
        {"10:00", 900},
        {"10:15", 900},
        {"10:30", 900},
        {"10:45", 300}},
       "09:45",
       "1.000",
       1,
       "2026-07-15 08:00:00"},
      {"a tie goes to the earliest hour",
       {{kOg101, "2026/07/15", "14:00:00", 1800}, {kOg101, "2026/07/15", "02:00:00", 1800}},
       Covering("2026/07/15", 1),
       {{"02:00", 900}, {"02:15", 900}, {"14:00", 900}, {"14:15", 900}},
       "01:30",
       "0.500",
       1,
       "2026-07-15 02:00:00"},
      {"traffic on one day of seven",
       {{kOg101, "2026/07/04", "10:00:00", 3600}},
       Covering("2026/07/01", 7),
       {{"10:00", 900}, {"10:15", 900}, {"10:30", 900}, {"10:45", 900}},
       "10:00",
       "0.143",
       1,
       "2026-07-04 10:00:00"},
      {"a call that ends in the second another starts is not in progress with it",
       {{kOg101, "2026/07/15", "10:00:00", 60},
        {kOg101, "2026/07/15", "10:01:00", 60},
        {kOg101, "2026/07/15", "10:02:00", 60},
        {kOg101, "2026/07/15", "10:02:59", 1},
        {kOg101, "2026/07/15", "11:00:00", 10},
        {kOg101, "2026/07/15", "11:00:05", 10}},
       Covering("2026/07/15", 1),
       {{"10:00", 181}, {"11:00", 20}},
       // No hour holds both quarters: the first of those that hold 10:00.
       "09:15",
       "0.050",
       2,
       "2026-07-15 10:02:59"},
      {"calls 76 years apart",
       {{kOg101, "1950/07/15", "10:00:00", 3600}, {kOg101, "2026/07/15", "10:00:00", 3600}},
       Covering("1950/07/15", *DayNumber("2026/07/15") - *DayNumber("1950/07/15") + 1),
       {{"10:00", 1800}, {"10:15", 1800}, {"10:30", 1800}, {"10:45", 1800}},
       "10:00",
       "0.000",
       1,
       "1950-07-15 10:00:00"},
      {"a call from before the days covered counts only its seconds on them",
       {{kOg101, "2026/07/13", "23:30:00", 3600}},
       Covering("2026/07/14", 1),
       {{"00:00", 900}, {"00:15", 900}},
       "00:00",
       "0.500",
       1,
       "2026-07-13 23:30:00"},
      {"calls of no duration are never in progress",
       {{kOg101, "2026/07/15", "10:00:00", 0}, {kOg101, "2026/07/15", "10:00:00", 0}},
       Covering("2026/07/15", 1),
       {},
       "00:00",
       "0.000",
       0,
       ""},
      {"the peak at the first second it is reached, of calls on several days",
       {{kOg101, "2026/07/15", "09:00:00", 7200},
        {kOg101, "2026/07/14", "23:00:00", 40000},
        {kOg101, "2026/07/15", "08:00:00", 100},
        {kOg101, "2026/07/15", "09:30:00", 100},
        {kOg101, "2026/07/16", "09:30:00", 100}},
       Covering("2026/07/14", 3),
       // 40000 s from 23:00 on the 14th run to 10:06:40 on the 15th: with
       // the first call, 1800 s in each quarter from 09:00 to 10:00, and
       // 200 s more at 09:30 over the 15th and the 16th.
       {},
       "09:00",
       "0.685",
       3,
       "2026-07-15 09:30:00"},
  };
  for (const Case& c : cases) {
    for (const std::size_t threads : {1, 3}) {
      const TrunkFigures figures = Figures(c.calls, c.days, {}, threads);
      ASSERT_EQ(figures.rows.size(), 1u) << c.name;
      const TrunkRow& row = figures.rows[0];
      EXPECT_EQ(row.group, kOg101) << c.name;
      EXPECT_EQ(row.calls, c.calls.size()) << c.name;
      std::uint64_t duration = 0;
      for (const Call& call : c.calls) duration += call.duration;
      EXPECT_EQ(row.duration_s, duration) << c.name;
      if (!c.quarters.empty() || row.busy_seconds == 0) {
        EXPECT_EQ(Quarters(figures), c.quarters) << c.name;
      }
      EXPECT_EQ(QuarterText(row.busy_quarter), c.busy_hour) << c.name;
      EXPECT_EQ(ErlangsText(row.busy_seconds, c.days.count), c.erlangs) << c.name;
      EXPECT_EQ(row.peak_calls, c.peak_calls) << c.name;
      if (c.peak_calls > 0) {
        EXPECT_EQ(StampText(row.peak_at), c.peak_at) << c.name;
      }
    }
  }
}

// Random calls against a count of every second: the same peak, first
// reached at the same second, and the same seconds in every quarter hour,
// with few calls and with enough for the sort by digits, spread over the
// days or crowded into minutes, where hundreds are in progress at once and
// many starts share a second.
TEST(TrunkFiguresTest, AgreesWithACountOfEverySecond) {
  const std::int32_t first_day = *DayNumber("2026/07/14");
  constexpr std::uint32_t kDays = 3;
  struct Case {
    int count;
    std::uint32_t spread;  // the seconds from the first day's midnight the calls start in
  };
  std::mt19937 random(23);
  for (const auto [count, spread] : {Case{3, kDays * kSecondsPerDay},
                                     {100, kDays * kSecondsPerDay},
                                     {3000, kDays * kSecondsPerDay},
                                     {3000, 600},
                                     {3000, 5}}) {
    for (int round = 0; round < 5; ++round) {
      std::vector<std::pair<std::int64_t, std::uint32_t>> spans;
      // Seconds past the last day's end, for the calls that run on.
      std::vector<int> in_progress((kDays + 2) * kSecondsPerDay, 0);
      TrunkCalls counted;
      for (int i = 0; i < count; ++i) {
        const auto second = static_cast<std::int64_t>(random() % spread);
        const std::uint32_t duration = random() % 5 == 0 ? random() % 90000 : random() % 300;
        counted.Add(kOg101, first_day * kSecondsPerDay + second, duration);
        for (std::int64_t s = second; s < second + duration; ++s) ++in_progress[s];
      }
      std::vector<TrunkCalls*> parts = {&counted};
      const TrunkFigures figures = MakeTrunkFigures(parts, {first_day, kDays}, {});
      ASSERT_EQ(figures.rows.size(), 1u);
      const TrunkRow& row = figures.rows[0];
      const auto peak = std::max_element(in_progress.begin(), in_progress.end());
      EXPECT_EQ(row.peak_calls, static_cast<std::uint64_t>(*peak))
          << count << " calls in " << spread << " s";
      EXPECT_EQ(row.peak_at, first_day * kSecondsPerDay + (peak - in_progress.begin()))
          << count << " calls in " << spread << " s";
      QuarterSeconds quarters{};
      for (std::size_t s = 0; s < kDays * kSecondsPerDay; ++s) {
        quarters[s / 900 % kQuartersPerDay] += in_progress[s];
      }
      ASSERT_EQ(figures.charted.size(), 1u);
      EXPECT_EQ(figures.charted[0].quarter_seconds, quarters)
          << count << " calls in " << spread << " s";
    }
  }
}

// One finder kept from group to group, as each thread keeps it, against a
// count of every second: many calls crowded into minutes and spread over
// the day, then few, one, some of no duration, and many again, each after
// a group that left its room and its highest edge behind.
TEST(PeakFinderTest, FindsEachGroupsPeakAfterAnotherGroup) {
  constexpr std::uint64_t kFrom = 740000 * kSecondsPerDay;  // a midnight
  struct Case {
    int count;
    std::uint32_t spread;   // the seconds from kFrom the calls start in
    std::uint32_t longest;  // the durations lie below it
  };
  std::mt19937 random(7);
  PeakFinder finder;
  for (const auto [count, spread, longest] : {Case{3000, 600, 300},
                                              {5, 600, 300},
                                              {1, 10, 60},
                                              {2000, 86400, 3000},
                                              {40, 100, 1},
                                              {3000, 5, 90000},
                                              {63, 60, 600},
                                              {64, 60, 600}}) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> calls;
    std::vector<int> in_progress(3 * kSecondsPerDay, 0);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t second = random() % spread;
      const std::uint32_t duration = random() % longest;
      calls.emplace_back(kFrom + second, duration);
      for (std::uint64_t s = second; s < second + duration; ++s) ++in_progress[s];
    }
    finder.Start(kFrom, kFrom + kSecondsPerDay, calls.size());
    for (const auto& [start, duration] : calls) finder.Count(start, duration);
    if (finder.Narrow()) {
      for (const auto& [start, duration] : calls) finder.Gather(start, duration);
    }
    const PeakCalls peak = finder.Finish();
    const auto most = std::max_element(in_progress.begin(), in_progress.end());
    EXPECT_EQ(peak.calls, static_cast<std::uint64_t>(*most)) << count << " calls in " << spread;
    if (*most > 0) {
      EXPECT_EQ(peak.at, kFrom + static_cast<std::uint64_t>(most - in_progress.begin()))
          << count << " calls in " << spread;
    }
  }
}

// The long call of the last case above, quarter by quarter: 3600 s in 23:00
// on the 14th, every quarter hour of the 15th up to 10:00 whole, 400 s of
// 10:00; the others add theirs.
TEST(TrunkFiguresTest, SpreadsALongCallOverTheQuartersOfTheDaysItSpans) {
  const TrunkFigures figures =
      Figures({{kOg101, "2026/07/14", "23:00:00", 40000}}, Covering("2026/07/14", 2));
  ASSERT_EQ(figures.rows.size(), 1u);
  ASSERT_EQ(figures.charted.size(), 1u);
  const TrunkRow& row = figures.rows[0];
  const QuarterSeconds& quarters = figures.charted[0].quarter_seconds;
  std::uint64_t total = 0;
  for (int q = 0; q < kQuartersPerDay; ++q) {
    const std::uint64_t expected = q >= 92 || q < 40 ? 900 : q == 40 ? 400 : 0;
    EXPECT_EQ(quarters[q], expected) << QuarterText(q);
    total += quarters[q];
  }
  EXPECT_EQ(total, 40000u);
  EXPECT_EQ(QuarterText(row.busy_quarter), "00:00");
  EXPECT_EQ(ErlangsText(row.busy_seconds, 2), "0.500");
}

TEST(TrunkFiguresTest, ListsTheGroupsInTheirOrderWithTheirInstalledCircuits) {
  const std::vector<Call> calls = {
      {kIc17, "2026/07/15", "10:00:00", 3600}, {kOg101, "2026/07/15", "10:00:00", 1800},
      {kOg101, "2026/07/15", "10:10:00", 600}, {kOg7, "2026/07/15", "09:00:00", 5},
      {kOg101, "2026/07/15", "10:15:00", 60},
  };
  const InstalledCircuits installed = {
      {kOg101, 2}, {kIc17, 5}, {{TrunkDirection::kIncoming, 900}, 10}};
  const TrunkFigures figures = Figures(calls, Covering("2026/07/15", 1), installed, 2);
  ASSERT_EQ(figures.rows.size(), 3u);
  EXPECT_EQ(figures.rows[0].group, kOg7);
  EXPECT_EQ(figures.rows[1].group, kOg101);
  EXPECT_EQ(figures.rows[2].group, kIc17);
  EXPECT_FALSE(figures.rows[0].installed);
  ASSERT_TRUE(figures.rows[1].installed);
  // og 101: 2460 s in 10:00 to 11:00, A = 0.68333 E; 3 calls at once at 10:15.
  const TrunkRow& og = figures.rows[1];
  EXPECT_EQ(og.peak_calls, 3u);
  EXPECT_TRUE(og.ReachedInstalled());
  EXPECT_DOUBLE_EQ(og.busy_erlangs, 2460.0 / 3600);
  EXPECT_DOUBLE_EQ(og.installed->blocking, ErlangB(2, 2460.0 / 3600));
  EXPECT_DOUBLE_EQ(og.installed->occupancy, og.busy_erlangs * (1 - og.installed->blocking) / 2);
  EXPECT_EQ(og.circuits_1pct, 4u);
  EXPECT_FALSE(figures.rows[2].ReachedInstalled());
  EXPECT_EQ(figures.listed_without_calls,
            (std::vector<TrunkGroup>{{TrunkDirection::kIncoming, 900}}));
}

TEST(TrunkFiguresTest, WritesErlangsExactlyWithThreeDecimals) {
  struct Case {
    std::uint64_t seconds;
    std::uint32_t days;
    std::string_view text;
  };
  const Case cases[] = {
      {0, 1, "0.000"},
      {1, 1, "0.000"},
      {2, 1, "0.001"},
      // 9 / 18000 is 0.0005 exactly, and rounds up.
      {9, 5, "0.001"},
      // 0.0075 exactly: as a double it falls just below, and printf would
      // round it down.
      {27, 1, "0.008"},
      {18009, 5, "1.001"},
      {3599999, 1, "1000.000"},
      {3600 * 7 + 1, 7, "1.000"},
      {std::uint64_t{1} << 50, 4000000, "78187.494"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErlangsText(c.seconds, c.days), c.text) << c.seconds << " / " << c.days;
  }
  EXPECT_EQ(Fixed(27.0 / 3600, 3), "0.007") << "the double this guards against";
}

// The published table of Erlang B for 1 % blocking: the most traffic that n
// circuits carry. A traffic inside each bracket needs the bracket's n.
TEST(ErlangBTest, NeedsTheCircuitsOfThePublishedTable) {
  const double most_at_1pct[] = {0,    0.0101, 0.153, 0.455, 0.869, 1.36, 1.91,
                                 2.50, 3.13,   3.78,  4.46,  5.16,  5.88, 6.61,
                                 7.35, 8.11,   8.88,  9.65,  10.4,  11.2, 12.0};
  for (std::uint64_t n = 1; n < std::size(most_at_1pct); ++n) {
    const double traffic = (most_at_1pct[n - 1] + most_at_1pct[n]) / 2;
    EXPECT_EQ(CircuitsFor(traffic, 0.01), n) << traffic << " E";
  }
  EXPECT_EQ(CircuitsFor(5.0, 0.01), 11u);
  EXPECT_EQ(Fixed(100 * ErlangB(10, 5.0), 2), "1.84");
  EXPECT_EQ(Fixed(100 * ErlangB(11, 5.0), 2), "0.83");
  EXPECT_EQ(CircuitsFor(0, 0.01), 0u);
  EXPECT_EQ(ErlangB(0, 5.0), 1.0);
  EXPECT_EQ(ErlangB(3, 0), 0.0);
  EXPECT_DOUBLE_EQ(ErlangB(1, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(ErlangB(2, 1.0), 0.2);
  // Far more circuits than the traffic needs: B falls to 0 and the work ends.
  EXPECT_EQ(ErlangB(4000000000, 5.0), 0.0);
  EXPECT_EQ(CircuitsFor(1000, 0.01), 1029u);
}

TEST(InstalledCircuitsTest, ReadsRowsWithOrWithoutAHeader) {
  const std::string_view texts[] = {
      "direction,group,circuits\r\nog,318,24\r\nic,17,\"8\"\r\n",
      "\xEF\xBB\xBF"
      "og,318,24\n\n ic , 17 , 8 \n",
      "og,318,24\nic,\"17\",0008",
  };
  for (const std::string_view text : texts) {
    CircuitsList circuits;
    const Status status = ParseInstalledCircuits(text, "c.csv", circuits);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_FALSE(circuits.by_exchange);
    // A list without exchanges holds for every one.
    EXPECT_EQ(circuits.For("north"), circuits.For(""));
    EXPECT_EQ(circuits.For(""), (InstalledCircuits{{{TrunkDirection::kOutgoing, 318}, 24},
                                                   {{TrunkDirection::kIncoming, 17}, 8}}))
        << text;
  }
  CircuitsList none;
  EXPECT_TRUE(ParseInstalledCircuits("", "c.csv", none).ok());
  EXPECT_TRUE(ParseInstalledCircuits("direction,group,circuits\n", "c.csv", none).ok());
  EXPECT_TRUE(none.empty());
}

TEST(InstalledCircuitsTest, NamesTheFirstMalformedRow) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"og,318,24\nog,319,0\n",
       "c.csv line 2: the circuits are a whole number of at least 1: "
       "\"og,319,0\""},
      {"og,318,24\r\nog,319,-3\r\n", "c.csv line 2: the circuits"},
      {"og,318,2.5", "line 1: the circuits"},
      {"og,318,", "line 1: the circuits"},
      {"og,318,4294967296", "line 1: the circuits"},
      {"og,318", "line 1: a row has three fields"},
      {"og,318,24,1", "line 1: a row has three fields"},
      {"og,318,\"24", "line 1: a row has three fields"},
      {"og,318,\"2\"4", "line 1: a row has three fields"},
      {"og,3\"1\"8,24", "line 1: a row has three fields"},
      {"OG,318,24", "line 1: the direction is og or ic: \"OG,318,24\""},
      {"x,318,24", "line 1: the direction"},
      {"og,0,24", "line 1: the group is a whole number from 1 to 65535"},
      {"og,65536,24", "line 1: the group"},
      {"og,,24", "line 1: the group"},
      {"og,318,24\ndirection,group,circuits", "line 2: the direction"},
      {"og,318,24\n\nog,318,30", "line 3: the group is listed already, on line 1"},
      {"exchange,direction,group,circuits\nog,318,24", "line 2: a row has four fields"},
      {"exchange,direction,group,circuits\n,og,318,24", "line 2: the exchange has a name"},
      {"exchange,direction,group,circuits\nnorth,og,318,24\nnorth,og,318,2",
       "line 3: the group is listed already, on line 2"},
      // Only the header gives a list its exchange column.
      {"north,og,318,24", "line 1: a row has three fields"},
      {"og,318,24\nexchange,direction,group,circuits", "line 2: a row has three fields"},
  };
  for (const auto& [text, message] : cases) {
    CircuitsList circuits;
    const Status status = ParseInstalledCircuits(text, "c.csv", circuits);
    ASSERT_TRUE(status.IsBadInput()) << text;
    EXPECT_NE(status.message().find(message), std::string::npos) << status.message();
    EXPECT_TRUE(status.message().starts_with("c.csv line ")) << status.message();
  }
}

TEST(InstalledCircuitsTest, ReadsTheRowsOfEachExchangeAfterTheirHeader) {
  CircuitsList circuits;
  const Status status = ParseInstalledCircuits(
      "exchange,direction,group,circuits\r\nnorth,og,318,24\r\n\"south, east\",og,318,8\r\n"
      "north,ic,17,2\r\n",
      "c.csv", circuits);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(circuits.by_exchange);
  EXPECT_EQ(circuits.For("north"), (InstalledCircuits{{{TrunkDirection::kOutgoing, 318}, 24},
                                                      {{TrunkDirection::kIncoming, 17}, 2}}));
  EXPECT_EQ(circuits.For("south, east"),
            (InstalledCircuits{{{TrunkDirection::kOutgoing, 318}, 8}}));
  // An exchange the list does not name has no circuits installed.
  EXPECT_TRUE(circuits.For("west").empty());
  EXPECT_TRUE(circuits.For("").empty());

  // The same group at two exchanges is no repeat.
  CircuitsList two;
  EXPECT_TRUE(
      ParseInstalledCircuits("exchange,direction,group,circuits\nnorth,og,318,24\nsouth,og,318,2",
                             "c.csv", two)
          .ok());
}

TEST(TrunksCsvTest, WritesARowPerGroupOgFirst) {
  const std::vector<Call> calls = {
      {kIc17, "2026/07/15", "10:00:00", 3600}, {kOg101, "2026/07/15", "10:00:00", 1800},
      {kOg101, "2026/07/15", "10:10:00", 600}, {kOg7, "2026/07/15", "09:00:00", 0},
      {kOg101, "2026/07/15", "10:15:00", 60},  {kIc17, "2026/07/14", "23:59:59", 2},
  };
  const TrunkFigures figures = Figures(calls, Covering("2026/07/14", 2), {{kOg101, 2}, {kIc17, 1}});
  std::string text;
  WriteTrunksCsv(figures, [&](std::string_view piece) { text += piece; });
  // og 101: 2460 s from 10:00 to 10:30, in each hour from 09:30 to 10:00
  // whole; A = 2460 / 7200 = 0.341667 E, B(2) = 4.17 %. ic 17: A = 3600 /
  // 7200 = 0.5 E, B(1) = 1/3; its second over midnight makes no busier hour.
  EXPECT_EQ(text,
            "direction,group,calls,duration_s,busy_hour,busy_hour_erlangs,peak_calls,peak_at,"
            "circuits_1pct,circuits,blocking_pct,occupancy_pct\r\n"
            "og,7,1,0,00:00,0.000,0,,0,,,\r\n"
            "og,101,3,2460,09:30,0.342,3,2026-07-15 10:15:00,3,2,4.17,16.4\r\n"
            "ic,17,2,3602,10:00,0.500,1,2026-07-14 23:59:59,4,1,33.33,33.3\r\n");
}

TEST(TrunksCsvTest, WritesTheHeaderAloneForARunWithoutTrunkCalls) {
  std::string text;
  WriteTrunksCsv(Figures({}, Covering("2026/07/15", 1)),
                 [&](std::string_view piece) { text += piece; });
  EXPECT_EQ(text, std::string(kTrunksHeader) + "\r\n");
}

TEST(TrunkSectionTest, ShowsTheFiguresWarningsAndAChartOfEachBusiestGroup) {
  const std::vector<Call> calls = {
      {kIc17, "2026/07/15", "10:00:00", 3600}, {kOg101, "2026/07/15", "09:45:00", 1800},
      {kOg101, "2026/07/15", "10:10:00", 600}, {kOg7, "2026/07/15", "09:00:00", 0},
      {kOg101, "2026/07/15", "10:15:00", 60},
  };
  const TrunkFigures figures = Figures(calls, Covering("2026/07/15", 1),
                                       {{kOg101, 2}, {{TrunkDirection::kIncoming, 900}, 10}});
  std::string html;
  AppendTrunkFigures(figures, html);
  EXPECT_NE(html.find("over the 1 day 2026/07/15, those without calls too"), std::string::npos);
  // The call from 09:45 ends as the one at 10:15 starts.
  EXPECT_NE(html.find("og 101: 2 calls were in progress at 2026/07/15 10:10:00, all 2 "
                      "installed circuits; calls were likely refused."),
            std::string::npos);
  EXPECT_NE(html.find("ic 900: listed with installed circuits, but no call used it."),
            std::string::npos);
  // The table, busiest first; og 7 carried no traffic and gets no chart.
  EXPECT_LT(html.find("<td>ic 17</td>"), html.find("<td>og 101</td>"));
  EXPECT_LT(html.find("<td>og 101</td>"), html.find("<td>og 7</td>"));
  EXPECT_NE(html.find("<tr class=\"marked\"><td>og 101</td><td>3</td><td>2460</td><td>09:30"
                      "\xE2\x80\x93"
                      "10:30</td><td>0.683</td><td>2</td><td class=\"text\">2026/07/15 "
                      "10:10:00</td><td>4</td><td>2</td><td>12.18</td><td>30.0</td></tr>"),
            std::string::npos);
  EXPECT_NE(html.find("<h3>ic 17: busy hour 10:00\xE2\x80\x93"
                      "11:00, 1.000 E</h3>"),
            std::string::npos);
  EXPECT_EQ(html.find("<h3>og 7:"), std::string::npos);
  std::size_t charts = 0;
  std::size_t marked = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1))
    ++charts;
  for (std::size_t at = html.find("bar marked"); at != std::string::npos;
       at = html.find("bar marked", at + 1))
    ++marked;
  EXPECT_EQ(charts, 2u);
  EXPECT_EQ(marked, 8u) << "the four quarters of each busy hour";
  EXPECT_NE(html.find("<title>10:00: 1.333 E</title>"), std::string::npos);
}

}  // namespace
}  // namespace varnel
